// Operation templates: the parsed form of the text an operation registers,
// and the parameter-record layout it implies.
//
// Layout, in template order: per flag an int "encountered", its values, then
// one int "parameter set" per value (none for a flag without values); the
// same for every main and keyword parameter; last two ints, called from a
// user function and called from a macro. Every member has its natural
// alignment and the record is padded to its largest alignment, as a C++
// struct of those members would be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo::host {

enum class ValueKind { Number, String, Wave, WaveRange, DataFolderAndName, DataFolderRef };

struct TemplateValue {
    ValueKind kind = ValueKind::Number;
    std::string name;           // as written ("" for a bare dataFolderRef)
    std::string destType;       // DataFolderAndName: "real", "complex", "text" or ""
    bool optional = false;
    int offset = 0;             // byte offset in the record
};

enum class ItemKind { Flag, Main, Keyword };

struct TemplateItem {
    ItemKind kind = ItemKind::Flag;
    std::string name;           // flag (without '/') or keyword; the value's name for a main parameter
    bool valueOptional = false; // /X[=...] or KEY[=...]: may come without a value
    bool braced = false;        // values written in { }
    bool optional = false;      // a main parameter inside [ ]
    std::vector<TemplateValue> values;
    int encounteredOffset = 0;
    int paramsSetOffset = 0;    // first of values.size() ints
};

struct OpTemplate {
    std::string text;
    std::string name;
    std::vector<TemplateItem> items;
    int calledFromFunctionOffset = 0;
    int calledFromMacroOffset = 0;
    int recordSize = 0;
};

// Parses a template and computes its layout. Returns 0, or HOST_TEMPLATE_ERROR
// with a message in error.
int parseTemplate(std::string_view text, OpTemplate& out, std::string& error);

int valueSize(ValueKind k);
int valueAlign(ValueKind k);
const char* kindName(ValueKind k);
// "number:a" or "DataFolderAndName:{a,real}", as in templates.
std::string describeValue(const TemplateValue& v);
// "/F={number:a [, number:b]}", "KEY=wave:w", "wave:Input".
std::string describeItem(const TemplateItem& item);

}  // namespace orvo::host
