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

const int kOperationHelpCount = static_cast<int>(sizeof(kOperationHelp) / sizeof(kOperationHelp[0]));
