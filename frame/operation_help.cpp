#include "frame/operation_help.h"

namespace {
constexpr const char* kSignals = "Signal generation";
constexpr const char* kFilters = "Auditory filter bank";
constexpr const char* kCues = "Binaural cue extraction";
constexpr const char* kNeural = "Neural population model";
constexpr const char* kSpectral = "Spectral analysis";
constexpr const char* kStats = "Statistics and data utilities";
}  // namespace

// Items: one line per flag or parameter, "ITEM<tab>meaning; default".
const XOPOperationHelp kOperationHelp[] = {
    {"Orvo_SignalBinaural", kSignals,
     "two-ear test signal (noise, tones or a sweep) with interaural time, phase and level differences", ""},
    {"Orvo_SignalGaussian", kSignals, "one channel of Gaussian noise at an RMS level, optionally spectrally shaped", ""},
    {"Orvo_SignalSweep", kSignals, "exponential or linear frequency sweep, optionally with its inverse filter", ""},
    {"Orvo_SignalAM", kSignals, "sine, cosine or sawtooth amplitude modulation of a signal, in place", ""},
    {"Orvo_MLS", kSignals, "maximum-length sequence (+1/-1) from a shift register", ""},
    {"Orvo_GolayCodes", kSignals, "pair of complementary Golay codes", ""},
    {"Orvo_RampOnOff", kSignals, "raised-cosine onset and offset ramps on every column, in place or into a copy", ""},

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
    {"Orvo_FilterBiquadCoefs", kFilters, "gammatone biquad coefficients and descriptions of one auditory filter", ""},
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

    {"Orvo_DFTSizeList", kSpectral, "compatible DFT sizes in a range, as points or durations", ""},
    {"Orvo_DFTSpectrum", kSpectral, "magnitude and phase spectra of time signals", ""},
    {"Orvo_DFTScaleShift", kSpectral, "scales the magnitude and shifts the phase of a signal's spectrum, in place",
     ""},
    {"Orvo_Correlate", kSpectral, "DFT-based cross-correlation of two channels or two waves", ""},
    {"Orvo_Convolve", kSpectral, "full linear convolution of columns by DFT", ""},
    {"Orvo_OctaveSmooth", kSpectral, "fractional-octave smoothing of spectra", ""},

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
    {"Orvo_Histogram", kStats, "histogram of every column with its peak and trough", ""},
    {"Orvo_Extrema", kStats, "maximum, minimum and largest and smallest magnitudes with their indices", ""},
    {"Orvo_StatsRows", kStats, "weighted mean, standard deviation and count over the rows of every column", ""},
    {"Orvo_StatsColumns", kStats, "weighted mean, standard deviation and count over the columns of every row", ""},
    {"Orvo_Normalize", kStats, "scales rows, columns or a data range to 0..1 or a maximum of 1, in place", ""},
    {"Orvo_WavePeaks", kStats, "block peak or RMS levels of a signal with their dB statistics", ""},
    {"Orvo_Interpolate", kStats, "resamples every column (linear, quadratic or cubic spline)", ""},
    {"Orvo_ImageEdges", kStats, "bin edges for image plots from bin centres", ""},
    {"Orvo_Test", kStats, "developer's check of the strided block copy", ""},
    {"Orvo_ColorTable", kStats, "colour tables for image plots, and single colours from them", ""},
};

const int kOperationHelpCount = static_cast<int>(sizeof(kOperationHelp) / sizeof(kOperationHelp[0]));
