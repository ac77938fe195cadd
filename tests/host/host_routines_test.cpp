// The host routines the plug-in calls: destinations, free and held waves,
// wave access, folders, handles, ranges, colour tables, concurrent reads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/fixture.h"

namespace {

using orvo::test::DummyHostTest;
using Values = std::vector<double>;

class HostRoutines : public DummyHostTest {
protected:
    // Appends the 0 that closes the size list, so {2, 2} is passed on as {2, 2, 0}. The vector is
    // taken by value, which leaves the caller's list alone. The result is null when the routine
    // stores no wave.
    waveHndl dest(const char* name, int options, std::vector<CountInt> sizes, int type, int* rc, int* created = nullptr) {
        sizes.push_back(0);
        waveHndl w = nullptr;
        *rc = GetOperationDestWave(nullptr, name, 0, options, sizes.data(), type, &w, created);
        return w;
    }
};

TEST_F(HostRoutines, DestinationWavesByOption) {
    // Offset 5 and step 2 differ from the defaults, so the overwrite below can show that it resets
    // them.
    ok("Make/N=3 existing = p + 1; SetScale/P x 5, 2, \"s\", existing");
    waveHndl before = host->wave("existing");
    int rc, created = -1;
    // 0: an existing wave is reported, and left as it is.
    waveHndl w = dest("existing", 0, {7}, NT_FP64, &rc, &created);
    EXPECT_EQ(rc, NAME_IN_USE);
    EXPECT_EQ(w, before);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(values("existing"), (Values{1, 2, 3}));
    // 5: replaced by one of the requested sizes and type, same handle, fresh properties.
    w = dest("existing", kOpDestWaveOverwriteOK | kOpDestWaveOverwriteExistingWave, {2, 2}, NT_FP64, &rc, &created);
    EXPECT_EQ(rc, 0);
    // The handle survives the overwrite, so references taken earlier still name the wave although
    // its type, sizes and data have changed.
    EXPECT_EQ(w, before);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(WaveType(w), NT_FP64);
    EXPECT_EQ(values("existing"), (Values{0, 0, 0, 0}));
    double delta, offset;
    MDGetWaveScaling(w, 0, &delta, &offset);
    EXPECT_EQ(delta, 1);
    EXPECT_EQ(offset, 0);
    // A new one is made in the current folder.
    w = dest("fresh", 5, {4}, NT_FP32, &rc, &created);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(w, host->wave("fresh"));
    // Bad requests.
    dest("bad name", 5, {4}, NT_FP32, &rc);
    EXPECT_EQ(rc, HOST_BAD_NAME);
    dest("typed", 5, {4}, 0x7, &rc);
    EXPECT_EQ(rc, HOST_WRONG_WAVE_TYPE);
    // The product is 1e21 elements, beyond the 64-bit integer range of about 9.2e18, so a size
    // check that simply multiplied would overflow.
    dest("huge", 5, {1000000000, 1000000000, 1000}, NT_FP64, &rc);
    EXPECT_EQ(rc, NOMEM);
    // A failed request leaves no wave behind under its name.
    EXPECT_EQ(host->wave("huge"), nullptr);
}

TEST_F(HostRoutines, FreeWavesLiveUntilTheirCommandEnds) {
    // Declared outside the lambda because the second half of the test uses the handle after the
    // command has returned.
    waveHndl free = nullptr;
    int alive = 0;
    // Runs inside Dummy_Frame, while the command that owns the free wave is still going. The
    // number after the command arrives as hold.
    dummy::frameBody = [&](double hold) {
        int rc;
        free = dest("ignored", kOpDestWaveMakeFreeWave, {5}, NT_FP32, &rc);
        EXPECT_EQ(rc, 0);
        // Starts as a non-null dummy value, so the null checked below must have been written by
        // the call.
        DataFolderHandle df = reinterpret_cast<DataFolderHandle>(1);
        EXPECT_EQ(GetWavesDataFolder(free, &df), 0);
        EXPECT_EQ(df, nullptr);
        // A free wave belongs to no data folder, so its name cannot find it.
        EXPECT_EQ(FetchWaveFromDataFolder(nullptr, "ignored"), nullptr);
        if (hold) HoldWave(free);
        // Taken inside the call because, without a hold, the wave must not be touched once the
        // command has ended.
        alive = WavePoints(free);
        return 0;
    };
    ok("Dummy_Frame 0");
    EXPECT_EQ(alive, 5);
    EXPECT_EQ(host->wave("ignored"), nullptr);
    // Held past the command, a free wave stays usable until released.
    ok("Dummy_Frame 1");
    // Valid here only because the second run took a hold; after the first run the test reads alive
    // instead of the handle.
    EXPECT_EQ(WavePoints(free), 5);
    EXPECT_EQ(ReleaseWave(&free), 0);
    // Releasing also clears the caller's variable, which keeps a stale handle from being used
    // again.
    EXPECT_EQ(free, nullptr);
}

TEST_F(HostRoutines, HeldWavesCannotBeKilled) {
    ok("NewDataFolder root:f; Make/N=2 root:f:w");
    waveHndl w = host->wave("root:f:w");
    // This one hold is what makes the kills below fail, until ReleaseWave gives it back.
    ASSERT_EQ(HoldWave(w), 0);
    EXPECT_EQ(run("KillWaves root:f:w"), HOST_WAVE_IN_USE);
    EXPECT_NE(host->lastError().find("held"), std::string::npos) << host->lastError();
    // A folder cannot go while a wave inside it is held.
    EXPECT_EQ(run("KillDataFolder root:f"), HOST_WAVE_IN_USE);
    // The routine a plug-in calls obeys the same rule as the KillWaves command.
    EXPECT_EQ(KillWave(w), HOST_WAVE_IN_USE);
    // With /Z the command reports success, yet the held wave stays, as the next check shows.
    ok("KillWaves/Z root:f:w");
    EXPECT_EQ(host->wave("root:f:w"), w);
    // ReleaseWave clears the variable it is given, so a copy is released and w remains for the
    // second attempt.
    waveHndl ref = w;
    ASSERT_EQ(ReleaseWave(&ref), 0);
    EXPECT_EQ(ReleaseWave(&w), HOST_BAD_ARGUMENT);     // no hold left to release
    ok("KillWaves root:f:w; KillDataFolder root:f");
    EXPECT_EQ(host->wave("root:f:w"), nullptr);
}

TEST_F(HostRoutines, WaveDataAndItsShape) {
    ok("Make/N=(3,2) w = p + 10*q");
    waveHndl w = host->wave("w");
    BCInt off = 0;
    ASSERT_EQ(MDAccessNumericWaveData(w, 0, &off), 0);
    // The offset counts bytes from the start of the block the handle points to, hence the char
    // pointer for the addition and the cast to float after it.
    float* data = reinterpret_cast<float*>(reinterpret_cast<char*>(*w) + off);
    EXPECT_EQ(data, WaveData(w));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);     // vector loads never straddle a line
    // Element 4 is row 1 of column 1, so its value is 1 + 10*1 = 11.
    EXPECT_EQ(data[1 + 3 * 1], 11);     // column j starts at element j*rows
    // Element 5 is row 2 of column 1 and held 12. Writing through the pointer changes the wave
    // itself, with no call to store it back.
    data[5] = -5;
    EXPECT_EQ(values("w")[5], -5);
    int nd = 0;
    CountInt dims[MAX_DIMENSIONS + 1];
    ASSERT_EQ(MDGetWaveDimensions(w, &nd, dims), 0);
    EXPECT_EQ(nd, 2);
    EXPECT_EQ(dims[0], 3);
    EXPECT_EQ(dims[1], 2);
    EXPECT_EQ(dims[2], 0);
    EXPECT_EQ(WavePoints(w), 6);
    ok("Make/N=0 empty; Make/T txt");
    ASSERT_EQ(MDGetWaveDimensions(host->wave("empty"), &nd, dims), 0);
    // An empty wave still counts as having one dimension, of 0 rows.
    EXPECT_EQ(nd, 1);
    EXPECT_EQ(MDAccessNumericWaveData(host->wave("txt"), 0, &off), HOST_WRONG_WAVE_TYPE);
    EXPECT_EQ(MDAccessNumericWaveData(nullptr, 0, &off), NOWAV);
}

TEST_F(HostRoutines, ChangingAWaveKeepsItsFlatPrefix) {
    ok("Make/N=4 w = p + 1; SetScale/P x 3, 2, w");
    waveHndl w = host->wave("w");
    // Four points become 3 x 2 = 6. Data keeps its flat order, so the 4 moves from row 3 to row 0
    // of column 1, and the two added elements are 0.
    CountInt grow[MAX_DIMENSIONS + 1] = {3, 2, 0};
    ASSERT_EQ(MDChangeWave(w, NT_FP64, grow), 0);
    EXPECT_EQ(values("w"), (Values{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(WaveType(w), NT_FP64);
    double delta, offset;
    MDGetWaveScaling(w, 0, &delta, &offset);
    EXPECT_EQ(delta, 2);    // scaling kept
    // A size of -1 keeps the present 3 rows and the 0 after it drops the columns, leaving the
    // first three elements.
    CountInt keepRows[MAX_DIMENSIONS + 1] = {-1, 0};
    ASSERT_EQ(MDChangeWave(w, -1, keepRows), 0);
    EXPECT_EQ(values("w"), (Values{1, 2, 3}));
    CountInt bad[MAX_DIMENSIONS + 1] = {-5, 0};
    EXPECT_EQ(MDChangeWave(w, -1, bad), HOST_BAD_DIMENSIONS);
    EXPECT_EQ(MDChangeWave(w, TEXT_WAVE_TYPE, keepRows), HOST_WRONG_WAVE_TYPE);
    // Both refused calls leave the data as it was.
    EXPECT_EQ(values("w"), (Values{1, 2, 3}));
}

TEST_F(HostRoutines, ScalingUnitsAndLabels) {
    ok("Make/N=(4,2) w");
    waveHndl w = host->wave("w");
    double d = 0.25, o = -1;
    // The step comes before the offset here, the reverse of SetScale/P, which takes the start
    // first.
    ASSERT_EQ(MDSetWaveScaling(w, 1, &d, &o), 0);
    ok("Variable dd = DimDelta(w, 1), oo = DimOffset(w, 1)");
    EXPECT_EQ(var("dd"), 0.25);
    EXPECT_EQ(var("oo"), -1);
    // Dimension -1 selects the units of the data values; 0 and up select those of a dimension.
    ASSERT_EQ(MDSetWaveUnits(w, -1, "Pa"), 0);
    ASSERT_EQ(MDSetWaveUnits(w, 0, "s"), 0);
    char units[MAX_UNIT_CHARS + 1];
    MDGetWaveUnits(w, -1, units);
    EXPECT_STREQ(units, "Pa");
    // One character over the limit. The call is refused instead of shortening the text, so the
    // earlier "s" remains.
    std::string tooLong(MAX_UNIT_CHARS + 1, 'u');
    EXPECT_EQ(MDSetWaveUnits(w, 0, tooLong.c_str()), UNITS_ERR);
    MDGetWaveUnits(w, 0, units);
    EXPECT_STREQ(units, "s");
    // Dimensions are numbered 0 to 3, so 4 is one past the last.
    EXPECT_EQ(MDSetWaveUnits(w, 4, "x"), UNITS_ERR);
    ASSERT_EQ(MDSetDimensionLabel(w, 1, 1, "right"), 0);
    // Element -1 labels the dimension as a whole, separately from the labels of its elements.
    ASSERT_EQ(MDSetDimensionLabel(w, 1, -1, "ear"), 0);
    char label[MAX_DIM_LABEL_CHARS + 1];
    MDGetDimensionLabel(w, 1, 1, label);
    EXPECT_STREQ(label, "right");
    MDGetDimensionLabel(w, 1, 0, label);
    // An element that was never labelled gives an empty string and not an error.
    EXPECT_STREQ(label, "");
    MDGetDimensionLabel(w, 1, -1, label);
    EXPECT_STREQ(label, "ear");
    // Dimension 1 has two elements, 0 and 1, so 2 is just outside.
    EXPECT_EQ(MDSetDimensionLabel(w, 1, 2, "x"), HOST_INDEX_OUT_OF_RANGE);
    // The wave has two dimensions, so there is no dimension 2 to ask about.
    EXPECT_EQ(MDGetDimensionLabel(w, 2, 0, label), HOST_INDEX_OUT_OF_RANGE);
}

TEST_F(HostRoutines, TextWavePoints) {
    ok("Make/T/N=(2,2) t");
    waveHndl t = host->wave("t");
    Handle h = WMNewHandle(0);
    PutCStringInHandle("cell", h);
    // Row 1, column 1; the entries for unused dimensions are 0.
    IndexInt at[MAX_DIMENSIONS] = {1, 1, 0, 0};
    ASSERT_EQ(MDSetTextWavePointValue(t, at, h), 0);
    ok("String got = t[1][1]");
    EXPECT_EQ(host->strVar("got"), "cell");
    Handle out = WMNewHandle(0);
    ASSERT_EQ(MDGetTextWavePointValue(t, at, out), 0);
    // Four bytes for "cell": text in a handle carries no terminator, so its length is the handle
    // size.
    EXPECT_EQ(WMGetHandleSize(out), 4);
    // Rows run from 0 to 1, so row 2 is refused.
    IndexInt outside[MAX_DIMENSIONS] = {2, 0, 0, 0};
    EXPECT_EQ(MDSetTextWavePointValue(t, outside, h), HOST_INDEX_OUT_OF_RANGE);
    ok("Make num");
    EXPECT_EQ(MDSetTextWavePointValue(host->wave("num"), at, h), HOST_WRONG_WAVE_TYPE);
    // Both handles still belong to the test after the calls, so it disposes them.
    WMDisposeHandle(h);
    WMDisposeHandle(out);
}

TEST_F(HostRoutines, Handles) {
    Handle h = WMNewHandle(3);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WMGetHandleSize(h), 3);
    EXPECT_EQ((*h)[0], 0);      // new handles start cleared
    // The handle grows from 3 to 11 bytes to fit the text.
    ASSERT_EQ(PutCStringInHandle("longer text", h), 0);
    EXPECT_EQ(WMGetHandleSize(h), 11);  // no terminator
    char buf[8];
    // The limit of 6 excludes the terminator, so buf needs at least 7 bytes. Longer text is cut
    // and the call still returns 0.
    ASSERT_EQ(GetCStringFromHandle(h, buf, 6), 0);
    EXPECT_STREQ(buf, "longer");
    EXPECT_EQ(GetCStringFromHandle(nullptr, buf, 6), NULL_STRING_HANDLE);
    EXPECT_EQ(WMSetHandleSize(h, -1), HOST_BAD_ARGUMENT);
    WMDisposeHandle(h);
    WMDisposeHandle(h);     // a second dispose is ignored
    // A disposed handle reports size 0.
    EXPECT_EQ(WMGetHandleSize(h), 0);
    EXPECT_EQ(WMNewHandle(-1), nullptr);
    WMNewHandle(16);        // not disposed: the host frees it with itself
}

TEST_F(HostRoutines, DataFolderObjects) {
    // /S makes root:f the current folder, so the objects that follow are created inside it.
    ok("NewDataFolder/S root:f; Make w1, w2; Variable v = 3; String s = \"t\"; String n; NewDataFolder sub");
    DataFolderHandle f = nullptr;
    ASSERT_EQ(GetCurrentDataFolder(&f), 0);
    int type = 0;
    DataObjectValue val;
    // Names match without regard to case: "W2" finds w2.
    ASSERT_EQ(GetDataFolderObject(f, "W2", &type, &val), 0);
    EXPECT_EQ(type, WAVE_OBJECT);
    EXPECT_EQ(val.waveH, host->wave("root:f:w2"));
    ASSERT_EQ(GetDataFolderObject(f, "v", &type, &val), 0);
    EXPECT_EQ(type, VAR_OBJECT);
    EXPECT_EQ(val.numVar, 3);
    ASSERT_EQ(GetDataFolderObject(f, "s", &type, &val), 0);
    EXPECT_EQ(type, STR_OBJECT);
    char buf[8];
    GetCStringFromHandle(val.strH, buf, 7);
    EXPECT_STREQ(buf, "t");
    // The string handle obtained from the lookup is the caller's to dispose.
    WMDisposeHandle(val.strH);
    ASSERT_EQ(GetDataFolderObject(f, "n", &type, &val), 0);
    // A string variable that was never assigned gives a null handle, unlike one holding empty
    // text.
    EXPECT_EQ(val.strH, nullptr);
    ASSERT_EQ(GetDataFolderObject(f, "sub", &type, &val), 0);
    EXPECT_EQ(type, DATAFOLDER_OBJECT);
    EXPECT_EQ(GetDataFolderObject(f, "none", &type, &val), HOST_NO_SUCH_OBJECT);
    int n = 0;
    GetNumDataFolderObjects(f, WAVE_OBJECT, &n);
    EXPECT_EQ(n, 2);
    GetNumDataFolderObjects(f, STR_OBJECT, &n);
    // The unassigned string n is counted along with s.
    EXPECT_EQ(n, 2);
    char name[MAX_OBJ_NAME + 1];
    ASSERT_EQ(GetIndexedDataFolderObject(f, WAVE_OBJECT, 1, name, &val), 0);
    EXPECT_STREQ(name, "w2");   // in the order they were made
    // Indices start at 0, so with two waves index 2 is one too far.
    EXPECT_EQ(GetIndexedDataFolderObject(f, WAVE_OBJECT, 2, name, &val), HOST_INDEX_OUT_OF_RANGE);
    char path[MAXCMDLEN + 1];
    DataFolderHandle sub = nullptr;
    ASSERT_EQ(NewDataFolder(f, "sub", &sub), 0);     // an existing folder is handed back
    GetDataFolderNameOrPath(sub, 1, path);
    // A full path ends in a colon, while the bare name checked below has none.
    EXPECT_STREQ(path, "root:f:sub:");
    GetDataFolderNameOrPath(sub, 0, path);
    EXPECT_STREQ(path, "sub");
    // A folder cannot take the name of a wave in the same parent.
    EXPECT_EQ(NewDataFolder(f, "w1", &sub), NAME_IN_USE);
    EXPECT_EQ(NewDataFolder(f, "1bad", &sub), HOST_BAD_NAME);
    DataFolderHandle root = nullptr;
    GetRootDataFolder(0, &root);
    EXPECT_EQ(KillDataFolder(root), HOST_BAD_ARGUMENT);
    // Moves from root:f back to root, so the following Make creates its wave there.
    ASSERT_EQ(SetCurrentDataFolder(root), 0);
    ok("Make inRoot");
    EXPECT_NE(host->wave("root:inRoot"), nullptr);
}

TEST_F(HostRoutines, WaveRangesResolveToOrderedPointsInsideTheWave) {
    ok("Make/N=10 w; SetScale/P x 1, 0.5, w; Make/N=0 none");
    struct Case {
        // specified 0 means no range was given, which selects the whole wave. isPoint tells
        // whether a and b are point numbers or x values. With x = 1 + 0.5*p, the x values 2.24 and
        // 2.26 are points 2.48 and 2.52, which round to 2 and 3.
        int specified, isPoint;
        double a, b;
        IndexInt p1, p2;
    } cases[] = {
        {0, 0, 0, 0, 0, 9},      {1, 1, 2, 5, 2, 5},      {1, 1, 5, 2, 2, 5},
        {1, 0, 1.5, 2.0, 1, 2},  {1, 0, 2.24, 2.26, 2, 3}, {1, 1, -4, 100, 0, 9},
        {1, 0, -100, 1e300, 0, 9},
    };
    // Reversed ends come back in ascending order and ends outside the wave move to its limits. The
    // x value 1e300 fits no integer, so limiting it has to come before the conversion.
    for (const Case& c : cases) {
        WaveRange wr{host->wave("w"), c.a, c.b, c.specified, c.isPoint};
        IndexInt p1 = -1, p2 = -1;
        ASSERT_EQ(CalcWaveRange(&wr, &p1, &p2), 0);
        EXPECT_EQ(p1, c.p1) << c.a << " " << c.b;
        EXPECT_EQ(p2, c.p2) << c.a << " " << c.b;
    }
    // An empty wave has no first or last point to return, so even the whole-wave range fails.
    WaveRange none{host->wave("none"), 0, 0, 0, 1};
    IndexInt p1, p2;
    EXPECT_EQ(CalcWaveRange(&none, &p1, &p2), WAVE_HAS_NO_POINTS);
    WaveRange nul{nullptr, 0, 0, 0, 1};
    EXPECT_EQ(CalcWaveRange(&nul, &p1, &p2), NOWAV);
    // Comparisons with NaN are false, so limiting to the wave's ends would not catch it; it needs
    // a check of its own.
    WaveRange nanRange{host->wave("w"), NAN, 1, 1, 1};
    EXPECT_EQ(CalcWaveRange(&nanRange, &p1, &p2), HOST_BAD_ARGUMENT);
}

TEST_F(HostRoutines, BuiltInColourTables) {
    struct Case {
        const char* name;
        int index;
        // Channels run to 65535, so Grays has steps of 65535 / 255 = 257 and index 51 gives 51 *
        // 257 = 13107. Index 85 is a third of the way, where the Hot tables have their first
        // channel full and the others still at 0.
        unsigned short r, g, b;
    } cases[] = {
        {"Grays", 0, 0, 0, 0},          {"grays", 51, 13107, 13107, 13107},  {"Grays", 255, 65535, 65535, 65535},
        {"Rainbow", 0, 65535, 0, 0},    {"Rainbow", 255, 32768, 0, 65535},   {"YellowHot", 85, 65535, 0, 0},
        {"YellowHot", 0, 0, 0, 0},      {"YellowHot", 255, 65535, 65535, 65535}, {"BlueHot", 85, 0, 0, 65535},
        {"BLUEHOT", 170, 0, 65535, 65535}, {"RedWhiteBlue", 0, 65535, 0, 0},
        {"RedWhiteBlue", 255, 0, 0, 65535},
    };
    for (const Case& c : cases) {
        IgorColorTableHandle t = nullptr;
        ASSERT_EQ(GetNamedIgorColorTableHandle(c.name, &t), 0) << c.name;
        char name[MAX_OBJ_NAME + 1];
        int n = 0;
        ASSERT_EQ(GetIgorColorTableInfo(t, name, &n), 0);
        EXPECT_EQ(n, 256);
        // Compared without case because some lookups spell the name differently, such as
        // "BLUEHOT".
        EXPECT_EQ(strcasecmp(name, c.name), 0) << name;
        IgorColorSpec cs;
        // Both ends of the range are inclusive, so equal ends fetch a single entry.
        ASSERT_EQ(GetIgorColorTableValues(t, c.index, c.index, 0, &cs), 0);
        EXPECT_EQ(cs.rgb.red, c.r) << c.name << " " << c.index;
        EXPECT_EQ(cs.rgb.green, c.g) << c.name << " " << c.index;
        EXPECT_EQ(cs.rgb.blue, c.b) << c.name << " " << c.index;
    }
    IgorColorTableHandle t = nullptr;
    EXPECT_EQ(GetNamedIgorColorTableHandle("RedGrayBlue", &t), HOST_UNKNOWN_NAME);   // an operation computes that one
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(GetNamedIgorColorTableHandle("Grays", &t), 0);
    IgorColorSpec all[256];
    EXPECT_EQ(GetIgorColorTableValues(t, 0, 255, 0, all), 0);
    EXPECT_EQ(all[128].rgb.red, 32896);     // round(65535 * 128 / 255)
    // With 256 entries the last index is 255, so this end is one too far.
    EXPECT_EQ(GetIgorColorTableValues(t, 10, 256, 0, all), HOST_INDEX_OUT_OF_RANGE);
    // A start after the end is refused, not swapped as CalcWaveRange does.
    EXPECT_EQ(GetIgorColorTableValues(t, 5, 4, 0, all), HOST_INDEX_OUT_OF_RANGE);
}

TEST_F(HostRoutines, LookupsAndReadsAreSafeFromManyThreads) {
    ok("Make/N=1000 w0 = p; Make/N=1000 w1 = 2*p; Make/N=1000 w2 = 3*p; SetScale/P x 0, 0.001, \"s\", w0, w1, w2");
    // Workers count failures here, and a single check after the joins reports the total.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int k = 0; k < 2000; ++k) {
                // Adding t puts neighbouring threads on different waves: at k = 0, thread 0 reads
                // w0 and thread 1 reads w1.
                char name[4] = {'w', static_cast<char>('0' + (k + t) % 3), 0};
                waveHndl w = FetchWaveFromDataFolder(nullptr, name);
                double delta, offset;
                char units[MAX_UNIT_CHARS + 1];
                int nd;
                CountInt dims[MAX_DIMENSIONS + 1];
                BCInt off;
                if (!w || MDGetWaveScaling(w, 0, &delta, &offset) || MDGetWaveUnits(w, 0, units) ||
                    MDGetWaveDimensions(w, &nd, dims) || MDAccessNumericWaveData(w, 0, &off) || CheckAbort(0)) {
                    ++wrong;
                    continue;
                }
                const float* d = static_cast<const float*>(WaveData(w));
                // The last element is 999 times the wave's factor, for example 1998 in w1. These
                // whole numbers are exact in a float, so plain comparison works.
                if (delta != 0.001 || std::strcmp(units, "s") || dims[0] != 1000 ||
                    d[999] != 999.0f * ((k + t) % 3 + 1))
                    ++wrong;
                // True at k = 0, 500, 1000 and 1500, so each thread that meets no failed call
                // sends four notices.
                if (k % 500 == 0) XOPNotice("n\r");
            }
        });
    }
    // Joining first means no thread is still adding notices when the history is measured.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    // Eight threads, four notices, two characters each: 64. A shorter history would mean that
    // notices were lost.
    EXPECT_EQ(host->history().size(), 8u * 4 * 2);
}

TEST_F(HostRoutines, MessagesForHostAndPlugInCodes) {
    EXPECT_EQ(host->messageForCode(HOST_SYNTAX_ERROR), "syntax error");
    EXPECT_EQ(host->messageForCode(NULL_DATAFOLDER_REF), "the data folder reference names no data folder");
    // This text comes from the plug-in's own errorMessage function.
    EXPECT_EQ(host->messageForCode(4321), "the dummy function failed");
    // A code that neither side knows falls back to text containing its number.
    EXPECT_EQ(host->messageForCode(99999), "result code 99999");
}

}  // namespace
