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

    {"Orvo_NeuronsIPD", kNeural, "population of IPD-tuned model neurons: labels and tuning curves", ""},
    {"Orvo_NeuronsILD", kNeural, "population of ILD-tuned model neurons: labels and tuning curves", ""},
    {"Orvo_ActivityAtTime", kNeural, "population activity of the neuron model at the end of the cues", ""},
    {"Orvo_ActivityOverTime", kNeural, "population activity of the neuron model after every cue", ""},
    {"Orvo_ActivityAlpha", kNeural, "alpha masks for the activity images from per-cue weights", ""},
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
