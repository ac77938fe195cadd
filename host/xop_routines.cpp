// The host routines of frame/host_interface.h, on the active Host.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_state.h"

using namespace orvo::host;
using orvo::HostAlert;
using orvo::HostState;

namespace {

// Sizes from a list of MAX_DIMENSIONS + 1 entries where 0 ends the list;
// with keepFrom, -1 keeps that dimension of the wave.
int dimsFromList(const CountInt list[], CountInt out[MAX_DIMENSIONS], const Wave* keepFrom) {
    // Clearing out first leaves the dimensions after the terminating 0 at zero. With a wave of 3
    // by 7 in keepFrom, the list {5, -1, 0} gives 5, 7 and zeros. Without keepFrom a -1 is refused
    // like other negative sizes.
    for (int d = 0; d < MAX_DIMENSIONS; ++d) out[d] = 0;
    if (!list) return HOST_BAD_DIMENSIONS;
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        CountInt n = list[d];
        if (n == -1 && keepFrom) n = keepFrom->dims[d];
        if (n < 0) return HOST_BAD_DIMENSIONS;
        out[d] = n;
        if (n == 0) break;
    }
    return 0;
}

// dst needs room for maxChars + 1 bytes. Longer text is cut without an error, so callers that must
// not truncate check the length first.
void copyOut(const std::string& s, char* dst, size_t maxChars) {
    size_t n = std::min(s.size(), maxChars);
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

bool validDim(int d) { return d >= 0 && d < MAX_DIMENSIONS; }

// Undoes WMNewHandle, which returns the address of the record's data member. The cast holds only
// while data is the first member of HandleRec.
HandleRec* recOf(Handle h) { return reinterpret_cast<HandleRec*>(h); }

// Looks the pointer up without dereferencing it, so a handle already disposed can be tested. With
// no Host there is no registry, and a non-null handle is taken as live.
bool liveHandle(Handle h) {
    if (!h) return false;
    if (!g_host) return true;
    std::lock_guard<std::mutex> lock(g_host->handleMutex);
    return g_host->handles.count(recOf(h)) != 0;
}

// A null dfH means the current folder. Callers test the result for null, which is what they get
// when no Host is active.
Folder* folderOrCurrent(DataFolderHandle dfH) {
    if (dfH) return folderOf(dfH);
    return g_host ? g_host->current : nullptr;
}

bool listed(const std::vector<std::string>& names, const char* name) {
    for (const std::string& n : names)
        if (equalNoCase(n, name)) return true;
    return false;
}

// Queues an output variable rather than creating it. The name must be in the list of matching type
// that the running operation registered, compared without case.
int setOperationVar(const char* varName, bool isString, double num, const char* str) {
    if (!g_host || !varName) return HOST_BAD_ARGUMENT;
    HostState& hs = *g_host;
    if (!hs.running) return HOST_BAD_ARGUMENT;
    if (!listed(isString ? hs.running->strVars : hs.running->numVars, varName)) return HOST_UNKNOWN_NAME;
    // A wave or data folder of this name in the current folder blocks the variable, while an
    // existing variable does not.
    const Folder::Entry* e = findEntry(hs.current, varName);
    if (e && (e->kind == WAVE_OBJECT || e->kind == DATAFOLDER_OBJECT)) return NAME_IN_USE;
    // Entries are keyed by folder and name, so a second value set in the same folder replaces the
    // first. After a change of current folder the same name gets its own entry.
    for (PendingVar& p : hs.pendingVars) {
        if (p.folder == hs.current && equalNoCase(p.name, varName)) {
            p.isString = isString;
            p.num = num;
            p.str = str ? str : "";
            return 0;
        }
    }
    hs.pendingVars.push_back({varName, isString, num, str ? str : "", hs.current});
    return 0;
}

}  // namespace

extern "C" {

// Stays 0 until XOPInit runs with a Host active.
int igorVersion = 0;

// ---- start-up and messages -------------------------------------------------

void XOPInit(IORecHandle) {
    if (g_host) igorVersion = g_host->options.version;
}

void SetXOPEntry(void (*entryPoint)(void)) {
    if (g_host) g_host->entry = entryPoint;
}

int RegisterOperation(const char* cmdTemplate, const char* runtimeNumVarList,
                      const char* runtimeStrVarList, int runtimeParamStructSize,
                      const void* runtimeAddress, int options) {
    (void)options;  // every operation runs on the main thread, one call at a time
    if (!g_host) return HOST_BAD_ARGUMENT;
    HostState& hs = *g_host;
    // Counted before the checks, so calls that are then rejected count too. failAt picks a call by
    // this number.
    ++hs.registrations;
    // While loading, the chosen call returns failCode with nothing added to errors.
    if (hs.loading && hs.failAt == hs.registrations) return hs.failCode;
    if (!cmdTemplate) return HOST_TEMPLATE_ERROR;
    auto op = std::make_unique<Operation>();
    std::string error;
    // Logs the reason and hands the code back, so a rejection can be written as one return
    // statement.
    auto report = [&](int code, const std::string& what) {
        hs.errors.push_back("error " + std::to_string(code) + " at <load>: " + what);
        return code;
    };
    if (parseTemplate(cmdTemplate, op->tmpl, error))
        return report(HOST_TEMPLATE_ERROR, "template \"" + std::string(cmdTemplate) + "\": " + error);
    const std::string& name = op->tmpl.name;
    // The sizes must match exactly, because the offsets computed from the template are only right
    // for a record laid out the same way. A struct that lacks one int the template implies, for
    // instance, would shift the members after it.
    if (op->tmpl.recordSize != runtimeParamStructSize)
        return report(HOST_RECORD_SIZE_MISMATCH,
                      name + ": the parameter record has " + std::to_string(runtimeParamStructSize) +
                          " bytes but the template gives " + std::to_string(op->tmpl.recordSize));
    if (!runtimeAddress) return report(HOST_BAD_ARGUMENT, name + ": no execute routine");
    // The lower-case key makes operation names unique regardless of case.
    std::string key = lower(name);
    if (hs.operationIndex.count(key)) return report(HOST_DUPLICATE_OPERATION, name + " is registered twice");
    // Splits on ';' and skips empty pieces, so "V_a;V_b;" gives two names and a null list gives
    // none. One invalid name rejects the whole registration.
    auto splitList = [&](const char* list, std::vector<std::string>& out) {
        std::string s = list ? list : "";
        size_t i = 0;
        while (i < s.size()) {
            size_t j = s.find(';', i);
            if (j == std::string::npos) j = s.size();
            std::string n = s.substr(i, j - i);
            if (!n.empty()) {
                if (!isValidName(n)) return false;
                out.push_back(n);
            }
            i = j + 1;
        }
        return true;
    };
    if (!splitList(runtimeNumVarList, op->numVars) || !splitList(runtimeStrVarList, op->strVars))
        return report(HOST_TEMPLATE_ERROR, name + ": an output variable list holds an invalid name");
    op->recordSize = runtimeParamStructSize;
    op->execute = reinterpret_cast<int (*)(void*)>(const_cast<void*>(runtimeAddress));
    // The size before push_back is the index the operation is about to take, so these two lines
    // must keep their order. They come after the last check, so a rejected registration leaves no
    // trace in either table.
    hs.operationIndex[key] = hs.operations.size();
    hs.operations.push_back(std::move(op));
    return 0;
}

int GetXOPMessage(void) { return g_host ? g_host->ioRec.message : 0; }

XOPIORecParam GetXOPItem(int itemNumber) {
    // An item number out of range gives 0, which a caller cannot tell from an item whose value is
    // 0.
    if (!g_host || itemNumber < 0 || itemNumber >= static_cast<int>(g_host->ioRec.items.size())) return 0;
    return g_host->ioRec.items[itemNumber];
}

void SetXOPResult(XOPIORecResult result) {
    if (g_host) g_host->ioRec.result = result;
}

// ---- parameters ------------------------------------------------------------

int GetCStringFromHandle(Handle h, char* str, int maxChars) {
    // maxChars does not count the terminator, so str needs maxChars + 1 bytes.
    if (!str || maxChars < 0) return HOST_BAD_ARGUMENT;
    // Done before the handle is tested, so str is a valid empty string even when
    // NULL_STRING_HANDLE is returned.
    str[0] = 0;
    if (!h || !*h) return NULL_STRING_HANDLE;
    // Text longer than maxChars is cut and the call still returns 0.
    BCInt n = std::min<BCInt>(WMGetHandleSize(h), maxChars);
    std::memcpy(str, *h, static_cast<size_t>(n));
    str[n] = 0;
    return 0;
}

// Turns a range into inclusive row numbers with start <= end, both inside the wave. The outputs
// are left unwritten when an error is returned.
int CalcWaveRange(WaveRangeRecPtr wrp, IndexInt* startPtr, IndexInt* endPtr) {
    if (!wrp || !startPtr || !endPtr) return HOST_BAD_ARGUMENT;
    Wave* w = waveOf(wrp->waveH);
    if (!w) return NOWAV;
    CountInt rows = w->dims[0];
    if (rows <= 0) return WAVE_HAS_NO_POINTS;
    if (!wrp->rangeSpecified) {
        *startPtr = 0;
        *endPtr = rows - 1;
        return 0;
    }
    double a = wrp->startCoord, b = wrp->endCoord;
    if (std::isnan(a) || std::isnan(b)) return HOST_BAD_ARGUMENT;
    // Scaled coordinates become fractional row numbers: with offset 10 and delta 0.5, coordinate
    // 12 gives (12 - 10) / 0.5 = row 4. Point ranges skip this step.
    if (!wrp->isPoint) {
        a = (a - w->offset[0]) / w->delta[0];
        b = (b - w->offset[0]) / w->delta[0];
    }
    auto clip = [&](double v) -> IndexInt {
        // Written as a negated test so that NaN, which 0 / 0 gives for a zero delta, also lands on
        // row 0.
        if (!(v > 0)) return 0;
        // Clipping comes before the rounding, so infinite or huge values never reach llround. With
        // 10 rows, 12 becomes 9 and 2.5 rounds to 3.
        if (v >= static_cast<double>(rows - 1)) return rows - 1;
        return static_cast<IndexInt>(std::llround(v));
    };
    IndexInt p1 = clip(a), p2 = clip(b);
    // Puts a range given backwards, or reversed by a negative delta, into ascending order.
    if (p1 > p2) std::swap(p1, p2);
    *startPtr = p1;
    *endPtr = p2;
    return 0;
}

// ---- destinations ----------------------------------------------------------

// A wave the running operation writes as a destination (removed if it is aborted).
static void noteCallDest(HostState& hs, Wave* w) {
    // Each wave is listed once, however often it is requested. Outside a running operation nothing
    // is recorded.
    if (hs.running && w && std::find(hs.callDests.begin(), hs.callDests.end(), w) == hs.callDests.end())
        hs.callDests.push_back(w);
}

int GetOperationDestWave(DataFolderHandle dfH, const char* name, int destWaveRefIdentifier,
                         int options, CountInt dimensionSizes[], int dataType,
                         waveHndl* destWaveH, int* destWaveCreated) {
    (void)destWaveRefIdentifier;    // bound by SetOperationWaveRef
    if (!g_host || !destWaveH) return HOST_BAD_ARGUMENT;
    HostState& hs = *g_host;
    *destWaveH = nullptr;
    // Stays 0 when an existing wave is reused, and becomes 1 only on the two paths that make a new
    // wave.
    if (destWaveCreated) *destWaveCreated = 0;
    if (!isSupportedType(dataType)) return HOST_WRONG_WAVE_TYPE;
    CountInt dims[MAX_DIMENSIONS];
    if (int rc = dimsFromList(dimensionSizes, dims, nullptr)) return rc;
    // The contents-undefined bit is turned into cleared and then stripped from options, because
    // the options == 0 test below must see only the remaining bits.
    const bool cleared = (options & kOpDestWaveContentsUndefined) == 0;
    options &= ~kOpDestWaveContentsUndefined;
    // A free wave is owned by hs.freeWaves, not by a folder. It is therefore not checked against
    // existing names, and a missing or invalid name is replaced by a placeholder.
    if (options & kOpDestWaveMakeFreeWave) {
        std::unique_ptr<Wave> w;
        std::string freeName = name && isValidName(name) ? name : "_free_";
        if (int rc = newWave(freeName, dataType, dims, w, cleared)) return rc;
        w->isFree = true;
        *destWaveH = handleOf(w.get());
        hs.freeWaves.push_back(std::move(w));
        if (destWaveCreated) *destWaveCreated = 1;
        return 0;
    }
    if (!name || !isValidName(name)) return HOST_BAD_NAME;
    Folder* f = folderOrCurrent(dfH);
    if (!f) return HOST_NO_SUCH_FOLDER;
    const Folder::Entry* e = findEntry(f, name);
    // An object of another kind under this name gives HOST_BAD_NAME, where MDMakeWave returns
    // NAME_IN_USE.
    if (e && e->kind != WAVE_OBJECT) return HOST_BAD_NAME;
    if (e) {
        Wave* w = static_cast<Wave*>(e->object);
        // With no options left the existing wave is not altered. NAME_IN_USE is returned together
        // with a valid handle, and the wave is still recorded as a destination, so callers should
        // not treat this code as a plain failure.
        if (options == 0) {
            *destWaveH = handleOf(w);
            noteCallDest(hs, w);
            return NAME_IN_USE;
        }
        // The overwrite option goes through resetWave, which also receives cleared. Other options
        // change type and dimensions through changeWaveFlat, where cleared plays no part.
        int rc = (options & kOpDestWaveOverwriteExistingWave) ? resetWave(*w, dataType, dims, cleared)
                                                                : changeWaveFlat(*w, dataType, dims);
        if (rc) return rc;
        *destWaveH = handleOf(w);
        noteCallDest(hs, w);
        return 0;
    }
    std::unique_ptr<Wave> w;
    // The unique_ptr owns the new wave until adoptWave takes it over for the folder.
    if (int rc = newWave(name, dataType, dims, w, cleared)) return rc;
    *destWaveH = handleOf(adoptWave(f, std::move(w)));
    noteCallDest(hs, waveOf(*destWaveH));
    if (destWaveCreated) *destWaveCreated = 1;
    return 0;
}

int SetOperationWaveRef(waveHndl waveH, int waveRefIdentifier) {
    if (!g_host) return HOST_BAD_ARGUMENT;
    HostState& hs = *g_host;
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    // Only identifiers listed in issuedRefIds are accepted, so an operation cannot bind a
    // reference it was not given.
    if (std::find(hs.issuedRefIds.begin(), hs.issuedRefIds.end(), waveRefIdentifier) == hs.issuedRefIds.end())
        return HOST_BAD_ARGUMENT;
    // Records the wave's name, not its handle.
    hs.waveRefs.emplace_back(waveRefIdentifier, w->name);
    return 0;
}

// ---- waves -----------------------------------------------------------------

int WaveType(waveHndl waveH) {
    Wave* w = waveOf(waveH);
    // -1 marks a missing wave.
    return w ? w->type : -1;
}

CountInt WavePoints(waveHndl waveH) {
    Wave* w = waveOf(waveH);
    return w ? pointCount(*w) : 0;
}

void WaveName(waveHndl waveH, char name[MAX_OBJ_NAME + 1]) {
    if (!name) return;
    Wave* w = waveOf(waveH);
    // A missing wave gives an empty name, so the buffer is terminated in both cases.
    copyOut(w ? w->name : std::string(), name, MAX_OBJ_NAME);
}

void* WaveData(waveHndl waveH) {
    Wave* w = waveOf(waveH);
    // Text elements live in w->text as strings, so there is no numeric block to point to.
    if (!w || w->type == TEXT_WAVE_TYPE) return nullptr;
    return dataOf(*w);
}

int MDGetWaveDimensions(waveHndl waveH, int* numDimensions, CountInt dimSizes[]) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    if (numDimensions) *numDimensions = dimensionCount(*w);
    // dimSizes needs MAX_DIMENSIONS + 1 entries. The closing 0 gives the list the form that
    // dimsFromList reads, so it can be passed back to MDChangeWave.
    if (dimSizes) {
        for (int d = 0; d < MAX_DIMENSIONS; ++d) dimSizes[d] = w->dims[d];
        dimSizes[MAX_DIMENSIONS] = 0;
    }
    return 0;
}

int MDChangeWave(waveHndl waveH, int dataType, CountInt dimSizes[]) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    CountInt dims[MAX_DIMENSIONS];
    // Passing w allows -1 to keep a dimension: {-1, 3, 0} on a wave of 100 rows asks for 100 by 3.
    if (int rc = dimsFromList(dimSizes, dims, w)) return rc;
    return changeWaveFlat(*w, dataType, dims);
}

int MDMakeWave(waveHndl* waveHPtr, const char* waveName, DataFolderHandle dfH,
               CountInt dimSizes[], int type, int overwrite) {
    if (!g_host || !waveHPtr) return HOST_BAD_ARGUMENT;
    *waveHPtr = nullptr;
    if (!waveName || !isValidName(waveName)) return HOST_BAD_NAME;
    if (!isSupportedType(type)) return HOST_WRONG_WAVE_TYPE;
    CountInt dims[MAX_DIMENSIONS];
    if (int rc = dimsFromList(dimSizes, dims, nullptr)) return rc;
    Folder* f = folderOrCurrent(dfH);
    if (!f) return HOST_NO_SUCH_FOLDER;
    const Folder::Entry* e = findEntry(f, waveName);
    if (e) {
        // Without overwrite an existing wave is refused and the output handle stays null, unlike
        // GetOperationDestWave, which returns the handle with the same code.
        if (e->kind != WAVE_OBJECT || !overwrite) return NAME_IN_USE;
        Wave* w = static_cast<Wave*>(e->object);
        // The wave is reset in place, so the folder keeps the same Wave object.
        if (int rc = resetWave(*w, type, dims)) return rc;
        *waveHPtr = handleOf(w);
        noteCallDest(*g_host, w);
        return 0;
    }
    std::unique_ptr<Wave> w;
    if (int rc = newWave(waveName, type, dims, w)) return rc;
    *waveHPtr = handleOf(adoptWave(f, std::move(w)));
    // Waves made this way count as destinations of the running operation, as those from
    // GetOperationDestWave do.
    noteCallDest(*g_host, waveOf(*waveHPtr));
    return 0;
}

int KillWave(waveHndl waveH) {
    Wave* w = waveOf(waveH);
    if (!g_host || !w) return NOWAV;
    // A held wave stays until ReleaseWave has balanced each HoldWave.
    if (w->holds > 0) return HOST_WAVE_IN_USE;
    disposeWave(*g_host, w);
    return 0;
}

int MDGetWaveScaling(waveHndl waveH, int dimension, double* sfA, double* sfB) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    if (!sfA || !sfB) return HOST_BAD_ARGUMENT;
    // Dimension -1 addresses the full scale of the data, with sfA taken from fullScale[1] and sfB
    // from fullScale[0]. For a real dimension sfA is the step and sfB the offset, the pair
    // CalcWaveRange uses.
    if (dimension == -1) {
        *sfA = w->fullScale[1];
        *sfB = w->fullScale[0];
        return 0;
    }
    if (!validDim(dimension)) return HOST_BAD_ARGUMENT;
    *sfA = w->delta[dimension];
    *sfB = w->offset[dimension];
    return 0;
}

int MDSetWaveScaling(waveHndl waveH, int dimension, const double* sfA, const double* sfB) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    // The index order mirrors MDGetWaveScaling, so a pair read there can be written back here. A
    // null pointer leaves its value as it was, which allows one of the two to be set alone.
    if (dimension == -1) {
        if (sfA) w->fullScale[1] = *sfA;
        if (sfB) w->fullScale[0] = *sfB;
        return 0;
    }
    if (!validDim(dimension)) return HOST_BAD_ARGUMENT;
    if (sfA) w->delta[dimension] = *sfA;
    if (sfB) w->offset[dimension] = *sfB;
    return 0;
}

int MDGetWaveUnits(waveHndl waveH, int dimension, char units[MAX_UNIT_CHARS + 1]) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    // Dimension -1 selects the units of the data values instead of those of an axis.
    if (!units || (dimension != -1 && !validDim(dimension))) return UNITS_ERR;
    copyOut(dimension == -1 ? w->dataUnits : w->units[dimension], units, MAX_UNIT_CHARS);
    return 0;
}

int MDSetWaveUnits(waveHndl waveH, int dimension, const char* units) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    if (dimension != -1 && !validDim(dimension)) return UNITS_ERR;
    // Null clears the units. A string that is too long is refused, not cut, and the old units
    // stay.
    std::string u = units ? units : "";
    if (u.size() > MAX_UNIT_CHARS) return UNITS_ERR;
    (dimension == -1 ? w->dataUnits : w->units[dimension]) = u;
    return 0;
}

int MDGetDimensionLabel(waveHndl waveH, int dimension, IndexInt element,
                        char label[MAX_DIM_LABEL_CHARS + 1]) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    if (!label || !validDim(dimension)) return HOST_BAD_ARGUMENT;
    label[0] = 0;
    // Element -1 means the label of the dimension as a whole.
    if (element == -1) {
        copyOut(w->dimLabel[dimension], label, MAX_DIM_LABEL_CHARS);
        return 0;
    }
    if (element < 0 || element >= w->dims[dimension]) return HOST_INDEX_OUT_OF_RANGE;
    const auto& labels = w->labels[dimension];
    // The label list may be shorter than the dimension. An element beyond its end has no label, so
    // the result is the empty string with a return of 0.
    if (static_cast<size_t>(element) < labels.size())
        copyOut(labels[static_cast<size_t>(element)], label, MAX_DIM_LABEL_CHARS);
    return 0;
}

int MDSetDimensionLabel(waveHndl waveH, int dimension, IndexInt element, const char* label) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    if (!validDim(dimension)) return HOST_BAD_ARGUMENT;
    // A null label clears the stored one.
    std::string text = label ? label : "";
    if (text.size() > MAX_DIM_LABEL_CHARS) return HOST_BAD_ARGUMENT;
    if (element == -1) {
        w->dimLabel[dimension] = text;
        return 0;
    }
    if (element < 0 || element >= w->dims[dimension]) return HOST_INDEX_OUT_OF_RANGE;
    auto& labels = w->labels[dimension];
    // The list grows only as far as needed: labelling element 4 when it is empty makes five
    // entries, the first four of them blank.
    if (labels.size() <= static_cast<size_t>(element)) labels.resize(static_cast<size_t>(element) + 1);
    labels[static_cast<size_t>(element)] = text;
    return 0;
}

namespace {

// Converts one index per dimension into a position in w.text, with the first dimension varying
// fastest. For a 3 by 4 wave, row 2 of column 1 is 2 + 1 * 3 = 5. indices must hold MAX_DIMENSIONS
// entries, and flat is written only on success.
int textIndex(const Wave& w, const IndexInt indices[], CountInt* flat) {
    if (w.type != TEXT_WAVE_TYPE) return HOST_WRONG_WAVE_TYPE;
    if (!indices) return HOST_BAD_ARGUMENT;
    CountInt f = 0, stride = 1;
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        // An unused higher dimension counts as size 1, so its index must be 0. The row dimension
        // keeps its 0, so an empty wave refuses every index.
        CountInt n = (d == 0 || w.dims[d] > 0) ? w.dims[d] : 1;
        if (indices[d] < 0 || indices[d] >= n) return HOST_INDEX_OUT_OF_RANGE;
        f += indices[d] * stride;
        stride *= n;
    }
    *flat = f;
    return 0;
}

}  // namespace

int MDSetTextWavePointValue(waveHndl waveH, IndexInt indices[], Handle textH) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    CountInt i;
    if (int rc = textIndex(*w, indices, &i)) return rc;
    // Checked after the index, so a bad index is reported first when both are wrong.
    if (!textH) return NULL_STRING_HANDLE;
    w->text[static_cast<size_t>(i)] = handleText(textH);
    return 0;
}

int MDGetTextWavePointValue(waveHndl waveH, IndexInt indices[], Handle textH) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    CountInt i;
    if (int rc = textIndex(*w, indices, &i)) return rc;
    if (!textH) return NULL_STRING_HANDLE;
    const std::string& s = w->text[static_cast<size_t>(i)];
    // The resize has to come before the copy, because it can move the block and so change *textH.
    // The text is stored without a terminator; its length is the handle size.
    if (int rc = WMSetHandleSize(textH, static_cast<BCInt>(s.size()))) return rc;
    if (!s.empty()) std::memcpy(*textH, s.data(), s.size());
    return 0;
}

int MDAccessNumericWaveData(waveHndl waveH, int accessMode, BCInt* dataOffset) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    // Mode 0 is the only access mode supported.
    if (accessMode != 0 || !dataOffset) return HOST_BAD_ARGUMENT;
    // Text waves have no numeric block, so no offset applies to them. For the others it is the
    // same constant.
    if (w->type == TEXT_WAVE_TYPE) return HOST_WRONG_WAVE_TYPE;
    *dataOffset = kWaveDataOffset;
    return 0;
}

int HoldWave(waveHndl waveH) {
    Wave* w = waveOf(waveH);
    if (!w) return NOWAV;
    // Holds are counted, so two calls need two releases. KillWave refuses the wave while the count
    // is above zero.
    ++w->holds;
    return 0;
}

int ReleaseWave(waveHndl* waveHPtr) {
    if (!waveHPtr) return HOST_BAD_ARGUMENT;
    Wave* w = waveOf(*waveHPtr);
    if (!w) return NOWAV;
    *waveHPtr = nullptr;
    // The caller's handle has been cleared by now, so it is given up even when the wave was not
    // held and an error is returned.
    if (w->holds <= 0) return HOST_BAD_ARGUMENT;
    --w->holds;
    // The last release disposes of a free wave whose command has already ended. Otherwise the wave
    // stays, and nothing may touch w after this line when it does not.
    if (w->holds == 0 && w->isFree && w->commandEnded && g_host) disposeWave(*g_host, w);
    return 0;
}

void WaveHandleModified(waveHndl waveH) {
    // Increments a change counter; a missing wave is ignored.
    if (Wave* w = waveOf(waveH)) ++w->modified;
}

waveHndl FetchWaveFromDataFolder(DataFolderHandle dfH, const char* name) {
    if (!name) return nullptr;
    return handleOf(findWave(folderOrCurrent(dfH), name));
}

// ---- data folders ----------------------------------------------------------

int GetRootDataFolder(int, DataFolderHandle* rootDFHPtr) {
    if (!g_host || !rootDFHPtr) return HOST_BAD_ARGUMENT;
    *rootDFHPtr = handleOf(g_host->root.get());
    return 0;
}

int GetCurrentDataFolder(DataFolderHandle* currentDFHPtr) {
    if (!g_host || !currentDFHPtr) return HOST_BAD_ARGUMENT;
    *currentDFHPtr = handleOf(g_host->current);
    return 0;
}

int SetCurrentDataFolder(DataFolderHandle dfH) {
    if (!g_host) return HOST_BAD_ARGUMENT;
    // Null is an error here, not a way to name the current folder as in the lookup routines.
    if (!dfH) return NULL_DATAFOLDER_REF;
    // Later calls with a null folder, and output variables set from now on, refer to this folder.
    g_host->current = folderOf(dfH);
    return 0;
}

int NewDataFolder(DataFolderHandle parentDFH, const char* newDataFolderName,
                  DataFolderHandle* newDataFolderHPtr) {
    if (!g_host || !newDataFolderHPtr) return HOST_BAD_ARGUMENT;
    *newDataFolderHPtr = nullptr;
    Folder* parent = folderOrCurrent(parentDFH);
    if (!parent) return HOST_NO_SUCH_FOLDER;
    if (!newDataFolderName || !isValidName(newDataFolderName)) return HOST_BAD_NAME;
    const Folder::Entry* e = findEntry(parent, newDataFolderName);
    if (e) {
        // An existing data folder of this name is returned with success, so the call can be
        // repeated. Only another kind of object is a conflict.
        if (e->kind != DATAFOLDER_OBJECT) return NAME_IN_USE;
        *newDataFolderHPtr = handleOf(static_cast<Folder*>(e->object));
        return 0;
    }
    *newDataFolderHPtr = handleOf(addFolder(parent, newDataFolderName));
    return 0;
}

int KillDataFolder(DataFolderHandle dfH) {
    if (!g_host) return HOST_BAD_ARGUMENT;
    Folder* f = folderOf(dfH);
    if (!f) return NULL_DATAFOLDER_REF;
    // The root is the folder without a parent and cannot be killed.
    if (!f->parent) return HOST_BAD_ARGUMENT;
    // Checked before anything is removed, so a refused call leaves the folder whole.
    if (folderHasHeldWaves(f)) return HOST_WAVE_IN_USE;
    killFolder(*g_host, f);
    return 0;
}

int GetDataFolderObject(DataFolderHandle dfH, const char* objectName, int* objectType,
                        DataObjectValuePtr objectValuePtr) {
    // objectValuePtr may be null when only the type is wanted.
    if (!objectName || !objectType) return HOST_BAD_ARGUMENT;
    Folder* f = folderOrCurrent(dfH);
    if (!f) return HOST_NO_SUCH_FOLDER;
    const Folder::Entry* e = findEntry(f, objectName);
    if (!e) return HOST_NO_SUCH_OBJECT;
    *objectType = e->kind;
    if (objectValuePtr) {
        // Cleared first, so bytes the selected case does not write are zero.
        std::memset(objectValuePtr, 0, sizeof *objectValuePtr);
        switch (e->kind) {
            case WAVE_OBJECT: objectValuePtr->waveH = handleOf(static_cast<Wave*>(e->object)); break;
            case VAR_OBJECT: objectValuePtr->numVar = static_cast<Variable*>(e->object)->num; break;
            case STR_OBJECT: {
                auto* v = static_cast<Variable*>(e->object);
                // A null string variable gives a null strH with a return of 0, so a null handle
                // here does not mean failure.
                objectValuePtr->strH = v->isNull ? nullptr : newHandleFrom(v->str);
                break;
            }
            case DATAFOLDER_OBJECT: objectValuePtr->dfH = handleOf(static_cast<Folder*>(e->object)); break;
        }
    }
    return 0;
}

int GetNumDataFolderObjects(DataFolderHandle dfH, int objectType, int* numObjectsPtr) {
    if (!numObjectsPtr) return HOST_BAD_ARGUMENT;
    Folder* f = folderOrCurrent(dfH);
    if (!f) return HOST_NO_SUCH_FOLDER;
    // Each kind of object has its own list in the folder, so the counts are separate.
    switch (objectType) {
        case WAVE_OBJECT: *numObjectsPtr = static_cast<int>(f->waves.size()); return 0;
        case VAR_OBJECT: *numObjectsPtr = static_cast<int>(f->numVars.size()); return 0;
        case STR_OBJECT: *numObjectsPtr = static_cast<int>(f->strVars.size()); return 0;
        case DATAFOLDER_OBJECT: *numObjectsPtr = static_cast<int>(f->folders.size()); return 0;
        // GetIndexedDataFolderObject relies on this rejection to validate its objectType.
        default: return HOST_BAD_ARGUMENT;
    }
}

int GetIndexedDataFolderObject(DataFolderHandle dfH, int objectType, int index,
                               char objectName[MAX_OBJ_NAME + 1], DataObjectValuePtr objectValuePtr) {
    Folder* f = folderOrCurrent(dfH);
    if (!f) return HOST_NO_SUCH_FOLDER;
    int n = 0;
    // Checks the type as well as the count, which is why the switch below needs no default.
    if (int rc = GetNumDataFolderObjects(dfH, objectType, &n)) return rc;
    if (index < 0 || index >= n) return HOST_INDEX_OUT_OF_RANGE;
    std::string name;
    if (objectValuePtr) std::memset(objectValuePtr, 0, sizeof *objectValuePtr);
    // The index is zero-based and counts within the list of the requested kind, not across the
    // folder's contents.
    size_t i = static_cast<size_t>(index);
    switch (objectType) {
        case WAVE_OBJECT:
            name = f->waves[i]->name;
            if (objectValuePtr) objectValuePtr->waveH = handleOf(f->waves[i].get());
            break;
        case VAR_OBJECT:
            name = f->numVars[i]->name;
            if (objectValuePtr) objectValuePtr->numVar = f->numVars[i]->num;
            break;
        case STR_OBJECT: {
            Variable* v = f->strVars[i].get();
            name = v->name;
            if (objectValuePtr) objectValuePtr->strH = v->isNull ? nullptr : newHandleFrom(v->str);
            break;
        }
        case DATAFOLDER_OBJECT:
            name = f->folders[i]->name;
            if (objectValuePtr) objectValuePtr->dfH = handleOf(f->folders[i].get());
            break;
    }
    if (objectName) copyOut(name, objectName, MAX_OBJ_NAME);
    return 0;
}

int GetWavesDataFolder(waveHndl waveH, DataFolderHandle* dfHPtr) {
    Wave* w = waveOf(waveH);
    // Tested before the wave, so that the output can be set to null even when NOWAV is returned.
    if (!dfHPtr) return HOST_BAD_ARGUMENT;
    *dfHPtr = nullptr;
    if (!w) return NOWAV;
    *dfHPtr = handleOf(w->folder);
    return 0;
}

int GetDataFolderNameOrPath(DataFolderHandle dfH, int flags, char dataFolderPathOrName[MAXCMDLEN + 1]) {
    if (!dataFolderPathOrName) return HOST_BAD_ARGUMENT;
    dataFolderPathOrName[0] = 0;
    Folder* f = folderOrCurrent(dfH);
    if (!f) return HOST_NO_SUCH_FOLDER;
    // Bit 0 of flags selects the full path; the other bits are ignored.
    std::string s = (flags & 1) ? folderPath(f) : f->name;
    // A result that is too long is refused with the buffer left empty, since a truncated path
    // would name something else.
    if (s.size() > MAXCMDLEN) return HOST_BAD_ARGUMENT;
    copyOut(s, dataFolderPathOrName, MAXCMDLEN);
    return 0;
}

// ---- output variables --------------------------------------------------------

int SetOperationNumVar(const char* varName, double dval) { return setOperationVar(varName, false, dval, nullptr); }

// A null str is queued as an empty string.
int SetOperationStrVar(const char* varName, const char* str) { return setOperationVar(varName, true, 0, str); }

// ---- history, alerts, abort --------------------------------------------------

void XOPNotice(const char* noticePtr) {
    if (g_host && noticePtr) appendHistory(*g_host, noticePtr);
}

void XOPNotice2(const char* noticePtr, uint32_t) { XOPNotice(noticePtr); }

void XOPOKAlert(const char* title, const char* message) {
    if (!g_host) return;
    HostState& hs = *g_host;
    HostAlert a{title ? title : "", message ? message : ""};
    // The alert is recorded, not shown, and the call returns at once without waiting for an
    // answer. The stored text keeps its original line endings.
    hs.alerts.push_back(a);
    hs.alertRaised = true;
    if (hs.options.echoAlerts) {
        std::string line = "alert: " + a.title + ": " + a.message;
        // Carriage returns become newlines and trailing ones are dropped, so the echoed text ends
        // in exactly one newline.
        std::replace(line.begin(), line.end(), '\r', '\n');
        while (!line.empty() && line.back() == '\n') line.pop_back();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

int GetOperationWaveParameter(waveHndl wave, char name[MAX_OBJ_NAME + 1]) {
    if (!name) return HOST_BAD_ARGUMENT;
    name[0] = '\0';
    if (!g_host || !wave) return HOST_UNKNOWN_NAME;
    // Finds the parameter name from the wave handle. When the same wave was passed for two
    // parameters, the first entry wins.
    for (const auto& cw : g_host->callWaves) {
        if (cw.wave != wave) continue;
        size_t n = std::min<size_t>(cw.param.size(), MAX_OBJ_NAME);
        std::memcpy(name, cw.param.data(), n);
        name[n] = '\0';
        return 0;
    }
    return HOST_UNKNOWN_NAME;
}

void SetOperationErrorText(const char* text) {
    // Ignored when no operation is running; null clears a text set earlier in the call.
    if (g_host && g_host->running) g_host->callErrorText = text ? text : "";
}

int CheckAbort(int32_t) {
    // Returns -1 once an abort is requested. Relaxed order is enough because only the flag itself
    // is read and no other data depends on it.
    return g_host && g_host->abortFlag.load(std::memory_order_relaxed) ? -1 : 0;
}

// ---- memory ------------------------------------------------------------------

Handle WMNewHandle(BCInt size) {
    if (size < 0) return nullptr;
    // At least one byte is requested because calloc(0) may return null, which would look like a
    // failure. The recorded size is still 0, and new memory starts as zeros.
    char* data = static_cast<char*>(std::calloc(1, static_cast<size_t>(size ? size : 1)));
    if (!data) return nullptr;
    auto* rec = new HandleRec{data, size};
    if (g_host) {
        // Registering the record is what makes liveHandle accept it; the mutex guards the set
        // against use from several threads.
        std::lock_guard<std::mutex> lock(g_host->handleMutex);
        g_host->handles.insert(rec);
    }
    return &rec->data;
}

void WMDisposeHandle(Handle h) {
    if (!h) return;
    HandleRec* rec = recOf(h);
    if (g_host) {
        // Lookup and removal happen under one lock, so of two threads disposing the same handle
        // only one goes on to free it.
        std::lock_guard<std::mutex> lock(g_host->handleMutex);
        // A handle disposed twice, or not ours, is ignored.
        if (!g_host->handles.erase(rec)) return;
    }
    std::free(rec->data);
    delete rec;
}

BCInt WMGetHandleSize(Handle h) {
    // Null or disposed handles report 0, the same as an empty one.
    if (!liveHandle(h)) return 0;
    return recOf(h)->size;
}

int WMSetHandleSize(Handle h, BCInt newSize) {
    if (!liveHandle(h) || newSize < 0) return HOST_BAD_ARGUMENT;
    HandleRec* rec = recOf(h);
    // The result goes into p first, so when realloc fails the record still owns its old block and
    // size. One byte is the minimum, since realloc with size 0 may free the block.
    char* p = static_cast<char*>(std::realloc(rec->data, static_cast<size_t>(newSize ? newSize : 1)));
    if (!p) return NOMEM;
    // Added bytes are zeroed as in a new handle: growing from 4 to 10 clears bytes 4 to 9.
    if (newSize > rec->size) std::memset(p + rec->size, 0, static_cast<size_t>(newSize - rec->size));
    // h stays the same but *h may change, so a data pointer read before the call must be fetched
    // again.
    rec->data = p;
    rec->size = newSize;
    return 0;
}

int PutCStringInHandle(const char* str, Handle h) {
    if (!str) return HOST_BAD_ARGUMENT;
    // The terminator is not stored; GetCStringFromHandle adds one when the text is read back.
    size_t n = std::strlen(str);
    if (int rc = WMSetHandleSize(h, static_cast<BCInt>(n))) return rc;
    if (n) std::memcpy(*h, str, n);
    return 0;
}

void MemClear(void* p, BCInt numBytes) {
    // The test for a positive count keeps a negative numBytes from turning into a huge size_t.
    if (p && numBytes > 0) std::memset(p, 0, static_cast<size_t>(numBytes));
}

// ---- colour tables -----------------------------------------------------------

int GetNamedIgorColorTableHandle(const char* name, IgorColorTableHandle* ictHPtr) {
    if (!ictHPtr) return HOST_BAD_ARGUMENT;
    *ictHPtr = nullptr;
    if (!name) return HOST_BAD_ARGUMENT;
    *ictHPtr = findColorTable(name);
    // An unknown name leaves the handle null as well as returning an error.
    return *ictHPtr ? 0 : HOST_UNKNOWN_NAME;
}

int GetIgorColorTableInfo(IgorColorTableHandle ictH, char name[MAX_OBJ_NAME + 1], int* numColorsPtr) {
    if (!ictH || !*ictH) return HOST_BAD_ARGUMENT;
    // Either output may be null when it is not wanted.
    if (name) copyOut((*ictH)->name, name, MAX_OBJ_NAME);
    if (numColorsPtr) *numColorsPtr = (*ictH)->numColors;
    return 0;
}

int GetIgorColorTableValues(IgorColorTableHandle ictH, int startIndex, int endIndex,
                            int updatePixelValues, IgorColorSpec* csPtr) {
    (void)updatePixelValues;
    if (!ictH || !*ictH || !csPtr) return HOST_BAD_ARGUMENT;
    const OrvoColorTableRec* t = *ictH;
    // Both ends are inclusive, so a single entry is asked for with startIndex equal to endIndex.
    if (startIndex < 0 || endIndex >= t->numColors || startIndex > endIndex) return HOST_INDEX_OUT_OF_RANGE;
    for (int i = startIndex; i <= endIndex; ++i) {
        // Output starts at csPtr[0] whatever the start: 10 to 12 fills entries 0 to 2, whose value
        // fields are 10, 11 and 12. csPtr needs endIndex - startIndex + 1 entries.
        IgorColorSpec& cs = csPtr[i - startIndex];
        cs.value = static_cast<uint32_t>(i);
        cs.rgb.red = t->rgb[i][0];
        cs.rgb.green = t->rgb[i][1];
        cs.rgb.blue = t->rgb[i][2];
    }
    return 0;
}

}  // extern "C"
