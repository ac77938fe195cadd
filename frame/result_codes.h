// The plug-in's own result codes and their texts. Host codes (NOWAV,
// NULL_DATAFOLDER_REF, ...) live in frame/host_interface.h and are passed on
// unchanged; these are the codes only the plug-in returns.
#pragma once

enum : int {
    ORVO_OLD_HOST = 10001,               // host older than version 8.00 (at load)
    ORVO_NEED_FP32 = 10002,              // a wave must hold 32-bit floats
    ORVO_NEED_FP64 = 10003,              // a wave must hold 64-bit floats
    ORVO_BAD_X_SCALING = 10004,          // x scaling unfit (time-domain row delta >= 1, ...)
    ORVO_DFT_FAILED = 10005,             // no DFT setup for the length, or a DFT kernel failed
    ORVO_LENGTH_MISMATCH = 10006,        // a wave's length does not match its partner's
    ORVO_MISSING_FLAG = 10007,           // a flag the operation needs is missing
    ORVO_EXCLUSIVE_FLAGS = 10008,        // flags that exclude each other
    ORVO_DIMENSION_MISMATCH = 10009,     // dimension counts differ, or layers/chunks not allowed
    ORVO_ROWS_MISMATCH = 10010,          // two waves must have equal row counts
    ORVO_ROW_SCALING_MISMATCH = 10011,   // two waves must share row scaling
    ORVO_TOO_MANY_EAR_COLUMNS = 10012,   // two-ear input with more than 2 columns
    ORVO_RMS_SCALES_ROWS = 10013,        // /RMSW scales: one row per centre frequency
    ORVO_XVALUES_LENGTH = 10017,         // values wave and its x-values wave differ in length
    ORVO_WEIGHTS_DIMS_INPUT = 10018,     // row/column statistics: weights do not fit the input
    ORVO_UNSUPPORTED_DIMENSION = 10019,  // the input has a dimension the operation does not take
    ORVO_CF_CHANNELS_MISMATCH = 10021,   // centre frequencies against filter-bank channels
    ORVO_NO_OUTPUT_REQUESTED = 10022,    // none of the optional destination flags given
    ORVO_NEED_TWO_LAYERS = 10023,        // a filter-bank input must have exactly 2 layers
    ORVO_FREQUENCY_RANGE = 10024,        // a frequency or frequency range out of bounds
    ORVO_STATS_COEFS_ROWS = 10025,       // carrier statistics: coefficient wave needs 20 rows
    ORVO_WEIGHTS_DIMS_SOURCE = 10026,    // weights do not match the source
    ORVO_TOO_FEW_ROWS = 10027,           // statistics along rows need 3 rows or more
    ORVO_TOO_FEW_COLUMNS = 10028,        // statistics along columns need 3 columns or more
    ORVO_NEED_ITD_OR_ILD = 10029,        // carrier statistics without /ITD and /ILD
    ORVO_NO_STATISTIC = 10030,           // carrier statistics without any statistic flag
    ORVO_NEED_COEFS_OR_CF = 10031,       // single filter without /COEF and /CF
    ORVO_COEFS_ROWS = 10032,             // single filter: coefficient wave needs 20 rows
    ORVO_NO_LENGTH = 10035,              // signal without /ROWS, /PNTS, /SEC or /MS
    ORVO_NO_LEVEL = 10036,               // signal without /DB or /PA
    ORVO_SAMPLE_RATE_TOO_LOW = 10037,    // sample rate below 1000 Hz
    ORVO_NEED_FLOAT_SOURCE = 10038,      // source of the wrong floating-point type

    // Returned by an operation whose computation is not written yet.
    ORVO_NOT_BUILT = 10100,
    // An operation's computation failed in a way it does not report itself
    // (an exception other than memory exhaustion reached the execute routine).
    ORVO_UNEXPECTED_FAILURE = 10101,
};

// The user-facing text of one of the codes above, or null for any other code.
const char* orvoErrorMessage(int code);
