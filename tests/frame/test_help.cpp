// The help command and docs/operations.md, both made from the plug-in's
// help table and the registered templates.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "frame/operation_help.h"
#include "tests/support/orvo_test.h"

namespace {

// Help text is checked against what the host has registered, so an operation added, renamed or
// given other flags fails here until its description follows. One test walks the help table and
// searches each operation's template for the items described, others run the help command and
// search its output, and the last compares the documentation page with the text generated now. The
// registered names and templates serve as the reference throughout.
class Help : public orvo::test::HostTest {
protected:
    // Clearing the history first makes the returned text this command's output alone. The helper
    // expects success, so a help call meant to fail has to go through run directly.
    std::string help(const std::string& args) {
        host->clearHistory();
        int rc = run("help " + args);
        EXPECT_EQ(rc, 0) << host->lastError();
        return history();
    }
};

TEST_F(Help, TheTableDescribesEveryOperationOnceAndOnlyTheirItems) {
    std::set<std::string> registered;
    for (const std::string& n : host->registeredOperations()) registered.insert(n);
    std::set<std::string> described;
    for (int i = 0; i < kOperationHelpCount; ++i) {
        const XOPOperationHelp& h = kOperationHelp[i];
        // The insert reports false for a name already present, which catches an operation
        // described twice. Together with the set comparison at the end, the match is checked both
        // ways: no unknown names and no operation left out.
        EXPECT_TRUE(described.insert(h.name).second) << h.name << " twice";
        EXPECT_TRUE(registered.count(h.name)) << h.name << " is not an operation";
        EXPECT_NE(std::string(h.purpose), "") << h.name;
        // Every item named in the text is one the template has.
        std::string tmpl = " " + host->operationTemplate(h.name) + " ";
        // Each line holds one item, a tab and its meaning. The spaces put around the template let
        // an item at its very start or end match like one in the middle.
        std::istringstream lines(h.items);
        for (std::string line; std::getline(lines, line);) {
            std::string item = line.substr(0, line.find('\t'));
            ASSERT_NE(line.find('\t'), std::string::npos) << h.name << ": " << line;
            // The character after the name is part of the search, so "/RMS" isn't found inside
            // "/RMSW". Flags may be followed by a value, an optional value or nothing. Other items
            // match as a parameter after its type ("wave:CFs,"), as the first name in braces
            // (":{aDest,") or as a keyword (" CFS=").
            bool found = item[0] == '/' ? tmpl.find(" " + item + "=") != std::string::npos ||
                                              tmpl.find(" " + item + "[") != std::string::npos ||
                                              tmpl.find(" " + item + " ") != std::string::npos
                                        : tmpl.find(":" + item + ",") != std::string::npos ||
                                              tmpl.find(":" + item + " ") != std::string::npos ||
                                              tmpl.find(":" + item + "]") != std::string::npos ||
                                              tmpl.find(":{" + item + ",") != std::string::npos ||
                                              tmpl.find(" " + item + "=") != std::string::npos ||
                                              tmpl.find(" " + item + "[=") != std::string::npos;
            EXPECT_TRUE(found) << h.name << " has no item " << item;
        }
    }
    EXPECT_EQ(described, registered);
}

TEST_F(Help, TheListGroupsEveryOperationAndTheHostCommands) {
    std::string out = help("");
    for (const std::string& n : host->registeredOperations()) {
        // The spaces on both sides keep a name from matching as part of a longer one. The second
        // search starts one character further on, so it can only find a repeat.
        size_t at = out.find("  " + n + " ");
        ASSERT_NE(at, std::string::npos) << n;
        EXPECT_EQ(out.find("  " + n + " ", at + 1), std::string::npos) << n << " listed twice";
    }
    // Grouped: the filter operations come under their subsystem's heading.
    size_t filters = out.find("Auditory filter bank:\n"), cues = out.find("Binaural cue extraction:\n");
    ASSERT_NE(filters, std::string::npos);
    ASSERT_NE(cues, std::string::npos);
    // Lying between the two headings puts the operation in the first group; this also fixes the
    // order of these groups.
    size_t bank = out.find("  Orvo_FilterBankBiquad ");
    EXPECT_TRUE(filters < bank && bank < cues) << out;
    for (const char* cmd : {"Make", "SetScale", "printf", "for", "if", "exit", "help"})
        EXPECT_NE(out.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;
}

TEST_F(Help, OneOperationShowsItsSyntaxMeaningsDefaultsAndOutputs) {
    // Asked for in lower case, answered with the registered spelling: names are looked up without
    // regard to case.
    std::string out = help("orvo_filterbankbiquad");
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // beginning of the output.
    EXPECT_EQ(out.rfind("Orvo_FilterBankBiquad: a mono or two-ear signal", 0), 0u) << out;
    EXPECT_NE(out.find("syntax: Orvo_FilterBankBiquad [/DF] [/Q] [/B] [/C] [/RMS] [/RMSW] [/D] [/DEST] CFs, "
                       "BiquadCoefsBank, Input [, Input2]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  /Q[=number:earQ]\n      only compared with its default for the /RMS notice; 9.26449\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  wave:CFs\n      centre frequencies, 64-bit floats\n"), std::string::npos) << out;
    EXPECT_NE(out.find("output variables: none; strings: none\n"), std::string::npos) << out;
    out = help("Orvo_Stats");
    EXPECT_NE(out.find("output variables: V_avg, V_sdev, V_npnts, V_wtsum, V_rms, V_skew, V_kurt; strings: none"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  waveRange:Source\n"), std::string::npos) << out;
    out = help("do");
    EXPECT_EQ(out, "do: loop whose body runs at least once\nsyntax: do ... while (condition)\n");
    host->clearHistory();
    EXPECT_EQ(run("help Orvo_Nothing"), HOST_UNKNOWN_NAME);
    EXPECT_EQ(host->lastError(),
              "error 3002 at <test>:1: help: no help for 'Orvo_Nothing' (help lists the operations and commands)");
}

TEST_F(Help, TheOperationsPageIsCurrent) {
    std::ifstream in(std::string(ORVO_SOURCE_DIR) + "/docs/operations.md");
    std::ostringstream page;
    page << in.rdbuf();
    // The whole page has to match, white space included. A page that can't be opened reads as
    // empty and fails with the same message. Comparing inside EXPECT_TRUE keeps both full texts
    // out of the failure output.
    EXPECT_TRUE(page.str() == host->operationsMarkdown())
        << "docs/operations.md is out of date: run scripts/update-docs.sh";
}

}  // namespace
