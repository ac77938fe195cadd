// Every operation's parameter record against the layout the host derives
// from its template; and the check itself, on records that do not fit.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "frame/host_interface.h"
#include "tests/frame/record_check.h"

namespace orvo::test {
namespace {

TEST(Records, EveryOperationRecordFitsItsTemplate) {
    const std::vector<RecordEntry>& table = recordTable();
    // One entry per operation file; the plug-in registers 44 operations.
    EXPECT_EQ(table.size(), 44u);
    // An empty string means the record fits. Otherwise the returned text describes the mismatch,
    // and it is printed with the entry's source.
    for (const RecordEntry& entry : table) EXPECT_EQ(checkRecord(entry), "") << entry.source;
}

// Four items give three members each: an int for encountered, the value, and a one-int array. Two
// closing ints bring the record to 14 members.
constexpr const char* kTemplate = "Orvo_Probe /Q[=number:earQ] /B=number:minBW /COEF=wave:coefs wave:Input";

// QFlagEncountered ends at 4, but the double's alignment moves earQ to 8. QFlagParamsSet at 16 and
// BFlagEncountered at 20 then leave minBW at 24 without a gap.
struct Fitting {
    int QFlagEncountered;
    double earQ;
    int QFlagParamsSet[1];
    int BFlagEncountered;
    double minBW;
    int BFlagParamsSet[1];
    int COEFFlagEncountered;
    waveHndl coefs;
    int COEFFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// earQ and minBW trade places: same kinds, same offsets, read the wrong way round.
struct Swapped {
    int QFlagEncountered;
    double minBW;
    int QFlagParamsSet[1];
    int BFlagEncountered;
    double earQ;
    int BFlagParamsSet[1];
    int COEFFlagEncountered;
    waveHndl coefs;
    int COEFFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// A double where the coefficient wave's handle belongs.
struct WrongKind {
    int QFlagEncountered;
    double earQ;
    int QFlagParamsSet[1];
    int BFlagEncountered;
    double minBW;
    int BFlagParamsSet[1];
    int COEFFlagEncountered;
    // Where a handle takes 8 bytes like a double, offsets and size stay as in Fitting, and the
    // type text alone gives the difference away.
    double coefs;
    int COEFFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// Offset and size come from the real struct, but the type is text written by hand and has to be
// kept in step with the declaration.
#define ORVO_FIELD(R, type, m) RecordField{#m, type, offsetof(R, m), sizeof(R::m)}
// Fields must be listed in declaration order. Q and B name the doubles in the first and second
// flag's place, which lets Swapped use the same macro.
#define ORVO_PROBE_FIELDS(R, Q, B, coefsType)                                                              \
    {ORVO_FIELD(R, "int", QFlagEncountered), ORVO_FIELD(R, "double", Q), ORVO_FIELD(R, "int[1]", QFlagParamsSet), \
     ORVO_FIELD(R, "int", BFlagEncountered), ORVO_FIELD(R, "double", B), ORVO_FIELD(R, "int[1]", BFlagParamsSet), \
     ORVO_FIELD(R, "int", COEFFlagEncountered), ORVO_FIELD(R, coefsType, coefs),                              \
     ORVO_FIELD(R, "int[1]", COEFFlagParamsSet), ORVO_FIELD(R, "int", InputEncountered),                      \
     ORVO_FIELD(R, "waveHndl", Input), ORVO_FIELD(R, "int[1]", InputParamsSet),                               \
     ORVO_FIELD(R, "int", calledFromFunction), ORVO_FIELD(R, "int", calledFromMacro)}

TEST(Records, TheCheckRefusesSwappedMembersAWrongKindAndAMissingOne) {
    const RecordEntry fitting{"fitting", kTemplate, sizeof(Fitting), ORVO_PROBE_FIELDS(Fitting, earQ, minBW, "waveHndl")};
    EXPECT_EQ(checkRecord(fitting), "");

    const RecordEntry swapped{"swapped", kTemplate, sizeof(Swapped), ORVO_PROBE_FIELDS(Swapped, minBW, earQ, "waveHndl")};
    // Members are counted from 0, so member 1 is the double after QFlagEncountered. Type, offset
    // and size agree here; the name decides.
    EXPECT_EQ(checkRecord(swapped),
              "member 1: the template asks for double earQ at 8 (8 bytes), the record has double minBW at 8 (8 bytes)");

    const RecordEntry wrongKind{"wrong kind", kTemplate, sizeof(WrongKind),
                                ORVO_PROBE_FIELDS(WrongKind, earQ, minBW, "double")};
    EXPECT_NE(checkRecord(wrongKind).find("the template asks for waveHndl coefs"), std::string::npos)
        << checkRecord(wrongKind);

    RecordEntry missing = fitting;
    // Drops the last field, calledFromMacro, while the recorded struct size stays that of Fitting.
    missing.fields.pop_back();
    EXPECT_NE(checkRecord(missing).find("calledFromMacro"), std::string::npos);

    RecordEntry badTemplate = fitting;
    badTemplate.templateText = "Orvo_Probe /Q=numbr:earQ";
    // The misspelt kind numbr must be reported as a template error. Comparing the prefix alone
    // leaves the rest of the wording free.
    EXPECT_EQ(checkRecord(badTemplate).rfind("template: ", 0), 0u);
}

}  // namespace
}  // namespace orvo::test
