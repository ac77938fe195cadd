// What every execute routine does the same way: reading the parameter record,
// checking input waves, naming and making destination waves, holding them,
// output variables, notices and alerts. Each helper returns 0 or the code the
// execute routine returns at once.
//
// The shape of an operation file (filterbank/Orvo_FilterBiquad.cpp shows it whole):
//   #include "records/Orvo_Thing.h"     // Orvo_ThingParams, written from kTemplate at build time
//   struct Choices {...};  Choices readChoices(const Orvo_ThingParams* p);   // the record read once
//   int ExecuteOrvo_Thing(Orvo_ThingParams* p) {
//       const Choices c = readChoices(p);
//       DestinationPlan plan("Orvo_Thing");                 // frame/destination_plan.h
//       if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;
//       InputWave in; if (int err = getSignalWave(p->Input, in)) return err;   // input checks, in order
//       PlannedDest& out = plan.add(c.wantOut, destFlag(...), inputName, "_thing");
//       out.sized(in.rows(), channels).filled(DestFill::NaN);
//       const float* x; plan.input(p->Input, &x);          // read from a copy if an output replaces it
//       if (int err = plan.make()) return err;             // 10008 for two outputs of one wave
//       parallelFor(channels, [&](int64_t k) { doThing(x + k * rows, out.data<float>() + k * rows); });
//       setNumVars(...); return plan.finish();             // marked modified, references bound
//   }
// Kernels shared by two subsystems live in numeric/ (hilbert.h, statistics.h
// WeightedMoments, biquad_bank.h); wave helpers in frame/wave_helpers.h.
//
// Reading the record: "was it given" is isGiven(encountered, paramSet) for
// a value (a flag alone is `encountered != 0`); "is it on" is switchOn
// (`/X[=v]` on for /X alone or trunc(v) > 0) or switchOnUntruncated (on for
// /X alone or v > 0), as the operation's flag is defined.
//
// The single-destination helpers below (resolveDest, makeDestWave,
// finishDest, destLandsOn, refuseSharedDestinations) are what the plan is
// built on.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <vector>

#include "frame/host_interface.h"
#include "frame/result_codes.h"
#include "numeric/abort.h"

namespace orvo {

// ---- the execute routine as the host calls it --------------------------------

// The host calls an execute routine with a pointer to the parameter record it
// laid out from the template. executeEntry<Params, Execute>() gives the address
// to register for `int Execute(Params*)`, called through the generic form.
using ExecuteRoutine = int (*)(void* params);

// Operations return codes, never exceptions: memory exhaustion anywhere in
// the call (a scratch vector, a parallel loop that passed it on) becomes
// NOMEM, any other exception ORVO_UNEXPECTED_FAILURE, and the host reports
// either under the operation's name.
int codeForException(std::exception_ptr failure);

// The wrapper also settles aborts: when a kernel poll or parallelFor cut the
// call's work short (numeric/abort.h), the call returns HOST_ABORTED whatever
// the routine returned, so a partial result is never reported as success.
template <class Params, int (*Execute)(Params*)>
int executeThunk(void* params) {
    clearWorkStopped();
    int rc;
    try {
        rc = Execute(static_cast<Params*>(params));
    } catch (...) {
        rc = codeForException(std::current_exception());
    }
    if (workStopped()) {
        clearWorkStopped();
        return HOST_ABORTED;
    }
    return rc;
}

template <class Params, int (*Execute)(Params*)>
const void* executeEntry() {
    return reinterpret_cast<const void*>(&executeThunk<Params, Execute>);
}

// HOST_ABORTED once the user asked to abort (CheckAbort; not under an
// AbortDeferral), else 0: for an operation to stop between stages of its
// work. Kernels poll with AbortPoll (numeric/abort.h).
int abortCode();

// Prints "<operation> is not built yet" and returns ORVO_NOT_BUILT.
int notBuilt(const char* operationName);

// ---- reading rules -----------------------------------------------------------

// A value counts only when its flag (or parameter) was encountered and the
// value's own parameter-set indicator is on.
inline bool isGiven(int encountered, int paramSet) { return encountered != 0 && paramSet != 0; }

inline double numberOr(int encountered, int paramSet, double value, double fallback) {
    return isGiven(encountered, paramSet) ? value : fallback;
}

// `/X[=number:v]`: on for /X alone, else on when trunc(v) > 0 (NaN is off).
inline bool switchOn(int encountered, int paramSet, double v) {
    if (!encountered) return false;
    if (!paramSet) return true;
    return std::trunc(v) > 0;
}

// The same switch for the operations that test v > 0 without truncating.
inline bool switchOnUntruncated(int encountered, int paramSet, double v) {
    if (!encountered) return false;
    if (!paramSet) return true;
    return v > 0;
}

// A size of an unused dimension is 0 and counts as 1 in a loop count.
inline CountInt loopCount(CountInt size) { return size > 0 ? size : 1; }

// ---- input waves -------------------------------------------------------------

inline constexpr int kAnyWaveType = -1;

// An input wave with its dimensions and row (x) scaling. dims has unused
// entries 0; columns(), layers(), chunks() count them as 1.
struct InputWave {
    waveHndl wave = nullptr;
    int type = 0;
    int numDims = 0;
    CountInt dims[MAX_DIMENSIONS + 1] = {};
    double delta = 1.0;     // row delta (seconds per sample for a time signal)
    double offset = 0.0;    // row offset

    CountInt rows() const { return dims[0]; }
    CountInt columns() const { return loopCount(dims[1]); }
    CountInt layers() const { return loopCount(dims[2]); }
    CountInt chunks() const { return loopCount(dims[3]); }
    CountInt points() const { return rows() * columns() * layers() * chunks(); }
    double sampleRate() const { return 1.0 / delta; }
};

// Checks, in this order: the wave exists (NOWAV); its type when requiredType
// is NT_FP32 (ORVO_NEED_FP32) or NT_FP64 (ORVO_NEED_FP64), kAnyWaveType
// accepts any; then reads dimensions and row scaling into info. A failure
// names the parameter and the wave in the error line
// ("CFs (wave cfs2) must hold 64-bit floats"; the host names a missing one).
int getInputWave(waveHndl wave, int requiredType, InputWave& info);

// A time-domain input needs a row delta below 1 s (a sampling rate above 1 Hz):
// else ORVO_BAD_X_SCALING, naming the parameter and the wave.
int requireTimeDomain(const InputWave& info);

// For an operation's own input checks: returns `code` after setting the error
// line's text to "<parameter> (wave <name>) <problem>", the parameter as the
// template names the one given this wave, e.g.
//     return refuseInput(p->Weights, ORVO_WEIGHTS_DIMS_SOURCE, "must have the source's dimensions");
int refuseInput(waveHndl wave, int code, const char* problem);

// getInputWave with NT_FP32, then requireTimeDomain: the usual signal input.
int getSignalWave(waveHndl wave, InputWave& info);

// Start of a wave's numeric data (rows fastest), reached through
// MDAccessNumericWaveData in mode 0.
int getWaveData(waveHndl wave, void** data);

template <class T>
int getWaveData(waveHndl wave, T** data) {
    void* p = nullptr;
    int err = getWaveData(wave, &p);
    *data = static_cast<T*>(p);
    return err;
}

// First and last point p1 <= p2 of a waveRange (the whole wave when no range
// was given), through CalcWaveRange.
struct RowRange {
    IndexInt first = 0;
    IndexInt last = 0;
    bool specified = false;
};
int getRowRange(WaveRange& range, RowRange& rows);

// ---- names -------------------------------------------------------------------

// Copies at most MAX_OBJ_NAME characters and terminates.
void copyName(char out[MAX_OBJ_NAME + 1], const char* name);
// base followed by suffix, cut to MAX_OBJ_NAME characters.
void joinName(char out[MAX_OBJ_NAME + 1], const char* base, const char* suffix);

// Copies a string parameter (at most 255 characters): NULL_STRING_HANDLE when
// the handle is null.
int getStringParam(Handle text, char out[MAX_OBJ_NAME + 1]);

// The base name of an operation with `/N[=string:baseNameStr]`: the string
// when given (NULL_STRING_HANDLE for a null handle), fixedBase for /N alone,
// else the name of the main input wave.
int getBaseName(int nEncountered, int nParamSet, Handle baseNameStr, const char* fixedBase,
                waveHndl mainInput, char out[MAX_OBJ_NAME + 1]);

// ---- destinations ------------------------------------------------------------

// GetOperationDestWave options (plain ints, so they mix with the host's own
// option bits).
inline constexpr int kDestMakeNew = 0;   // made only if absent; an existing wave gives NAME_IN_USE (27)
inline constexpr int kDestReplace = kOpDestWaveOverwriteOK | kOpDestWaveOverwriteExistingWave;   // 5
inline constexpr int kDestFree = kOpDestWaveMakeFreeWave;                                        // 8

// The folder rules of one call. With /DF every destination goes to that
// folder. Without it a caller-named destination goes where the caller put it,
// and default-named destinations made after it follow it there; those made
// before any named one go to the current data folder.
struct DestContext {
    bool useDF = false;
    DataFolderHandle df = nullptr;
    bool haveNamedFolder = false;
    DataFolderHandle namedFolder = nullptr;   // null: the current data folder
};

// Starts a call's destinations from its /DF flag: NULL_DATAFOLDER_REF when
// /DF was given a reference to no folder.
int beginDestinations(DestContext& ctx, int dfEncountered, DataFolderHandle df);

struct DestWave {
    char name[MAX_OBJ_NAME + 1] = {};
    DataFolderHandle folder = nullptr;   // null: the current data folder
    int refId = 0;                       // caller's wave-reference identifier; 0 when default-named
    waveHndl wave = nullptr;
    int created = 0;
};

// Resolves one destination's name and folder. Call it in the order the
// operation makes its destinations. A destination counts as named by the
// caller when its flag was encountered and its parameter-set indicator (the
// wave-reference identifier) is non-zero; otherwise defaultName is used.
void resolveDest(DestContext& ctx, int encountered, const DataFolderAndName& spec, int paramSet,
                 const char* defaultName, DestWave& dest);
// The same for a destination that is always default-named.
void resolveDefaultDest(DestContext& ctx, const char* defaultName, DestWave& dest);

// Makes the resolved destination with GetOperationDestWave; sizes of unused
// dimensions 0. A 0 row count makes an empty wave; a size after a 0 column
// or layer count, or a negative size, gives HOST_BAD_DIMENSIONS. With kDestMakeNew an existing wave returns NAME_IN_USE and
// leaves dest.wave on that wave (created 0), for the operations that extend it.
int makeDestWave(DestWave& dest, int options, CountInt rows, CountInt columns, CountInt layers,
                 CountInt chunks, int type);

// After writing: WaveHandleModified, and SetOperationWaveRef when the caller
// named the destination (refId non-zero).
int finishDest(const DestWave& dest);

// ---- destinations that land on inputs ------------------------------------------
//
// Replacing a wave (kDestReplace) keeps its handle but resets it: new sizes,
// zeroed data (often in a new block), scaling, units and labels, so every
// pointer into the old data dangles or reads zeros. So a call whose destination may name one of its inputs, or
// whose destinations may name one wave, resolves them all first and asks
// these before making any; an input about to be replaced is read into
// scratch (data, and the scaling and units the result takes from it).

// True when making the resolved destination would replace `wave`: the
// destination's folder (the current one when null) holds `wave` under the
// destination's name. False for a null wave.
bool destLandsOn(const DestWave& dest, waveHndl wave);

// True when two resolved destinations name one wave: the same folder and
// names equal ignoring case, as the host compares them, whether or not the
// wave exists yet.
bool sameDestination(const DestWave& a, const DestWave& b);

// HOST_BAD_NAME, after a notice, when the resolved destination cannot be
// made by its name: not a valid wave name (a base name with a ';', say), or
// its folder holds a data folder or variable of that name. Checked before
// any destination is made, so a refused name replaces no wave.
int checkDestName(const char* operationName, const DestWave& dest);

// Each listed destination's name checked as above, then ORVO_EXCLUSIVE_FLAGS,
// after a notice "<operation>: two destinations name one wave, <name>", when
// two of the listed destinations name one wave; null entries (outputs not
// asked for) are skipped. Else 0.
int refuseSharedDestinations(const char* operationName, std::initializer_list<const DestWave*> dests);

// All points of a wave whose elements are T (the caller has checked the
// type) copied into `copy`; *data then points at the copy.
template <class T>
int copyInputData(waveHndl wave, std::vector<T>& copy, const T** data) {
    T* from = nullptr;
    if (int err = getWaveData(wave, &from)) return err;
    copy.assign(from, from + WavePoints(wave));
    *data = copy.data();
    return 0;
}

// Holds destinations until the call ends: everything held is released when
// the record goes out of scope, on every return path.
struct HeldWaves {
    std::vector<waveHndl> waves;

    HeldWaves() = default;
    HeldWaves(const HeldWaves&) = delete;
    HeldWaves& operator=(const HeldWaves&) = delete;
    ~HeldWaves() { releaseAll(); }

    int hold(waveHndl wave);
    void releaseAll();
};

// ---- scaling and units -------------------------------------------------------

int setDimScaling(waveHndl wave, int dimension, double delta, double offset);
// dimension -1: data units. Failure: the host's code.
int setUnits(waveHndl wave, int dimension, const char* units);

// ---- output variables, notices, alerts -----------------------------------------

struct NumVar {
    const char* name;
    double value;
};
struct StrVar {
    const char* name;
    const char* value;
};
// Sets each in order; the first failure's code.
int setNumVars(std::initializer_list<NumVar> vars);
int setStrVars(std::initializer_list<StrVar> vars);
// The same with `folder` current while they are set (the current data folder
// when null), the previous current folder restored afterwards, on every path:
// NULL_DATAFOLDER_REF when the current folder cannot be read or restored.
int setVarsInFolder(DataFolderHandle folder, std::initializer_list<NumVar> nums,
                    std::initializer_list<StrVar> strs = {});

// Formats printf-style and prints to the history with XOPNotice2; a "\r" is
// added when the text does not end in one. Notices begin with the
// operation's name, which the format carries.
void notice(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A modal alert: title as the operation gives it ("Orvo_Normalize Warning"),
// message formatted printf-style.
void alert(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace orvo
