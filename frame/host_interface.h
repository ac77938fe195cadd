// The host routines the plug-in may call. This is the plug-in's only view of
// the host: everything here is implemented by the host (host/), and no plug-in
// source includes anything else from host/.
//
// Conventions:
// - Routines that return int return 0 on success or a host error code, which
//   the caller passes on unchanged.
// - Handles are pointers to master pointers: *h is the current block. A wave's
//   numeric data lives in its handle, at the offset MDAccessNumericWaveData
//   gives, contiguous, rows fastest (column j of R rows starts at element j*R).
// - Wave lookups, WaveType, WavePoints, WaveName, MDGetWaveDimensions,
//   MDGetWaveScaling, MDGetWaveUnits, MDAccessNumericWaveData, WaveData,
//   FetchWaveFromDataFolder and CheckAbort are safe to call from several
//   threads at once while no wave or folder is being made, changed or killed.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- basic types ---------------------------------------------------------

typedef int64_t CountInt;   // element counts
typedef int64_t IndexInt;   // element indices
typedef int64_t BCInt;      // byte counts and offsets
typedef intptr_t XOPIORecParam;
typedef intptr_t XOPIORecResult;

typedef char** Handle;
typedef struct OrvoWaveRec** waveHndl;
typedef struct OrvoDataFolderRec** DataFolderHandle;
typedef struct OrvoIORec** IORecHandle;
typedef struct OrvoColorTableRec** IgorColorTableHandle;

enum {
    MAX_DIMENSIONS = 4,
    MAX_OBJ_NAME = 255,     // characters in a name, without the terminator
    MAX_UNIT_CHARS = 49,    // characters in a units string
    MAX_DIM_LABEL_CHARS = 255,
    MAXCMDLEN = 2500,       // characters in a full data-folder path
};

// Numeric type codes (WaveType, MDMakeWave, GetOperationDestWave).
enum {
    TEXT_WAVE_TYPE = 0,
    NT_FP32 = 2,
    NT_CMPLX = 1,           // flag bit: NT_FP32 | NT_CMPLX = 3, complex 32-bit float
    NT_FP64 = 4,
    NT_I32 = 0x20,
    NT_I16 = 0x10,
    NT_UNSIGNED = 0x40,     // NT_I16 | NT_UNSIGNED = 0x50, unsigned 16-bit
};

// Data-folder object kinds.
enum { WAVE_OBJECT = 1, VAR_OBJECT = 2, STR_OBJECT = 3, DATAFOLDER_OBJECT = 4 };

// GetOperationDestWave options.
enum {
    kOpDestWaveOverwriteOK = 1,
    kOpDestWaveChangeExistingWave = 0,      // not used by the plug-in
    kOpDestWaveOverwriteExistingWave = 4,   // 1|4 = 5: replace an existing wave
    kOpDestWaveMakeFreeWave = 8,
    // The operation writes every value of the made wave: the host need not
    // clear it (its contents are undefined until the operation writes them).
    kOpDestWaveContentsUndefined = 16,
};

// ---- host error codes ------------------------------------------------------
// Codes the plug-in relies on, with the meaning it gives them.
enum {
    NOMEM = 1,                      // out of memory
    NOWAV = 2,                      // a wave parameter refers to no wave
    UNITS_ERR = 6,                  // getting or setting a wave's units failed
    NUMBER_OUT_OF_RANGE = 7,        // a number is not finite or out of its range
    WAVE_HAS_NO_POINTS = 15,        // a wave that must have rows has none
    NAME_IN_USE = 27,               // an object of that name already exists
    NULL_STRING_HANDLE = 185,       // a string parameter's handle is null
    NEED_BOTH_PARAMS = 211,         // one of two waves that go together is alone
    MISSING_REQUIRED_KEYWORD = 549, // a required keyword parameter is missing
    NULL_DATAFOLDER_REF = 1423,     // a data-folder reference names no folder
    // The host's own failures (no plug-in code relies on these values).
    HOST_SYNTAX_ERROR = 3001,
    HOST_UNKNOWN_NAME = 3002,
    HOST_ABORTED = 3003,
    HOST_INDEX_OUT_OF_RANGE = 3004,
    HOST_TEMPLATE_ERROR = 3005,
    HOST_RECORD_SIZE_MISMATCH = 3006,
    HOST_UNKNOWN_FLAG = 3007,
    HOST_WRONG_KIND = 3008,
    HOST_NO_SUCH_FOLDER = 3009,
    HOST_BAD_NAME = 3010,
    HOST_WRONG_WAVE_TYPE = 3011,
    HOST_NO_SUCH_OBJECT = 3012,
    HOST_BAD_DIMENSIONS = 3013,
    HOST_REGISTRATION_FAILED = 3014,    // the test hook that fails a registration
    HOST_BAD_ARGUMENT = 3015,
    HOST_DUPLICATE_OPERATION = 3016,
    HOST_NOT_IMPLEMENTED_FORMAT = 3017,
    HOST_WAVE_IN_USE = 3018,            // a held wave (or a folder holding one) cannot be killed
    HOST_ALERT_RAISED = 3019,           // strict alerts: an alert fails the command that raised it
    // Files read and written by the host's file commands.
    HOST_FILE_NOT_READABLE = 3101,      // missing, unreadable or cut short
    HOST_FILE_BAD_FORMAT = 3102,        // not of the kind the command reads, or damaged
    HOST_FILE_NOT_WRITABLE = 3103,      // the path cannot be written, or the disk filled
    HOST_FILE_EXISTS = 3104,            // the file exists and no overwrite was asked for
};

// ---- parameter-record value kinds -----------------------------------------

struct DataFolderAndName {
    DataFolderHandle dfH;           // folder written with the name, or null
    char name[MAX_OBJ_NAME + 1];
};

struct WaveRange {
    waveHndl waveH;
    double startCoord;              // as written (points or x values)
    double endCoord;
    int rangeSpecified;             // 0: the whole wave
    int isPoint;                    // 1: coordinates are points, 0: x values
};
typedef WaveRange* WaveRangeRecPtr;

union DataObjectValue {
    waveHndl waveH;
    double numVar;
    Handle strH;
    DataFolderHandle dfH;
};
typedef DataObjectValue* DataObjectValuePtr;

struct IgorColorSpec {
    uint32_t value;
    struct { unsigned short red, green, blue; } rgb;   // 0..65535
};

// External function declared to the host: the plug-in's table, by index.
struct XOPFunctionDecl {
    const char* name;
    int numArgs;                    // every argument and the result are doubles
};

// What the host needs to load a linked-in plug-in.
// Help text of one operation, for the host's help command.
struct XOPOperationHelp {
    const char* name;       // "Orvo_Stats"
    const char* group;      // the subsystem it belongs to
    const char* purpose;    // one line
    // Lines "ITEM\tmeaning; default" for the flags and parameters, ITEM as
    // the template writes it ("/RMS", "CFS", "Input"); "" when not written yet.
    const char* items;
};

struct XOPModule {
    int (*main)(IORecHandle ioRecHandle);            // XOPMain
    const XOPFunctionDecl* functions;
    int numFunctions;
    const char* (*errorMessage)(int code);           // texts of the plug-in's own codes, or null
    const XOPOperationHelp* help = nullptr;          // the operations' help, or null
    int numHelp = 0;
};

// ---- start-up and messages -------------------------------------------------

extern int igorVersion;             // host version times 100, set by XOPInit

void XOPInit(IORecHandle ioRecHandle);
void SetXOPEntry(void (*entryPoint)(void));
int RegisterOperation(const char* cmdTemplate, const char* runtimeNumVarList,
                      const char* runtimeStrVarList, int runtimeParamStructSize,
                      const void* runtimeAddress, int options);
int GetXOPMessage(void);
XOPIORecParam GetXOPItem(int itemNumber);
void SetXOPResult(XOPIORecResult result);

// Message numbers sent to the entry point.
enum { CMD_CALL_FUNCTION = 14, CMD_FUNCTION_ADDRESS = 15 };

// ---- parameters ------------------------------------------------------------

// Copies at most maxChars characters and terminates; 0, or NULL_STRING_HANDLE.
int GetCStringFromHandle(Handle h, char* str, int maxChars);
// Resolves a range into point numbers p1 <= p2 inside the wave (the whole
// wave when the range is not specified). Returns 0 or a host code.
int CalcWaveRange(WaveRangeRecPtr wrp, IndexInt* startPtr, IndexInt* endPtr);

// ---- destinations ----------------------------------------------------------

// dfH null: the current data folder. destWaveRefIdentifier is the
// parameter-set indicator of the destination (0 when not named by the caller).
// options 0: make only if absent, else NAME_IN_USE and *destWaveH = the
// existing wave; 5: replace an existing wave; 8: a free wave (not in a folder).
// dimensionSizes: MAX_DIMENSIONS + 1 entries, 0 ends the list.
int GetOperationDestWave(DataFolderHandle dfH, const char* name, int destWaveRefIdentifier,
                         int options, CountInt dimensionSizes[], int dataType,
                         waveHndl* destWaveH, int* destWaveCreated);
int SetOperationWaveRef(waveHndl waveH, int waveRefIdentifier);

// ---- waves -----------------------------------------------------------------

int WaveType(waveHndl waveH);
CountInt WavePoints(waveHndl waveH);
void WaveName(waveHndl waveH, char name[MAX_OBJ_NAME + 1]);
void* WaveData(waveHndl waveH);     // start of the numeric data
// numDimensions: 1..4 (a wave of 0 rows has 1); dimSizes: MAX_DIMENSIONS + 1
// entries, unused ones 0.
int MDGetWaveDimensions(waveHndl waveH, int* numDimensions, CountInt dimSizes[]);
// dataType -1 keeps the type; dimSizes as above, -1 keeps a size. New elements 0.
int MDChangeWave(waveHndl waveH, int dataType, CountInt dimSizes[]);
// overwrite 1 replaces an existing wave of that name; dfH null = current folder.
int MDMakeWave(waveHndl* waveHPtr, const char* waveName, DataFolderHandle dfH,
               CountInt dimSizes[], int type, int overwrite);
int KillWave(waveHndl waveH);
// Per dimension (0..3): sfA = delta, sfB = offset.
int MDGetWaveScaling(waveHndl waveH, int dimension, double* sfA, double* sfB);
int MDSetWaveScaling(waveHndl waveH, int dimension, const double* sfA, const double* sfB);
// dimension -1: data units.
int MDGetWaveUnits(waveHndl waveH, int dimension, char units[MAX_UNIT_CHARS + 1]);
int MDSetWaveUnits(waveHndl waveH, int dimension, const char* units);
// element -1: the dimension's own label.
int MDGetDimensionLabel(waveHndl waveH, int dimension, IndexInt element,
                        char label[MAX_DIM_LABEL_CHARS + 1]);
int MDSetDimensionLabel(waveHndl waveH, int dimension, IndexInt element, const char* label);
// indices: MAX_DIMENSIONS entries. The text is the handle's whole contents.
int MDSetTextWavePointValue(waveHndl waveH, IndexInt indices[], Handle textH);
int MDGetTextWavePointValue(waveHndl waveH, IndexInt indices[], Handle textH);
// accessMode 0: *dataOffset = byte offset of the data from (char*)*waveH.
int MDAccessNumericWaveData(waveHndl waveH, int accessMode, BCInt* dataOffset);
int HoldWave(waveHndl waveH);
int ReleaseWave(waveHndl* waveHPtr);
void WaveHandleModified(waveHndl waveH);
waveHndl FetchWaveFromDataFolder(DataFolderHandle dfH, const char* name);   // null if absent

// ---- data folders ----------------------------------------------------------

int GetRootDataFolder(int refNum, DataFolderHandle* rootDFHPtr);
int GetCurrentDataFolder(DataFolderHandle* currentDFHPtr);
int SetCurrentDataFolder(DataFolderHandle dfH);
int NewDataFolder(DataFolderHandle parentDFH, const char* newDataFolderName,
                  DataFolderHandle* newDataFolderHPtr);
int KillDataFolder(DataFolderHandle dfH);
// Looks name up in the folder: objectType gets WAVE_OBJECT, VAR_OBJECT, ...
int GetDataFolderObject(DataFolderHandle dfH, const char* objectName, int* objectType,
                        DataObjectValuePtr objectValuePtr);
int GetNumDataFolderObjects(DataFolderHandle dfH, int objectType, int* numObjectsPtr);
int GetIndexedDataFolderObject(DataFolderHandle dfH, int objectType, int index,
                               char objectName[MAX_OBJ_NAME + 1],
                               DataObjectValuePtr objectValuePtr);
int GetWavesDataFolder(waveHndl waveH, DataFolderHandle* dfHPtr);   // null for a free wave
// flags 0: the folder's name; 1: its full path ending in ':'.
int GetDataFolderNameOrPath(DataFolderHandle dfH, int flags, char dataFolderPathOrName[MAXCMDLEN + 1]);

// ---- output variables --------------------------------------------------------

int SetOperationNumVar(const char* varName, double dval);
int SetOperationStrVar(const char* varName, const char* str);

// ---- history, alerts, abort --------------------------------------------------

void XOPNotice(const char* noticePtr);
void XOPNotice2(const char* noticePtr, uint32_t options);
void XOPOKAlert(const char* title, const char* message);
int CheckAbort(int32_t timeoutTicks);    // non-zero once the user asked to abort

// ---- error lines (this host's own) ---------------------------------------------
// Names a failure for the error line: the running operation's parameter given
// this wave, as its template names it ("CFs", or "/WTS Wts" for a flag's
// value), into name ("" and HOST_UNKNOWN_NAME when none was); and the text
// the error line shows after the operation's name for the code the call
// returns, instead of the code's own text.
int GetOperationWaveParameter(waveHndl wave, char name[MAX_OBJ_NAME + 1]);
void SetOperationErrorText(const char* text);

// ---- memory ------------------------------------------------------------------

Handle WMNewHandle(BCInt size);
void WMDisposeHandle(Handle h);
BCInt WMGetHandleSize(Handle h);
int WMSetHandleSize(Handle h, BCInt newSize);
int PutCStringInHandle(const char* str, Handle h);  // without terminator
void MemClear(void* p, BCInt numBytes);

// ---- colour tables -----------------------------------------------------------

int GetNamedIgorColorTableHandle(const char* name, IgorColorTableHandle* ictHPtr);
int GetIgorColorTableInfo(IgorColorTableHandle ictH, char name[MAX_OBJ_NAME + 1], int* numColorsPtr);
// Colours startIndex..endIndex inclusive into csPtr.
int GetIgorColorTableValues(IgorColorTableHandle ictH, int startIndex, int endIndex,
                            int updatePixelValues, IgorColorSpec* csPtr);

}  // extern "C"
