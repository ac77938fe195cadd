// Orvo_ActivityAlpha through command scripts: both mask forms on small
// activities, the ranges and their swaps, the accrual weighting, and the
// alerts as one table.
#include <cmath>
#include <string>
#include <vector>

#include "frame/result_codes.h"
#include "tests/neural/neural_fixture.h"

namespace orvo::test {
namespace {

const double kNaN = NAN;

class ActivityAlphaOp : public NeuralOpTest {
protected:
    void SetUp() override {
        NeuralOpTest::SetUp();
        // Three channels of four cues: channel means 2.5, 6.5 and (NaN) none.
        ok("Make/O/N=(4, 3) vals\nvals = q == 2 ? NaN : 1 + p + 4 * q");
        ok("Make/O/N=(5, 3) img\nSetScale/P x -1, 0.5, \"cycles\", img\nSetScale/P y 0, 1, \"Hz\", img");
    }
    static std::vector<double> columns(const std::vector<double>& perColumn, int rows) {
        std::vector<double> v;
        for (double x : perColumn) v.insert(v.end(), rows, x);
        return v;
    }
};

TEST_F(ActivityAlphaOp, AtTimeMasks) {
    // No range: the channel means 2.5 and 6.5 become 0 and 1; the all-NaN channel stays NaN.
    ok("Orvo_ActivityAlpha/AT={img} WTS={vals}");
    expectValues("ImageMask", columns({0, 1, kNaN}, 5));
    EXPECT_EQ(str("S_ATflagName"), "ImageMask");
    ok("String t_str = WaveUnits(ImageMask, 0) + WaveUnits(ImageMask, 1)\nVariable t_num = DimOffset(ImageMask, 0)");
    EXPECT_EQ(str("t_str"), "cyclesHz");
    EXPECT_EQ(var("t_num"), -1);
    // A range: min 2 gives 2..3, so 2.5 -> 0.5 and 6.5 -> 4.5 (not clamped).
    ok("Orvo_ActivityAlpha/AT={img, m2} WTS={vals, 2}");
    expectValues("m2", columns({0.5, 4.5, kNaN}, 5));
    // min > max is swapped, with the alert and the notice: range 1..5.
    host->clearHistory();
    ok("Orvo_ActivityAlpha/AT={img, m3} WTS={vals, 5, 1}");
    expectValues("m3", columns({0.375, 1.375, kNaN}, 5));
    ASSERT_EQ(host->alerts().size(), 1u);
    EXPECT_EQ(host->alerts()[0].message, "Wts={ ,min,max}' keyword: min > max. Using swapped values.");
    EXPECT_NE(history().find("Wts={ ,min,max}' keyword: min > max. Using swapped values."), std::string::npos);
    // Weighted by ACC normalised to 0..1 per channel: weights 0, 1/3, 2/3, 1
    // give (2/3 * 2 + 4/3 * 3 + 4) / 2... computed here by hand:
    // channel 0 values 1..4 -> sum(v a)/sum(a) = (0 + 2/3 + 2 + 4)/2 = 10/3;
    // channel 1 values 5..8 -> (0 + 6/3 + 14/3 + 8)/2 = 22/3.
    ok("Make/O/N=(4, 3) acc = p");
    ok("Orvo_ActivityAlpha/ACC=acc/AT={img, m4} WTS={vals, 0, 10}");
    expectValues("m4", columns({1.0 / 3, 2.2 / 3, kNaN}, 5));
    // Two sets: the mean of the two normalised means, or the finite one.
    ok("Make/O/N=(4, 3) more\nmore = q == 0 ? NaN : 10 * q");
    ok("Orvo_ActivityAlpha/AT={img, m5} WTS={vals}, MOREWTS={more}");
    expectValues("m5", columns({0, (1 + 0) / 2.0, 1}, 5));
    // The inputs are left as they were.
    auto v = values("vals");
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[7], 8);
    EXPECT_EQ(values("acc")[3], 3);
}

TEST_F(ActivityAlphaOp, OverTimeMasks) {
    // A folder as the over-time operation leaves it: channels at 135.992 Hz
    // and 1000.4 Hz, whose names print them as 136 and 1000.
    ok("Make/O/D cfs = {135.992, 1000.4, 2500}");
    ok("NewDataFolder/O act\nMake/O/N=(4, 2) :act:ActivityMaxima_136_Hz_Left = 1\n"
       "Make/O/N=(4, 2) :act:ActivityMaxima_1000_Hz_Left = 1\nMake/O/N=(6, 2) :act:ActivityMaxima_2500_Hz_Left = 1\n"
       "SetScale/P x 0.1, 0.1, \"s\", :act:ActivityMaxima_1000_Hz_Left");
    ok("Make/O/N=(4, 3) v2 = p + 10 * q");
    ok("Orvo_ActivityAlpha/OT={root:act, cfs} WTS={v2}");
    EXPECT_EQ(str("S_OTflagPrefix"), "ImageMask");
    // Each channel's column normalised over its cues: 0, 1/3, 2/3, 1 on every column.
    const std::vector<double> ramp{0, 1 / 3.0, 2 / 3.0, 1, 0, 1 / 3.0, 2 / 3.0, 1};
    expectValues(":act:ImageMaskActivityMaxima_136_Hz_Left", ramp);
    expectValues(":act:ImageMaskActivityMaxima_1000_Hz_Left", ramp);
    ok("String t_str = WaveUnits(:act:ImageMaskActivityMaxima_1000_Hz_Left, 0)");
    EXPECT_EQ(str("t_str"), "s");
    // Rows past the values wave stay NaN.
    expectValues(":act:ImageMaskActivityMaxima_2500_Hz_Left",
                 {0, 1 / 3.0, 2 / 3.0, 1, kNaN, kNaN, 0, 1 / 3.0, 2 / 3.0, 1, kNaN, kNaN});
    // The channel is found by the printed centre frequency: column 1 of a
    // values wave that differs per column shows it.
    ok("Make/O/N=(4, 3) v3 = q == 1 ? p * p : p");
    ok("Orvo_ActivityAlpha/OT={root:act, cfs, \"M3\"} WTS={v3}");
    expectValues(":act:M3ActivityMaxima_1000_Hz_Left", {0, 1 / 9.0, 4 / 9.0, 1, 0, 1 / 9.0, 4 / 9.0, 1});
    // Masks already in the folder are not masked again; with ACC each alpha is weighted.
    ok("Make/O/N=(4, 3) acc = 3 - p");
    ok("Orvo_ActivityAlpha/ACC=acc/OT={root:act, cfs} WTS={v2}");
    EXPECT_EQ(host->wave(":act:ImageMaskImageMaskActivityMaxima_136_Hz_Left"), nullptr);
    expectValues(":act:ImageMaskActivityMaxima_136_Hz_Left",
                 {0, 1 / 3.0 * 2 / 3.0, 2 / 3.0 * 1 / 3.0, 0, 0, 2 / 9.0, 2 / 9.0, 0});
}

TEST_F(ActivityAlphaOp, AlertsAndCodes) {
    ok("Make/O/N=(4, 3, 2) layered\nMake/O/N=(4, 2) twoCols\nMake/O/N=(3, 3) threeRows\nMake/O/D/N=(4, 3) dbl\n"
       "Make/O cfsF = {1, 2, 3}\nNewDataFolder/O act");
    const std::vector<CallCase> cases = {
        {"Orvo_ActivityAlpha/AT={img}", 0, "Must pass 'Wts=' keyword (and/or 'MoreWts=' keyword)"},
        {"Orvo_ActivityAlpha/AT={img}/OT={root:act, cfsF} WTS={vals}", 0, "Cannot use both the /AT and /OT flags."},
        {"Orvo_ActivityAlpha WTS={vals}", 0, "Must use either the /AT or /OT flag."},
        {"Orvo_ActivityAlpha/DF=nowhere/AT={img} WTS={vals}", 1423, nullptr},
        {"Orvo_ActivityAlpha/AT={img} WTS={layered}", 0,
         "First parameter passed using 'Wts=' keyword cannot have any Layers (need to add this capability!)."},
        {"Orvo_ActivityAlpha/AT={img} WTS={dbl}", ORVO_NEED_FP32, nullptr},
        // Sets of different lengths are each averaged over their own rows.
        {"Orvo_ActivityAlpha/AT={img, shortMore} WTS={vals}, MOREWTS={threeRows}", 0, nullptr},
        {"Orvo_ActivityAlpha/OT={root:act, cfsF} WTS={vals}, MOREWTS={twoCols}", 0,
         "When using the /OT flag, the wave passed using the 'MoreWts=' keyword must have the same dimensions as the "
         "wave passed using the 'Wts=' keyword."},
        {"Orvo_ActivityAlpha/AT={img} MOREWTS={layered}", 0,
         "First parameter passed using 'MoreWts=' keyword cannot have any Layers (need to add this capability!)."},
        {"Orvo_ActivityAlpha/ACC=threeRows/AT={img} WTS={vals}", 0,
         "Wave passed using /ACC must have the same numbers of Rows as waves passed using 'Wts=' keywords."},
        {"Orvo_ActivityAlpha/ACC=twoCols/AT={img} WTS={vals}", 0,
         "Wave passed using /ACC must have the same numbers of Columns as waves passed using 'Wts=' keywords."},
        {"Orvo_ActivityAlpha/ACC=twoCols/AT={img} MOREWTS={vals}", 0,
         "Wave passed using /ACC must have the same numbers of Columns as waves passed using the 'MoreWts=' keyword."},
        {"Orvo_ActivityAlpha/AT={twoCols} WTS={vals}", 0,
         "Waves passed as first parameter of /AT={wave} flag must have the same numbers of Columns as the wave "
         "passed using the 'Wts=' keyword."},
        {"Orvo_ActivityAlpha/AT={twoCols} MOREWTS={vals}", 0,
         "Waves passed as first parameter of /AT={wave} flag must have the same numbers of Columns as the wave "
         "passed using the 'MoreWts=' keyword."},
        {"Orvo_ActivityAlpha/OT={root:nowhere, cfsF} WTS={vals}", 0,
         "The /OT flag should pass the reference to an Igor datafolder previously generated by the "
         "Orvo_ActivityOverTime operation containing waves of activities generated by the same operation."},
        {"Orvo_ActivityAlpha/OT={root:act, cfsF} WTS={vals}", ORVO_NEED_FP64, nullptr},
        {"Orvo_ActivityAlpha/AT={img, vals} WTS={vals}", ORVO_EXCLUSIVE_FLAGS, nullptr},
        {"Orvo_ActivityAlpha/AT={img, img} WTS={vals}", ORVO_EXCLUSIVE_FLAGS, nullptr},
    };
    const auto before = values("vals");
    expectCalls("Orvo_ActivityAlpha Warning! ", cases,
                [&](const CallCase& c) { EXPECT_EQ(host->wave("ImageMask"), nullptr) << c.call; });
    EXPECT_EQ(values("vals").size(), before.size());
    const auto after = values("vals");
    for (size_t i = 0; i < before.size(); ++i) {
        if (!std::isnan(before[i])) {
            EXPECT_EQ(after[i], before[i]);
        }
    }
}

}  // namespace
}  // namespace orvo::test
