/*
 * Turns the text of an operation template into a list of items and works out the byte layout of
 * the record those items imply. parseTemplate drives the work: tokenize splits the text, a Parser
 * consumes the tokens by recursive descent into an OpTemplate, and a duplicate check and a layout
 * pass then complete that same object. A successful tokenize ends the list with an 'E' token,
 * which the parser's lookahead depends on. Errors travel as a false return plus a message that
 * gives a one-based column where a position is known. The describe functions go the other way and
 * rebuild template notation from parsed items.
 */
#include "host/templates.h"

#include <cctype>
#include <set>

#include "frame/host_interface.h"

namespace orvo::host {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which plain char can hold.
std::string lowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool nameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Template tokens: names and the punctuation / = [ ] { } , : (spaces ignored).
struct Tok {
    char punct = 0;             // 0 for a name, 'E' at the end
    std::string text;
    // Zero-based offset into the template text; error messages add 1 to turn it into a column.
    size_t pos = 0;
};

// Stops at the first character that can start no token. A digit is accepted inside a name but not
// at its start, so "x2" is one name while "2x" fails at column 1.
bool tokenize(std::string_view s, std::vector<Tok>& toks, std::string& error) {
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') { ++i; continue; }
        // An underscore may start a name here although nameStart rejects it, so flags and values
        // can be called "_x". parse applies the stricter test to the operation name.
        if (nameStart(c) || c == '_') {
            size_t j = i;
            while (j < s.size() && nameChar(s[j])) ++j;
            toks.push_back({0, std::string(s.substr(i, j - i)), i});
            i = j;
            continue;
        }
        if (std::string_view("/=[]{},:").find(c) != std::string_view::npos) {
            toks.push_back({c, std::string(1, c), i});
            ++i;
            continue;
        }
        error = "unexpected character '" + std::string(1, c) + "' at column " + std::to_string(i + 1);
        return false;
    }
    // The end token sits one past the text, so "Op /", four characters long, reports its missing
    // flag name at column 5.
    toks.push_back({'E', "", s.size()});
    return true;
}

// The cursor at is the only parsing state. A method that returns false has already set error
// through fail, so callers just pass the false on.
struct Parser {
    std::vector<Tok> toks;
    size_t at = 0;
    std::string error;

    const Tok& peek(size_t ahead = 0) const {
        size_t k = at + ahead;
        // Looking past the end yields the 'E' token again, so lookahead needs no bounds check by
        // the caller. It does need a non-empty token list.
        return k < toks.size() ? toks[k] : toks.back();
    }
    bool isPunct(char c, size_t ahead = 0) const { return peek(ahead).punct == c; }
    bool isName(size_t ahead = 0) const { return peek(ahead).punct == 0; }
    bool fail(const std::string& what) {
        // The first message is kept, and its column is that of the token under the cursor.
        // Advancing before calling fail therefore moves the reported position.
        if (error.empty()) error = what + " at column " + std::to_string(peek().pos + 1);
        return false;
    }
    bool expect(char c) {
        if (!isPunct(c)) return fail(std::string("expected '") + c + "'");
        ++at;
        return true;
    }

    // Matches without regard to case and leaves k unchanged when the word is no kind, so k may be
    // read only after a true result.
    static bool kindOf(const std::string& word, ValueKind& k) {
        std::string w = lowerCopy(word);
        if (w == "number") k = ValueKind::Number;
        else if (w == "string") k = ValueKind::String;
        else if (w == "wave") k = ValueKind::Wave;
        else if (w == "waverange") k = ValueKind::WaveRange;
        else if (w == "datafolderandname") k = ValueKind::DataFolderAndName;
        else if (w == "datafolderref") k = ValueKind::DataFolderRef;
        else return false;
        return true;
    }

    // kind:name, DataFolderAndName:{name,type}, DataFolderAndName:name,
    // dataFolderRef or dataFolderRef:name.
    bool value(TemplateValue& v) {
        if (!isName()) return fail("expected a value kind");
        std::string word = peek().text;
        if (!kindOf(word, v.kind)) return fail("unknown value kind '" + word + "'");
        ++at;
        // The one kind that may stand without a name; v.name then stays empty and the next token
        // is left for the caller.
        if (v.kind == ValueKind::DataFolderRef && !isPunct(':')) return true;
        if (!expect(':')) return false;
        // The braced form adds a destination type. The plain form, DataFolderAndName:name, falls
        // through to the common name handling and leaves destType empty.
        if (v.kind == ValueKind::DataFolderAndName && isPunct('{')) {
            ++at;
            if (!isName()) return fail("expected a destination name");
            v.name = peek().text;
            ++at;
            if (!expect(',')) return false;
            if (!isName()) return fail("expected real, complex or text");
            std::string type = lowerCopy(peek().text);
            if (type != "real" && type != "complex" && type != "text")
                return fail("unknown destination type '" + peek().text + "'");
            // Stored in lower case, so "REAL" in a template becomes "real" and later comparisons
            // need one spelling.
            v.destType = type;
            ++at;
            return expect('}');
        }
        if (!isName()) return fail("expected a parameter name");
        v.name = peek().text;
        ++at;
        return true;
    }

    // { v [, v ...] }: '[' starts the optional tail; a '[' left open closes
    // at the group's '}' (some templates leave it open); commas are separators.
    bool group(TemplateItem& item) {
        if (!expect('{')) return false;
        item.braced = true;
        int depth = 0;
        // Set at the first '[' and not cleared by ']', since values are filled by position. In
        // {number:a [, number:b], number:c} a is required, while b and c are both optional.
        bool optional = false;
        while (!isPunct('}')) {
            if (isPunct('E')) return fail("unterminated '{'");
            if (isPunct(',')) { ++at; continue; }
            if (isPunct('[')) { ++at; ++depth; optional = true; continue; }
            if (isPunct(']')) {
                if (depth == 0) return fail("']' without '['");
                ++at;
                --depth;
                continue;
            }
            TemplateValue v;
            if (!value(v)) return false;
            v.optional = optional;
            item.values.push_back(v);
        }
        ++at;
        if (item.values.empty()) return fail("empty value group");
        return true;
    }

    bool valueOrGroup(TemplateItem& item) {
        if (isPunct('{')) return group(item);
        TemplateValue v;
        if (!value(v)) return false;
        item.values.push_back(v);
        return true;
    }

    // After a flag or keyword name: "=values", "[=values]" or nothing.
    bool valuePart(TemplateItem& item, bool allowNone) {
        if (isPunct('=')) {
            ++at;
            return valueOrGroup(item);
        }
        // Two tokens are examined because a lone '[' here belongs to the caller: in "/T [wave:w]"
        // it opens an optional main parameter, whereas "/T[=number:t]" gives the flag an optional
        // value.
        if (isPunct('[') && isPunct('=', 1)) {
            at += 2;
            item.valueOptional = true;
            if (!valueOrGroup(item)) return false;
            return expect(']');
        }
        if (!allowNone) return fail("expected '=' after keyword " + item.name);
        return true;
    }

    bool parse(OpTemplate& out) {
        // Indexing text[0] is valid because tokenize makes name tokens of at least one character.
        if (!isName() || !nameStart(peek().text[0])) return fail("expected the operation name");
        out.name = peek().text;
        ++at;
        // Counts the top-level '[' still open. A main parameter met while it is above zero is
        // marked optional.
        int mainDepth = 0;
        while (!isPunct('E')) {
            if (isPunct(',')) { ++at; continue; }
            if (isPunct('/')) {
                ++at;
                if (!isName()) return fail("expected a flag name after '/'");
                TemplateItem item;
                item.kind = ItemKind::Flag;
                item.name = peek().text;
                ++at;
                // A flag may stand alone, so having no value is allowed here; a keyword passes
                // false and must be followed by '=' or '[='.
                if (!valuePart(item, true)) return false;
                out.items.push_back(std::move(item));
                continue;
            }
            if (isPunct('[')) { ++at; ++mainDepth; continue; }
            if (isPunct(']')) {
                if (mainDepth == 0) return fail("']' without '['");
                ++at;
                --mainDepth;
                continue;
            }
            if (!isName()) return fail("unexpected '" + peek().text + "'");
            ValueKind k;
            bool isKind = kindOf(peek().text, k);
            // A kind word can also serve as a keyword name, and what follows decides. "wave:w" is
            // a main parameter, "wave=number:n" is a keyword called wave, and "wave[=number:n]" is
            // that keyword with an optional value.
            if (isKind && (isPunct(':', 1) || k == ValueKind::DataFolderRef) &&
                !isPunct('=', 1) && !(isPunct('[', 1) && isPunct('=', 2))) {
                TemplateItem item;
                item.kind = ItemKind::Main;
                TemplateValue v;
                if (!value(v)) return false;
                item.name = v.name;
                item.optional = mainDepth > 0;
                v.optional = item.optional;
                item.values.push_back(v);
                out.items.push_back(std::move(item));
                continue;
            }
            TemplateItem item;
            item.kind = ItemKind::Keyword;
            item.name = peek().text;
            ++at;
            if (!valuePart(item, false)) return false;
            out.items.push_back(std::move(item));
        }
        // A bracket of optional main parameters left open ends with the template.
        return true;
    }
};

// Rounds off up to a multiple of a by integer division: alignUp(5, 4) is 8 / 4 * 4 = 8, and
// alignUp(8, 4) is 11 / 4 * 4 = 8. It needs off >= 0 and a > 0.
int alignUp(int off, int a) { return (off + a - 1) / a * a; }

}  // namespace

// A string or wave takes the size of its handle, since the record holds the handle and not the
// contents.
int valueSize(ValueKind k) {
    switch (k) {
        case ValueKind::Number: return sizeof(double);
        case ValueKind::String: return sizeof(Handle);
        case ValueKind::Wave: return sizeof(waveHndl);
        case ValueKind::WaveRange: return sizeof(WaveRange);
        case ValueKind::DataFolderAndName: return sizeof(DataFolderAndName);
        case ValueKind::DataFolderRef: return sizeof(DataFolderHandle);
    }
    return 0;
}

// The fallback for a value outside the enum is 1, not 0, because alignUp divides by the result.
int valueAlign(ValueKind k) {
    switch (k) {
        case ValueKind::Number: return alignof(double);
        case ValueKind::String: return alignof(Handle);
        case ValueKind::Wave: return alignof(waveHndl);
        case ValueKind::WaveRange: return alignof(WaveRange);
        case ValueKind::DataFolderAndName: return alignof(DataFolderAndName);
        case ValueKind::DataFolderRef: return alignof(DataFolderHandle);
    }
    return 1;
}

// These spellings read back through kindOf, which ignores case.
const char* kindName(ValueKind k) {
    switch (k) {
        case ValueKind::Number: return "number";
        case ValueKind::String: return "string";
        case ValueKind::Wave: return "wave";
        case ValueKind::WaveRange: return "waveRange";
        case ValueKind::DataFolderAndName: return "DataFolderAndName";
        case ValueKind::DataFolderRef: return "dataFolderRef";
    }
    return "?";
}

std::string describeValue(const TemplateValue& v) {
    std::string s = kindName(v.kind);
    if (v.kind == ValueKind::DataFolderAndName && !v.destType.empty())
        return s + ":{" + v.name + "," + v.destType + "}";
    if (!v.name.empty()) s += ":" + v.name;
    return s;
}

std::string describeItem(const TemplateItem& item) {
    std::string vals;
    if (!item.values.empty()) {
        if (item.braced) {
            vals = "{";
            bool open = false;
            for (size_t i = 0; i < item.values.size(); ++i) {
                // The bracket opens once, before the first optional value, and takes the
                // separating comma inside it. One required value and two optional ones give
                // {number:a [, number:b, number:c]}.
                if (item.values[i].optional && !open) {
                    vals += i ? " [, " : "[";
                    open = true;
                } else if (i) {
                    vals += ", ";
                }
                vals += describeValue(item.values[i]);
            }
            if (open) vals += "]";
            vals += "}";
        } else {
            // Without braces the parser stores exactly one value, so the first is the whole list.
            vals = describeValue(item.values[0]);
        }
    }
    switch (item.kind) {
        case ItemKind::Flag:
            if (vals.empty()) return "/" + item.name;
            return "/" + item.name + (item.valueOptional ? "[=" + vals + "]" : "=" + vals);
        case ItemKind::Keyword:
            return item.name + (item.valueOptional ? "[=" + vals + "]" : "=" + vals);
        case ItemKind::Main:
            return item.optional ? "[" + vals + "]" : vals;
    }
    return vals;
}

// Resets out before parsing, so after a failure it may hold the items read so far, with offsets
// still 0. error is written only on failure.
int parseTemplate(std::string_view text, OpTemplate& out, std::string& error) {
    out = OpTemplate{};
    out.text = std::string(text);
    Parser p;
    if (!tokenize(text, p.toks, error)) return HOST_TEMPLATE_ERROR;
    if (!p.parse(out)) {
        error = p.error;
        return HOST_TEMPLATE_ERROR;
    }
    // Flags and keywords are checked apart, so /N and N= can coexist. Case is ignored, so /N and
    // /n clash. Main parameters are not checked.
    std::set<std::string> flags, keywords;
    for (TemplateItem& item : out.items) {
        if (item.kind == ItemKind::Main) continue;
        auto& seen = item.kind == ItemKind::Flag ? flags : keywords;
        if (!seen.insert(lowerCopy(item.name)).second) {
            error = (item.kind == ItemKind::Flag ? "flag /" : "keyword ") + item.name + " appears twice";
            return HOST_TEMPLATE_ERROR;
        }
        // Once a value is optional every later one is: values are positional.
        bool opt = false;
        for (TemplateValue& v : item.values) v.optional = opt = opt || v.optional;
    }

    // Worked example with 4-byte int and 8-byte, 8-aligned doubles and wave handles, for "Op
    // /A=number:x wave:w": /A's encountered int is at 0, x at 8 and its set int at 16; w's
    // encountered int is at 20, the handle at 24 and its set int at 32. The two caller ints follow
    // at 36 and 40, ending at 44, and padding to 8 gives a record of 48.
    int off = 0, maxAlign = alignof(int);
    for (TemplateItem& item : out.items) {
        off = alignUp(off, alignof(int));
        item.encounteredOffset = off;
        off += sizeof(int);
        for (TemplateValue& v : item.values) {
            int a = valueAlign(v.kind);
            if (a > maxAlign) maxAlign = a;
            off = alignUp(off, a);
            v.offset = off;
            off += valueSize(v.kind);
        }
        // An item without values gets no set ints and keeps paramsSetOffset 0, which is also a
        // real offset, so test values before using it.
        if (!item.values.empty()) {
            off = alignUp(off, alignof(int));
            item.paramsSetOffset = off;
            off += static_cast<int>(sizeof(int) * item.values.size());
        }
    }
    off = alignUp(off, alignof(int));
    out.calledFromFunctionOffset = off;
    off += sizeof(int);
    out.calledFromMacroOffset = off;
    off += sizeof(int);
    // The tail padding is what lets this equal sizeof of the matching struct, which
    // RegisterOperation compares exactly.
    out.recordSize = alignUp(off, maxAlign);
    return 0;
}

}  // namespace orvo::host
