// Orvo_CrossingCarrierStats: the distribution of the ITDs and ILDs one
// auditory filter delivers for a two-ear signal: both ears filtered (the
// state carried in a wave between calls), the extrema of the two paired,
// and parametric and order statistics of the pairs' ITDs and ILDs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cues/cue_frame.h"
#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/biquad_bank.h"
#include "numeric/interpolation.h"
#include "numeric/random.h"
#include "numeric/sample_utils.h"
#include "numeric/statistics.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingCarrierStatsParams {
    // /C
    int CFlagEncountered;
    // Read together with /D: without a kept state the filters start from zeros anyway, so clearing
    // changes nothing there.
    double clearDelays;
    int CFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    // The filter state of both ears, one column of kBiquadStateFloats values per ear. It is read
    // before filtering and updated by it, so a long signal can be passed in consecutive pieces.
    DataFolderAndName Delays;
    int DFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /ITD
    int ITDFlagEncountered;
    // Selects whether ITD statistics are computed. The pair search measures ITD and ILD together
    // in any case, and /ITDS writes its list independently of this switch.
    double getITD;
    int ITDFlagParamsSet[1];
    // /ILD
    int ILDFlagEncountered;
    double getILD;
    int ILDFlagParamsSet[1];
    // /P2X
    int P2XFlagEncountered;
    // Chance from 0 to 1 that an extremum is still paired when the other ear has since passed one
    // of the opposite kind. Absent means 0, the flag without a value means 1, and values outside
    // the range are clamped.
    double oppSign2ndCrossProb;
    int P2XFlagParamsSet[1];
    // /ITDS
    int ITDSFlagEncountered;
    // One ITD per pair in seconds, in the order found; positive when the left ear's extremum is
    // the later one.
    DataFolderAndName ITDs;
    int ITDSFlagParamsSet[1];
    // /ILDS
    int ILDSFlagEncountered;
    // One ILD per pair in dB, right ear over left, at the same index as its ITD.
    DataFolderAndName ILDs;
    int ILDSFlagParamsSet[1];
    // /PS
    int PSFlagEncountered;
    // The wave behind this flag is made only if /W is on as well; otherwise the results go to the
    // V_ variables alone.
    DataFolderAndName parametricStats;
    int PSFlagParamsSet[1];
    // /NPS
    int NPSFlagEncountered;
    DataFolderAndName nonparametricStats;
    int NPSFlagParamsSet[1];
    // /SKEW
    int SKEWFlagEncountered;
    double getSkew;
    int SKEWFlagParamsSet[1];
    // /KURT
    int KURTFlagEncountered;
    double getKurt;
    int KURTFlagParamsSet[1];
    // /MAD
    int MADFlagEncountered;
    double getMAD;
    int MADFlagParamsSet[1];
    // /MODE
    int MODEFlagEncountered;
    // Compared with 1 and not used as a number otherwise: 1 or more, or the flag without a value,
    // reports the mode.
    double mode_K;
    int MODEFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    // Silences the printed result lines, but not the notice that the pair list overflowed.
    double quiet;
    int QFlagParamsSet[1];
    // /W
    int WFlagEncountered;
    double makeStatsWaves;
    int WFlagParamsSet[1];
    int FreqEncountered;
    // In Hz. It does not shape the filter, which comes from the coefficients alone; it sets the
    // interaural phase limit and the size of the pair list, so it has to match the filter for both
    // to make sense.
    double Freq;
    int FreqParamsSet[1];
    int BiquadCoefsEncountered;
    waveHndl BiquadCoefs;
    int BiquadCoefsParamsSet[1];
    int InputEncountered;
    // Both ears as two columns, or the left ear when Input2 is given. A row range limits the
    // search for extrema, while the filter still runs over all rows.
    WaveRange Input;
    int InputParamsSet[1];
    int Input2Encountered;
    WaveRange Input2;
    int Input2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

// ITD and ILD of the pairs of one ear's extremum with the other ear's latest
// of the same kind, over rows first..last of two filtered signals.
struct PairLists {
    // Filled in step by the one function that stores pairs, so equal indices belong to one pair
    // and the two lists have equal length.
    std::vector<float> itd, ild;
    bool overflowed = false;
};

// Walks both signals once, row by row. Each maximum or minimum in one ear is compared with the
// latest one of the same kind in the other ear, which gives at most four candidate pairs per row.
// The list keeps at most budget - 1 pairs, and budget must be at least 2 for that to leave room
// for one.
void getCrossingsITDILD(const float* xL, const float* xR, int64_t rows, int64_t first, int64_t last, float fs,
                        double freq, float p2x, int64_t budget, PairLists& out) {
    std::vector<float> dL(static_cast<size_t>(rows)), dR(static_cast<size_t>(rows));
    orvo::Differentiate(xL, dL.data(), rows);
    orvo::Differentiate(xR, dR.data(), rows);
    // Latest peak (P) and trough (T) positions in fractional rows. Extrema are found from row 1
    // on, so the starting 0 makes a kind not yet seen compare as earlier than any real one, which
    // the order tests below rely on.
    double PL = 0, TL = 0, PR = 0, TR = 0;
    float APL = 0, ATL = 0, APR = 0, ATR = 0;
    // No pair before the other ear has had an extremum of that kind: a
    // position of 0 with a level of 0 is no extremum.
    bool havePL = false, haveTL = false, havePR = false, haveTR = false;
    // A random number is needed only strictly between the two ends. At 0 the fixed u of 1 makes
    // p2x >= u fail each time, and at 1 the fixed u of 0 makes it hold each time.
    const bool draw = p2x > 0 && p2x < 1;
    float u = p2x <= 0 ? 1.0f : 0.0f;
    out.itd.reserve(static_cast<size_t>(budget));
    out.ild.reserve(static_cast<size_t>(budget));
    // Takes the left ear's level as a and the right ear's as b. Equal levels give 0 dB, and b
    // twice a gives about 6 dB.
    auto store = [&](double dt, float a, float b) {
        const float itd = static_cast<float>(dt / fs);
        const float ild = 20.0f * std::log10(b / a);
        // The test for an empty list guarantees that back() below has an element to overwrite,
        // whatever the budget.
        if (static_cast<int64_t>(out.itd.size()) < budget - 1 || out.itd.empty()) {
            out.itd.push_back(itd);
            out.ild.push_back(ild);
        } else {
            // Once full, the list keeps its first entries and the last slot holds the newest pair,
            // so its length stays fixed while the search runs on.
            out.itd.back() = itd;
            out.ild.back() = ild;
            out.overflowed = true;
        }
    };
    // Expresses the delay in cycles of freq and refuses 1.5 cycles or more either way. At fs =
    // 48000 and freq = 500, 96 rows are 1 cycle and pass, while 144 rows are 1.5 and do not. A NaN
    // fails both comparisons and is refused too.
    auto inLimit = [&](double dt) {
        const double ipd = dt / fs * freq;
        return -1.5 < ipd && ipd < 1.5;
    };
    // Called at each extremum before its pair is tested, so the number of draws depends on the
    // extrema found and not on the pairs stored. The mask keeps 31 bits, which the factor scales
    // to the range 0 to 1.
    auto redraw = [&] {
        if (draw) u = static_cast<float>((orvo::systemRandom() & 0x7FFFFFFFu) * (1.0 / 2147483648.0));
    };
    // The loop reads rows i - 1 and i + 1, so the first and last rows are left out. This also
    // absorbs a last row equal to rows, and with fewer than three rows the loop does not run.
    const int64_t from = std::max<int64_t>(1, first), to = std::min<int64_t>(rows - 2, last);
    for (int64_t i = from; i <= to; ++i) {
        const float l0 = dL[i], l1 = dL[i + 1], r0 = dR[i], r1 = dR[i + 1];
        // The slope turns from rising to falling between rows i and i + 1, a left maximum. The
        // strict signs keep the divisor l0 - l1 above zero. With l0 = 3 and l1 = -1, phi is 0.75
        // and the peak lies at i + 0.75.
        if (l0 > 0 && l1 < 0) {
            const float phi = l0 / (l0 - l1);
            APL = std::fabs(orvo::interpolatedY(phi, xL[i - 1], xL[i], xL[i + 1]));
            PL = static_cast<double>(i) + phi;
            havePL = true;
            redraw();
            // TR < PR says the right ear has had no trough since its latest peak, so the two peaks
            // are direct neighbours. If a trough came between, the pair is taken only when the
            // draw allows it.
            if (havePR && (p2x >= u || TR < PR) && inLimit(PL - PR)) store(PL - PR, APL, APR);
        }
        // Runs after the left peak has been updated. If both ears peak in the same row, the left
        // has just been tested against the right's previous peak, and the right is now tested
        // against this new left one.
        if (r0 > 0 && r1 < 0) {
            const float phi = r0 / (r0 - r1);
            APR = std::fabs(orvo::interpolatedY(phi, xR[i - 1], xR[i], xR[i + 1]));
            PR = static_cast<double>(i) + phi;
            havePR = true;
            redraw();
            // The mirrored test looks at the left ear's order, since here the left supplies the
            // earlier extremum. The difference stays left minus right, so the sign of the ITD does
            // not depend on which ear triggered the pair.
            if (havePL && (p2x >= u || PL > TL) && inLimit(PL - PR)) store(PL - PR, APL, APR);
        }
        // Minima use the same formula: both slopes change sign, so phi again falls between 0 and
        // 1. Levels are magnitudes, so a trough gives a positive level as a peak does.
        if (l0 < 0 && l1 > 0) {
            const float phi = l0 / (l0 - l1);
            ATL = std::fabs(orvo::interpolatedY(phi, xL[i - 1], xL[i], xL[i + 1]));
            TL = static_cast<double>(i) + phi;
            haveTL = true;
            redraw();
            // For troughs the order test turns round: the right trough must be later than the
            // right peak to count as a direct neighbour.
            if (haveTR && (p2x >= u || TR > PR) && inLimit(TL - TR)) store(TL - TR, ATL, ATR);
        }
        if (r0 < 0 && r1 > 0) {
            const float phi = r0 / (r0 - r1);
            ATR = std::fabs(orvo::interpolatedY(phi, xR[i - 1], xR[i], xR[i + 1]));
            TR = static_cast<double>(i) + phi;
            haveTR = true;
            redraw();
            if (haveTL && (p2x >= u || PL < TL) && inLimit(TL - TR)) store(TL - TR, ATL, ATR);
        }
    }
}

}  // namespace

// Works in a fixed order: switches and inputs are checked, destinations declared, the state wave
// made, both ears filtered, pairs collected, and then the remaining waves sized, made and filled.
// Any error code ends the call at once. Results go to V_ variables, and also to waves and printed
// lines as asked.
int ExecuteOrvo_CrossingCarrierStats(Orvo_CrossingCarrierStatsParams* p) {
    using namespace orvo;
    static const char kOp[] = "Orvo_CrossingCarrierStats";
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

    // 1. What is asked for, then the signal.
    const bool getITD = switchOnUntruncated(p->ITDFlagEncountered, p->ITDFlagParamsSet[0], p->getITD);
    const bool getILD = switchOnUntruncated(p->ILDFlagEncountered, p->ILDFlagParamsSet[0], p->getILD);
    // Needed even if just the pair lists are wanted: /ITDS or /ILDS alone does not get past this
    // check or the next.
    if (!getITD && !getILD) return ORVO_NEED_ITD_OR_ILD;
    if (!(p->PSFlagEncountered || p->NPSFlagEncountered || p->SKEWFlagEncountered || p->KURTFlagEncountered ||
          p->MADFlagEncountered || p->MODEFlagEncountered))
        return ORVO_NO_STATISTIC;
    // Goes by the presence of a flag, not its value: /SKEW=0 still requests the mean, deviation
    // and count, and merely leaves out the skewness.
    const bool parametric = p->PSFlagEncountered || p->SKEWFlagEncountered || p->KURTFlagEncountered;
    const bool order = p->NPSFlagEncountered || p->MADFlagEncountered || p->MODEFlagEncountered;
    const bool skew = switchOnUntruncated(p->SKEWFlagEncountered, p->SKEWFlagParamsSet[0], p->getSkew);
    const bool kurt = switchOnUntruncated(p->KURTFlagEncountered, p->KURTFlagParamsSet[0], p->getKurt);
    const bool mad = switchOnUntruncated(p->MADFlagEncountered, p->MADFlagParamsSet[0], p->getMAD);
    // A mode_K below 1 drops the mode from the report, yet /MODE still counts as a request for the
    // order statistics above.
    const bool reportMode = p->MODEFlagEncountered && (!p->MODEFlagParamsSet[0] || p->mode_K >= 1);
    const bool quiet = switchOnUntruncated(p->QFlagEncountered, p->QFlagParamsSet[0], p->quiet);
    const bool makeWaves = switchOnUntruncated(p->WFlagEncountered, p->WFlagParamsSet[0], p->makeStatsWaves);
    const bool clear = switchOn(p->CFlagEncountered, p->CFlagParamsSet[0], p->clearDelays);

    if (!isGiven(p->InputEncountered, p->InputParamsSet[0])) return NOWAV;
    const bool haveSecond = isGiven(p->Input2Encountered, p->Input2ParamsSet[0]);
    {
        // Column count of the first input, looked at before the ears are fetched: more than two is
        // refused in any case, and without a second input it must be exactly two.
        InputWave peek;
        if (int err = getInputWave(p->Input.waveH, kAnyWaveType, peek)) return err;
        if (peek.dims[1] > 2) return ORVO_TOO_MANY_EAR_COLUMNS;
        if (!haveSecond && peek.dims[1] != 2) return ORVO_DIMENSION_MISMATCH;
    }
    CueInput in;
    if (int err = getCueInput(p->Input, haveSecond, &p->Input2, in)) return err;
    // The ears lie one after the other in in.samples, so the right ear starts R values after the
    // left.
    const CountInt R = in.info.rows();
    // Working copies of both ears, filtered in place.
    std::vector<float> left(in.samples, in.samples + R), right(in.samples + R, in.samples + 2 * R);

    // 2. The filter and its frequency.
    const float fs = static_cast<float>(1.0 / in.info.delta);
    InputWave coefInfo;
    if (int err = getInputWave(p->BiquadCoefs, NT_FP64, coefInfo)) return err;
    if (coefInfo.rows() != 20) return ORVO_STATS_COEFS_ROWS;
    std::vector<double> coefs;
    {
        const double* d = nullptr;
        if (int err = getWaveData(p->BiquadCoefs, &d)) return err;
        // Both filter channels point into this copy, so it has to live until the filter call is
        // done.
        coefs.assign(d, d + 20);
    }
    const double freq = p->Freq;
    // Written as a negated range test so that a NaN frequency is refused as well.
    if (!(freq >= 1 && freq <= 0.5 * fs)) return ORVO_FREQUENCY_RANGE;
    float p2x = 0;
    if (p->P2XFlagEncountered) {
        p2x = p->P2XFlagParamsSet[0] ? static_cast<float>(p->oppSign2ndCrossProb) : 1.0f;
        // NaN is caught first because clamp would hand it through unchanged, and it would then
        // reach the conversion of the budget to an integer.
        p2x = std::isnan(p2x) ? 0.0f : std::clamp(p2x, 0.0f, 1.0f);
    }

    // Destinations: the state first (made now, it carries the filter in),
    // the lists and statistics once the pairs are known.
    DestinationPlan plan(kOp);
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;
    if (int err = plan.input(in.first)) return err;
    if (in.second)
        if (int err = plan.input(in.second)) return err;
    const bool keepState = p->DFlagEncountered != 0;
    PlannedDest& delays = plan.add(keepState, destFlag(p->DFlagEncountered, p->Delays, p->DFlagParamsSet[0]),
                                   "Cues_Stats_delays");
    delays.sized(kBiquadStateFloats, 2).keepingState().keepingInputs("the delays may not replace an input");
    PlannedDest& itds = plan.add(p->ITDSFlagEncountered != 0,
                                 destFlag(p->ITDSFlagEncountered, p->ITDs, p->ITDSFlagParamsSet[0]), "Cues_Stats_ITDs");
    PlannedDest& ilds = plan.add(p->ILDSFlagEncountered != 0,
                                 destFlag(p->ILDSFlagEncountered, p->ILDs, p->ILDSFlagParamsSet[0]), "Cues_Stats_ILDs");
    PlannedDest& ps = plan.add(makeWaves && parametric,
                               destFlag(p->PSFlagEncountered, p->parametricStats, p->PSFlagParamsSet[0]), "Cues_Stats");
    // Seven rows by two columns, ITD then ILD. The NaN fill is what shows for a kind or statistic
    // not asked for, and for the two rows labelled NA, which are not written.
    ps.sized(7, 2).filled(DestFill::NaN);
    PlannedDest& nps = plan.add(makeWaves && order,
                                destFlag(p->NPSFlagEncountered, p->nonparametricStats, p->NPSFlagParamsSet[0]),
                                "Cues_StatsQuartiles");
    nps.sized(7, 2).filled(DestFill::NaN);
    plan.holdOutputs();
    if (int err = plan.check()) return err;
    if (int err = plan.make(delays)) return err;
    std::vector<float> ownState;
    float* state = delays.data<float>();
    // Without /D each call filters from rest on a local zeroed state that is dropped at the end.
    // With /D the pointer leads into the wave itself, so what the filter leaves there is what the
    // next call starts from.
    if (!keepState) {
        ownState.assign(2 * kBiquadStateFloats, 0.0f);
        state = ownState.data();
    } else if (clear) {
        std::fill(state, state + 2 * kBiquadStateFloats, 0.0f);
    }

    // 3-4. Both ears through the cascade from their carried state.
    BiquadChannel ch[2];
    for (int e = 0; e < 2; ++e) {
        ch[e].coefs = coefs.data();
        ch[e].input = e == 0 ? left.data() : right.data();
        // Output equals input: each ear is overwritten by its filtered version, which is why the
        // working copies were taken.
        ch[e].output = e == 0 ? left.data() : right.data();
        ch[e].state = state + e * kBiquadStateFloats;
    }
    filterBiquadChannels(ch, 2, R);

    // 5-6. The pairs. About 2 + 2 P2X pairs a cycle, with a tenth to spare.
    const float cycles = static_cast<float>(freq) / (fs / static_cast<float>(R));
    int64_t budget = static_cast<int64_t>(std::floor(static_cast<double>(cycles) * 1.1 * (2.0 + 2.0 * p2x)));
    // Short signals get a more generous 3 (1 + P2X) pairs a cycle. With 4800 rows in the same
    // example the first formula gives 110, and this one raises it to 150.
    if (budget <= 399)
        budget = static_cast<int64_t>(std::trunc(std::trunc(freq) / (fs / static_cast<float>(R)) * 3.0 * (1.0 + p2x)));
    // One slot of the budget stays unused, so 2 is the smallest value that matches a list of one
    // pair.
    budget = std::max<int64_t>(budget, 2);
    PairLists pairs;
    getCrossingsITDILD(left.data(), right.data(), R, in.range.first, in.range.specified ? in.range.last : R, fs, freq,
                       p2x, budget, pairs);
    if (pairs.overflowed)
        notice("%s: more pairs than the %lld the list holds; the last entry was overwritten\r", kOp,
               static_cast<long long>(budget - 1));
    const int64_t e = static_cast<int64_t>(pairs.itd.size());

    // 7-8. Statistics of each kind asked for.
    itds.sized(e);
    ilds.sized(e);
    if (int err = plan.make()) return err;
    if (itds.made) std::copy(pairs.itd.begin(), pairs.itd.end(), itds.data<float>());
    if (ilds.made) std::copy(pairs.ild.begin(), pairs.ild.end(), ilds.data<float>());
    static const char* const kPSLabels[] = {"Average", "Standard deviation", "Normal Pnts", "NA", "NA",
                                            "Skewness", "Kurtosis"};
    static const char* const kNPSLabels[] = {"Median", "1st Quartile", "3rd Quartile", "IQR",
                                             "Normal Pnts", "Mode", "MAD"};
    for (PlannedDest* w : {&ps, &nps}) {
        if (!w->made) continue;
        // The label order has to match the col[] indices used below; a statistic moved in one
        // place must be moved in the other.
        for (int r = 0; r < 7; ++r)
            if (int err = MDSetDimensionLabel(w->wave(), 0, r, w == &ps ? kPSLabels[r] : kNPSLabels[r])) return err;
        if (int err = MDSetDimensionLabel(w->wave(), 1, 0, "ITD")) return err;
        if (int err = MDSetDimensionLabel(w->wave(), 1, 1, "ILD")) return err;
    }
    for (int kind = 0; kind < 2; ++kind) {
        if (!(kind == 0 ? getITD : getILD)) continue;
        const char* K = kind == 0 ? "ITD" : "ILD";
        const std::vector<float>& v = kind == 0 ? pairs.itd : pairs.ild;
        // Builds names such as V_ITD_avg or V_ILD_Median and hands back the error code for the
        // caller to return.
        auto var = [&](const char* what, double value) {
            const std::string name = std::string("V_") + K + "_" + what;
            return setNumVars({{name.c_str(), value}});
        };
        if (parametric) {
            DescriptiveStats st;
            WaveStats(v.data(), wholeSlice(e), -INFINITY, INFINITY, skew, kurt, &st);
            // Without a pair there is no average or deviation, so both are set to NaN before they
            // reach the wave, the variables or the text.
            if (e == 0) st.mean = st.sd = kNaN;
            if (ps.made) {
                // Columns are stored one after the other, so the ILD values begin 7 floats after
                // the ITD values.
                float* col = ps.data<float>() + 7 * kind;
                col[0] = st.mean, col[1] = st.sd, col[2] = static_cast<float>(st.n);
                if (skew) col[5] = st.skew;
                if (kurt) col[6] = st.kurt;
            }
            if (int err = var("avg", st.mean)) return err;
            if (int err = var("sdev", st.sd)) return err;
            if (int err = var("npnts", static_cast<double>(st.n))) return err;
            if (skew)
                if (int err = var("skew", st.skew)) return err;
            if (kurt)
                if (int err = var("kurt", st.kurt)) return err;
            if (!quiet) {
                char text[512];
                snprintf(text, sizeof text, "V_%s_avg=%f, V_%s_sdev= %f, V_%s_npnts= %.0f", K, st.mean, K, st.sd, K,
                         static_cast<double>(st.n));
                // The text so far is copied out before each addition, because snprintf may not
                // read from the buffer it is writing to.
                std::string line = text;
                if (skew) snprintf(text, sizeof text, "%s, V_%s_skew= %f", line.c_str(), K, st.skew), line = text;
                if (kurt) snprintf(text, sizeof text, "%s, V_%s_kurt= %f", line.c_str(), K, st.kurt), line = text;
                notice("%s\r", line.c_str());
            }
        }
        if (order) {
            QuartileStats q;
            // Set beforehand so that the mode reads NaN if the call below leaves it untouched.
            q.mode = kNaN;
            Quartiles(v.data(), wholeSlice(e), &q, true, 100, false);
            float madValue = kNaN;
            // A second pass takes the median just found in d.median and gives the MAD back in the
            // same field. Unless that pass reports kQuartilesDone the value stays NaN, so the
            // plain median is not passed off as a MAD.
            if (mad) {
                QuartileStats d;
                d.median = q.median;
                if (Quartiles(v.data(), wholeSlice(e), &d, false, 100, true) == kQuartilesDone) madValue = d.median;
            }
            const float iqr = q.q3 - q.q1;
            if (nps.made) {
                float* col = nps.data<float>() + 7 * kind;
                col[0] = q.median, col[1] = q.q1, col[2] = q.q3, col[3] = iqr;
                // A negative count is treated as no count: the wave keeps its NaN, and the
                // variable and the printed entry are left out below.
                if (q.n >= 0) col[4] = static_cast<float>(q.n);
                if (reportMode || kind == 1) col[5] = q.mode;
                if (mad) col[6] = madValue;
            }
            if (int err = var("Median", q.median)) return err;
            if (int err = var("Q25", q.q1)) return err;
            if (int err = var("Q75", q.q3)) return err;
            if (int err = var("IQR", iqr)) return err;
            if (q.n >= 0)
                if (int err = var("Qnpnts", static_cast<double>(q.n))) return err;
            if (reportMode)
                if (int err = var("Mode", q.mode)) return err;
            if (mad)
                if (int err = var("MAD", madValue)) return err;
            if (!quiet) {
                char text[512];
                snprintf(text, sizeof text,
                         kind == 0 ? "V_%s_Median=%f, V_%s_Q25= %f, V_%s_Q75= %f, V_%s_IQR= %f"
                                   : "V_%s_Median=%f, V_%s_Q25= %f, V_%s_Q75= %.0f, V_%s_IQR= %f",
                         K, q.median, K, q.q1, K, q.q3, K, iqr);
                std::string line = text;
                if (q.n >= 0)
                    snprintf(text, sizeof text, "%s, V_%s_Qnpnts= %lld", line.c_str(), K, static_cast<long long>(q.n)),
                        line = text;
                if (reportMode) snprintf(text, sizeof text, "%s, V_%s_Mode= %f", line.c_str(), K, q.mode), line = text;
                if (mad) snprintf(text, sizeof text, "%s, V_%s_MAD= %f", line.c_str(), K, madValue), line = text;
                notice("%s\r", line.c_str());
            }
        }
    }
    // Reached only when every wave has been filled and every variable set without error.
    return plan.finish();
}

// The host fills the parameter struct by position, so flags and parameters here must keep the
// struct's order and types. A change to one needs the same change in the other.
int RegisterOrvo_CrossingCarrierStats() {
    static const char kTemplate[] =
        "Orvo_CrossingCarrierStats "
        "/C[=number:clearDelays] "
        "/D[=DataFolderAndName:{Delays,real}] "
        "/DF=dataFolderRef "
        "/ITD[=number:getITD] "
        "/ILD[=number:getILD] "
        "/P2X[=number:oppSign2ndCrossProb] "
        "/ITDS[=DataFolderAndName:{ITDs,real}] "
        "/ILDS[=DataFolderAndName:{ILDs,real}] "
        "/PS[=DataFolderAndName:{parametricStats,real}] "
        "/NPS[=DataFolderAndName:{nonparametricStats,real}] "
        "/SKEW[=number:getSkew] "
        "/KURT[=number:getKurt] "
        "/MAD[=number:getMAD] "
        "/MODE[=number:mode_K] "
        "/Q[=number:quiet] "
        "/W[=number:makeStatsWaves] number:Freq, wave:BiquadCoefs, waveRange:Input [, waveRange:Input2]";
    return RegisterOperation(kTemplate, kOperationVars_CrossingCarrierStats.numVars, kOperationVars_CrossingCarrierStats.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingCarrierStatsParams)),
                             orvo::executeEntry<Orvo_CrossingCarrierStatsParams, ExecuteOrvo_CrossingCarrierStats>(), 0);
}
