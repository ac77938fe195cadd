// Template parsing and the parameter-record layout it gives, against
// hand-written records laid out by the compiler.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/templates.h"
#include "host/host_api.h"
#include "tests/host/dummy_module.h"

namespace {

using orvo::host::ItemKind;
using orvo::host::OpTemplate;
using orvo::host::parseTemplate;
using orvo::host::ValueKind;

// Checks that a template text yields the same parameter record that a C++ struct would have, and
// that loading a plug-in enforces this. The structs below are the yardstick: layoutCases pairs
// each with a template, and computedOffsets flattens the parsed template into the same order as
// the expected offsets. The later tests load the dummy module into a host and steer it through
// variables of the dummy namespace, which outlive a single test and so are reset around each one.
// The cast gives offsets the int type used in the expected lists.
#define OFF(T, m) static_cast<int>(offsetof(T, m))

// A switch takes no value, so it has one encountered field and no parameter-set array.
struct SwitchRec { int x; int ff; int fm; };
// With doubles aligned to 8 bytes, enc is at 0, v at 8, set at 16 and the last two ints at 20 and
// 24. That makes 28 bytes, padded to 32 so that v stays aligned in an array of records.
struct NumberRec { int enc; double v; int set[1]; int ff; int fm; };
// A group is one item: a single encountered field, then its values in order, then one set
// indicator per value, whether or not that value is optional.
struct GroupRec { int enc; double a; double b; int set[2]; int ff; int fm; };
struct OptGroupRec { int enc; DataFolderAndName vals; DataFolderAndName txt; int set[2]; int ff; int fm; };
// A flag followed by a main parameter: each item brings its own encountered field and its own set
// array, and the two trailing ints come once, after the last item.
struct DestNamesRec {
    int enc; double useDFT; DataFolderAndName dfts; int set[2];
    int mEnc; DataFolderAndName out; int mSet[1];
    int ff; int fm;
};
// The unnamed dataFolderRef in the group still takes a field and an indicator, so otSet has three
// elements. A string parameter is held as a Handle.
struct FolderRangeRec {
    int dfEnc; DataFolderHandle df; int dfSet[1];
    int otEnc; DataFolderHandle ot; waveHndl cfs; Handle mask; int otSet[3];
    int srcEnc; WaveRange src; int srcSet[1];
    int ff; int fm;
};
// Keywords are laid out just like flags. The commas between them in the template add nothing to
// the record.
struct KeywordRec {
    int nEnc; Handle base; int nSet[1];
    int cfsEnc; waveHndl cfs; int cfsSet[1];
    int enEnc; waveHndl widths; double width; int enSet[2];
    int ipdEnc; waveHndl ipds; waveHndl neurons; int ipdSet[2];
    int ff; int fm;
};
// Two main parameters within one pair of brackets remain two items, each with its own encountered
// field and set array, not one group sharing them.
struct OptionalMainsRec {
    int smspEnc; double fs; double get; int smspSet[2];
    int minEnc; double minSize; int minSet[1];
    int maxEnc; double maxSize; int maxSet[1];
    int ff; int fm;
};
// The bracket opened inside the braces of /NS is not closed there. The number after it must still
// start an item of its own, here rateEnc, instead of becoming a fourth value of the group.
struct IrregularRec {
    int freeEnc; double makeFree; int freeSet[1];
    int destEnc; DataFolderAndName dest; int destSet[1];
    int enwtEnc; waveHndl wts; DataFolderAndName last; int enwtSet[2];
    int nsEnc; double s1; double s2; double s3; int nsSet[3];
    int rateEnc; double rate; int rateSet[1];
    int dEnc; DataFolderAndName d; int dSet[1];
    int ff; int fm;
};
// Fields follow the order of the template, with Input last, since the layout depends on the order
// of the items and not on their names.
struct RampOnOffParams {
    int destFlagEncountered; DataFolderAndName destSpec; int destFlagParamsSet[1];
    int onRampEncountered; double onRamp_ms; int onRampParamsSet[1];
    int offRampEncountered; double offRamp_ms; int offRampParamsSet[1];
    int inputEncountered; waveHndl Input; int inputParamsSet[1];
    int calledFromFunction; int calledFromMacro;
};

// Offsets in member order: per item encountered, values, parameter-set
// indicators; then the two trailing indicators.
std::vector<int> computedOffsets(const OpTemplate& t) {
    std::vector<int> v;
    for (const auto& item : t.items) {
        v.push_back(item.encounteredOffset);
        for (const auto& val : item.values) v.push_back(val.offset);
        // Only the start of the array is listed, however many values it covers. A switch has no
        // such array, so pushing an offset for it would shift the comparison by one entry.
        if (!item.values.empty()) v.push_back(item.paramsSetOffset);
    }
    v.push_back(t.calledFromFunctionOffset);
    v.push_back(t.calledFromMacroOffset);
    return v;
}

// shape serves only to label failures. offsets must follow the order that computedOffsets
// produces, or equal layouts would compare as different.
struct LayoutCase {
    const char* shape;
    const char* text;
    std::vector<int> offsets;
    int size;
};

// Another test picks cases 7 and 9 by position, so new cases belong at the end. Cases 1 and 2
// expect the same record, because making a value optional changes what a caller may leave out, not
// the layout.
std::vector<LayoutCase> layoutCases() {
    return {
        {"switch /X", "T1 /X", {OFF(SwitchRec, x), OFF(SwitchRec, ff), OFF(SwitchRec, fm)}, sizeof(SwitchRec)},
        {"/X=number:v", "T2 /N=number:n",
         {OFF(NumberRec, enc), OFF(NumberRec, v), OFF(NumberRec, set), OFF(NumberRec, ff), OFF(NumberRec, fm)},
         sizeof(NumberRec)},
        {"/X[=number:v]", "T3 /R[=number:round]",
         {OFF(NumberRec, enc), OFF(NumberRec, v), OFF(NumberRec, set), OFF(NumberRec, ff), OFF(NumberRec, fm)},
         sizeof(NumberRec)},
        {"{number:a [, number:b]}", "T4 /F={number:a [, number:b]}",
         {OFF(GroupRec, enc), OFF(GroupRec, a), OFF(GroupRec, b), OFF(GroupRec, set), OFF(GroupRec, ff),
          OFF(GroupRec, fm)},
         sizeof(GroupRec)},
        {"/X[={...}] of DataFolderAndName real and text",
         "T5 /T[={DataFolderAndName:{tickVals,real},DataFolderAndName:{tickTxt,text}}]",
         {OFF(OptGroupRec, enc), OFF(OptGroupRec, vals), OFF(OptGroupRec, txt), OFF(OptGroupRec, set),
          OFF(OptGroupRec, ff), OFF(OptGroupRec, fm)},
         sizeof(OptGroupRec)},
        {"DataFolderAndName complex and without braces",
         "T6 /DFT={number:useDFT[,DataFolderAndName:{DFTs,complex}]} DataFolderAndName:AvgEnvWtsOut",
         {OFF(DestNamesRec, enc), OFF(DestNamesRec, useDFT), OFF(DestNamesRec, dfts), OFF(DestNamesRec, set),
          OFF(DestNamesRec, mEnc), OFF(DestNamesRec, out), OFF(DestNamesRec, mSet), OFF(DestNamesRec, ff),
          OFF(DestNamesRec, fm)},
         sizeof(DestNamesRec)},
        {"dataFolderRef, a bare dataFolderRef in a group, waveRange",
         "T7 /DF=dataFolderRef /OT={dataFolderRef, wave:CFs [, string:MaskNameStr]} waveRange:Source",
         {OFF(FolderRangeRec, dfEnc), OFF(FolderRangeRec, df), OFF(FolderRangeRec, dfSet), OFF(FolderRangeRec, otEnc),
          OFF(FolderRangeRec, ot), OFF(FolderRangeRec, cfs), OFF(FolderRangeRec, mask), OFF(FolderRangeRec, otSet),
          OFF(FolderRangeRec, srcEnc), OFF(FolderRangeRec, src), OFF(FolderRangeRec, srcSet), OFF(FolderRangeRec, ff),
          OFF(FolderRangeRec, fm)},
         sizeof(FolderRangeRec)},
        {"string and keyword parameters",
         "T8 /N[=string:baseNameStr]  CFS=wave:CFs,  ENWIDTHS={wave:FilterImpEnvWidths [,number:NeuronWidth]},  "
         "IPD[={wave:IPDs, wave:IPDneurons}]",
         {OFF(KeywordRec, nEnc), OFF(KeywordRec, base), OFF(KeywordRec, nSet), OFF(KeywordRec, cfsEnc),
          OFF(KeywordRec, cfs), OFF(KeywordRec, cfsSet), OFF(KeywordRec, enEnc), OFF(KeywordRec, widths),
          OFF(KeywordRec, width), OFF(KeywordRec, enSet), OFF(KeywordRec, ipdEnc), OFF(KeywordRec, ipds),
          OFF(KeywordRec, neurons), OFF(KeywordRec, ipdSet), OFF(KeywordRec, ff), OFF(KeywordRec, fm)},
         sizeof(KeywordRec)},
        {"optional main parameters in brackets",
         "T9 /SMSP={number:fs [, number:get]} [ number:minSize, number:maxSize ]",
         {OFF(OptionalMainsRec, smspEnc), OFF(OptionalMainsRec, fs), OFF(OptionalMainsRec, get),
          OFF(OptionalMainsRec, smspSet), OFF(OptionalMainsRec, minEnc), OFF(OptionalMainsRec, minSize),
          OFF(OptionalMainsRec, minSet), OFF(OptionalMainsRec, maxEnc), OFF(OptionalMainsRec, maxSize),
          OFF(OptionalMainsRec, maxSet), OFF(OptionalMainsRec, ff), OFF(OptionalMainsRec, fm)},
         sizeof(OptionalMainsRec)},
        {"spaces inside braces and before '{', a '[' left open",
         "T10 /FREE [=number:makeFREE] /DEST[=DataFolderAndName:{ CTdest,real } ] "
         "/ENWT= {wave:AvgEnvWts [, DataFolderAndName:{LastAvgEnvWts,real}]} "
         "/NS={number:noiseSeed[,number:noiseSeed2,number:noiseSeed3} number:sampleRate [, DataFolderAndName:{dest,real}]",
         {OFF(IrregularRec, freeEnc), OFF(IrregularRec, makeFree), OFF(IrregularRec, freeSet),
          OFF(IrregularRec, destEnc), OFF(IrregularRec, dest), OFF(IrregularRec, destSet),
          OFF(IrregularRec, enwtEnc), OFF(IrregularRec, wts), OFF(IrregularRec, last), OFF(IrregularRec, enwtSet),
          OFF(IrregularRec, nsEnc), OFF(IrregularRec, s1), OFF(IrregularRec, s2), OFF(IrregularRec, s3),
          OFF(IrregularRec, nsSet), OFF(IrregularRec, rateEnc), OFF(IrregularRec, rate), OFF(IrregularRec, rateSet),
          OFF(IrregularRec, dEnc), OFF(IrregularRec, d), OFF(IrregularRec, dSet), OFF(IrregularRec, ff),
          OFF(IrregularRec, fm)},
         sizeof(IrregularRec)},
        {"the documented example",
         "Orvo_RampOnOff /DEST[=DataFolderAndName:{destSpec,real}] number:onRamp_ms, number:offRamp_ms, wave:Input",
         {OFF(RampOnOffParams, destFlagEncountered), OFF(RampOnOffParams, destSpec),
          OFF(RampOnOffParams, destFlagParamsSet), OFF(RampOnOffParams, onRampEncountered),
          OFF(RampOnOffParams, onRamp_ms), OFF(RampOnOffParams, onRampParamsSet),
          OFF(RampOnOffParams, offRampEncountered), OFF(RampOnOffParams, offRamp_ms),
          OFF(RampOnOffParams, offRampParamsSet), OFF(RampOnOffParams, inputEncountered),
          OFF(RampOnOffParams, Input), OFF(RampOnOffParams, inputParamsSet),
          OFF(RampOnOffParams, calledFromFunction), OFF(RampOnOffParams, calledFromMacro)},
         sizeof(RampOnOffParams)},
    };
}

TEST(TemplateLayout, EveryShapeMatchesTheCompilersRecord) {
    for (const LayoutCase& c : layoutCases()) {
        OpTemplate t;
        std::string error;
        // A parse failure ends the test here, since the offsets of a failed template would mean
        // nothing. Later cases are then not tried.
        ASSERT_EQ(parseTemplate(c.text, t, error), 0) << c.shape << ": " << error;
        EXPECT_EQ(computedOffsets(t), c.offsets) << c.shape;
        // The offsets cannot show padding after the last field, so the size is compared as well:
        // for NumberRec the last int ends at 28 while the record may take 32.
        EXPECT_EQ(t.recordSize, c.size) << c.shape;
    }
}

TEST(TemplateLayout, ValuesKeepTheirKindsNamesAndOptionality) {
    OpTemplate t;
    std::string error;
    // The vector is a temporary, but text points to a string literal and stays valid after the
    // vector is gone.
    ASSERT_EQ(parseTemplate(layoutCases()[9].text, t, error), 0) << error;
    ASSERT_EQ(t.items.size(), 6u);
    const auto& free = t.items[0];
    EXPECT_EQ(free.kind, ItemKind::Flag);
    EXPECT_EQ(free.name, "FREE");
    // The bracket stands before the '=', so the flag may come without a value. This is separate
    // from optional on a value, which concerns leaving out a member of a group.
    EXPECT_TRUE(free.valueOptional);
    EXPECT_FALSE(free.braced);
    const auto& dest = t.items[1];
    EXPECT_EQ(dest.values[0].kind, ValueKind::DataFolderAndName);
    EXPECT_EQ(dest.values[0].name, "CTdest");
    EXPECT_EQ(dest.values[0].destType, "real");
    const auto& ns = t.items[3];
    ASSERT_EQ(ns.values.size(), 3u);
    EXPECT_FALSE(ns.values[0].optional);
    EXPECT_TRUE(ns.values[1].optional);
    EXPECT_TRUE(ns.values[2].optional);     // the bracket left open closes at '}'
    EXPECT_EQ(t.items[4].kind, ItemKind::Main);
    // The open bracket in /NS must not spill over: the number after the group is required, while
    // the destination after it has brackets of its own and is optional.
    EXPECT_FALSE(t.items[4].optional);
    EXPECT_TRUE(t.items[5].optional);

    // The same t is parsed into again. Item 1 was DEST and must now be CFS, so the earlier result
    // has to be replaced, not added to.
    ASSERT_EQ(parseTemplate(layoutCases()[7].text, t, error), 0) << error;
    EXPECT_EQ(t.items[1].kind, ItemKind::Keyword);
    EXPECT_EQ(t.items[1].name, "CFS");
    EXPECT_FALSE(t.items[1].valueOptional);
    EXPECT_TRUE(t.items[3].valueOptional);
    EXPECT_EQ(t.items[3].name, "IPD");
}

TEST(TemplateLayout, MalformedTemplatesAreRefused) {
    const char* bad[] = {
        "",                                     // no operation name
        "Op /",                                 // flag without a name
        "Op /X=",                               // '=' without a value
        "Op /X=float:v",                        // unknown kind
        "Op /X={number:a",                      // unterminated group
        "Op /X={}",                             // empty group
        "Op number:",                           // kind without a name
        "Op /X=DataFolderAndName:{a,weird}",    // unknown destination type
        "Op ]",                                 // ']' without '['
        "Op /X /x",                             // the same flag twice
        "Op KEY",                               // keyword without '='
        "Op number:a $",                        // stray character
    };
    for (const char* text : bad) {
        OpTemplate t;
        std::string error;
        // Each text is also expected to leave an explanation in error, not just a code. The row
        // with /X and /x shows that flags differing only in case count as the same.
        EXPECT_EQ(parseTemplate(text, t, error), HOST_TEMPLATE_ERROR) << "\"" << text << "\"";
        EXPECT_FALSE(error.empty()) << text;
    }
}

// ---- registration ------------------------------------------------------------

class Registration : public ::testing::Test {
protected:
    // Resetting beforehand removes settings left by a test outside this fixture.
    void SetUp() override { dummy::reset(); }
    // Resetting afterwards keeps an extra template set here from being registered by later tests
    // that load the same module.
    void TearDown() override { dummy::reset(); }
};

TEST_F(Registration, TheRecordSizeMustMatchTheTemplate) {
    dummy::extraTemplate = "Dummy_Extra /N=number:n";
    // Eight bytes too few, as if the plug-in's struct lacked a double. The template itself parses,
    // so the size is the only thing wrong.
    dummy::extraSize = sizeof(NumberRec) - 8;
    orvo::Host h;
    EXPECT_EQ(h.load(dummy::module()), HOST_RECORD_SIZE_MISMATCH);
    EXPECT_NE(h.lastError().find("Dummy_Extra"), std::string::npos) << h.lastError();
    // The extra operation comes after the module's own two. A failed load does not undo the
    // registrations made before the failure.
    EXPECT_EQ(h.registeredOperations().size(), 2u);     // those before it stay

    dummy::extraSize = sizeof(NumberRec);
    orvo::Host h2;
    EXPECT_EQ(h2.load(dummy::module()), 0);
    // The operation is found whatever the case of the name, and the text comes back as it was
    // registered.
    EXPECT_EQ(h2.operationTemplate("dummy_extra"), "Dummy_Extra /N=number:n");
}

TEST_F(Registration, AnUnparsableTemplateOrADuplicateFailsTheLoad) {
    dummy::extraTemplate = "Dummy_Extra /N=numbr:n";
    dummy::extraSize = sizeof(NumberRec);
    orvo::Host h;
    EXPECT_EQ(h.load(dummy::module()), HOST_TEMPLATE_ERROR);

    dummy::extraTemplate = "dummy_frame [number:n]";
    // The size is set to fit this template, so the load gets past the size check and fails on the
    // repeated name alone.
    dummy::extraSize = sizeof(dummy::FrameParams);
    orvo::Host h2;
    EXPECT_EQ(h2.load(dummy::module()), HOST_DUPLICATE_OPERATION);
}

TEST_F(Registration, TheTestHookFailsTheNthRegistration) {
    orvo::Host h;
    // The second registration fails with the given code, which load must return unchanged. The
    // first operation is in by then and stays.
    h.failRegistrationAt(2, 1234);
    EXPECT_EQ(h.load(dummy::module()), 1234);
    EXPECT_EQ(h.registeredOperations(), std::vector<std::string>{"Dummy_AllKinds"});
    // The hook lasts one load.
    EXPECT_EQ(h.load(dummy::module()), 0);
    EXPECT_EQ(h.registeredOperations().size(), 2u);
}

TEST_F(Registration, ThePlugInSeesTheHostVersion) {
    orvo::HostOptions old;
    old.version = 799;
    orvo::Host h(old);
    // The module turns down version 799 with a code of its own, which load passes on. It does so
    // before registering anything, as the empty list shows.
    EXPECT_EQ(h.load(dummy::module()), 10001);
    EXPECT_EQ(dummy::versionSeen, 799);
    EXPECT_TRUE(h.registeredOperations().empty());
    h.setVersion(800);
    EXPECT_EQ(h.load(dummy::module()), 0);
    EXPECT_EQ(dummy::versionSeen, 800);
}

}  // namespace
