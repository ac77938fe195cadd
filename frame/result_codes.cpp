/*
 * Turns one of the plug-in's own result codes into the sentence a user reads. A single switch maps
 * each code of the header to a string literal, and OrvoModule in frame/plugin.cpp hands the
 * function to the host as part of the module record. The texts have static storage, so a returned
 * pointer needs no freeing and stays valid as long as the plug-in is loaded.
 */
#include "frame/result_codes.h"

// The argument is a plain int rather than the enumeration, so a code that is added to the header
// without a case here still builds and simply comes back as null. A new code therefore needs its
// text added in the same change.
const char* orvoErrorMessage(int code) {
    switch (code) {
    case ORVO_OLD_HOST: return "Orvo needs host version 8.00 or later";
    case ORVO_NEED_FP32: return "the wave must hold 32-bit floats";
    case ORVO_NEED_FP64: return "the wave must hold 64-bit floats";
    case ORVO_BAD_X_SCALING:
        return "the wave's x scaling does not fit this operation (a time signal needs a row delta "
               "below 1 second)";
    case ORVO_DFT_FAILED:
        return "a DFT could not be set up for this length, or a DFT-based computation failed";
    case ORVO_LENGTH_MISMATCH: return "a wave's length does not match the wave it must match";
    case ORVO_MISSING_FLAG: return "a flag this operation needs is missing";
    case ORVO_EXCLUSIVE_FLAGS: return "flags that exclude each other were given together";
    case ORVO_DIMENSION_MISMATCH:
        return "the inputs differ in their number of dimensions, or an input has layers or chunks "
               "this operation does not allow";
    case ORVO_ROWS_MISMATCH: return "two waves that must have the same number of rows do not";
    case ORVO_ROW_SCALING_MISMATCH: return "two waves that must share their row scaling do not";
    case ORVO_TOO_MANY_EAR_COLUMNS:
        return "an input holding the two ears as columns has more than 2 columns";
    case ORVO_RMS_SCALES_ROWS: return "the RMS scales wave must have one row per centre frequency";
    case ORVO_XVALUES_LENGTH: return "a values wave and the wave of its x values differ in length";
    case ORVO_WEIGHTS_DIMS_INPUT: return "the weights wave's dimensions do not fit the input";
    case ORVO_UNSUPPORTED_DIMENSION:
        return "the input has a dimension (layers or chunks) this operation does not take";
    case ORVO_CF_CHANNELS_MISMATCH:
        return "the number of centre frequencies differs from the number of filter-bank channels";
    case ORVO_NO_OUTPUT_REQUESTED: return "no output was requested: give at least one output flag";
    case ORVO_NEED_TWO_LAYERS:
        return "a filter-bank input must have exactly 2 layers (left and right ear)";
    case ORVO_FREQUENCY_RANGE: return "a frequency or frequency range is out of bounds or inconsistent";
    // Two codes share the text below: the carrier statistics and the single filter report a wrong
    // coefficient wave under separate numbers, but the user is told the same thing.
    case ORVO_STATS_COEFS_ROWS:
    case ORVO_COEFS_ROWS: return "the biquad coefficient wave must have 20 rows";
    case ORVO_WEIGHTS_DIMS_SOURCE: return "the weights wave's dimensions do not match the source";
    case ORVO_TOO_FEW_ROWS: return "statistics along rows need a wave of at least 3 rows";
    case ORVO_TOO_FEW_COLUMNS: return "statistics along columns need a wave of at least 3 columns";
    case ORVO_NEED_ITD_OR_ILD: return "give /ITD or /ILD (or both)";
    case ORVO_NO_STATISTIC: return "give at least one of /PS, /NPS, /SKEW, /KURT, /MAD or /MODE";
    case ORVO_NEED_COEFS_OR_CF: return "give a coefficient wave (/COEF) or a centre frequency (/CF)";
    case ORVO_NO_LENGTH: return "give the signal's length with /ROWS, /PNTS, /SEC or /MS";
    case ORVO_NO_LEVEL: return "give the signal's level with /DB or /PA";
    case ORVO_SAMPLE_RATE_TOO_LOW: return "the sample rate must be at least 1000 Hz";
    case ORVO_NEED_FLOAT_SOURCE:
        return "the source wave does not hold the floating-point type this operation requires";
    case ORVO_NOT_BUILT: return "this operation is not built yet";
    case ORVO_UNEXPECTED_FAILURE: return "the operation failed unexpectedly";
    // Null means "not one of ours". It covers 0, the host's own codes and the unused numbers
    // between the plug-in's codes, such as 10014 to 10016, so a caller must test the pointer
    // before printing it.
    default: return nullptr;
    }
}
