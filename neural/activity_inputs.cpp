/*
 * Turns the parsed keywords of an activity operation into checked, ready-to-use inputs and hands
 * them to the kernel through an ActAT. checkCueInputs has to run first, because it sets the
 * channel, cue-row, neuron and bin counts on which the envelope and weight checks, activityLimit
 * and fillKernelInputs rely. A check returns 0 to continue, or a non-zero code after which the
 * partly filled ActivityInputs should not be used. The ActAT borrows pointers into vectors and
 * waves, so their owners must stay alive and unresized while the kernel runs.
 */
#include "neural/activity_inputs.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "frame/wave_helpers.h"

namespace orvo::neural {

namespace {

// Shows the alert and yields the stop code, so a failed check is a single return statement. The
// text goes through "%s" so that a percent sign in it is not read as a format.
int stop(const ActivityTexts& t, const char* message) {
    alert(t.title, "%s", message);
    return kStopped;
}

// A wave parameter that was given: 0, NOWAV for a name of no wave, or the
// type code; info filled.
int given(waveHndl wave, InputWave& info) { return getInputWave(wave, NT_FP32, info); }

// A neuron axis the kernel can bin on: a finite positive row delta and rows
// symmetric about 0 (first = -last), within a relative tolerance, so that
// axes made by the neuron operations pass whatever their rounding.
bool symmetricAxis(const InputWave& w) {
    // Written as a negated "all good" test, so a NaN delta or offset is refused along with a zero
    // or descending step.
    if (!(std::isfinite(w.delta) && w.delta > 0 && std::isfinite(w.offset))) return false;
    // Half the span from first to last row. With 101 rows and a delta of 0.01 it is 0.5, so the
    // offset must be -0.5, give or take about 5e-7.
    const double half = double(w.rows() - 1) * w.delta / 2;
    return std::fabs(w.offset + half) <= 1e-6 * (std::fabs(w.offset) + w.delta);
}

// Like minOf, needs a non-empty vector, as it dereferences the iterator found. A NaN in the first
// element stays the result, while later NaNs are passed over.
float maxOf(const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); }
float minOf(const std::vector<float>& v) { return *std::min_element(v.begin(), v.end()); }

// Waves are stored column by column, so with 5 rows column 1 is elements 5 to 9. The data is read
// as float: callers run given() on the wave first, which asks for NT_FP32. The values are copied,
// so out does not depend on the wave afterwards.
int readColumn(waveHndl wave, int64_t rows, int64_t column, std::vector<float>& out) {
    const float* data = nullptr;
    if (int err = getWaveData(wave, &data)) return err;
    out.assign(data + column * rows, data + (column + 1) * rows);
    return 0;
}

// The largest magnitude of the axis; bin-major table of the neuron wave.
int readNeurons(const InputWave& w, float& offset, float& delta, float& maxX, std::vector<float>& table) {
    offset = static_cast<float>(w.offset);
    delta = static_cast<float>(w.delta);
    // The two ends may differ slightly within the tolerance of symmetricAxis, so the larger
    // magnitude is taken.
    maxX = static_cast<float>(std::max((double(w.rows()) - 1) * w.delta + w.offset, -w.offset));
    const float* data = nullptr;
    if (int err = getWaveData(w.wave, &data)) return err;
    table.resize(size_t(w.rows() * w.columns()));
    // Puts the values of all neurons for one bin next to each other, where the wave keeps all bins
    // of one neuron together.
    transposeNeurons(data, w.rows(), w.columns(), table.data());
    return 0;
}

// The four count checks and the symmetry check of a neuron wave.
struct NeuronTexts {
    const char* tooFew;
    const char* even;
    const char* tooFewBins;
    const char* evenBins;
    const char* symmetry;
};

int checkNeuronWave(const ActivityTexts& t, const InputWave& w, const NeuronTexts& nt, bool quiet) {
    if (w.columns() <= 2 || w.dims[1] == 0) return stop(t, nt.tooFew);
    if (w.columns() % 2 == 0) return stop(t, nt.even);
    if (w.rows() <= 2) return stop(t, nt.tooFewBins);
    if (w.rows() % 2 == 0) {
        // With evenBinsOnlyWarn an even row count is let through, with a notice unless quiet, but
        // the axis must still pass the symmetry test below.
        if (!t.evenBinsOnlyWarn) return stop(t, nt.evenBins);
        if (!quiet) notice("%s %s\r", t.title, nt.evenBins);
    }
    if (!symmetricAxis(w)) return stop(t, nt.symmetry);
    return 0;
}

// Midpoint of the labels relative to their range, rounded to four decimals so that float noise
// does not matter. Labels from -0.18 to 0.22 give 0.04 / 0.4 = 0.1, and so do -1.8 to 2.2, so sets
// in different units can be compared.
double labelShift(float lo, float hi) { return std::round(10000.0 * (double(hi) + lo) / (double(hi) - lo)) / 10000.0; }

}  // namespace

// Works in numbered steps, each relying on sizes fixed by earlier ones: channels from the centre
// frequencies, cue rows from Xs, then neurons and bins. With cfsGiven the caller must have filled
// in.cfs already.
int checkCueInputs(const ActivityTexts& t, const ActivityKeywords& k, bool cfsGiven, ActivityInputs& in) {
    // 1. Keywords.
    if (!k.ipdEncountered && !k.ildEncountered) return stop(t, t.noCueKeyword);
    if (!k.xsnsEncountered) return stop(t, t.noXsNs);
    const bool ipd = k.ipdEncountered != 0;
    // The last case can only mean ILD, since having neither keyword was turned away above.
    in.cueMode = ipd && k.ildEncountered ? kCuesIPDandILD : ipd ? kCuesIPD : kCuesILD;

    // 2. Centre frequencies.
    if (!cfsGiven) {
        if (!k.cfsEncountered) {
            alert(t.title, "%s", t.noCFs);
            // Returns its own code and not kStopped, which is why the alert is raised here without
            // stop().
            return 549;
        }
        InputWave cf;
        if (int err = getInputWave(k.cfs, NT_FP64, cf)) return err;
        if (int err = copyWaveDoubles(k.cfs, in.cfs)) return err;
        // Cuts the list to one value per row, so a centre-frequency wave with several columns
        // still gives one channel per row.
        in.cfs.resize(size_t(cf.rows()));
        in.inputs.push_back(k.cfs);
    }
    in.numChannels = int64_t(in.cfs.size());

    // 3. Cue times and counts.
    InputWave xs, ns;
    if (int err = given(k.xs, xs)) return err;
    if (int err = given(k.ns, ns)) return err;
    if (xs.columns() != in.numChannels) return stop(t, t.xsColumns);
    if (ns.rows() != in.numChannels) return stop(t, t.nsRows);
    // Xs sets the row count that the IPDs, ILDs and weights must match later.
    in.numCueRows = xs.rows();
    in.xsWave = k.xs;
    in.inputs.insert(in.inputs.end(), {k.xs, k.ns});
    {
        const float* n = nullptr;
        if (int err = getWaveData(k.ns, &n)) return err;
        in.counts.resize(size_t(in.numChannels));
        for (int64_t c = 0; c < in.numChannels; ++c) {
            // Counts become whole numbers within 0 and the number of rows, so loops over them stay
            // inside a column. With 100 rows, 57.9 gives 57, -3 gives 0 and 250 gives 100. NaN is
            // tested separately because clamp would let it through.
            const double v = std::trunc(double(n[c]));
            in.counts[c] = std::isnan(v) ? 0.0f : float(std::clamp(v, 0.0, double(in.numCueRows)));
        }
    }

    // 4. IPD=.
    if (ipd) {
        if (!k.ipdSet[0]) return stop(t, "'IPD=' keyword used without passing IPD={IPDs,,,} wave.");
        InputWave w;
        if (int err = given(k.ipds, w)) return err;
        if (w.columns() != in.numChannels) return stop(t, t.ipdColumns);
        if (w.rows() < 2) return stop(t, t.ipdTooFewRows);
        if (w.rows() != in.numCueRows) return stop(t, t.ipdRows);
        // A non-null ipdsWave is what activityLimit and fillKernelInputs later take as the sign
        // that there are IPD cues.
        in.ipdsWave = k.ipds;
        in.inputs.push_back(k.ipds);

        if (!k.ipdSet[1]) return stop(t, "'IPD=' keyword used without passing IPD={,IPDNeurons,} wave.");
        InputWave nw;
        if (int err = given(k.ipdNeurons, nw)) return err;
        const NeuronTexts nt{
            "Number of IPD neurons (number of columns) passed using second parameter of 'IPD=' keyword should be "
            "at least 3 (closer to at least 501).",
            "Number of IPD neurons (number of columns) passed using second parameter of 'IPD=' keyword should be "
            "odd.",
            "Number of IPD neuron bins (number of rows) passed using second parameter of 'IPD=' keyword should must "
            "be at least 3.",
            "Number of IPD neuron bins (number of rows) passed using second parameter of 'IPD=' keyword should be "
            "odd.",
            "IPD neuron rows ('IPD=' keyword) must be symmetrically scaled, so that the first and last x-scale "
            "values differ only in their signs. That is, so -DimOffset(IPDneurons,0) == "
            "DimSize(IPDneurons,0)*DimDelta(IPDneurons,0)+DimOffset(IPDneurons,0)"};
        // Has to pass before readNeurons, which takes the axis as symmetric when it works out the
        // largest magnitude.
        if (int err = checkNeuronWave(t, nw, nt, in.quiet)) return err;
        // From here N and numBins are binding: the labels, and any ILD neurons, must have the same
        // sizes.
        in.N = nw.columns();
        in.numBins = nw.rows();
        if (int err = readNeurons(nw, in.ipdOffset, in.ipdDelta, in.ipdMaxX, in.ipdTable)) return err;
        in.inputs.push_back(k.ipdNeurons);

        if (!k.ipdSet[2]) return stop(t, "'IPD=' keyword used without passing IPD={,,IPDNeuronLabels} wave.");
        InputWave lw;
        if (int err = given(k.ipdLabels, lw)) return err;
        if (lw.rows() != in.N)
            return stop(t, "Number of IPD neuron 'labels' (rows) passed using third paramenter of the 'IPD=' keyword "
                           "must equal the number of IPD neurons (columns) passed using first paramenter.");
        if (int err = readColumn(k.ipdLabels, lw.rows(), 0, in.halfMaxLabels)) return err;
        // A second column holds separate labels for the maxima. Without one, column 0 serves for
        // both, so the two vectors have equal length.
        if (int err = readColumn(k.ipdLabels, lw.rows(), lw.dims[1] >= 2 ? 1 : 0, in.maxLabels)) return err;
        in.inputs.push_back(k.ipdLabels);
    } else if (k.ipdlEncountered && k.ipdlSet) {
        // 5. IPDL=: the labels of an ILD-only run.
        InputWave lw;
        if (int err = given(k.ipdlLabels, lw)) return err;
        // Taken from the label rows for now, and compared with the ILD neuron columns in step 6.
        // This branch is reached only without IPD=, so it never competes with the IPD neuron
        // count.
        in.N = lw.rows();
        if (int err = readColumn(k.ipdlLabels, lw.rows(), 0, in.halfMaxLabels)) return err;
        if (int err = readColumn(k.ipdlLabels, lw.rows(), lw.dims[1] >= 2 ? 1 : 0, in.maxLabels)) return err;
        in.ipdLabelsForILD = true;
        in.inputs.push_back(k.ipdlLabels);
    }
    // A run with neither IPD= nor IPDL= labels has empty vectors here, which maxOf and minOf
    // cannot take.
    if (!in.halfMaxLabels.empty() && in.N > 0) {
        in.ipdHalfMaxMax = maxOf(in.halfMaxLabels), in.ipdHalfMaxMin = minOf(in.halfMaxLabels);
        in.ipdMaximaMax = maxOf(in.maxLabels), in.ipdMaximaMin = minOf(in.maxLabels);
    }

    // 6. ILD=.
    if (k.ildEncountered) {
        // The ILD cues may be left out or null, leaving IPDs as the only cues; step 7 stops if
        // neither is there. The ILD neurons and labels below are still required once ILD= is used.
        if (k.ildSet[0] && k.ilds) {
            InputWave w;
            if (int err = given(k.ilds, w)) return err;
            if (w.columns() != in.numChannels)
                return stop(t, "Wave of ILDs passed by the first parameter of the 'ILD=' keyword should have a number "
                               "of columns equal to the number of center frequencies (see 'CFs=' keyword)");
            if (w.rows() < 2)
                return stop(t, "Wave of ILDs passed by the first parameter of the 'ILD=' keyword should have at least "
                               "2 values (rows).");
            if (w.rows() != in.numCueRows)
                return stop(t, "Wave of ILDs passed by the first parameter of the 'ILD=' keyword should have the same "
                               "number of rows as Xs passed using the 'XsNs=' keyword (and IPDs if passed using the "
                               "'IPD=' keyword).");
            in.ildsWave = k.ilds;
            in.inputs.push_back(k.ilds);
        }
        InputWave nw;
        if (int err = given(k.ildNeurons, nw)) return err;
        // Agreement with the IPD side is tested before the wave's own shape, so a mismatch is what
        // gets reported. The assignments to N and numBins further down then change nothing in a
        // combined run, and set both sizes in an ILD-only one.
        if (ipd && nw.columns() != in.N) return stop(t, t.ildNeuronColumns);
        if (in.ipdLabelsForILD && nw.columns() != in.N)
            return stop(t, "Number of IPD neuron 'labels' (rows) passed using the 'IPDL=' keyword must equal the "
                           "number of ILD neurons (columns) passed using the 'ILD=' keyword.");
        if (in.numBins > 0 && nw.rows() != in.numBins) return stop(t, t.ildNeuronRows);
        const NeuronTexts nt{
            "Number of ILD neurons (number of columns) passed using third parameter of 'ILD=' keyword should be at "
            "least 3 (closer to at least 501).",
            "Number of ILD neurons (number of columns) passed using third parameter of 'ILD=' keyword should be odd.",
            "Number of ILD neuron bins (number of rows) passed using third parameter of 'ILD=' keyword should must be "
            "at least 3.",
            "Number of ILD neuron bins (number of rows) passed using third parameter of 'ILD=' keyword should be odd.",
            "ILD neuron rows (wave passed using third parameter of 'ILD=' keyword) must be symmetrically scaled, so "
            "that the first and last x-scale values differ only in their signs. That is, so that "
            "-DimOffset(ILDneurons,0) == DimSize(ILDneurons,0)*DimDelta(ILDneurons,0)+DimOffset(ILDneurons,0)"};
        if (int err = checkNeuronWave(t, nw, nt, in.quiet)) return err;
        in.N = nw.columns();
        in.numBins = nw.rows();
        if (int err = readNeurons(nw, in.ildOffset, in.ildDelta, in.ildMaxX, in.ildTable)) return err;
        in.inputs.push_back(k.ildNeurons);

        InputWave lw;
        if (int err = given(k.ildLabels, lw)) return err;
        if (lw.rows() != in.N)
            return stop(t, "Number of ILD neuron 'labels' (rows) passed using forth paramenter of the 'ILD=' keyword "
                           "must equal the number of ILD neurons (columns) passed using first paramenter.");
        // Only an alert: the run goes on with column 0, and further columns are not read.
        if (lw.dims[1] > 0)
            alert(t.title, "%s",
                  "Number of ILD neuron 'label' types (columns) passed using the forth paramenter of the 'ILD=' "
                  "keyword should be zero (reflecting only half-maxima)");
        if (int err = readColumn(k.ildLabels, lw.rows(), 0, in.ildLabels)) return err;
        in.ildLabelMax = maxOf(in.ildLabels), in.ildLabelMin = minOf(in.ildLabels);
        in.inputs.push_back(k.ildLabels);
        // Rescaling is on unless a value that truncates below 1 was given: 0 and 0.9 turn it off,
        // while 1, NaN or an omitted value leave it on.
        in.scaleILDtoITD = !(k.ildSet[3] && std::trunc(k.scaleILDtoITD) < 1);
    }

    // 7. Some cues.
    if (!in.ipdsWave && !in.ildsWave)
        return stop(t, "Valid (non-NULL) waves of IPDs and/or ILDs must be passed using the 'IPD=' and/or 'ILD=' "
                       "keywords!)");

    // 8. The IPD and ILD labels must be shifted alike.
    if (!in.halfMaxLabels.empty() && !in.ildLabels.empty() &&
        labelShift(in.ipdHalfMaxMin, in.ipdHalfMaxMax) != labelShift(in.ildLabelMin, in.ildLabelMax)) {
        // Both notices are printed before the stop, because its alert sends the user to the
        // Command window for them.
        notice("When using operations Orvo_NeuronsIPD and Orvo_NeuronsILD, pass only one parameter using the /L flag "
               "of each operation and then shift both sets of 'labels' using the /SL flag of both operations. \r");
        notice("Alternatively, call the Orvo_NeuronsIPD operation using any of its 'label' flags (/L, /ML or /HML) "
               "and then use the Orvo_NeuronsILD operation's /SL flag to pass the variable V_IPDLabelShift "
               "generated previously by the Orvo_NeuronsIPD operation.\rFor example: "
               "Orvo_NeuronsIPD/HML={-0.18,0.22} and then Orvo_NeuronsILD/SL=(V_IPDLabelShift).\r");
        return stop(t, "IPD and ILD 'labels' are not symmetric around zero. See noticies in the Command window for "
                       "tips on how the fix this.");
    }
    // The ILD rescaling divides by the label ranges: both must be finite and positive.
    if (in.ildsWave && in.scaleILDtoITD) {
        // ILD labels from -10 to 10 with IPD labels from -0.5 to 0.5 give 20. A zero range on
        // either side yields 0, infinity or NaN, and the test below refuses all three.
        const double r = (double(in.ildLabelMax) - in.ildLabelMin) / (double(in.ipdHalfMaxMax) - in.ipdHalfMaxMin);
        if (!(std::isfinite(r) && r > 0))
            return stop(t, "ILD 'labels' and IPD half-maximum 'labels' must each span a range of values when ILDs "
                           "are rescaled (see the fourth parameter of the 'ILD=' keyword).");
    }
    return 0;
}

// Without the keyword or its first parameter, envWidths stays empty, which activityLimit and
// fillKernelInputs take as no envelope. Needs numChannels from checkCueInputs.
int checkEnvelopeInputs(const ActivityTexts& t, const ActivityKeywords& k, ActivityInputs& in) {
    if (!k.envEncountered || !k.envSet[0]) return 0;
    InputWave w;
    if (int err = given(k.envWidths, w)) return err;
    if (w.rows() != in.numChannels)
        return stop(t, "Auditory-filter impulse-envelope widths (in cycles) passed as the first parameter of the "
                       "'Env=' keyword should have the same number of rows as center frequencies passed using the "
                       "'CFs=' keyword.");
    if (int err = readColumn(k.envWidths, w.rows(), 0, in.envWidths)) return err;
    in.envWave = k.envWidths;
    in.inputs.push_back(k.envWidths);
    const bool warn = !in.quiet;
    // Unusual envelope widths only raise alerts; the values are used as given.
    if (warn && minOf(in.envWidths) < 0.25f)
        alert(t.title, "%s",
              "Auditory-filter impulse-envelope width of less than 0.25 cycles seems unlikely. See wave passed as "
              "first parameter of the 'Env=' keyword. Use the /Q flag to silence this warning!");
    if (warn && maxOf(in.envWidths) > 7)
        alert(t.title, "%s",
              "Auditory-filter impulse-envelope width of greater than 7 cycles seems unlikely. See wave passed as "
              "first parameter of the 'Env=' keyword. Use the /Q flag if you really want to use larger values.");
    if (k.envSet[1]) {
        // Held to 0.01 through 2 cycles, so 3.5 becomes 2 and 0 becomes 0.01.
        double nw = k.neuronWidth;
        if (nw > 2) {
            if (warn)
                alert(t.title, "%s",
                      "Neuron width greater than 2 cycles seems unlikely. See value passed as second parameter of "
                      "the 'Env=' keyword. Use the /Q flag if you really want to use larger values. Use the /Q flag "
                      "to silence this warning!");
            nw = 2;
        } else if (nw < 0.01) {
            if (warn)
                alert(t.title, "%s",
                      "Neuron width less than 0.01 cycles seems unlikely. See value passed as second parameter of "
                      "the 'Env=' keyword. Use the /Q flag if you really want to use smaller values. Use the /Q flag "
                      "to silence this warning!");
            nw = 0.01;
        }
        // Infinities were already replaced by a bound, so this test only concerns NaN, which fails
        // both comparisons and leaves the earlier neuronWidth in place.
        if (std::isfinite(nw)) in.neuronWidth = static_cast<float>(nw);
    }
    return 0;
}

// Weights are optional; the row and column tests need the counts that checkCueInputs has set.
int checkWeights(const ActivityTexts& t, const ActivityKeywords& k, ActivityInputs& in) {
    if (!k.wtsEncountered || !k.wtsSet || !k.weights) return 0;
    InputWave w;
    if (int err = given(k.weights, w)) return err;
    if (w.rows() != in.numCueRows)
        return stop(t, "Wave passed by first parameter of the /Wts flag should have the same number of rows as IPDs "
                       "and/or ILDs passed using 'IPD=' and/or 'ILD=' keywords.");
    if (w.columns() != in.numChannels)
        return stop(t, "Wave passed by first parameter of the /Wts flag should have the same number of columns as "
                       "IPDs and/or ILDs passed using 'IPD=' and/or 'ILD=' keywords.");
    if (w.layers() > 2)
        return stop(t, "Wave passed by first parameter of the /Wts flag has more than 2 layers! Should have either: "
                       "1) one layer if weights reflecting the left and right channels have been pre-averaged or 2) "
                       "two layers where weights for the left channel are in the first layer and those for the right "
                       "channel are in the second layer.");
    in.weightsWave = k.weights;
    in.inputs.push_back(k.weights);
    if (w.layers() == 2) {
        const float* data = nullptr;
        if (int err = getWaveData(k.weights, &data)) return err;
        // Elements in one layer, and so the distance from a left weight to its right partner. With
        // 100 rows and 10 channels, data[0] is averaged with data[1000]; weights of 0.2 and 0.6
        // give 0.4.
        const int64_t n = in.numCueRows * in.numChannels;
        in.meanWeights.resize(size_t(n));
        for (int64_t i = 0; i < n; ++i) in.meanWeights[i] = (data[i] + data[n + i]) / 2;
    }
    return 0;
}

// A missing or NaN limit becomes 20, zero or less becomes 0.1, and anything over 1000 becomes
// 1000. NaN is caught first because std::min would return it unchanged.
double limitValue(bool given, double v) {
    if (!given || std::isnan(v)) return 20;
    if (v <= 0) return 0.1;
    return std::min(v, 1000.0);
}

// For cpc above 1 the limit is A times the mean number of cues per carrier cycle over the usable
// channels, and NaN if there is no such channel or a wave cannot be read. Otherwise it is simply
// twice A, and scaledLimits is left unwritten.
float activityLimit(const ActivityInputs& in, double A, int cpc, float* scaledLimits) {
    if (cpc <= 1) return static_cast<float>(2 * A);
    const float* xs = nullptr;
    const float* cues = nullptr;
    if (getWaveData(in.xsWave, &xs) != 0) return NAN;
    // Cues per carrier cycle, from the IPDs inside the neuron axis (or, in an
    // ILD-only run, from the ILDs inside the ILD axis).
    const bool fromIPD = in.ipdsWave != nullptr;
    if (getWaveData(fromIPD ? in.ipdsWave : in.ildsWave, &cues) != 0) return NAN;
    // The neuron axis starts at minus its largest value, so negating the offset gives the positive
    // bound: -0.5 becomes 0.5.
    const double bound = fromIPD ? -double(in.ipdOffset) : -double(in.ildOffset);
    double sum = 0;
    int64_t channels = 0;
    for (int64_t ch = 0; ch < in.numChannels; ++ch) {
        const double cf = in.cfs[ch];
        // Channels with a NaN, infinite or too low frequency stay out of the mean; the loop after
        // this one sets their scaled limits to 0.
        if (!(std::isfinite(cf) && cf > 1)) continue;
        ++channels;
        const int64_t n = int64_t(in.counts[ch]);
        const float* x = xs + ch * in.numCueRows;
        const float* v = cues + ch * in.numCueRows;
        const bool env = !in.envWidths.empty();
        // Ratio of neuron width to envelope width, for instance 0.5 / 2 = 0.25. IPDs are
        // multiplied by it before the bound test, so a wider envelope lets larger IPDs count.
        const double e = env ? double(in.neuronWidth) / in.envWidths[ch] : 1;
        int64_t c = 0;
        double t0 = INFINITY;
        for (int64_t i = 0; i < n; ++i) {
            double value = v[i];
            if (fromIPD && env) value *= e;
            if (!(std::isfinite(value) && value > -bound && value < bound)) continue;
            ++c;
            if (std::isfinite(x[i])) t0 = std::min(t0, double(x[i]));
        }
        double t1 = NAN;
        // Searches backwards for the last finite time, whether or not that cue is inside the axis.
        // Row 0 is not tried, so a channel with a single cue has no span and ends with a weight of
        // 0.
        for (int64_t i = n - 1; i >= 1 && std::isnan(t1); --i)
            if (std::isfinite(x[i])) t1 = x[i];
        // 50 cues spread over 0.1 s at 500 Hz give 50 / (0.1 * 500) = 1 cue per cycle.
        double w = c / ((t1 - t0) * cf);
        if (env) w *= in.envWidths[ch];
        // Covers a missing, zero or negative span; with no accepted cue t0 is still infinite and
        // the span is minus infinity. Such a channel counts in the mean as 0: weights 1 and 0 with
        // A = 20 give a limit of 10.
        if (!(t1 - t0 > 0) || !std::isfinite(w)) w = 0;
        if (scaledLimits) scaledLimits[ch] = static_cast<float>(A * w);
        sum += w;
    }
    for (int64_t ch = 0; ch < in.numChannels && scaledLimits; ++ch)
        if (!(std::isfinite(in.cfs[ch]) && in.cfs[ch] > 1)) scaledLimits[ch] = 0;
    return channels > 0 ? static_cast<float>(A * sum / double(channels)) : NAN;
}

// Passes borrowed pointers, with null standing for an absent table, label set or envelope. Call it
// once the checks have passed, and do not resize the vectors in `in` afterwards.
void fillKernelInputs(const ActivityInputs& in, ActAT& a) {
    a.cfs = in.cfs.data();
    a.numChannels = in.numChannels;
    a.cueMode = in.cueMode;
    getWaveData(in.xsWave, &a.xs);
    a.ns = in.counts.data();
    if (in.ipdsWave) getWaveData(in.ipdsWave, &a.ipds);
    if (in.ildsWave) getWaveData(in.ildsWave, &a.ilds);
    a.numCueRows = in.numCueRows;
    a.numBins = in.numBins;
    a.numNeurons = in.N;
    // Null is set explicitly because data() of an empty vector need not return null.
    a.ipdNeurons = in.ipdTable.empty() ? nullptr : in.ipdTable.data();
    a.ipdOffset = in.ipdOffset, a.ipdDelta = in.ipdDelta, a.ipdMaxX = in.ipdMaxX;
    a.ipdMaximaMax = in.ipdMaximaMax, a.ipdMaximaMin = in.ipdMaximaMin;
    a.ipdHalfMaxMax = in.ipdHalfMaxMax, a.ipdHalfMaxMin = in.ipdHalfMaxMin;
    a.ipdHalfMaxLabels = in.halfMaxLabels.empty() ? nullptr : in.halfMaxLabels.data();
    a.ipdMaxLabels = in.maxLabels.empty() ? nullptr : in.maxLabels.data();
    a.ildNeurons = in.ildTable.empty() ? nullptr : in.ildTable.data();
    a.ildOffset = in.ildOffset, a.ildDelta = in.ildDelta, a.ildMaxX = in.ildMaxX;
    a.ildLabelMax = in.ildLabelMax, a.ildLabelMin = in.ildLabelMin;
    a.ildLabels = in.ildLabels.empty() ? nullptr : in.ildLabels.data();
    a.scaleILDtoITD = in.scaleILDtoITD;
    a.ipdLabelsForILD = in.ipdLabelsForILD;
    // Averaged weights come first: weightsWave is also set for a two-layer wave, and using it then
    // would apply the left layer alone.
    if (!in.meanWeights.empty())
        a.weights = in.meanWeights.data();
    else if (in.weightsWave)
        getWaveData(in.weightsWave, &a.weights);
    a.neuronWidth = in.neuronWidth;
    a.envWidths = in.envWidths.empty() ? nullptr : in.envWidths.data();
}

// Sides not given keep the defaults the caller put in lo and hi. A single value replaces one side
// only, chosen by singleIsLow.
void readWindow(int encountered, int set0, int set1, double a, double b, bool singleIsLow, double& lo, double& hi) {
    if (!encountered || !set0) return;
    if (set1) {
        double x = a, y = b;
        // Reversed limits are accepted: {0.3, 0.1} gives lo 0.1 and hi 0.3. A NaN or infinite
        // entry leaves its side at the default, so {NaN, 0.3} changes only hi, and no swap is
        // made.
        if (std::isfinite(x) && std::isfinite(y) && x > y) std::swap(x, y);
        if (std::isfinite(x)) lo = x;
        if (std::isfinite(y)) hi = y;
        return;
    }
    if (!std::isfinite(a)) return;
    (singleIsLow ? lo : hi) = a;
}

// Complements fillKernelInputs: the options and limits go here, the data there, and neither
// overwrites the other's fields.
void fillKernelSettings(const ActivitySettings& s, ActAT& a) {
    a.activityLimit = s.P;
    a.ihcIndex = s.ihc;
    a.halvingIndex = s.halving;
    a.reflectAtHalfmax = s.reflect;
    a.highFreq = s.highFreq, a.lowFreq = s.lowFreq;
    a.startTime = static_cast<float>(s.startTime), a.endTime = static_cast<float>(s.endTime);
    a.forceHalfmaxLabels = s.forceHalfmax;
    a.forceMaxLabels = s.forceMax;
    a.pointsAtLimitsToNaN = s.pointsToNaN;
}

// Needs the destination waves to exist already and has to run before the kernel, which writes
// through the pointers set here. scratchTimes belongs to the caller and must live as long as the
// kernel uses it.
int finishCommonOutputs(const ActivitySettings& s, PlannedDest& accruals, PlannedDest& limitTimes, PlannedDest& scaled,
                        PlannedDest& lastWeights, ActAT& a, std::vector<float>& scratchTimes) {
    struct Units {
        PlannedDest* d;
        // A null columns text marks an output without column units. The data units are set through
        // dimension -1.
        const char* rows;
        const char* columns;
        const char* data;
    } units[] = {{&accruals, "points", "Hz", "accrual"},
                 {&limitTimes, "Hz", nullptr, "s"},
                 {&scaled, "Hz", nullptr, "activity"},
                 {&lastWeights, "Hz", nullptr, "Wt"}};
    for (const Units& u : units) {
        if (!u.d->made) continue;
        if (int err = setUnits(u.d->wave(), 0, u.rows)) return err;
        if (u.columns)
            if (int err = setUnits(u.d->wave(), 1, u.columns)) return err;
        if (int err = setUnits(u.d->wave(), -1, u.data)) return err;
    }
    // The scaled limits are known beforehand, so they are copied into their wave here.
    if (scaled.made) std::copy(s.scaledLimits.begin(), s.scaledLimits.end(), scaled.data<float>());
    scratchTimes.assign(s.scaledLimits.size(), 0.0f);
    a.scaledLimits = scaled.made ? scaled.data<float>() : nullptr;
    // limitTimes gets a real buffer even when the user did not ask for it, whereas the other
    // outputs are null when not wanted.
    a.limitTimes = limitTimes.made ? limitTimes.data<float>() : scratchTimes.data();
    a.lastWeights = lastWeights.made ? lastWeights.data<float>() : nullptr;
    a.accruals = accruals.made ? accruals.data<float>() : nullptr;
    return 0;
}

// Gives channel indices from highest to lowest centre frequency without moving any data.
// Frequencies {500, NaN, 2000, 500} give 2, 0, 3, 1.
std::vector<int64_t> channelOrder(const ActivityInputs& in) {
    std::vector<int64_t> order(size_t(in.numChannels));
    std::iota(order.begin(), order.end(), 0);
    // NaN is ranked as minus infinity, and so last. Comparing it directly would break the
    // consistent ordering that the sort requires.
    auto key = [&](int64_t c) { return std::isnan(in.cfs[c]) ? -INFINITY : in.cfs[c]; };
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return key(a) > key(b); });
    return order;
}

}  // namespace orvo::neural
