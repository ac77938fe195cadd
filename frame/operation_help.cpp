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

    {"Orvo_CrossingEnvelope", kCues, "envelope of band-limited signals sampled at their extrema",
     "/CF\tone centre frequency in Hz for every column, finite and not negative; also sets the row budget\n"
     "/CFS\tcentre frequencies, 64-bit floats, one row per input column; a NaN or infinite one skips its column; "
     "overrides /CF; without /CF and /CFS every column gets 1 Hz and the budget uses half the sampling rate\n"
     "/DB\tlevel at each extremum in dB re 20 uPa; default name suffix \"_EnvdB\"\n"
     "/DTDB\tdB change per second from the previous extremum of the opposite kind; name suffix \"_EnvdtdB\"\n"
     "/PA\tinterpolated level at each extremum in Pa; name suffix \"_EnvPa\"\n"
     "/DTPA\tPa change per second from the previous extremum of the opposite kind; name suffix \"_EnvdtPa\"\n"
     "/ABS\tABS of 1 or more (or /ABS alone) takes absolute levels, below 1 signed levels; absolute\n"
     "/X\ttime of each extremum in seconds; name suffix \"_EnvX\"\n"
     "/XN\tnumber of extrema found, one value per input column; name suffix \"_EnvN\". At least one of /DB, "
     "/DTDB, /PA, /DTPA, /X and /XN is needed\n"
     "/TR\t0 or below keeps all budgeted rows (NaN beyond each count); cut to the largest count\n"
     "/DF\tdata folder for the destinations; current data folder\n"
     "/N\tbase name of the destinations; input wave's name, /N alone \"CrossingEnvs\"\n"
     "InputWave\tsignal or filter-bank output, 32-bit floats, row delta below 1 s; a row range limits the search\n"
     "InputWave2\toptional second one-column signal, taken as column 1 beside InputWave; same rows, row scaling "
     "and range"},
    {"Orvo_CrossingCarrierCues", kCues,
     "carrier cues (ITD, IPD, ILD, ABL, envelopes, weights) at the crossings of every channel",
     "/IPD\tIPD at each cue in cycles of the centre frequency; default name suffix \"IPDs\"\n"
     "/ITD\tITD at each cue in s (left time minus right time); name suffix \"ITDs\"\n"
     "/CPC\tpartners per left crossing, truncated and limited to 1..3; 1\n"
     "/ILD\tILD at each cue in dB (right re left); name suffix \"ILDs\"\n"
     "/ABL\tbinaural level at each cue in dB (of the ears' sum at zero crossings, their mean at extrema); name "
     "suffix \"ABLs\"\n"
     "/EN\tenvelopes of both ears; getdBEnv1 non-zero gives dB and overrides /DB; name suffix \"Envs\"\n"
     "/DB\tenvelopes in dB re 20 uPa; Pa\n"
     "/DTEN\tenvelope slopes of both ears; getdBdtEnv1 non-zero gives dB/s and overrides /DTDB, interp_dtEnv1 "
     "above 0 overrides /IDT; name suffix \"dtEnvs\"\n"
     "/DTDB\tslopes in dB/s; Pa/s\n"
     "/IDT\tresample the slopes by segmented spline; direct slopes\n"
     "/X\tcue times in s; name suffix \"Xs\", else kept internally\n"
     "/XN\tcues found per channel; name suffix \"Ns\", else kept internally\n"
     "/CUES\tbit mask of cue waves made with default names: 1 times, 2 counts, 4 ITD, 8 IPD, 16 ILD, 32 ABL, "
     "128 envelopes, 256 slopes; 0\n"
     "/SPks\tboth ears' crossing values and times; name suffixes \"SignedPeaks\" and \"SignedPeakXs\", base "
     "\"Env\" without /N\n"
     "/TR\tbelow 1 keeps all budgeted rows; cue waves cut to the rows used\n"
     "/TYPE\tnon-zero (or /TYPE alone) takes crossings at the extrema, 0 at the zero crossings; extrema when "
     "the ABL, envelopes or slopes are made or needed, else zero crossings\n"
     "/DF\tdata folder for the destinations; current data folder\n"
     "/N\tbase name of the destinations; input wave's name, /N alone \"Carrier\"\n"
     "/AWTS\tlevel and slope weight saturations, each limited to 1..1000 (NaN turns its half off), and the "
     "weights wave; name suffix \"AWts\", no weights\n"
     "/F\tprocess channels with Freq1 <= CF <= Freq2; /F=Freq1 alone channels up to Freq1; 0..100000 Hz\n"
     "CFs\tcentre frequencies in Hz, 64-bit floats, one row per channel; NaN skips a channel\n"
     "FilterBank\tfilter-bank output, 32-bit floats: samples x channels x 2 ears (left, right), row delta below "
     "1 s; a row range limits the search"},
    {"Orvo_CrossingCarrierStats", kCues, "statistics of the ITDs and ILDs one auditory filter delivers",
     "/C\tclear the delays wave before filtering; off\n"
     "/D\tkeep the filter state, 10 rows x 2 ears; default name \"Cues_Stats_delays\", without /D it starts "
     "at zero\n"
     "/DF\tdata folder for the destinations; current data folder\n"
     "/ITD\tstatistics of the ITDs; off, one of /ITD and /ILD is needed\n"
     "/ILD\tstatistics of the ILDs; off\n"
     "/P2X\tprobability of keeping a pair whose partner is not the other ear's latest extremum, limited to 0..1; "
     "0, /P2X alone 1\n"
     "/ITDS\tkeep the ITDs as a wave, in s; default name \"Cues_Stats_ITDs\"\n"
     "/ILDS\tkeep the ILDs as a wave, in dB; default name \"Cues_Stats_ILDs\"\n"
     "/PS\tparametric statistics (mean, deviation, count, skewness, kurtosis); default name \"Cues_Stats\"\n"
     "/NPS\torder statistics (median, quartiles, IQR, count, mode, MAD); default name \"Cues_StatsQuartiles\"\n"
     "/SKEW\tadd the skewness to the parametric statistics; off\n"
     "/KURT\tadd the kurtosis to the parametric statistics; off\n"
     "/MAD\tadd the median absolute deviation to the order statistics; off\n"
     "/MODE\tadd the mode to the order statistics, mode_K 1 or more; off, /MODE alone on\n"
     "/Q\tno notices; the statistics are printed\n"
     "/W\tmake the statistics waves; off\n"
     "Freq\tcentre frequency of the filter in Hz, 1 to half the sampling rate\n"
     "BiquadCoefs\tcoefficients of the filter, 64-bit floats, 20 rows\n"
     "Input\tsignal, 32-bit floats, two columns (left, right) or one with Input2; row delta below 1 s\n"
     "Input2\toptional right-ear signal of one column, same rows as Input"},
    {"Orvo_CrossingEnvelopeWeights", kCues, "running logistic weights of envelope series",
     "/Lim\tsaturation of the weights; 5\n"
     "/DF\tdata folder for the destinations; current data folder\n"
     "/N\tbase name of the destinations; \"Envelope\"\n"
     "/WTS\tkeep the weights; default name suffix \"_Wts\"\n"
     "/AWTS\tweights of layers 0 and 1 averaged, needs 2 layers of values; name suffix \"_AvgWts\"\n"
     "/EAC\tweights of the forgetting memory, 64-bit floats; name suffix \"_ExpAccrual\"\n"
     "/AC\tlog-weights of the forgetting memory; name suffix \"_Accrual\"\n"
     "/SIG\tfour final statistics per column (\"avg\", \"dev\", \"Wt\", \"X\"); name suffix "
     "\"_FinalSigmaStats\"\n"
     "/Avg\trunning mean at each sample; name suffix \"_Avgs\"\n"
     "/Dev\trunning standard deviation at each sample; name suffix \"_Devs\"\n"
     "CFs\tcentre frequencies, 64-bit floats, one row per channel\n"
     "Crossings_XYCnts\tcounts, 32-bit floats: one row per channel, one column or one per layer\n"
     "Crossings_Xs\ttimes of the values, 32-bit floats, rows and columns as Crossings_Ys; one layer may serve "
     "both\n"
     "Crossings_Ys\tvalues, 32-bit floats: samples x channels, optional layers (ears) and chunks"},
    {"Orvo_CrossingEnvelopeCues", kCues, "interaural cues from matching envelope peaks, troughs or crossings",
     "/IPD\tIPD at each cue in cycles; default name suffix \"EnvIPDs\"\n"
     "/ITD\tITD at each cue in s; name suffix \"EnvITDs\"\n"
     "/CPC\tpartners per left crossing, truncated and limited to 1..3; 1\n"
     "/ILD\tILD at each cue in dB; name suffix \"EnvILDs\"\n"
     "/ABL\taverage binaural level at each cue in dB; name suffix \"EnvABLs\"\n"
     "/X\tcue times in s; name suffix \"EnvXs\"\n"
     "/XN\tcues found per channel; name suffix \"EnvNs\"\n"
     "/CUES\tbit mask of waves made with default names: 1 times, 2 counts, 4 ITD, 8 IPD, 16 ILD, 32 ABL; 0\n"
     "/TR\t0 or below keeps all budgeted rows; cue waves cut to the rows used\n"
     "/DF\tdata folder for the destinations; current data folder\n"
     "/N\tbase name, replacing the leading \"Env\" of the suffixes; input wave's name, /N alone \"Envelope\"\n"
     "/DB\tabove 0: level weights from dB levels, else from Pa levels; off, /DB alone off\n"
     "/DTDB\tabove 0: slope weights from the slope of the dB levels, else of the Pa levels; off, /DTDB alone "
     "off\n"
     "/AWTS\tlevel and slope weight saturations, each at most 1000, 0 or below is off, and the weights wave; "
     "name suffix \"EnvAWts\", no weights\n"
     "/SPKS\tboth ears' crossing values and times; name suffixes \"EnvSignedPeaks\" and \"EnvSignedPeakXs\"\n"
     "/PT\tenvelope extrema taken: 0 peaks, 1 peaks and troughs, 2 troughs; 0, /PT alone 1\n"
     "/TYPE\tlevel curves, 32-bit floats (rows x channels x 2, Pa); crossings of the envelope through them "
     "replace the extrema; extrema\n"
     "/F\tprocess channels with Freq1 <= CF <= Freq2; /F=Freq1 alone channels from Freq1; 0..100000 Hz\n"
     "CFs\tcentre frequencies in Hz, 64-bit floats, one row per channel\n"
     "FilterBank_orXs\tfilter-bank output (samples x channels x 2 ears, optional row range), or the envelope "
     "times when Ys and XYNs are given\n"
     "Ys\tenvelope levels, with XYNs; none, the envelopes are taken from the filter bank\n"
     "XYNs\tenvelope counts, at least 2 columns, with Ys"},
    {"Orvo_HilbertEnvelope", kCues, "Hilbert envelope of every column, in Pa and dB, with first differences",
     "/O\tnon-zero: write the one requested result into the input, over all rows; new waves\n"
     "/B\tbuffer in s on either side of the rows, below 0.01 none; 0.001\n"
     "/dB\tenvelope in dB re 20 uPa; default name suffix \"_EnvdB\"\n"
     "/dtdB\tdifference per sample of the dB envelope; name suffix \"_EnvdtdB\"\n"
     "/Pa\tenvelope in Pa; name suffix \"_EnvPa\"\n"
     "/dtPa\tdifference per sample of the Pa envelope; name suffix \"_EnvdtPa\". At least one of /dB, /dtdB, "
     "/Pa and /dtPa is needed\n"
     "/DF\tdata folder for the destinations; current data folder\n"
     "/N\tbase name of the destinations; input wave's name, /N alone \"CrossingEnvs\"\n"
     "InputWave\tsignal, 32-bit floats, row delta below 1 s; a row range selects the rows\n"
     "InputWave2\toptional second one-column signal, taken as column 1 beside InputWave"},
    {"Orvo_HilbertCarrierCues", kCues, "interaural cues sample by sample from the analytic signal of each channel",
     "/ILD\tILD at each sample in dB (right re left); default name suffix \"_ILDs\"\n"
     "/IPD\tIPD at each sample in cycles, between -1 and 1; name suffix \"_IPDs\"\n"
     "/ITD\tITD at each sample in s; name suffix \"_ITDs\"\n"
     "/ABL\tmean envelope of the two ears in Pa; name suffix \"_ABLs\"\n"
     "/FREQ\tinstantaneous frequency of each ear in Hz; name suffix \"_Freqs\"\n"
     "/PHI\tinstantaneous phase of each ear in radians; name suffix \"_Phase\"\n"
     "/EN\tenvelope of each ear; getdBEnv1 non-zero gives dB and overrides /DB; name suffix \"_Envs\"\n"
     "/DB\tenvelope in dB re 20 uPa; Pa, /DB alone on\n"
     "/DTEN\tper-sample envelope difference of each ear; getdBdtEnv1 overrides /DTDB; name suffix \"_dtEnvs\"\n"
     "/DTDB\tdifference of the dB envelope; Pa envelope, /DTDB alone on\n"
     "/CUES\tbit mask of outputs made with default names: 4 ITD, 8 IPD, 16 ILD, 32 ABL, 64 frequency, "
     "128 envelope, 256 slope, 512 phase; 0\n"
     "/DF\tdata folder for the destinations; current data folder\n"
     "/N\tbase name of the destinations; input wave's name, /N alone \"CarrierCues\"\n"
     "/CFS\tcentre frequencies in Hz, 64-bit floats, one row per channel; NaN or infinite skips a channel and "
     "the ITD comes from the IPD; without it ITDs from phase delays\n"
     "/HP\tlowest instantaneous frequency in Hz used for the phase-delay ITD; 20\n"
     "FilterBank\tfilter-bank output, 32-bit floats: samples x channels x 2 ears (left, right), row delta below "
     "1 s; a row range selects the rows"},

    {"Orvo_NeuronsIPD", kNeural, "population of IPD-tuned model neurons: labels and tuning curves", ""},
    {"Orvo_NeuronsILD", kNeural, "population of ILD-tuned model neurons: labels and tuning curves", ""},
    {"Orvo_ActivityAtTime", kNeural, "population activity of the neuron model at the end of the cues", ""},
    {"Orvo_ActivityOverTime", kNeural, "population activity of the neuron model after every cue", ""},
    {"Orvo_ActivityAlpha", kNeural, "alpha masks for the activity images from per-cue weights", ""},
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
