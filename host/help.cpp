/*
 * Builds the help text from three sources: the plug-in's help table, the parsed templates of the
 * registered operations and a table of host commands kept here. One path answers a typed help
 * command with "\r" line ends; the other makes a Markdown page with "\n". Both take their section
 * order from the same group list, pair an operation with its help entry by name and leave the
 * item-by-item layout to one shared routine. An operation without a help entry still appears,
 * under a catch-all group. The shared state is only read.
 */
#include "host/help.h"

#include <algorithm>
#include <map>
#include <vector>

#include "host/expr.h"

namespace orvo::host {

namespace {

// Both printers use these rows. helpMarkdown escapes '|' in syntax but copies meaning into its
// table cell as it stands, so a meaning must not contain '|'.
struct HostCommandHelp {
    const char* name;
    const char* syntax;
    const char* meaning;
};

// The host's commands and block words, in the order the help lists them.
const HostCommandHelp kHostHelp[] = {
    {"Variable", "Variable name [= expr] [, name2 [= expr]]", "numeric variable in the current folder (0 by default)"},
    {"String", "String name [= strexpr]", "string variable; one declared without a value is a null string"},
    {"Make", "Make [/O] [/N=n | /N=(r,c[,l[,k]])] [/D | /T | /C | /I | /W/U] name [, name2] [= expr | = {v, ...}]",
     "make waves: 32-bit floats by default, /D 64-bit, /T text, /C complex, /I 32-bit integer, /W/U unsigned "
     "16-bit; 128 rows without /N or a list"},
    {"Duplicate", "Duplicate [/O] [/R=[p1,p2]] src, dest", "copy a wave with its scaling, units and labels"},
    {"Redimension", "Redimension [/N=(...)] [/D | /S] w", "change sizes (new elements 0) or type"},
    {"SetScale", "SetScale [/P] x|y|z|t a, b [, \"units\"], w  or  SetScale d lo, hi, \"units\", w",
     "dimension scaling (/P: offset and delta, else first and last value), or data units"},
    {"SetDimLabel", "SetDimLabel d, i, label, w", "dimension label (i = -1: the dimension's own)"},
    {"KillWaves", "KillWaves [/Z] w [, w2]", "delete waves"},
    {"NewDataFolder", "NewDataFolder [/O] [/S] path", "make a data folder (/S: and go there)"},
    {"SetDataFolder", "SetDataFolder path", "make a data folder the current one"},
    {"KillDataFolder", "KillDataFolder [/Z] path", "delete a data folder and everything in it"},
    {"print", "print expr [, expr...]", "values to the history; print w lists a wave"},
    {"printf", "printf fmt [, args...]", "C-style formats %d %i %g %f %e %s %x %% with width and precision"},
    {"help", "help [name]", "this list, or one operation, command or block word described"},
    {"for", "for (start; condition; step) ... endfor", "loop; any part may be empty"},
    {"if", "if (condition) ... [elseif (condition) ...] [else ...] endif", "conditions (0 and NaN are false)"},
    {"do", "do ... while (condition)", "loop whose body runs at least once"},
    {"break", "break", "leave the innermost loop"},
    {"continue", "continue", "go on with the next pass of the innermost loop"},
    {"quit", "quit | exit [status]", "end the run (status 0..255)"},
    {"exit", "exit [status] | quit", "end the run (status 0..255)"},
};

// Subsystems in the help table's order, then "Other operations" for any
// registered operation the table does not describe.
std::vector<std::string> groupOrder(const HostState& hs) {
    // Keeps the order of first appearance: entries grouped A, B, A give A, B. A repeated group
    // would print its section twice.
    std::vector<std::string> groups;
    if (hs.module && hs.module->help)
        for (int i = 0; i < hs.module->numHelp; ++i)
            if (std::find(groups.begin(), groups.end(), hs.module->help[i].group) == groups.end())
                groups.push_back(hs.module->help[i].group);
    // Added even when the plug-in has no help table, so that an operation without an entry has a
    // section to land in. Callers leave out groups that stay empty.
    groups.push_back("Other operations");
    return groups;
}

// Null means no plug-in, no table or no entry, and every caller must allow for it. Otherwise the
// pointer leads into the plug-in's own table, which is not copied.
const XOPOperationHelp* operationHelp(const HostState& hs, std::string_view name) {
    if (!hs.module || !hs.module->help) return nullptr;
    for (int i = 0; i < hs.module->numHelp; ++i)
        if (equalNoCase(hs.module->help[i].name, name)) return &hs.module->help[i];
    return nullptr;
}

// The item lines of a help entry by item name (lower case).
std::map<std::string, std::string> itemMeanings(const XOPOperationHelp* h) {
    // Each line is an item name, a tab and its meaning: "/N\tpoints\nw\tinput" gives "/n" ->
    // "points" and "w" -> "input". Lines without a tab are skipped, and a repeated name keeps its
    // last meaning.
    std::map<std::string, std::string> out;
    if (!h || !h->items) return out;
    std::string_view all = h->items;
    while (!all.empty()) {
        size_t nl = all.find('\n');
        std::string_view line = all.substr(0, nl);
        size_t tab = line.find('\t');
        if (tab != std::string_view::npos) out[lower(line.substr(0, tab))] = std::string(line.substr(tab + 1));
        // The last line may lack a newline. Going on would remove npos + 1 = 0 characters and read
        // the same line for ever.
        if (nl == std::string_view::npos) break;
        all.remove_prefix(nl + 1);
    }
    return out;
}

// The name an item goes by in the syntax line and in the help entry's item lines; the two must
// agree except in case. The slash keeps flag "/N" apart from a parameter N, and a parameter with
// several values goes by its first one.
std::string itemKey(const TemplateItem& it) {
    if (it.kind == ItemKind::Flag) return "/" + it.name;
    if (it.kind == ItemKind::Keyword) return it.name;
    return it.values.empty() ? it.name : it.values[0].name;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) {
        // Unnamed entries leave no stray comma: "a", "", "b" gives "a, b", and a list with no
        // names gives "none".
        if (n.empty()) continue;
        if (!s.empty()) s += ", ";
        s += n;
    }
    return s.empty() ? "none" : s;
}

// One operation: purpose, syntax item by item, meanings, output variables.
std::string describeOperation(const Operation& op, const XOPOperationHelp* h, bool markdown) {
    std::string out;
    const std::string& name = op.tmpl.name;
    // Empty when h is null; the items are then still listed from the template, only without
    // meanings.
    std::map<std::string, std::string> meanings = itemMeanings(h);
    if (markdown) {
        out += "### " + name + "\n\n" + std::string(h ? h->purpose : "") + "\n\n";
        out += "| flag or parameter | form | meaning and default |\n|---|---|---|\n";
    } else {
        out += name + ": " + std::string(h ? h->purpose : "(no description yet)") + "\r";
        out += "syntax: " + name;
        // Flags get a pass of their own, so they stand before the parameters whatever their order
        // in the template.
        for (const TemplateItem& it : op.tmpl.items)
            if (it.kind == ItemKind::Flag) out += " [/" + it.name + "]";
        bool first = true;
        for (const TemplateItem& it : op.tmpl.items) {
            if (it.kind == ItemKind::Flag) continue;
            std::string key = itemKey(it);
            // The comma goes inside the bracket of what may be left out: a required w followed by
            // a keyword k reads " w [, k]". Keywords are bracketed whether or not the item is
            // marked optional.
            if (it.kind == ItemKind::Keyword || it.optional) out += first ? " [" + key + "]" : " [, " + key + "]";
            else out += (first ? " " : ", ") + key;
            first = false;
        }
        out += "\r";
    }
    for (const TemplateItem& it : op.tmpl.items) {
        std::string key = itemKey(it);
        // The keys of meanings are lower case, so the lookup must be too.
        auto m = meanings.find(lower(key));
        std::string meaning = m == meanings.end() ? "" : m->second;
        std::string form = describeItem(it);
        if (markdown) {
            std::string cell = form;
            // A bare '|' would end the table cell. The step of 2 passes the backslash and the bar
            // just written: in "a|b" the bar at 1 becomes "\|" and the search resumes at 3. A step
            // of 1 would find the same bar again without end.
            for (size_t p = 0; (p = cell.find('|', p)) != std::string::npos; p += 2) cell.replace(p, 1, "\\|");
            out += "| `" + key + "` | `" + cell + "` | " + meaning + " |\n";
        } else {
            out += "  " + form + "\r";
            if (!meaning.empty()) out += "      " + meaning + "\r";
        }
    }
    std::string outputs = "output variables: " + joined(op.numVars) + "; strings: " + joined(op.strVars);
    // The leading newline leaves a blank line that ends the Markdown table; without it the outputs
    // would become another row.
    out += markdown ? "\n" + outputs + "\n\n" : outputs + "\r";
    return out;
}

}  // namespace

// Text is appended to out, so what the caller already has there stays. error is set only when the
// name is unknown.
int runHelp(HostState& hs, std::string_view args, std::string& out, std::string& error) {
    size_t a = args.find_first_not_of(" \t");
    std::string name;
    // Blanks around the name are dropped; arguments of nothing but blanks leave it empty and ask
    // for the full list.
    if (a != std::string_view::npos) {
        size_t b = args.find_last_not_of(" \t");
        name = std::string(args.substr(a, b - a + 1));
    }
    if (name.empty()) {
        std::map<std::string, std::vector<const Operation*>> byGroup;
        for (const auto& op : hs.operations) {
            const XOPOperationHelp* h = operationHelp(hs, op->tmpl.name);
            byGroup[h ? h->group : "Other operations"].push_back(op.get());
        }
        for (const std::string& g : groupOrder(hs)) {
            // A group of the help table may have no registered operation; its heading is then left
            // out.
            if (byGroup[g].empty()) continue;
            out += g + ":\r";
            for (const Operation* op : byGroup[g]) {
                const XOPOperationHelp* h = operationHelp(hs, op->tmpl.name);
                std::string n = op->tmpl.name;
                // Pads names to a 30-column field but keeps at least one space: 10 characters get
                // 20 spaces, 35 characters get one.
                n.resize(std::max<size_t>(n.size() + 1, 30), ' ');
                out += "  " + n + (h ? h->purpose : "") + "\r";
            }
        }
        out += "Host commands and blocks:\r";
        for (const HostCommandHelp& c : kHostHelp) {
            std::string n = c.name;
            n.resize(std::max<size_t>(n.size() + 1, 30), ' ');
            out += "  " + n + c.meaning + "\r";
        }
        out += "Functions: see the README; 'help NAME' describes one operation or command.\r";
        return 0;
    }
    // Operations are looked up before host commands, so an operation with the same name as a
    // command is the one described.
    auto it = hs.operationIndex.find(lower(name));
    if (it != hs.operationIndex.end()) {
        const Operation& op = *hs.operations[it->second];
        out += describeOperation(op, operationHelp(hs, op.tmpl.name), false);
        return 0;
    }
    for (const HostCommandHelp& c : kHostHelp) {
        if (!equalNoCase(c.name, name)) continue;
        out += std::string(c.name) + ": " + c.meaning + "\rsyntax: " + c.syntax + "\r";
        return 0;
    }
    error = "no help for '" + name + "' (help lists the operations and commands)";
    return HOST_UNKNOWN_NAME;
}

std::string helpMarkdown(const HostState& hs) {
    std::string out =
        "# Operations and commands\n\n"
        "Made by `orvo --operations-markdown` from the help table of the plug-in "
        "(`frame/operation_help.cpp`) and the registered templates; a test keeps it current. "
        "At the prompt, `help` lists the same and `help NAME` describes one.\n\n";
    for (const std::string& g : groupOrder(hs)) {
        std::string section;
        for (const auto& op : hs.operations) {
            const XOPOperationHelp* h = operationHelp(hs, op->tmpl.name);
            // Uses the same fallback group as runHelp, compared as text, so each operation falls
            // under the heading the help command gives it.
            if ((h ? std::string(h->group) : std::string("Other operations")) != g) continue;
            section += describeOperation(*op, h, true);
        }
        // The section is collected first so that a group without operations leaves no heading.
        if (!section.empty()) out += "## " + g + "\n\n" + section;
    }
    out += "## Host commands and blocks\n\n| command | syntax | meaning |\n|---|---|---|\n";
    for (const HostCommandHelp& c : kHostHelp) {
        std::string syntax = c.syntax;
        for (size_t p = 0; (p = syntax.find('|', p)) != std::string::npos; p += 2) syntax.replace(p, 1, "\\|");
        out += "| `" + std::string(c.name) + "` | `" + syntax + "` | " + c.meaning + " |\n";
    }
    return out;
}

}  // namespace orvo::host
