/*
 * Supplies the help text for the Orvo_ operations as one constant table. Each row gives, in this
 * order, the operation's name, a group heading, a one-line summary and an item text; the heading
 * comes from the shared constants, so rows of one group carry the same wording. The item text is a
 * single string in which a newline separates items and a tab separates an item's name from its
 * meaning, and some rows leave it empty. The rows stand in blocks by group, in the order in which
 * the headings are declared. A count derived from the array follows the table, so a reader can
 * walk the rows by index without an end marker. The header has to come first, because the row type
 * is not declared here.
 */
#include "frame/operation_help.h"

namespace {
// The six headings are constant pointers to constant characters with internal linkage, so the
// names stay private to this source file while their text reaches readers through the table rows.
// Rewording a heading here changes it for every row of its group at once. The item text in this
// group holds a bare percent sign (modulation depth "in %"), so print it as an argument and not as
// a printf format string. Defaults given as formulas can be checked by hand: the amplitude 1/(1 -
// depth/200) at the default depth of 50 is 1/0.75, about 1.333, and an MLS of order 15 has 2^15 -
// 1 = 32767 rows per period.
constexpr const char* kSignals = "Signal generation";
// The rows of this group describe a chain, so their texts must agree with one another: the centre
// frequencies feed the coefficient bank, and both feed the filter bank. The layouts quoted are 20
// coefficient rows per channel and 10 state values per channel and ear. For 30 channels and two
// ears that means a 20 x 30 coefficient wave and 600 state values. If one of these sizes or a
// default such as earQ 9.26449 changes, edit it in each row that repeats it, since the numbers are
// typed into the strings and not shared.
constexpr const char* kFilters = "Auditory filter bank";
// Every row of this group has an empty item text, so only the name, heading and summary carry
// information. The empty literal still fills the fourth place in the row, and a reader that splits
// item text at newlines and tabs has to accept a string without either. To add items later,
// replace the empty literal with lines in the same form as the other groups: item name, tab,
// meaning, then a semicolon and the default where there is one, with a newline between items but
// none after the last.
constexpr const char* kCues = "Binaural cue extraction";
// The two activity operations share many item names, but the meaning can differ, so do not copy a
// line from one row to the other unread. For instance /M names a left and a right image in the
// at-time row but a data folder in the over-time row, and /ACC has a different default name in
// each. Items without a slash, such as CFS or XSNS, are keyword parameters written with an equals
// sign, as in "IPD= or ILD= is needed". The two rows marked deprecated have empty item texts, and
// their summaries name the operation each is an older form of.
constexpr const char* kNeural = "Neural population model";
// Long meanings here are split over several adjacent literals, which the compiler joins with
// nothing in between. A piece that continues on the next source line therefore ends in a space and
// has no newline escape, while the last piece of an item ends in the newline escape. Dropping that
// escape fuses two items into one, and adding one in mid-sentence makes a line without a tab.
// Split items at the first tab only, not at semicolons: a semicolon usually precedes the default,
// but /S of the size list also quotes one as a list terminator, and several meanings hold more
// than one.
constexpr const char* kSpectral = "Spectral analysis";
// Flag letters belong to their own operation, so a lookup by flag needs the operation name as
// well. In this group /C gives lower bin edges for the histogram, weight normalisation for the
// column statistics and scaling across columns for the normaliser, while /R reverses the order in
// the image edges and the colour table. Sizes quoted in the text can be checked by hand: image
// edges have one row more than the centres, so 100 centres give 101 edges. This is the last and
// longest block of the table, and a new operation of this group belongs inside it to keep the
// group together.
constexpr const char* kStats = "Statistics and data utilities";
}  // namespace

// Items: one line per flag or parameter, "ITEM<tab>meaning; default".
const XOPOperationHelp kOperationHelp[] = {
    {"Orvo_SignalBinaural", kSignals,
     "two-ear test signal (noise, tones or a sweep) with interaural time, phase and level differences",
     "/SUM\tadd the signal to an existing two-column destination; off, on for /SUM alone or a value of 1 or more\n"
     "/DFT\tuseDFT of 1 or more forces the DFT path; a named destination receives the spectra; off, default name "
     "\"DFTs\"\n"
     "/ROWS\tlength in samples; one length flag is needed, the last of /ROWS, /PNTS, /SEC, /MS wins\n"
     "/PNTS\tlength in samples, truncated\n"
     "/SEC\tlength in seconds\n"
     "/MS\tlength in ms\n"
     "/NS\tseeds of the left noise and of the two independent sources; 0 or absent random, negative unseeded\n"
     "/BUFF\tsilence before and after in ms; 0, back as front\n"
     "/RAMP\tonset and offset ramps in ms, each at most half the signal; 0, off as on\n"
     "/DB\tRMS level in dB re 20 uPa; /DB or /PA is needed unless /TONE has an amplitude wave\n"
     "/PA\tRMS level in Pa; wins over /DB\n"
     "/HP\thigh-pass corner in Hz and slope order (0..20); 0 Hz, order 2\n"
     "/LP\tlow-pass corner in Hz and slope order (0..20); half the sampling rate, order 2\n"
     "/TONE\ttones instead of noise: toneHz alone, or frequency, amplitude (dB) and phase waves; phase pi/2\n"
     "/SWP\tsweep instead of noise from F1 to F2, exponential, linear or linear 1/f, reference lowRefHz; 20 Hz to "
     "half the sampling rate, exponential, reference F1\n"
     "/SP\tleft-ear spectrum: 1/f slope or a dB or amplitude wave, per bin or interpolated; none\n"
     "/SP2\tright-ear spectrum, as /SP; none\n"
     "/IND\tinteraural independence index 0..1, constant or per frequency, of magnitudes, phases or both; none\n"
     "/INVP\tright-ear phase inversion, constant or per frequency; none\n"
     "/ITD\tinteraural time difference in ms (whole-sample, phase or both) or a wave in s, ms or us; none\n"
     "/IPD\tinteraural phase difference in radians or cycles, constant or per frequency; none\n"
     "/ILD\tinteraural level difference in dB or amplitude ratio, constant or per frequency; none\n"
     "/CONV\tconvolve the left and right ears with columns 0 and 1 of this impulse-response wave; none\n"
     "sampleRate\tsampling rate in Hz, at least 1000\n"
     "dest\toutput, 32-bit floats, two columns (left, right); default name \"SignalBinaural\""},
    {"Orvo_SignalGaussian", kSignals, "one channel of Gaussian noise at an RMS level, optionally spectrally shaped",
     "/SUM\tadd the noise to an existing one-column destination; off, on for /SUM alone or a value of 1 or more\n"
     "/DFT\tuseDFT of 1 or more forces the DFT path; a named destination receives the spectrum; off, default name "
     "\"DFTs\"\n"
     "/ROWS\tlength in samples; one length flag is needed, the last of /ROWS, /PNTS, /SEC, /MS wins\n"
     "/PNTS\tlength in samples, truncated\n"
     "/SEC\tlength in seconds\n"
     "/MS\tlength in ms\n"
     "/NS\tnoise seed, truncated; 0 or absent a random seed, negative unseeded noise\n"
     "/BUFF\tsilence before and after in ms; 0, back as front\n"
     "/RAMP\tonset and offset ramps in ms, each at most half the signal; 0, off as on\n"
     "/DB\tRMS level in dB re 20 uPa; one of /DB and /PA is needed\n"
     "/PA\tRMS level in Pa; wins over /DB\n"
     "/HP\thigh-pass corner in Hz and slope order (0..20); 0 Hz, order 2\n"
     "/LP\tlow-pass corner in Hz and slope order (0..20); half the sampling rate, order 2\n"
     "/SP\tspectrum: 1/f slope (reference 1000 Hz) or a dB or amplitude wave, per bin or interpolated; none\n"
     "sampleRate\tsampling rate in Hz, at least 1000\n"
     "dest\toutput, 32-bit floats, one column; default name \"SignalGaussian\""},
    {"Orvo_SignalSweep", kSignals, "exponential or linear frequency sweep, optionally with its inverse filter",
     "/TYPE\tsweep type text (exponential, linear, linear 1/f) and lowHz, the 1/f reference frequency; "
     "exponential, reference the lower of f1 and f2\n"
     "/SUM\tadd the sweep to an existing one-column destination; off, on for /SUM alone or a non-zero value\n"
     "/ROWS\tlength in samples; one length flag is needed, the last of /ROWS, /PNTS, /SEC, /MS wins\n"
     "/PNTS\tlength in samples, truncated\n"
     "/SEC\tlength in seconds\n"
     "/MS\tlength in ms\n"
     "/BUFF\tsilence before and after in ms; 0, back as front\n"
     "/RAMP\tonset and offset ramps in ms, each at most half the sweep; 0, off as on\n"
     "/DB\tRMS level in dB re 20 uPa, peak = RMS x 0.7071067813; peak 1\n"
     "/PA\tRMS level in Pa; wins over /DB\n"
     "/A\tpeak amplitude; wins over /DB and /PA\n"
     "/INV\talso make the inverse filter of an exponential sweep; default name \"SignalInverseFilterImpulse\"\n"
     "sampleRate\tsampling rate in Hz, at least 1000\n"
     "f1\tstart frequency in Hz\n"
     "f2\tend frequency in Hz\n"
     "dest\toutput, 32-bit floats; default name \"SignalSweep\", when left out only the inverse filter is written"},
    {"Orvo_SignalAM", kSignals, "sine, cosine or sawtooth amplitude modulation of a signal, in place",
     "/TYPE\tenvelope shape sine, cosine or sawtooth; TypeMod 0 a rising sawtooth, else falling; sine, TypeMod 0\n"
     "/Env\talso write the envelope; default name \"SignalEnvelope\"\n"
     "/F\tmodulation frequency in Hz, per channel, 1..20000; 50\n"
     "/FWC\tround each frequency to whole cycles over the wave; off\n"
     "/D\tmodulation depth in %, per channel, 0..100; 50\n"
     "/P\tstarting phase in radians, per channel; 0\n"
     "/A\tamplitude, per channel; 1/(1 - depth/200)\n"
     "/BA\tenvelope value outside the modulated stretch and at the outer ends of the ramps; 1\n"
     "/BUFF\tunmodulated stretches at the start and end in ms; none, back as front\n"
     "/RAMP\tcrossfades at the start and end of the wave in ms, bounded to the wave; none, back as front\n"
     "/ITD\tinteraural envelope delay in ms; ITDinsertPoints non-zero shifts samples, else shifts phases; none\n"
     "waveform\tsignal of one or two columns (left, right), modulated in place"},
    {"Orvo_MLS", kSignals, "maximum-length sequence (+1/-1) from a shift register",
     "/C\twrite two periods; on, off when /C is given a value below 1\n"
     "/FS\tsampling rate for the x scaling (delta 1/samplingFreq); 1\n"
     "order\tshift-register length, whole part, 8..18; 15\n"
     "destSpec\tdestination, 32-bit floats, 2^order - 1 rows per period; default name \"MLS\""},
    {"Orvo_GolayCodes", kSignals, "pair of complementary Golay codes",
     "/FS\tsampling rate for the x scaling (delta 1/samplingFreq); 1\n"
     "order\tcodes of 2^order samples, whole part, 1..20; 12\n"
     "a\tfirst code, 32-bit floats; default name \"a\"\n"
     "b\tsecond code, 32-bit floats; default name \"b\""},
    {"Orvo_RampOnOff", kSignals, "raised-cosine onset and offset ramps on every column, in place or into a copy",
     "/DEST\twrite into a copy; default name input + \"_ramped\", without /DEST the input is ramped in place\n"
     "onRamp_ms\tonset ramp in ms, negative set to 0; shortened with the offset when both exceed the signal\n"
     "offRamp_ms\toffset ramp in ms, negative set to 0\n"
     "Input\tsignal, 32-bit floats, any dimensions, rows are time; row delta below 1 s"},

    {"Orvo_FilterCenterFreqs", kFilters, "centre frequencies of a filter bank, spaced on the ERB-rate scale",
     "/DF\tdata folder for the destinations\n"
     "/T\taccepted and ignored (no tick waves are made)\n"
     "/E\talso write the band edges; default name \"CFsImageEdges\", made when numBands is above 1\n"
     "/R\tround every centre frequency to a whole number; off\n"
     "/Q\tERB-rate parameter earQ; 9.26449\n"
     "/B\tERB-rate parameter minBW in Hz; 24.7\n"
     "/TYPE\tspacing: below 2 (or /TYPE alone) ERB-rate, 2 to 3 logarithmic, 3 or more linear; ERB-rate\n"
     "lowFreq\tlowest band limit in Hz\n"
     "highFreq\thighest band limit in Hz\n"
     "numBands\tnumber of centre frequencies, limited to 1..2048\n"
     "CFs\tdestination, 64-bit floats in Hz; default name \"CFs\""},
    {"Orvo_FilterBiquadCoefs", kFilters, "gammatone biquad coefficients and descriptions of one auditory filter",
     "/DF\tdata folder for the destinations\n"
     "/Q\tERB parameter earQ; 9.26449\n"
     "/B\tERB parameter minBW in Hz; 24.7\n"
     "/I\timpulse response, ImpulseMinCycles cycles of CF long (3..100), x in seconds (XScale 0), cycles (1) or "
     "radians (2); 15 cycles, seconds, name suffix \"_impulse\"\n"
     "/IE\timpulse-response envelope, length and EnvXScale as /I; name suffix \"_impulseEnvelope\"\n"
     "/N\tnormalise impulse and envelope to a peak of 1; off\n"
     "/FBC\tdelay of the impulse in whole cycles of CF; 0\n"
     "/S\tamplitude spectrum of the impulse response in dB, ImpulseSpectrumMinPoints the wanted DFT size; name "
     "suffix \"_amplitudeSpectrum\"\n"
     "/SE\tamplitude spectrum of the envelope, peak at 0 dB; name suffix \"_envelopeSpectrum\"\n"
     "/W\tenvelope width in cycles at refLevel times the envelope peak (0.05..0.95), in V_FilterWidth; 0.5\n"
     "/RMS\tRMS scale relative to a filter at refHz (100..10000), in V_FilterRMS; 1000\n"
     "samplingFrequency\tsampling rate in Hz\n"
     "CF\tcentre frequency in Hz\n"
     "BiquadCoefs\tcoefficient destination, 64-bit floats, 20 rows; when left out no coefficient wave is made"},
    {"Orvo_FilterBankBiquadCoefs", kFilters,
     "gammatone biquad coefficients of every centre frequency, with impulse responses, spectra and widths",
     "/FREE\tmake the coefficient bank a free wave; off\n"
     "/DF\tdata folder for the destinations\n"
     "/Q\tERB parameter earQ; 9.26449\n"
     "/B\tERB parameter minBW in Hz; 24.7\n"
     "/I\timpulse responses, ImpulseMinCycles cycles of the first centre frequency long (3..100); 15 cycles, "
     "name suffix \"_impulses\"\n"
     "/IE\timpulse-response envelopes, length as /I; name suffix \"_impulseEnvelopes\"\n"
     "/N\tnormalise impulses and envelopes to a peak of 1; off\n"
     "/FBC\tdelay of the impulse in whole cycles of the centre frequency; 0\n"
     "/S\tamplitude spectra of the impulse responses in dB, SpectrumMinPoints the wanted DFT size; name suffix "
     "\"_spectra\"\n"
     "/SE\tamplitude spectra of the envelopes, peak at 0 dB; name suffix \"_envspectra\"\n"
     "/W\tenvelope widths in cycles at refLevel times the envelope peak (0.05..0.95); refLevel 0.5, name suffix "
     "\"_widths\"\n"
     "/D\tenvelope-peak delay of every filter, in samples; name suffix \"_delays\"\n"
     "/RMS\tRMS scales relative to a filter at refHz (100..10000), for Orvo_FilterBankBiquad /RMSW; refHz 1000, "
     "name suffix \"_rms\"\n"
     "samplingFrequency\tsampling rate in Hz, limited to 1..192000\n"
     "CFs\tcentre frequencies, 64-bit floats (from Orvo_FilterCenterFreqs)\n"
     "BiquadCoefsBank\tcoefficient destination, 20 rows x channels; when left out no coefficient wave is made"},
    {"Orvo_FilterBiquad", kFilters, "a signal through one auditory filter, in place or into a new wave",
     "/DF\tdata folder for the destinations\n"
     "/Q\tERB parameter earQ for coefficients made from /CF; 9.26449\n"
     "/B\tERB parameter minBW for coefficients made from /CF; 24.7\n"
     "/RMS\tmultiply the output by the RMS scale of the centre frequency; off\n"
     "/C\tclear the delays wave before filtering; off\n"
     "/D\tkeep the filter state in a delays wave (10 values per column); default name input + \"_delays\", "
     "without /D the state starts at zero\n"
     "/DEST\toutput wave; default name input + \"_filtered\", without /DEST the input is filtered in place\n"
     "/CF\tcentre frequency in Hz, 1 to half the sampling rate\n"
     "/L\talso make a one-row free wave holding the centre frequency and shape /DEST as one filter-bank channel; "
     "needs /CF\n"
     "/COEF\tcoefficient wave, 64-bit floats, 20 rows; one of /COEF and /CF is needed\n"
     "Input\tsignal, 32-bit floats, row delta below 1 s"},
    {"Orvo_FilterBankBiquad", kFilters,
     "a mono or two-ear signal through the whole filter bank: samples x channels (x 2 ears)",
     "/DF\tdata folder for the destinations\n"
     "/Q\tonly compared with its default for the /RMS notice; 9.26449\n"
     "/B\tonly compared with its default for the /RMS notice; 24.7\n"
     "/C\tclear the delays before filtering; off\n"
     "/RMS\tmultiply each channel by the RMS scale of its centre frequency; off\n"
     "/RMSW\tmultiply channel k by row k of this wave (from Orvo_FilterBankBiquadCoefs /RMS); 32-bit floats, one "
     "row per channel; takes precedence over /RMS\n"
     "/D\tkeep the filter state in a delays wave (10 values per channel and ear), so a long signal can be "
     "filtered in pieces; default name input + \"_delays\"\n"
     "/DEST\toutput wave; default name input + \"_filtered\", without /DEST the output takes the input's name\n"
     "CFs\tcentre frequencies, 64-bit floats\n"
     "BiquadCoefsBank\tcoefficients, 64-bit floats, one column per channel\n"
     "Input\tsignal, 32-bit floats, one column (mono) or two (left, right); row delta below 1 s\n"
     "Input2\toptional right-ear signal of one column, same rows and row scaling as Input"},

    {"Orvo_CrossingEnvelope", kCues, "envelope of band-limited signals sampled at their extrema", ""},
    {"Orvo_CrossingCarrierCues", kCues,
     "carrier cues (ITD, IPD, ILD, ABL, envelopes, weights) at the crossings of every channel", ""},
    {"Orvo_CrossingCarrierStats", kCues, "statistics of the ITDs and ILDs one auditory filter delivers", ""},
    {"Orvo_CrossingEnvelopeWeights", kCues, "running logistic weights of envelope series", ""},
    {"Orvo_CrossingEnvelopeCues", kCues, "interaural cues from matching envelope peaks, troughs or crossings", ""},
    {"Orvo_HilbertEnvelope", kCues, "Hilbert envelope of every column, in Pa and dB, with first differences", ""},
    {"Orvo_HilbertCarrierCues", kCues, "interaural cues sample by sample from the analytic signal of each channel",
     ""},

    {"Orvo_NeuronsIPD", kNeural, "population of IPD-tuned model neurons: labels and tuning curves",
     "/F\ttuning function: text with \"log\" or \"ln\" (log-normal, \"1.5\", \"2.0\" or \"2.5\") or \"cos\" or "
     "\"rc\" (raised cosine, power \"3\" or \"4\"); log-normal 2.0\n"
     "/EC\t1: the tuning curves repeat over extra cycles; 0, /EC alone 1\n"
     "/N\tnumber of neurons and of IPD bins (a bin value below 1 is a bin width), each made odd and limited to "
     "5..9999; 501 and 501\n"
     "/L\tlabel range {max, min} in cycles, half-maximum labels when symmetric within 1e-5, else maximum labels; min "
     "-max, labels -0.2..0.2 (log-normal) or 0..0.26 (raised cosine)\n"
     "/ML\tlabel range {max, min} of maximum labels in cycles; min -max\n"
     "/HML\tlabel range {max, min} of half-maximum labels in cycles; min -max\n"
     "/SL\tshift of the label range as a fraction, limited to -2..2; no shift (the range's own shift is reported)\n"
     "/R\thalf-range of the tuning curves' IPD axis in cycles; 1.25\n"
     "/Q\tnon-zero: no output variables when run from the command line; 0, /Q alone 1\n"
     "/DF\tdata folder for the destinations and the output variables\n"
     "IPDHalfMaxima\tlabel wave, N x 2: half-maximum labels, then maximum labels, in cycles\n"
     "IPDMaxima\tmaximum labels alone; not made when left out\n"
     "IPDNeurons\ttuning curves, IPD bins x N; when left out no curves are computed"},
    {"Orvo_NeuronsILD", kNeural, "population of ILD-tuned model neurons: labels and tuning curves",
     "/S\trescale the sigmoids to run from 0 to 1 over the label range; on, /S=0 off\n"
     "/W\tsigmoid width in dB, magnitude taken; 4\n"
     "/L\tlabel range {max, min} in dB; min -max, labels -6 to +6 sigmoid widths\n"
     "/SL\tshift of the label range as a fraction, limited to -2..2; no shift (the range's own shift is reported)\n"
     "/N\tnumber of neurons and of ILD bins (a bin value below 1 is a bin width), each made odd and limited to "
     "5..9999; 501 and 501\n"
     "/R\thalf-range of the ILD axis in dB, never below the largest label magnitude; twice the largest label "
     "magnitude\n"
     "/Max\tceiling and multiplier of the curves, 0 or below acts as 1; 1\n"
     "/Q\tnon-zero: no output variables when run from the command line; 0, /Q alone 1\n"
     "/DF\tdata folder for the destinations and the output variables\n"
     "ILDHalfMaxima\thalf-maximum labels in dB, one per neuron\n"
     "ILDNeurons\ttuning curves, ILD bins x N; when left out no curves are computed"},
    {"Orvo_ActivityAtTime", kNeural, "population activity of the neuron model at the end of the cues",
     "/DF\tdata folder for the outputs and the output variables\n"
     "/Q\tsilence the advisory alerts and notices; 0, /Q alone 1\n"
     "/CPC\tscaling of the activity limit: 1 doubles it, 2 or 3 scale it by the cues per carrier cycle of each "
     "channel; 1\n"
     "/LIM\tactivity limit before scaling (0 or below acts as 0.1, above 1000 as 1000), with optional LimitTimes and "
     "ScaledLimits (CPC 2 or 3) per channel; 20\n"
     "/IHC\tIHC index and halving index, each 1 when above 0, else 0; 1, halving index as the IHC index\n"
     "/T\tcue time window in s, a single value is its end; unbounded\n"
     "/F\tchannel window in Hz, a single value is its low end with ENV= and its high end otherwise; first to last "
     "centre frequency\n"
     "/STAT\tstatistics mode: 0 final activities, 1 mean over time, 2 mean and standard deviation, 3 mean with a "
     "second NaN layer; 0, /STAT alone 1\n"
     "/AVG\tstatistics mode as /STAT, and wins over it; 0, /AVG alone 1\n"
     "/ITD\timage rows as ITDs {rows or step in s, maxITD in s (at most 10)}, a first value of 0 or below cancels "
     "it; not used, /ITD alone 1001 rows over -0.0015..0.0015 s\n"
     "/M\tmaximal images {left, right}, image rows x channels; default names \"MaximalActivity_Left\", "
     "\"MaximalActivity_Right\" (prefix \"Envelope\" with ENV=)\n"
     "/MOP\tmaximal outputs use the half-maximum labels when above 0; off\n"
     "/HM\thalf-maximal images {left, right}, as /M; default names \"HalfmaximalActivity_Left\", "
     "\"HalfmaximalActivity_Right\" (prefix \"Envelope\" with ENV=)\n"
     "/HMOP\thalf-maximal outputs use the maximum labels; fold the activity at half maximum; off, on\n"
     "/P\tpeak tables {half-maximal, maximal}, channels x 2 x 2, with /HM and /M; default names "
     "\"HalfmaximalActivityPoints\", \"MaximalActivityPoints\"\n"
     "/POP\tnon-zero: a peak at the first or last neuron is NaN; on\n"
     "/ACC\taccrual table, cue rows x channels x 2; default name \"Accruals\"\n"
     "CFS\tcentre frequencies, 64-bit floats; required\n"
     "XSNS\tcue times in s (cue rows x channels) and the number of cues of each channel; required\n"
     "IPD\tIPD cues in cycles, IPD neuron curves and their label wave (from Orvo_NeuronsIPD); IPD= or ILD= is needed\n"
     "IPDL\tIPD label wave for a run with ILD= alone; the default IPD labels\n"
     "ILD\tILD cues in dB (may be a null wave), ILD neuron curves and labels (from Orvo_NeuronsILD), ScaleILDtoITD; "
     "ScaleILDtoITD on, off below 1\n"
     "WTS\tper-cue weights (one layer, or left and right layers) and an optional LastWeights output per channel; "
     "weight 1\n"
     "ENV\tfilter impulse-envelope widths in cycles, one per channel, and the neuron width (0.01..2): envelope "
     "activity; off, neuron width 0.42840445"},
    {"Orvo_ActivityOverTime", kNeural, "population activity of the neuron model after every cue",
     "/DF\tdata folder for the outputs and the output variables\n"
     "/Q\tsilence the advisory alerts and notices; 0, /Q alone 1\n"
     "/CPC\tscaling of the activity limit: 1 doubles it, 2 or 3 scale it by the cues per carrier cycle of each "
     "channel; 1\n"
     "/LIM\tactivity limit before scaling (0 or below acts as 0.1, above 1000 as 1000), with optional LimitTimes and "
     "ScaledLimits (CPC 2 or 3) per channel; 20\n"
     "/IHC\tIHC index and halving index, each 1 when above 0, else 0; 1, halving index as the IHC index\n"
     "/T\tcue time window in s, a single value is its end; unbounded\n"
     "/F\tchannel window in Hz, a single value is its low end with ENV= and its high end otherwise; first to last "
     "centre frequency\n"
     "/ITD\tpeak locations and image columns in seconds; 0, /ITD alone 1\n"
     "/M\tdata folder of the per-channel maximal images, an empty name keeps the default; \"ActivityMaxima\" (prefix "
     "\"Envelope\" with ENV=)\n"
     "/MOP\tmaximal outputs use the half-maximum labels when above 0; off\n"
     "/HM\tdata folder of the per-channel half-maximal images, as /M; \"ActivityHalfMaxima\"\n"
     "/HMOP\thalf-maximal outputs use the maximum labels; fold the activity at half maximum; off, on\n"
     "/X\tdata folder of the per-channel cue-time edges, as /M; \"XEdges\"\n"
     "/Y\tdata folder of the per-channel label edges, as /M; \"YEdges\"\n"
     "/P\tpeak tables {half-maximal, maximal}, cue rows x channels x 2 x 2; default names "
     "\"HalfmaximalActivityPoints\", \"MaximalActivityPoints\"\n"
     "/POP\tnon-zero: a peak on the first or last neuron is left unrecorded; on\n"
     "/ACC\taccrual table, cue rows x channels x 2; default name \"ActivityAccrual\"\n"
     "CFS\tcentre frequencies, 64-bit floats; CFS= or CF= is needed, CFS= wins\n"
     "CF\ta single centre frequency in Hz, 1 to 20000: one channel\n"
     "XSNS\tcue times in s (cue rows x channels) and the number of cues of each channel; required\n"
     "IPD\tIPD cues in cycles, IPD neuron curves and their label wave (from Orvo_NeuronsIPD); IPD= or ILD= is needed\n"
     "ILD\tILD cues in dB (may be a null wave), ILD neuron curves and labels (from Orvo_NeuronsILD), ScaleILDtoITD; "
     "ScaleILDtoITD on, off below 1\n"
     "WTS\tper-cue weights (one layer, or left and right layers) and an optional LastWeights output per channel; "
     "weight 1\n"
     "ENV\tfilter impulse-envelope widths in cycles, one per channel, and the neuron width (0.01..2): envelope "
     "activity; off, neuron width 0.42840445"},
    {"Orvo_ActivityAlpha", kNeural, "alpha masks for the activity images from per-cue weights",
     "/DF\tdata folder for the at-time mask\n"
     "/ACC\tweighting values, same rows and columns as the values, normalised to 0..1 per channel; unweighted\n"
     "/AT\tat-time mask {Image, MaskSpec} for an activity image whose columns are channels; default name "
     "\"ImageMask\"; one of /AT and /OT is needed\n"
     "/OT\tover-time masks {folder, CFs, prefix} for every activity wave in a folder made by Orvo_ActivityOverTime, "
     "CFs 64-bit floats; prefix \"ImageMask\"\n"
     "WTS\tper-cue values (cue rows x channels, no layers) and their range {min, max}; own range 0..1, max min + 1\n"
     "MOREWTS\tsecond set of values, averaged with the first, and its range; as WTS"},
    {"Orvo_RepAtTime", kNeural, "older form of Orvo_ActivityAtTime (deprecated)", ""},
    {"Orvo_RepOverTime", kNeural, "older form of Orvo_ActivityOverTime (deprecated)", ""},

    {"Orvo_DFTSizeList", kSpectral, "compatible DFT sizes in a range, as points or durations",
     "/W\tnumeric wave of the sizes in points, 32-bit floats; default name \"DFT_Sizes\"\n"
     "/WS\tnumeric wave of the sizes as durations in s at the sampling rate sec_fs; default name \"DFT_Sizes_sec\"\n"
     "/WMS\tnumeric wave of the sizes as durations in ms at the sampling rate ms_fs; default name \"DFT_Sizes_ms\"\n"
     "/T\ttext wave of the sizes in points; default name \"DFT_Sizes_Txt\"\n"
     "/TS\ttext wave of the durations in s at sec_txt_fs; default name \"DFT_Sizes_Txt_Sec\"\n"
     "/TMS\ttext wave of the durations in ms at ms_txt_fs; default name \"DFT_Sizes_Txt_ms\"\n"
     "/S\tset S_RateList to the sizes, each ended by \";\"; on unless getString is 0\n"
     "/SS\tset S_RateList_sec to the durations in s at sec_str_fs; on unless getString_sec is 0\n"
     "/SMS\tset S_RateList_ms to the durations in ms at ms_str_fs; on unless getString_ms is 0\n"
     "/SMSP\tset S_RateList_ms_pnts to each duration in ms at mspnts_str_fs with its points; on unless "
     "getString_mspnts is 0; without any output flag the sizes are printed to the history\n"
     "minSize\tlowest size, inclusive; 512, at least 16\n"
     "maxSize\thighest size, inclusive; 65536, at most 67108864 (2^26)"},
    {"Orvo_DFTSpectrum", kSpectral, "magnitude and phase spectra of time signals",
     "/DF\tdata folder for the destinations\n"
     "/N\tspectrum points, fewer than half the DFT size by averaging blocks of points; half the DFT size, values below "
     "9 mean that, larger ones or 9 to 31 become it with a notice\n"
     "/DB\tmagnitude in dB re dBSpectrumRef; linear, /DB alone 2e-5 (20 uPa), a reference of 0 or below linear\n"
     "/OCT\tsmooth magnitude and phase over bands of f/2^(1/b)..f*2^(1/b), b = OctSmoothDenominator; no smoothing, "
     "/OCT alone 6, b below 0.1 no smoothing\n"
     "/W\twindow: raised-cosine ramps of onoffLength_ms ms at both ends, a full Hann window when 0 or when the ramps "
     "would overlap; no window, /W alone full Hann, a negative length none\n"
     "/WI\twrite the windowed signal back into Input (only with a window from /W); off, /WI alone on\n"
     "/F\tframe mode: mean spectrum of Hann-windowed frames of Frames_Points points (at least 16, moved to the nearest "
     "compatible DFT size, at most the source rows) overlapping by Frames_Overlap (0..1 a fraction of the frame, above "
     "1 points, kept to 1..points - 1); one DFT of the whole signal, overlap 0 (1 point); overrides /W, /N and /WI\n"
     "/PHI\tmake the phase spectrum in radians; default name input + \"_phi\"\n"
     "/MAG\tmake the magnitude spectrum in Pa (dB with /DB); default name input + \"_mag\"\n"
     "Input\tsignal, 32-bit floats, x delta the sampling interval (at most 1 s); every column, layer and chunk is one "
     "signal, zero-padded to the DFT size\n"
     "Input2\toptional second signal, 32-bit floats, one-dimensional like Input, with its rows and x scaling; becomes "
     "column 1"},
    {"Orvo_DFTScaleShift", kSpectral, "scales the magnitude and shifts the phase of a signal's spectrum, in place",
     "/CH\tcolumn to filter; 0, a value past the last column becomes the last (notice)\n"
     "/MAG\tmagnitude scale curve MagScaleVals, 32-bit floats; MagConversion above 0: values in dB; "
     "MagScaleInterpOption 1 linear, 2 cubic spline, 3 polynomial (limits, 3 unused, 5 to 10 coefficients), 4 "
     "quadratic, negative not applied; one value per bin when it has half the DFT size of points; MagScaleFreqs the "
     "values' frequencies in Hz (else a second column, else the x scaling, delta fs/2/(points - 1)); magnitude "
     "unchanged, ratios, option -1\n"
     "/MAGS\toutput of the applied magnitude curve (without one the magnitude spectrum), half the DFT size of points "
     "in Hz; default name input + \"_LinInterp\", \"_CSInterp\", \"_PolyFit\" or \"_QuadInterp\" by option, else "
     "\"MagScale\"\n"
     "/PHI\tphase shift curve PhiShiftVals, 32-bit floats; PhiConversion 0 radians, 1 cycles, 2 delays in ms (clamped "
     "to 0..2); PhiShiftInterpOption as for /MAG, options 0, 1 and 4 add the curve, 2 and 3 multiply; PhiShiftFreqs as "
     "for /MAG; phase unchanged, radians, option 0\n"
     "/PHIS\toutput of the applied phase curve (without one the phase spectrum); default names as /MAGS, else "
     "\"PhiShift\"\n"
     "Input\tsignal, 32-bit floats, x delta the sampling interval below 1 s, at least 32 rows; filtered in place at "
     "the DFT size and returned with its rows"},
    {"Orvo_Correlate", kSpectral, "DFT-based cross-correlation of two channels or two waves",
     "/DF\tdata folder for the destinations\n"
     "/E\textrema wave: per pair the spline-refined maximum lag, maximum, minimum lag and minimum, searched over lags "
     "EminX..EmaxX in s; window from /LIM, default name \"W_CorrelExtrema\"; ignored for one 2-column input\n"
     "/A\taverage correlation over the pairs, one column per layer of two layered inputs; made only when named; the "
     "first average's extrema also go to V_AvgMax, V_AvgMaxLag, V_AvgMin and V_AvgMinLag (with /A or /AE)\n"
     "/AE\textrema of the averages over lags AEminX..AEmaxX in s; window from /LIM, default name \"W_CorrelAvgExtrema\"\n"
     "/DEST\tcorrelation wave: 2*M - 1 rows of lags -(M - 1)*dx..(M - 1)*dx (M the longer range), one column per pair; "
     "default name \"W_Correlation\"; one of /DEST, /E, /A and /AE is needed\n"
     "/ENV\treplace each correlation by its Hilbert envelope (minima not searched); off, /ENV alone on\n"
     "/LIM\tlag window minX..maxX in s, one value -minX..minX; also trims the correlation and average waves; no "
     "limits\n"
     "/NODC\tsubtract each range's mean, in the input waves themselves, before correlating; on, /NODC=0 off\n"
     "/NORM\tnormalise to the correlation coefficient; on, /NORM=0 off\n"
     "/D\tdelays in samples, one per Input column (one-dimensional, 32- or 64-bit floats): each correlation moves that "
     "many rows towards row 0; no shift\n"
     "Input\twave range, 32-bit floats: 2 columns, or 2 layers (ears) of filter-bank channels, or paired with Input2 "
     "column by column\n"
     "Input2\toptional second wave range, 32-bit floats, with Input's columns, layers and x scaling"},
    {"Orvo_Convolve", kSpectral, "full linear convolution of columns by DFT",
     "/DF\tdata folder for the destination\n"
     "/CX\tcentre the x scaling on row V - 1, V = max(rows of Input1, rows of Input2); off (x offset of Input1), /CX "
     "alone on\n"
     "/DEST\toutput wave of 2*V rows, x units s; default name \"W_Convolved\", without /DEST the result replaces "
     "Input2\n"
     "Input1\tsignal, 32-bit floats\n"
     "Input2\tkernel (an impulse response), 32-bit floats, with Input1's x delta, columns, layers and chunks (else a "
     "notice and no output)"},
    {"Orvo_OctaveSmooth", kSpectral, "fractional-octave smoothing of spectra",
     "/DEST\twrite to a new wave with the input's dimensions, x scaling and units; default name input + \"_OctSmth\", "
     "without /DEST the input is smoothed in place\n"
     "OctSmoothDenom\tband denominator b: point i becomes the mean of the points from f/2^(1/b) to f*2^(1/b); a "
     "negative b does nothing, 0 gives a notice and nothing smoothed\n"
     "Input\tspectrum, 32-bit floats, rows the points at x delta above 1e-4; every column, layer and chunk smoothed on "
     "its own"},

    {"Orvo_Stats", kStats, "mean, standard deviation, count, RMS, skewness and kurtosis of a wave or its columns",
     "/MIN\tlower limit: values at or below it are not counted; no limit\n"
     "/MAX\tupper limit: values at or above it are not counted; no limit\n"
     "/RMS\tadd the RMS; off\n"
     "/SKEW\tadd the skewness; off\n"
     "/KURT\tadd the kurtosis; off\n"
     "/WTS\tweights, 32-bit floats with the source's dimensions; unweighted\n"
     "/COLS\tone set per row, across the columns; one set per column, over the rows\n"
     "/Q\tno notice; the statistics are printed\n"
     "/EB\terror-bar layout of the output wave; 0, /EB alone 1\n"
     "/W\tmake the output wave (mean, deviation, count, weight sum, RMS, skewness, kurtosis per set); default "
     "name \"W_Stats\"\n"
     "Source\twave range, 32-bit floats; at least 3 rows (3 columns with /COLS)"},
    {"Orvo_StatsQuartiles", kStats, "median, quartiles, mode and median absolute deviation",
     "/MAD\tadd the median absolute deviation; off\n"
     "/MODE\tadd the mode from at most numBins bins, 10 to 1000; off, /MODE alone 100\n"
     "/WT\tweights, 32-bit floats with the source's dimensions; unweighted\n"
     "/COLS\tone set per row, across the columns; one set per column, over the rows\n"
     "/Q\tno notice; the statistics are printed\n"
     "/EB\terror-bar layout: quartiles as distances from the median; 0, /EB alone 1\n"
     "/W\tmake the output wave (median, Q1, Q3, IQR, count, mode, MAD per set); default name "
     "\"W_StatsQuartiles\"\n"
     "Source\twave range, 32-bit floats; at least 3 rows (3 columns with /COLS)"},
    {"Orvo_Histogram", kStats, "histogram of every column with its peak and trough",
     "/SYM\tnumSymBins bins centred from NegX to -NegX\n"
     "/SPAN\tnumSpanBins bins centred from firstBinVal to lastBinVal; replaces /SYM\n"
     "/C\tx values at the bins' lower edges, with /SYM, /SPAN or /IQR; off, /C alone on\n"
     "/IQR\tnumIQRBins bins over the interquartile range, widened about the median by numQs when above 0; "
     "replaces /SYM and /SPAN\n"
     "/NORM\tdivide every histogram by its peak count; off, /NORM alone on\n"
     "/PK\tpeak count per set (V_Peak for one set); default name source + \"_Peaks\"\n"
     "/PKX\tpeak position per set (V_PeakLoc for one set); default name source + \"_PeakLocs\"\n"
     "/TR\ttrough count per set (V_Trough for one set); default name source + \"_Troughs\"\n"
     "/TRX\ttrough position per set (V_TroughLoc for one set); default name source + \"_TroughLocs\"\n"
     "/WT\tweights, 32-bit floats with the source's dimensions; unweighted\n"
     "/DF\tdata folder for the outputs\n"
     "Source\twave range, 32-bit floats; each column of every layer and chunk is one set; without /SYM, /SPAN or "
     "/IQR 100 bins from its minimum to its maximum\n"
     "destSpec\thistogram wave; default name source + \"_Hist\", when left out nothing is made"},
    {"Orvo_Extrema", kStats, "maximum, minimum and largest and smallest magnitudes with their indices",
     "/MIN\tminimum into V_Min; off, /MIN alone on\n"
     "/MAX\tmaximum into V_Max; off, /MAX alone on\n"
     "/MINM\tsmallest magnitude into V_MinMag; off, /MINM alone on\n"
     "/MAXM\tlargest magnitude into V_MaxMag; off, /MAXM alone on\n"
     "/I\talso the indices, from the start of the slice (V_MinInd, V_MaxInd, V_MinMagInd, V_MaxMagInd); off\n"
     "/PMAX\tprior maximum and its index, reported when the slice stays below it; -inf, index 0\n"
     "/PMIN\tprior minimum and its index, reported when the slice stays above it; +inf, index 0\n"
     "/INAN\tskip NaN and infinite values; off\n"
     "/COL\tsearch one column only; 0 when /LAYR or /CHNK is given, else the whole wave in storage order\n"
     "/LAYR\tlayer of the column; 0\n"
     "/CHNK\tchunk of the column; 0\n"
     "Source\twave range, 32- or 64-bit floats; one of /MIN, /MAX, /MINM and /MAXM is needed"},
    {"Orvo_StatsRows", kStats, "weighted mean, standard deviation and count over the rows of every column",
     "/R\tnormalise a copy of each weights column to 0..1; off, /R alone on\n"
     "/N\tthe same as /R, and decides when both are given; off, /N alone on\n"
     "/DR\tnormalise a copy of the weights to (w - dataMin)/(dataMax - dataMin); not with /R or /N\n"
     "/WT\tweights, 32-bit floats, the input's rows and columns and its layers (or 2, averaged); all 1\n"
     "Input\tdata, 32-bit floats, no chunks\n"
     "Stats\toutput, one row per input column: mean, standard deviation, count; default name \"RowStats\", when "
     "left out nothing is made"},
    {"Orvo_StatsColumns", kStats, "weighted mean, standard deviation and count over the columns of every row",
     "/C\tnormalise a copy of each weights column to 0..1; off, /C alone on\n"
     "/N\tthe same as /C, and decides when both are given; off, /N alone on\n"
     "/DR\tnormalise a copy of the weights to (w - dataMin)/(dataMax - dataMin); not with /C or /N\n"
     "/WT\tweights, 32-bit floats, the input's rows and columns and its layers (or 2, averaged); all 1\n"
     "Input\tdata, 32-bit floats, no chunks\n"
     "Stats\toutput, one row per input row: mean, standard deviation, count; default name \"ColumnStats\", when "
     "left out nothing is made"},
    {"Orvo_Normalize", kStats, "scales rows, columns or a data range to 0..1 or a maximum of 1, in place",
     "/R\tevery column over its rows: 1 divide by the maximum, above 1 to 0..1, else nothing; /R alone 1\n"
     "/C\tevery row across the columns, the same choice; /C alone 1\n"
     "/DR\tall values to (v - DataMin)/(DataMax - DataMin)\n"
     "Input\twave normalised in place, 32-bit floats; exactly one of /R, /C and /DR is needed"},
    {"Orvo_WavePeaks", kStats, "block peak or RMS levels of a signal with their dB statistics",
     "/Q\tdo not set the dB output variables; off, /Q alone on\n"
     "/N\twanted output points per column, fixing the block length; the input's rows\n"
     "/RMS\tblock RMS instead of the block peak magnitude; off, /RMS alone on\n"
     "/DB\tblock levels in dB re dBref, 0 or below linear; linear, /DB alone 2e-5 (20 uPa)\n"
     "/DEST\toutput wave; default name input + \"_peaks\" (\"_rms\" with /RMS), without /DEST the input "
     "takes the result\n"
     "Input\tsignal, 32-bit floats, row delta below 1 s"},
    {"Orvo_Interpolate", kStats, "resamples every column (linear, quadratic or cubic spline)",
     "/N\tnumber of output points, at least 2; takes precedence over /D\n"
     "/D\toutput point spacing in x units; one of /N and /D is needed, without both nothing is done\n"
     "/LOG\tinterpolate on a log10 x axis, with InputXs only; off, /LOG alone on\n"
     "/T\tmode: 1 linear, 4 quadratic, 2 natural cubic spline (needs InputXs); needed\n"
     "/DEST\toutput wave; default name input + \"_interp\", without /DEST the input is resampled in place\n"
     "Input\tvalues, 32-bit floats, every column resampled\n"
     "InputXs\tascending x values per column, 32-bit floats with the input's dimensions; the input's x scaling"},
    {"Orvo_ImageEdges", kStats, "bin edges for image plots from bin centres",
     "/DF\tdata folder for the result\n"
     "/X\ttake the centres from the source's x scaling instead of its data; off, /X alone on\n"
     "/R\treverse the order of the centres; off, /R alone on\n"
     "/N\tnegate the centres; off, /N alone on\n"
     "/COL\tprocess only this column and write a one-column result; every column\n"
     "/S\tmultiply the centres by this scale; 1\n"
     "sourceWave\tbin centres, 32- or 64-bit floats, at least one row\n"
     "destinationSpec\tresult, one row more than the source; default name \"W_ImageEdges\""},
    {"Orvo_Test", kStats, "developer's check of the strided block copy",
     "/N1\tvalues per run; 0 (nothing copied)\n"
     "/N2\tnumber of runs; 0 (nothing copied)\n"
     "/SRC\tcopy source, 32-bit floats; no copy\n"
     "/SRC2\tchecked only: 32-bit floats\n"
     "/SRC3\tchecked only: 32-bit floats\n"
     "/DES1\tcopy target of 10 x 10 cleared 32-bit floats, and the run stride in the source; default name "
     "\"DES1\", stride 0\n"
     "/DES2\tcleared wave of destSpec2_N rows x destSpec2_N2 columns, destSpec2_N also the run stride in DES1; "
     "default name \"DES2\", stride 0"},
    {"Orvo_ColorTable", kStats, "colour tables for image plots, and single colours from them",
     "/LIST\tput the names of the computed tables in S_ColorTableList; off\n"
     "/R\treverse the table; off, /R alone on\n"
     "/N\trows of a computed table, limited to 11..1001; 201\n"
     "/A\tadd an alpha column from up to three alpha values (0..1); 3 columns\n"
     "/M\tup to four modifiers of the computed tables; none\n"
     "/FREE\tmake the table a free wave; off, /FREE alone on\n"
     "/DEST\twrite the table, unsigned 16-bit red, green, blue (alpha); default name \"M_colors\", without /DEST "
     "no table is written\n"
     "/RGB\treport the colour at a position 0..1 (or of RGBindex between RGBminIndex and RGBmaxIndex) in V_R, "
     "V_G, V_B, V_A, V_Index, V_Rows; not with /RGBI\n"
     "/RGBI\treport the colour of one row\n"
     "/P\tpeak location 0..1: colours rise to the table's end and fall back; 1 (no fold)\n"
     "CTNameStr\ttable name, a computed table or a built-in one; needed unless /LIST"},
};

// Dividing the size of the whole array by the size of one row gives the number of rows, so adding
// or removing an operation needs no edit here. With the present 44 rows the result is 44, and
// valid indexes run from 0 to 43. The division has to stand after the table and in the same source
// file, where the array's bound is known: sizeof is not allowed on an array declared elsewhere
// without a bound, and on a pointer it would measure the pointer. The cast turns the unsigned
// size_t result into an int, so loops with a signed index compare like with like. The value is a
// compile-time constant and is ready before any dynamic initialisation runs.
const int kOperationHelpCount = static_cast<int>(sizeof(kOperationHelp) / sizeof(kOperationHelp[0]));
