/*
 * Parses an operation's template with the host's parser, flattens the resulting layout into a list
 * of expected members, and walks that list in step with the declared fields. Members are paired by
 * index, not looked up by name, so both lists must be in declaration order. The walk stops at the
 * first difference, since one missing member shifts all that follow.
 */
#include "tests/frame/record_check.h"

#include <string>

#include "frame/host_interface.h"
#include "host/templates.h"

namespace orvo::test {

namespace {

struct Expected {
    std::string name;
    std::string type;
    int offset;
    int size;
};

// The result is compared as text with the type string in the record table, so the spelling must
// match exactly.
const char* typeOf(host::ValueKind k) {
    switch (k) {
        case host::ValueKind::Number: return "double";
        case host::ValueKind::String: return "Handle";
        case host::ValueKind::Wave: return "waveHndl";
        case host::ValueKind::WaveRange: return "WaveRange";
        case host::ValueKind::DataFolderAndName: return "DataFolderAndName";
        case host::ValueKind::DataFolderRef: return "DataFolderHandle";
    }
    // Reached only by a kind without a case above; "?" is no C++ type, so the comparison fails
    // visibly.
    return "?";
}

// The members the host's layout of `t` asks for, in order.
std::vector<Expected> expectedMembers(const host::OpTemplate& t) {
    std::vector<Expected> out;
    constexpr int kInt = static_cast<int>(sizeof(int));
    for (const host::TemplateItem& item : t.items) {
        const bool flag = item.kind == host::ItemKind::Flag;
        const std::string stem =
            item.name + (flag ? "Flag" : item.kind == host::ItemKind::Keyword ? "Key" : "");
        out.push_back({stem + "Encountered", "int", item.encounteredOffset, kInt});
        for (const host::TemplateValue& v : item.values) {
            std::string name = v.name;
            // Only a nameless dataFolderRef gets a name made up here; a nameless value of another
            // kind keeps its empty name.
            if (name.empty() && v.kind == host::ValueKind::DataFolderRef) name = item.name + "Folder";
            out.push_back({name, typeOf(v.kind), v.offset, host::valueSize(v.kind)});
        }
        const int n = static_cast<int>(item.values.size());
        // An item without values has no ParamsSet array; one with two values gives "int[2]", 8
        // bytes where int is 4.
        if (n > 0)
            out.push_back({stem + "ParamsSet", "int[" + std::to_string(n) + "]", item.paramsSetOffset, n * kInt});
    }
    out.push_back({"calledFromFunction", "int", t.calledFromFunctionOffset, kInt});
    out.push_back({"calledFromMacro", "int", t.calledFromMacroOffset, kInt});
    return out;
}

std::string describe(const std::string& name, const std::string& type, size_t offset, size_t size) {
    return type + " " + name + " at " + std::to_string(offset) + " (" + std::to_string(size) + " bytes)";
}

}  // namespace

std::string checkRecord(const RecordEntry& entry) {
    host::OpTemplate t;
    std::string error;
    if (host::parseTemplate(entry.templateText, t, error) != 0) return "template: " + error;
    const std::vector<Expected> want = expectedMembers(t);
    // The longer length makes a surplus on either side show: with 5 members wanted and 4 declared,
    // i = 4 reports that the record ends. Each bounds check must precede the indexing it guards.
    const size_t n = std::max(want.size(), entry.fields.size());
    for (size_t i = 0; i < n; ++i) {
        if (i >= entry.fields.size())
            return "member " + std::to_string(i) + ": the template asks for " +
                   describe(want[i].name, want[i].type, want[i].offset, want[i].size) + ", the record ends";
        const RecordField& f = entry.fields[i];
        if (i >= want.size())
            return "member " + std::to_string(i) + ": the template ends, the record has " +
                   describe(f.name, f.type, f.offset, f.size);
        const Expected& w = want[i];
        if (w.name != f.name || w.type != f.type || size_t(w.offset) != f.offset || size_t(w.size) != f.size)
            return "member " + std::to_string(i) + ": the template asks for " +
                   describe(w.name, w.type, w.offset, w.size) + ", the record has " +
                   describe(f.name, f.type, f.offset, f.size);
    }
    // Members can all agree while the totals differ, for instance through padding after the last
    // one.
    if (size_t(t.recordSize) != entry.size)
        return "size: the template lays out " + std::to_string(t.recordSize) + " bytes, the record has " +
               std::to_string(entry.size);
    return "";
}

}  // namespace orvo::test
