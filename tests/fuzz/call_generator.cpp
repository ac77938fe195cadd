/*
 * Writes random command lines for the fuzzer from parsed operation templates. The caller first
 * gets the world's commands, which also fills the list of wave paths that later calls pick from. A
 * call is then built as a list of pieces, either from nothing or by changing one that succeeded
 * before, rendered to text and now and then garbled. The pieces of the latest call stay in last_,
 * so a success has to be reported before the next call is asked for. The random choices share one
 * seeded generator, so adding or moving a draw changes everything a seed produces after it.
 */
#include "tests/fuzz/call_generator.h"

#include <cstdio>

#include "host/host_state.h"

namespace orvo::fuzz {

using host::ItemKind;
using host::TemplateItem;
using host::TemplateValue;
using host::ValueKind;

namespace {

// 255 characters, the longest name there is.
const std::string kLongName = "L" + std::string(254, 'n');

// N is deduced from the array, so a list can grow without a count to update. Repeating an entry
// raises its odds, as with d1 in the pool of destination().
template <size_t N>
const char* pick(CallGenerator& g, const char* const (&list)[N]) {
    return list[g.below(N)];
}

}  // namespace

// The order matters: folders come before the waves inside them, and sig and cfs before the two
// filter calls that read them. waves_ is filled here too, so wave() and destination() must not be
// used until this has run.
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
        // A real filter-bank output of that signal, so that the cue
        // operations get past their input checks and reach their kernels.
        "Orvo_FilterBankBiquadCoefs 48000, cfs, bankCoefs",
        "Orvo_FilterBankBiquad/DEST=bank cfs, bankCoefs, sig",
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
    waves_ = {"sig",  "fb",    "bank",  "cfs",   "coefs",  "wts",    "bad",          "empty",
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
        // A wave with 0 rows gets no further dimensions, since no size may follow a 0. In sizes, a
        // 0 after the rows means that the dimension is absent.
        for (int d = 1; d < dims && sizes[0] > 0; ++d) {
            sizes[d] = 1 + static_cast<CountInt>(below(4));
            total *= sizes[d];
        }
        // 4096 rows by 4 by 4 would be 65536 points, so such a wave falls back to its 4096 rows,
        // while 1000 by 4 by 4 by 3, 48000 points, keeps its shape.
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

// The hint is the parameter's name in lower case, or empty. It is searched for fragments, so fs
// also matches inside cfs. Three draws in four ignore it and go to the mixed values below.
std::string CallGenerator::number(const std::string& hint) {
    // Values a parameter of that name usually takes, now and then.
    if (chance(0.25)) {
        static const char* const rates[] = {"48000", "44100", "22050", "96000"};
        static const char* const usual[] = {"0", "1", "2", "3", "4", "10", "15", "100", "1000", "0.5", "-1"};
        const bool rate = hint.find("fs") != std::string::npos || hint.find("rate") != std::string::npos ||
                          hint.find("sampl") != std::string::npos;
        return rate ? pick(*this, rates) : pick(*this, usual);
    }
    // Several of these sit at the edge of a numeric type: 2147483647 is the largest signed 32-bit
    // integer and 2147483648 one more, 9.3e18 is just past 2 to the 63rd, and
    // 1.8446744073709552e19 is 2 to the 64th.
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

// Literals carry their own quotes, while nullStr and s1 are string variables of the world, nullStr
// declared without a value. The 300-character literal is longer than the longest name, 255.
std::string CallGenerator::string() {
    static const char* const strings[] = {
        "\"\"", "\"abc\"", "\"Rainbow\"", "\"Grays\"", "\"root:f1\"", "nullStr", "s1", "\"sig\"",
        "\"%s%d%n\"", "\"d1\"", "\"YellowHot\"", "\"a;b;\""};
    if (chance(0.08)) return "\"" + std::string(300, 'x') + "\"";
    return pick(*this, strings);
}

std::string CallGenerator::wave(const std::string& hint) {
    // The world wave a parameter of that name usually takes, now and then.
    static const struct {
        // A lower-case fragment to look for in the hint. Rows are tried in order and the first
        // match wins, so a name like inputweights gives wts and not sig.
        const char* part;
        const char* wave;
    } hints[] = {{"coef", "coefs"}, {"cf", "cfs"}, {"weight", "wts"}, {"wts", "wts"}, {"filterbank", "fb"},
                 {"input2", "sig"}, {"input", "sig"}, {"source", "sig"}, {"src", "sig"}, {"signal", "sig"}};
    // A filter-bank input more often: the cue operations check it first.
    if (hint.find("filterbank") != std::string::npos && chance(0.5)) return chance(0.8) ? "bank" : "fb";
    if (chance(0.4))
        for (const auto& h : hints)
            if (hint.find(h.part) != std::string::npos) {
                if (std::string(h.wave) == "fb") return chance(0.6) ? "bank" : "fb";
                return chance(0.2) ? (chance(0.5) ? "bank" : "fb") : h.wave;
            }
    // d1 and d2 exist only once an earlier call has created them; nowhere and root:nofolder are
    // not part of the world.
    static const char* const others[] = {"nowhere", "d1", "d2", "root:f1:d1", "root:nofolder:w"};
    if (chance(0.1)) return pick(*this, others);
    return waves_[below(waves_.size())];
}

std::string CallGenerator::waveRange(const std::string& hint) {
    std::string w = wave(hint);
    switch (below(4)) {
        case 0: return w + "[" + number() + ", " + number() + "]";
        case 1: return w + "(" + number() + ", " + number() + ")";
        // These bounds can be reversed or too large: [8, 5] runs backwards, and 300 lies past the
        // 16 points of ints.
        case 2: return w + "[" + integer(0, 10) + ", " + integer(5, 300) + "]";
        default: return w;
    }
}

std::string CallGenerator::destination() {
    // A small pool, so destinations often name each other or an input.
    static const char* const pool[] = {"d1", "d1", "d2", "d3", "root:f1:d1", "f1", "v1"};
    // Taking a world wave as the output lets a call try to overwrite one of its own inputs. In the
    // pool, f1 is also a folder and v1 a variable, so those names meet something that is not a
    // wave.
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
    // The 6 matches the kinds the switch below handles and must grow with them. The draw can also
    // return the original kind.
    if (chance(0.01)) kind = static_cast<ValueKind>(below(6));
    const std::string hint = host::lower(v.name);
    switch (kind) {
        case ValueKind::Number: return number(hint);
        case ValueKind::String: return string();
        case ValueKind::Wave: return wave(hint);
        case ValueKind::WaveRange: return waveRange(hint);
        case ValueKind::DataFolderAndName: return destination();
        case ValueKind::DataFolderRef: return folder();
    }
    return number();
}

std::vector<std::string> CallGenerator::values(const TemplateItem& item) {
    std::vector<std::string> out;
    size_t required = 0;
    while (required < item.values.size() && !item.values[required].optional) ++required;
    // With one required and two optional values, below(3) adds 0, 1 or 2, so one to three are
    // written. Counting from the front means an optional value never appears without those before
    // it.
    size_t count = required + (item.values.size() > required ? below(item.values.size() - required + 1) : 0);
    if (count > 0 && chance(0.01)) --count;     // a required value left out
    for (size_t i = 0; i < count; ++i) out.push_back(value(item.values[i]));
    return out;
}

std::string CallGenerator::mangle(std::string command) {
    // below(0) must not be reached: n - 1 would wrap around and give a position far outside the
    // text.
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

CallGenerator::Piece CallGenerator::piece(const host::OpTemplate& op, size_t index) {
    const TemplateItem& item = op.items[index];
    Piece p;
    p.item = index;
    if (item.values.empty()) return p;
    // A main parameter has no name to write, so it cannot stand bare.
    if (item.kind != ItemKind::Main && item.valueOptional && chance(0.3)) {
        p.bare = true;
        return p;
    }
    p.values = values(item);
    p.unbraced = item.kind == ItemKind::Flag && item.braced && p.values.size() == 1 && chance(0.5);
    return p;
}

CallGenerator::Call CallGenerator::fresh(const host::OpTemplate& op) {
    Call c;
    c.op = op.name;
    std::vector<Piece> keywords;
    bool mainsEnded = false;
    for (size_t index = 0; index < op.items.size(); ++index) {
        const TemplateItem& item = op.items[index];
        if (item.kind == ItemKind::Flag) {
            int times = chance(0.35) ? (chance(0.01) ? 2 : 1) : 0;   // missing, given, duplicated
            for (int t = 0; t < times; ++t) c.flags.push_back(piece(op, index));
        } else if (item.kind == ItemKind::Main) {
            // Optional main parameters come last: once one is left out, so are the rest.
            if (mainsEnded || (item.optional && chance(0.4)) || (!item.optional && chance(0.01))) {
                // Leaving out an optional parameter ends the list. A required one dropped by the 1
                // percent chance does not, so the parameters after it are still written and move
                // up one position.
                mainsEnded = mainsEnded || item.optional;
                continue;
            }
            c.params.push_back(piece(op, index));
        } else if (chance(0.5)) {
            keywords.push_back(piece(op, index));
        }
    }
    // Keywords go anywhere among the main parameters.
    for (Piece& k : keywords) c.params.insert(c.params.begin() + static_cast<long>(below(c.params.size() + 1)), k);
    return c;
}

void CallGenerator::change(const host::OpTemplate& op, Call& c) {
    // These pointers refer to elements of c.flags and c.params, and adding or erasing a flag can
    // invalidate them. The default case alone uses them, and it changes neither vector's length.
    std::vector<Piece*> all;
    for (Piece& p : c.flags) all.push_back(&p);
    for (Piece& p : c.params) all.push_back(&p);
    switch (below(4)) {
        case 0: {   // another flag
            std::vector<size_t> flags;
            for (size_t index = 0; index < op.items.size(); ++index)
                if (op.items[index].kind == ItemKind::Flag) flags.push_back(index);
            if (!flags.empty()) c.flags.push_back(piece(op, flags[below(flags.size())]));
            break;
        }
        case 1:     // a flag less
            if (!c.flags.empty()) c.flags.erase(c.flags.begin() + static_cast<long>(below(c.flags.size())));
            break;
        default: {  // one value anew
            std::vector<std::pair<Piece*, size_t>> slots;
            for (Piece* p : all)
                for (size_t i = 0; i < p->values.size(); ++i) slots.push_back({p, i});
            if (slots.empty()) break;
            auto [p, i] = slots[below(slots.size())];
            // The piece stores an index into the template's items, so op must be the template the
            // call was made from.
            p->values[i] = value(op.items[p->item].values[i]);
            break;
        }
    }
}

// Flags follow the name, separated by spaces, and then come the parameters, separated by commas. A
// flag Q with value 3, a main parameter w and a keyword K with the braced values 1 and 2 give:
// name /Q=3 w, K={1, 2}.
std::string CallGenerator::render(const host::OpTemplate& op, const Call& c) {
    std::string text = c.op;
    auto values = [](const Piece& p, bool braced) {
        std::string v;
        for (size_t i = 0; i < p.values.size(); ++i) v += (i ? ", " : "") + p.values[i];
        return braced ? "{" + v + "}" : v;
    };
    for (const Piece& p : c.flags) {
        const TemplateItem& item = op.items[p.item];
        text += " /" + item.name;
        // A piece whose one required value was left out ends after its name like a bare one, so no
        // dangling = is written.
        if (p.bare || p.values.empty()) continue;
        text += "=" + values(p, item.braced && !p.unbraced);
    }
    for (size_t i = 0; i < c.params.size(); ++i) {
        const Piece& p = c.params[i];
        const TemplateItem& item = op.items[p.item];
        text += i ? ", " : " ";
        if (item.kind == ItemKind::Keyword) {
            text += item.name;
            if (p.bare || p.values.empty()) continue;
            text += "=";
        }
        text += values(p, item.braced);
    }
    return text;
}

std::string CallGenerator::call(const host::OpTemplate& op) {
    auto it = succeeded_.find(op.name);
    if (it != succeeded_.end() && chance(0.6)) {
        // This is a copy, so the one or two changes leave the kept call as it was.
        last_ = it->second[below(it->second.size())];
        int changes = 1 + static_cast<int>(below(2));
        for (int k = 0; k < changes; ++k) change(op, last_);
    } else {
        last_ = fresh(op);
    }
    std::string command = render(op, last_);
    // The damage is done to the text alone. last_ keeps the intact pieces, and succeeded() stores
    // those even if the garbled text is what ran.
    return chance(0.02) ? mangle(command) : command;
}

void CallGenerator::succeeded() {
    std::vector<Call>& kept = succeeded_[last_.op];
    // After 40 kept calls for an operation, a new success replaces a random one, which bounds the
    // memory while the pool goes on changing.
    if (kept.size() < 40) kept.push_back(last_);
    else kept[below(kept.size())] = last_;
}

}  // namespace orvo::fuzz
