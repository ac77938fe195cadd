/*
 * Checks an operation's input waves, works out where its output waves go, makes them, and sets
 * output variables and messages, handing failures back as integer codes with 0 for success. Input
 * checks fill an InputWave, and a refused wave passes through refuseInput, which sets the error
 * text and returns the caller's code. For outputs, one DestContext is passed from
 * beginDestinations through the resolve calls, so the order of those calls decides which folder a
 * default-named wave gets. Resolving makes nothing: it leaves room to test names and clashes
 * before makeDestWave touches a wave, and finishDest follows once the data is written.
 */
#include "frame/operation_frame.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <strings.h>

namespace orvo {

// Rethrows the stored exception so that the catch clauses can sort it by type. The pointer must
// hold an exception, since rethrowing a null one is undefined.
int codeForException(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return NOMEM;
    } catch (const std::length_error&) {
        return NOMEM;   // a size no container can hold
    } catch (...) {
        return ORVO_UNEXPECTED_FAILURE;
    }
}

int abortCode() { return abortRequested() ? HOST_ABORTED : 0; }

int notBuilt(const char* operationName) {
    notice("%s is not built yet\r", operationName);
    return ORVO_NOT_BUILT;
}

// ---- input waves -------------------------------------------------------------

int getInputWave(waveHndl wave, int requiredType, InputWave& info) {
    // Resetting first means a failed call never leaves values from an earlier wave in info.
    info = InputWave{};
    if (!wave) return NOWAV;
    info.wave = wave;
    info.type = WaveType(wave);
    // The type is compared whole, so a 32-bit complex wave, whose type carries an extra bit, is
    // refused too. A requiredType other than the two tested here lets every type through.
    if (requiredType == NT_FP32 && info.type != NT_FP32)
        return refuseInput(wave, ORVO_NEED_FP32, "must hold 32-bit floats");
    if (requiredType == NT_FP64 && info.type != NT_FP64)
        return refuseInput(wave, ORVO_NEED_FP64, "must hold 64-bit floats");
    if (int err = MDGetWaveDimensions(wave, &info.numDims, info.dims)) return err;
    if (int err = MDGetWaveScaling(wave, 0, &info.delta, &info.offset)) return err;
    return 0;
}

int requireTimeDomain(const InputWave& info) {
    // NaN fails as well: only a delta known to be below 1 s passes.
    if (info.delta < 1.0) return 0;
    // The buffer may be local because refuseInput copies the text into its own string before
    // returning.
    char problem[128];
    snprintf(problem, sizeof problem, "has a row delta of %g; a time signal needs one below 1 s", info.delta);
    return refuseInput(info.wave, ORVO_BAD_X_SCALING, problem);
}

int refuseInput(waveHndl wave, int code, const char* problem) {
    char param[MAX_OBJ_NAME + 1] = {}, name[MAX_OBJ_NAME + 1] = {};
    if (wave) WaveName(wave, name);
    std::string text;
    if (GetOperationWaveParameter(wave, param) == 0 && param[0])
        text = std::string(param) + " (wave " + name + ") " + problem;
    else
        text = std::string("wave ") + name + " " + problem;
    SetOperationErrorText(text.c_str());
    return code;
}

int getSignalWave(waveHndl wave, InputWave& info) {
    if (int err = getInputWave(wave, NT_FP32, info)) return err;
    return requireTimeDomain(info);
}

int getWaveData(waveHndl wave, void** data) {
    *data = nullptr;
    // The offset is in bytes from the start of the block the handle points to, hence the char
    // pointer arithmetic. On failure *data stays null.
    BCInt offset = 0;
    if (int err = MDAccessNumericWaveData(wave, 0, &offset)) return err;
    *data = reinterpret_cast<char*>(*wave) + offset;
    return 0;
}

int getRowRange(WaveRange& range, RowRange& rows) {
    rows = RowRange{};
    rows.specified = range.rangeSpecified != 0;
    return CalcWaveRange(&range, &rows.first, &rows.last);
}

// ---- names -------------------------------------------------------------------

void copyName(char out[MAX_OBJ_NAME + 1], const char* name) {
    if (!name) name = "";
    // The bounded length keeps n at MAX_OBJ_NAME or less, so the terminator fits in out. A null
    // name has already become an empty one. The two buffers must not overlap, as memcpy requires.
    size_t n = strnlen(name, MAX_OBJ_NAME);
    memcpy(out, name, n);
    out[n] = '\0';
}

void joinName(char out[MAX_OBJ_NAME + 1], const char* base, const char* suffix) {
    // Joining in a separate buffer lets out be the same array as base. The cut falls on the end of
    // the suffix: with a 255-character limit, a 253-character base and "_thing" keep only "_t".
    char joined[2 * (MAX_OBJ_NAME + 1)];
    snprintf(joined, sizeof joined, "%s%s", base ? base : "", suffix ? suffix : "");
    copyName(out, joined);
}

int getStringParam(Handle text, char out[MAX_OBJ_NAME + 1]) {
    out[0] = '\0';
    if (!text) return NULL_STRING_HANDLE;
    return GetCStringFromHandle(text, out, MAX_OBJ_NAME);
}

int getBaseName(int nEncountered, int nParamSet, Handle baseNameStr, const char* fixedBase,
                waveHndl mainInput, char out[MAX_OBJ_NAME + 1]) {
    out[0] = '\0';
    // The input wave matters only when the flag is absent, so a null mainInput is no error once
    // the flag was given.
    if (nEncountered) {
        if (nParamSet) return getStringParam(baseNameStr, out);
        copyName(out, fixedBase);
        return 0;
    }
    if (!mainInput) return NOWAV;
    char name[MAX_OBJ_NAME + 1] = {};
    WaveName(mainInput, name);
    copyName(out, name);
    return 0;
}

// ---- destinations ------------------------------------------------------------

int beginDestinations(DestContext& ctx, int dfEncountered, DataFolderHandle df) {
    ctx = DestContext{};
    if (!dfEncountered) return 0;
    if (!df) return NULL_DATAFOLDER_REF;
    ctx.useDF = true;
    ctx.df = df;
    return 0;
}

void resolveDest(DestContext& ctx, int encountered, const DataFolderAndName& spec, int paramSet,
                 const char* defaultName, DestWave& dest) {
    // The reset clears dest.name before the copy, so neither name passed in may point into dest.
    dest = DestWave{};
    bool named = encountered != 0 && paramSet != 0;
    if (named) {
        copyName(dest.name, spec.name);
        dest.refId = paramSet;
        if (ctx.useDF) {
            dest.folder = ctx.df;
        } else {
            dest.folder = spec.dfH;
            // Remembered even when the folder is null, which is why a separate flag exists. Each
            // named destination overwrites the last: named in X, default, named in Y, default
            // gives X, X, Y, Y.
            ctx.haveNamedFolder = true;
            ctx.namedFolder = spec.dfH;
        }
        return;
    }
    resolveDefaultDest(ctx, defaultName, dest);
}

void resolveDefaultDest(DestContext& ctx, const char* defaultName, DestWave& dest) {
    // refId stays 0 here, which later tells finishDest that there is no caller reference to bind.
    dest = DestWave{};
    copyName(dest.name, defaultName);
    if (ctx.useDF)
        dest.folder = ctx.df;
    else if (ctx.haveNamedFolder)
        dest.folder = ctx.namedFolder;
}

int makeDestWave(DestWave& dest, int options, CountInt rows, CountInt columns, CountInt layers,
                 CountInt chunks, int type) {
    // The size list ends at its first 0, as a wave's sizes do. A wave of 0
    // rows is empty whatever follows; a size after a 0 column or layer count
    // is refused, not dropped: the caller would count that 0 as 1 and write
    // past the wave (40 rows made for 40 x 1 x 8 written).
    dest.wave = nullptr;
    dest.created = 0;
    CountInt sizes[MAX_DIMENSIONS + 1] = {rows, columns, layers, chunks, 0};
    // Clearing the later sizes lets 0 x 8 pass the loop below as an empty wave, while 40 x 0 x 8
    // is refused at the third size.
    if (rows == 0) sizes[1] = sizes[2] = sizes[3] = 0;
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        if (sizes[d] < 0) return HOST_BAD_DIMENSIONS;
        if (d > 0 && sizes[d] > 0 && sizes[d - 1] == 0) return HOST_BAD_DIMENSIONS;
    }
    return GetOperationDestWave(dest.folder, dest.name, dest.refId, options, sizes, type,
                                &dest.wave, &dest.created);
}

int finishDest(const DestWave& dest) {
    // A destination that was never made counts as success, so optional outputs can be passed
    // without a test.
    if (!dest.wave) return 0;
    WaveHandleModified(dest.wave);
    if (dest.refId != 0) return SetOperationWaveRef(dest.wave, dest.refId);
    return 0;
}

bool destLandsOn(const DestWave& dest, waveHndl wave) {
    // Without the null test, a destination that does not exist yet would match a null wave, as
    // both sides would be null.
    return wave != nullptr && FetchWaveFromDataFolder(dest.folder, dest.name) == wave;
}

// Turns null into the actual current folder, so that a null folder and an explicit handle to the
// current one compare equal in sameDestination.
static DataFolderHandle folderOrCurrent(DataFolderHandle folder) {
    if (folder) return folder;
    DataFolderHandle current = nullptr;
    GetCurrentDataFolder(&current);
    return current;
}

bool sameDestination(const DestWave& a, const DestWave& b) {
    return folderOrCurrent(a.folder) == folderOrCurrent(b.folder) && strcasecmp(a.name, b.name) == 0;
}

namespace {

// The host's rule for names: a letter followed by letters, digits or '_'.
bool isWaveName(const char* name) {
    // The cast matters because isalpha is undefined for negative char values. An empty name fails
    // here, as its terminator is no letter.
    if (!isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (const char* c = name; *c; ++c)
        if (!isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
    return true;
}

}  // namespace

int checkDestName(const char* operationName, const DestWave& dest) {
    if (!isWaveName(dest.name)) {
        notice("%s: \"%s\" is not a valid wave name\r", operationName, dest.name);
        return HOST_BAD_NAME;
    }
    int kind = 0;
    // A non-zero result is taken as the name being free. An existing wave passes too; whether it
    // may be replaced is settled by the options given to makeDestWave.
    if (GetDataFolderObject(dest.folder, dest.name, &kind, nullptr) == 0 && kind != WAVE_OBJECT) {
        notice("%s: %s names a %s, not a wave\r", operationName, dest.name,
               kind == DATAFOLDER_OBJECT ? "data folder" : "variable");
        return HOST_BAD_NAME;
    }
    return 0;
}

// Checks every name before comparing any pair, so a bad name is reported ahead of a clash.
// Starting b after a compares each pair once and never a destination with itself.
int refuseSharedDestinations(const char* operationName, std::initializer_list<const DestWave*> dests) {
    for (const DestWave* d : dests)
        if (d)
            if (int err = checkDestName(operationName, *d)) return err;
    for (auto a = dests.begin(); a != dests.end(); ++a) {
        if (!*a) continue;
        for (auto b = a + 1; b != dests.end(); ++b) {
            if (!*b || !sameDestination(**a, **b)) continue;
            notice("%s: two destinations name one wave, %s\r", operationName, (*a)->name);
            return ORVO_EXCLUSIVE_FLAGS;
        }
    }
    return 0;
}

int HeldWaves::hold(waveHndl wave) {
    if (!wave) return 0;
    // The wave is recorded only after the hold succeeds, so releaseAll releases nothing that was
    // not held. Holding one wave twice records it twice and releases it twice.
    if (int err = HoldWave(wave)) return err;
    waves.push_back(wave);
    return 0;
}

// Releases in reverse order of holding. Clearing the list afterwards makes a second call harmless,
// which matters because the destructor calls this again after an explicit release.
void HeldWaves::releaseAll() {
    for (auto it = waves.rbegin(); it != waves.rend(); ++it) {
        waveHndl w = *it;
        ReleaseWave(&w);
    }
    waves.clear();
}

// ---- scaling and units -------------------------------------------------------

int setDimScaling(waveHndl wave, int dimension, double delta, double offset) {
    return MDSetWaveScaling(wave, dimension, &delta, &offset);
}

int setUnits(waveHndl wave, int dimension, const char* units) {
    return MDSetWaveUnits(wave, dimension, units);
}

// ---- output variables, notices, alerts -----------------------------------------

int setNumVars(std::initializer_list<NumVar> vars) {
    for (const NumVar& v : vars)
        if (int err = SetOperationNumVar(v.name, v.value)) return err;
    return 0;
}

int setStrVars(std::initializer_list<StrVar> vars) {
    for (const StrVar& v : vars)
        if (int err = SetOperationStrVar(v.name, v.value ? v.value : "")) return err;
    return 0;
}

int setVarsInFolder(DataFolderHandle folder, std::initializer_list<NumVar> nums,
                    std::initializer_list<StrVar> strs) {
    DataFolderHandle previous = nullptr;
    if (folder) {
        // The current folder is read before it is changed, so a failure here returns with nothing
        // to restore.
        if (GetCurrentDataFolder(&previous) != 0 || !previous) return NULL_DATAFOLDER_REF;
        if (SetCurrentDataFolder(folder) != 0) return NULL_DATAFOLDER_REF;
    }
    int err = setNumVars(nums);
    if (!err) err = setStrVars(strs);
    // The restoring call stands before the !err test on purpose: swapped, short-circuiting would
    // skip the restore after a failed variable. An earlier error is kept over a failed restore.
    if (folder && SetCurrentDataFolder(previous) != 0 && !err) err = NULL_DATAFOLDER_REF;
    return err;
}

static std::string formatText(const char* format, va_list args) {
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy taken beforehand.
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (n > 0) {
        // vsnprintf also writes a terminator, so "abc" needs 4 characters; the second resize trims
        // the string back to 3. An empty or failed format gives an empty string.
        text.resize(static_cast<size_t>(n) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

void notice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    // The empty test must come first, since back() on an empty string is undefined. Empty text
    // prints as a lone "\r".
    if (text.empty() || text.back() != '\r') text += '\r';
    XOPNotice2(text.c_str(), 0);
}

void alert(const char* title, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    XOPOKAlert(title, text.c_str());
}

}  // namespace orvo
