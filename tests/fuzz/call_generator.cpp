#include "tests/fuzz/call_generator.h"

#include <cstdio>

namespace orvo::fuzz {

using host::ItemKind;
using host::TemplateItem;
using host::TemplateValue;
using host::ValueKind;

namespace {

// 255 characters, the longest name there is.
const std::string kLongName = "L" + std::string(254, 'n');

template <size_t N>
const char* pick(CallGenerator& g, const char* const (&list)[N]) {
    return list[g.below(N)];
}

}  // namespace

std::vector<std::string> CallGenerator::worldCommands() {
    std::vector<std::string> c = {
        "NewDataFolder/O root:f1",
        "NewDataFolder/O root:f1:f2",
        "String nullStr",
        "String s1 = \"Rainbow\"",
        "Variable v1 = 3",
        // A binaural signal, a filter-bank output, centre frequencies, a
        // coefficient bank and weights: inputs that pass the usual checks.
        "Make/O/N=(4800,2) sig = sin(2*pi*500*p/48000 + q) * (1 + q)",
        "SetScale/P x 0, 1/48000, \"s\", sig; SetScale d 0, 0, \"Pa\", sig; SetDimLabel 1, 0, left, sig",
        "Make/O/N=(2000,4,2) fb = sin(p*(q+1)/40) * (r+1); SetScale/P x 0, 1/44100, \"s\", fb",
        "Make/O/D cfs = {250, 500, 1000, 2000}",
        "Make/O/D/N=(20,4) coefs = mod(p, 5) == 0 ? 1 : 0.01*p",
        "Make/O/N=(4800,2) wts = 1 + mod(p, 3)",
        // Hostile shapes and contents.
        "Make/O/D bad = {NaN, 500, Inf, 1000}",
        "Make/O/N=0 empty",
        "Make/O/D/N=0 emptyD",
        "Make/O/N=1 one = 1",
        "Make/O/N=(40,1,8) thin = p",
        "Make/O/N=(8,3,2,2) four = p*q - r + s; SetScale/P y 0, 2, \"Hz\", four",
        "Make/O/C/N=64 cplx = sin(p)",
        "Make/O/I/N=16 ints = p - 8",
        "Make/O/W/U/N=16 u16 = p*4000",
        "Make/O/T txt = {\"a\", \"\", \"c\"}",
        "Make/O/N=256 nanny = p == 7 ? NaN : (p == 9 ? Inf : (p == 11 ? -Inf : p/10))",
        "Make/O/N=64 huge = 1e300*(p-30); SetScale/P x 0, 1/48000, \"s\", huge",
        "Make/O/N=64 slow = p; SetScale/P x 0, 1, \"s\", slow",
        "Make/O/D/N=(3,3) square = p + 3*q",
        "Make/O/N=100 root:f1:sig = p; SetScale/P x 0, 1/48000, \"s\", root:f1:sig",
        "Make/O/N=50 root:f1:f2:" + kLongName + " = p",
    };
    waves_ = {"sig",  "fb",    "cfs",   "coefs",  "wts",    "bad",          "empty",
              "emptyD", "one", "thin",  "four",   "cplx",   "ints",         "u16",
              "txt",  "nanny", "huge",  "slow",   "square", "root:f1:sig", "root:f1:f2:" + kLongName};
    // A few random waves of every type and 1 to 4 dimensions.
    const char* types[] = {"", "", "", "/D", "/D", "/C", "/I", "/W/U", "/T"};
    const char* contents[] = {"p", "sin(p/3)", "NaN", "p == 3 ? NaN : p", "p == 2 ? Inf : -p", "0",
                              "1e300*(p-1)", "mod(p*7919, 13) - 6", "1e-310*p"};
    const CountInt rowsOf[] = {0, 1, 2, 3, 5, 20, 64, 257, 1000, 4096};
    for (int k = 0; k < 6; ++k) {
        std::string name = std::string("r").append(std::to_string(k));
        std::string type = pick(*this, types);
        CountInt sizes[4] = {rowsOf[below(std::size(rowsOf))], 0, 0, 0};
        int dims = 1 + static_cast<int>(below(4));
        CountInt total = sizes[0];
        for (int d = 1; d < dims && sizes[0] > 0; ++d) {
            sizes[d] = 1 + static_cast<CountInt>(below(4));
            total *= sizes[d];
        }
        if (total > 50000) sizes[1] = sizes[2] = sizes[3] = 0;
        std::string n = std::string("(").append(std::to_string(sizes[0]));
        for (int d = 1; d < 4 && sizes[d]; ++d) n.append(",").append(std::to_string(sizes[d]));
        n += ")";
        if (type == "/T") {
            c.push_back("Make/O/T/N=" + n + " " + name);
        } else {
            c.push_back("Make/O" + type + "/N=" + n + " " + name + " = " + pick(*this, contents));
            if (chance(0.5)) c.push_back("SetScale/P x 0, 1/" + std::string(chance(0.5) ? "48000" : "22050") + ", \"s\", " + name);
            if (chance(0.2)) c.push_back("SetScale d 0, 0, \"dB\", " + name);
        }
        if (chance(0.3) && sizes[1] > 0) c.push_back("SetDimLabel 1, 0, first, " + name);
        waves_.push_back(name);
    }
    return c;
}

std::string CallGenerator::integer(int lo, int hi) {
    return std::to_string(std::uniform_int_distribution<int>(lo, hi)(rng_));
}

std::string CallGenerator::number() {
    static const char* const hostile[] = {
        "NaN",  "Inf",   "-Inf",  "0",      "-0",        "1",          "-1",       "2",
        "3",    "0.5",   "-0.5",  "1e300",  "-1e300",    "2147483648", "2147483647", "-2147483649",
        "4294967295", "4294967296", "9.3e18", "1.8446744073709552e19", "1e-300", "1e12", "-3.4e38",
        "3.4e38", "0.1", "2.5", "7", "16", "64", "1024", "20", "100", "1000", "8000", "22050",
        "44100", "48000", "96000", "0.999", "1e6", "4", "5", "10", "0.001"};
    switch (below(5)) {
        case 0: return integer(-4, 40);
        case 1: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.4g", std::uniform_real_distribution<double>(-2, 2)(rng_));
            return buf;
        }
        case 2: return integer(0, 5000);
        default: return pick(*this, hostile);
    }
}

std::string CallGenerator::string() {
    static const char* const strings[] = {
        "\"\"", "\"abc\"", "\"Rainbow\"", "\"Grays\"", "\"root:f1\"", "nullStr", "s1", "\"sig\"",
        "\"%s%d%n\"", "\"d1\"", "\"YellowHot\"", "\"a;b;\""};
    if (chance(0.08)) return "\"" + std::string(300, 'x') + "\"";
    return pick(*this, strings);
}

std::string CallGenerator::wave() {
    static const char* const others[] = {"nowhere", "d1", "d2", "root:f1:d1", "root:nofolder:w"};
    if (chance(0.1)) return pick(*this, others);
    return waves_[below(waves_.size())];
}

std::string CallGenerator::waveRange() {
    std::string w = wave();
    switch (below(4)) {
        case 0: return w + "[" + number() + ", " + number() + "]";
        case 1: return w + "(" + number() + ", " + number() + ")";
        case 2: return w + "[" + integer(0, 10) + ", " + integer(5, 300) + "]";
        default: return w;
    }
}

std::string CallGenerator::destination() {
    // A small pool, so destinations often name each other or an input.
    static const char* const pool[] = {"d1", "d1", "d2", "d3", "root:f1:d1", "f1", "v1"};
    if (chance(0.3)) return waves_[below(waves_.size())];
    if (chance(0.04)) return "D" + std::string(254, 'd');
    if (chance(0.02)) return "root:nofolder:d1";
    return pick(*this, pool);
}

std::string CallGenerator::folder() {
    static const char* const folders[] = {"root:", "root:f1", "root:f1:f2", ":f1", "root:nofolder"};
    return pick(*this, folders);
}

std::string CallGenerator::value(const TemplateValue& v) {
    // Now and then a value of another kind, as a user might write it.
    ValueKind kind = v.kind;
    if (chance(0.03)) kind = static_cast<ValueKind>(below(6));
    switch (kind) {
        case ValueKind::Number: return number();
        case ValueKind::String: return string();
        case ValueKind::Wave: return wave();
        case ValueKind::WaveRange: return waveRange();
        case ValueKind::DataFolderAndName: return destination();
        case ValueKind::DataFolderRef: return folder();
    }
    return number();
}

std::vector<std::string> CallGenerator::values(const TemplateItem& item) {
    std::vector<std::string> out;
    size_t required = 0;
    while (required < item.values.size() && !item.values[required].optional) ++required;
    size_t count = required + (item.values.size() > required ? below(item.values.size() - required + 1) : 0);
    if (count > 0 && chance(0.03)) --count;     // a required value left out
    for (size_t i = 0; i < count; ++i) out.push_back(value(item.values[i]));
    return out;
}

std::string CallGenerator::mangle(std::string command) {
    if (command.empty()) return command;
    static const char* const bits[] = {",", "{", "}", "(", ")", "/", "=", "\"", "[", "]", ";", ":"};
    size_t at = below(command.size());
    switch (below(4)) {
        case 0: command.erase(at, 1); break;
        case 1: command.insert(at, pick(*this, bits)); break;
        case 2: command.resize(at); break;
        default: command.insert(at, command.substr(at, below(12))); break;
    }
    return command;
}

std::string CallGenerator::call(const host::OpTemplate& op) {
    std::string flags, params;
    std::vector<std::string> mains, keywords;
    bool mainsEnded = false;
    for (const TemplateItem& item : op.items) {
        if (item.kind == ItemKind::Flag) {
            int times = chance(0.35) ? (chance(0.05) ? 2 : 1) : 0;   // missing, given, duplicated
            for (int t = 0; t < times; ++t) {
                flags += " /" + item.name;
                if (item.values.empty() || (item.valueOptional && chance(0.3))) continue;
                std::vector<std::string> v = values(item);
                if (v.empty()) continue;
                if (!item.braced) {
                    flags += "=" + v[0];
                } else if (v.size() == 1 && chance(0.5)) {
                    flags += "=" + v[0];
                } else {
                    flags += "={" + v[0];
                    for (size_t i = 1; i < v.size(); ++i) flags += ", " + v[i];
                    flags += "}";
                }
            }
        } else if (item.kind == ItemKind::Main) {
            // Optional main parameters come last: once one is left out, so are the rest.
            if (mainsEnded || (item.optional && chance(0.4)) || (!item.optional && chance(0.02))) {
                mainsEnded = mainsEnded || item.optional;
                continue;
            }
            std::vector<std::string> v = values(item);
            std::string text;
            for (size_t i = 0; i < v.size(); ++i) text += (i ? ", " : "") + v[i];
            if (item.braced) text = "{" + text + "}";
            mains.push_back(text);
        } else if (chance(0.5)) {
            std::vector<std::string> v = values(item);
            std::string text = item.name;
            if (!v.empty()) {
                text += "=";
                if (item.braced) text += "{";
                for (size_t i = 0; i < v.size(); ++i) text += (i ? ", " : "") + v[i];
                if (item.braced) text += "}";
            }
            keywords.push_back(text);
        }
    }
    // Keywords go anywhere among the main parameters.
    for (const std::string& k : keywords) mains.insert(mains.begin() + static_cast<long>(below(mains.size() + 1)), k);
    for (size_t i = 0; i < mains.size(); ++i) params += (i ? ", " : " ") + mains[i];
    std::string command = op.name + flags + params;
    return chance(0.03) ? mangle(command) : command;
}

}  // namespace orvo::fuzz
