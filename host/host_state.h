// The stand-in host's internals: waves, data folders, variables, handles,
// registered operations and the state of the command being run. Only host/
// sources include this; the plug-in sees frame/host_interface.h alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frame/host_interface.h"
#include "host/host_api.h"
#include "host/templates.h"

namespace orvo::host {
struct Wave;
struct Variable;
}  // namespace orvo::host

// Header of a wave's data block. *waveHndl points here; the numeric data
// follows at kWaveDataOffset, contiguous, rows fastest.
struct OrvoWaveRec {
    orvo::host::Wave* wave;
    void* allocation;               // what calloc gave, for free
    BCInt dataBytes;                // bytes of data after the header
    char reserved[40];
};

// A data folder. DataFolderHandle is &folder->self, so *dfH is the folder.
struct OrvoDataFolderRec {
    OrvoDataFolderRec* self = nullptr;
    std::string name;
    OrvoDataFolderRec* parent = nullptr;
    // Objects in the order they were made (the indexed lookups follow it).
    std::vector<std::unique_ptr<orvo::host::Wave>> waves;
    std::vector<std::unique_ptr<orvo::host::Variable>> numVars;
    std::vector<std::unique_ptr<orvo::host::Variable>> strVars;
    std::vector<std::unique_ptr<OrvoDataFolderRec>> folders;
    // One namespace for every object kind, keyed by the lower-case name.
    struct Entry {
        int kind;       // WAVE_OBJECT, VAR_OBJECT, STR_OBJECT, DATAFOLDER_OBJECT
        void* object;
    };
    std::unordered_map<std::string, Entry> index;
};

// The message record the plug-in's entry point reads (GetXOPMessage, GetXOPItem).
struct OrvoIORec {
    int message = 0;
    std::vector<XOPIORecParam> items;
    XOPIORecResult result = 0;
};

// A built-in colour table: 256 colours, 16-bit components.
struct OrvoColorTableRec {
    const char* name;
    int numColors;
    unsigned short rgb[256][3];
};

namespace orvo::host {

using Folder = OrvoDataFolderRec;

constexpr BCInt kWaveDataOffset = 64;

// Blocks above this size go back to the system when freed (the allocator
// maps them on their own), so a read through a stale pointer faults; smaller
// ones are poisoned first.
constexpr BCInt kPoisonBytesMax = BCInt(64) << 20;

// Releases a wave's block. Its data is first filled with all-ones bytes
// (NaN as float or double, -1 as an integer), so that an operation still
// reading a wave its own destination replaced or killed sees NaN, in every
// build, rather than the old values the freed memory happens to hold.
//
// Blocks of kKeptBlockBytes and more may instead be kept for the next
// request for a block of the same size whose contents the caller will write
// whole (newBlock with cleared false): at most kKeptBlocks of them, with
// their data pages made inaccessible while kept, so that a read through a
// stale pointer still faults. Sanitized builds keep none.
void freeBlock(OrvoWaveRec* block);
// Releases every kept block (when memory runs short, and at exit).
void releaseKeptBlocks();
constexpr BCInt kKeptBlockBytes = BCInt(16) << 20;
constexpr int kKeptBlocks = 4;

// A data block of bytes bytes after its header, on a 64-byte boundary, its
// contents cleared or undefined; nullptr without memory.
OrvoWaveRec* newBlock(BCInt bytes, bool cleared);

// A block kept between commands for the next wave assignment of the same
// byte count: an assignment evaluates into it and swaps it with the wave's
// own block, which becomes the spare (see expr.cpp).
struct SpareBlock {
    OrvoWaveRec* block = nullptr;
    BCInt bytes = 0;
    SpareBlock() = default;
    SpareBlock(const SpareBlock&) = delete;
    SpareBlock& operator=(const SpareBlock&) = delete;
    ~SpareBlock() { freeBlock(block); }
};

struct Wave {
    OrvoWaveRec* block = nullptr;   // master pointer: waveHndl is &block
    std::string name;
    Folder* folder = nullptr;       // null for a free wave
    int type = NT_FP32;
    CountInt dims[MAX_DIMENSIONS] = {0, 0, 0, 0};
    double delta[MAX_DIMENSIONS] = {1, 1, 1, 1};
    double offset[MAX_DIMENSIONS] = {0, 0, 0, 0};
    std::string units[MAX_DIMENSIONS];
    std::string dataUnits;
    double fullScale[2] = {0, 0};   // SetScale d: low, high
    std::string dimLabel[MAX_DIMENSIONS];        // the dimension's own (index -1)
    std::vector<std::string> labels[MAX_DIMENSIONS];   // per element, grown on demand
    std::vector<std::string> text;  // a text wave's elements, rows fastest
    int holds = 0;
    uint64_t modified = 0;
    bool isFree = false;
    bool commandEnded = false;      // a free wave kept past its command by a hold

    Wave() = default;
    Wave(const Wave&) = delete;
    Wave& operator=(const Wave&) = delete;
    ~Wave() { freeBlock(block); }
};

struct Variable {
    std::string name;
    bool isString = false;
    double num = 0;
    bool isNull = false;            // a string declared without a value
    std::string str;
};

struct Operation {
    OpTemplate tmpl;
    std::vector<std::string> numVars;   // output variables, as registered
    std::vector<std::string> strVars;
    int recordSize = 0;
    int (*execute)(void*) = nullptr;
};

struct ExternalFunction {
    std::string name;
    int index = 0;
    int numArgs = 0;
    bool resolved = false;          // message 15 answered with an address
};

// A handle: Handle is &rec->data; the size is kept beside the master pointer.
struct HandleRec {
    char* data;
    BCInt size;
};

// An output variable an operation set: made at the end of the call in the
// folder that was current when it was set (an operation may make the
// current folder another one to put its variables there).
struct PendingVar {
    std::string name;
    bool isString;
    double num;
    std::string str;
    OrvoDataFolderRec* folder;
};

}  // namespace orvo::host

namespace orvo {

struct HostState {
    HostOptions options;
    Host* owner = nullptr;

    std::unique_ptr<host::Folder> root;
    host::Folder* current = nullptr;

    std::vector<std::unique_ptr<host::Operation>> operations;
    std::unordered_map<std::string, size_t> operationIndex;   // lower-case name

    const XOPModule* module = nullptr;
    void (*entry)(void) = nullptr;
    std::vector<host::ExternalFunction> functions;
    std::unordered_map<std::string, size_t> functionIndex;    // lower-case name
    OrvoIORec ioRec;
    OrvoIORec* ioMaster = &ioRec;   // IORecHandle is &ioMaster

    std::mutex historyMutex;        // notices may come from parallel kernels
    std::string history;            // host line ends "\r" kept as written
    std::vector<HostAlert> alerts;
    std::vector<std::string> errors;

    std::atomic<bool> abortFlag{false};

    host::SpareBlock spareBlock;

    // quit/exit ran: the caller stops; status -1 means "as the run went so far".
    bool quitRequested = false;
    int quitStatus = -1;

    std::mutex handleMutex;
    std::unordered_set<host::HandleRec*> handles;

    // Free waves made during the running command, and those kept past their
    // command because they were still held.
    std::vector<std::unique_ptr<host::Wave>> freeWaves;
    std::vector<std::unique_ptr<host::Wave>> heldFreeWaves;

    // The operation being executed, and what it reports.
    const host::Operation* running = nullptr;
    std::vector<host::PendingVar> pendingVars;
    std::vector<int> issuedRefIds;
    std::vector<std::pair<int, std::string>> waveRefs;
    bool alertRaised = false;
    // Waves in folders the running operation made, replaced or was handed
    // as existing destinations: removed when the call is aborted.
    std::vector<host::Wave*> callDests;
    // The wave parameters of the running call: handle (null when the name
    // given refers to no wave), the parameter as its template names it, the
    // name or path given; and the error text the call set.
    struct CallWave {
        waveHndl wave;
        std::string param;
        std::string given;
    };
    std::vector<CallWave> callWaves;
    std::string callErrorText;

    int failAt = 0;                 // test hook: registration number that fails
    int failCode = 0;
    int registrations = 0;
    bool loading = false;
};

}  // namespace orvo

namespace orvo::host {

// The host behind the routines of frame/host_interface.h (null when none).
extern HostState* g_host;

// ---- names -----------------------------------------------------------------

std::string lower(std::string_view s);
bool equalNoCase(std::string_view a, std::string_view b);
inline bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '_'; }
// A letter followed by letters, digits or '_', at most MAX_OBJ_NAME characters.
bool isValidName(std::string_view s);

// ---- waves -----------------------------------------------------------------

bool isSupportedType(int type);
int elementSize(int type);      // bytes per element, 0 for text
inline Wave* waveOf(waveHndl h) { return (h && *h) ? (*h)->wave : nullptr; }
inline waveHndl handleOf(Wave* w) { return w ? &w->block : nullptr; }
inline Folder* folderOf(DataFolderHandle h) { return h ? *h : nullptr; }
inline DataFolderHandle handleOf(Folder* f) { return f ? &f->self : nullptr; }
inline char* dataOf(const Wave& w) { return reinterpret_cast<char*>(w.block) + kWaveDataOffset; }
CountInt pointCount(const Wave& w);
int dimensionCount(const Wave& w);
// A wave's sizes end at its first 0: every size after a 0 is 0 as well, so
// a wave of 0 rows is empty with one dimension and one of 0 columns has only
// rows. Sizes that break this (40, 0, 8), or a negative size, give
// HOST_BAD_DIMENSIONS: an operation counting that 0 as 1 would write 320
// elements into a wave of 40. (Size lists of the host routines end at their
// first 0, so they cannot ask for such a wave.)
int checkDimensionSizes(const CountInt dims[MAX_DIMENSIONS]);
// Sizes as given (unused 0), checked: HOST_BAD_DIMENSIONS as above, NOMEM
// when the data would not fit in memory.
int checkedBytes(int type, const CountInt dims[MAX_DIMENSIONS], BCInt* bytes);

// A wave not yet in any folder, of that type and those sizes, data zero (or,
// with cleared false, undefined: for a caller that writes every value).
int newWave(const std::string& name, int type, const CountInt dims[MAX_DIMENSIONS],
            std::unique_ptr<Wave>& out, bool cleared = true);
// Puts a wave into a folder (the name must be free there).
Wave* adoptWave(Folder* folder, std::unique_ptr<Wave> w);
// Swaps everything but identity (name, folder, holds): the handle of `a`
// then shows b's former contents.
void swapContents(Wave& a, Wave& b);
// Resets type, sizes, data (zero, or undefined with cleared false), scaling,
// units and labels.
int resetWave(Wave& w, int type, const CountInt dims[MAX_DIMENSIONS], bool cleared = true);
// Changes sizes keeping every element at its flat position (new elements 0)
// and converts values to the new type. type -1 keeps the type.
int changeWaveFlat(Wave& w, int type, const CountInt dims[MAX_DIMENSIONS]);
// Changes sizes keeping every element at its (row, column, ...) position.
int changeWaveIndexed(Wave& w, int type, const CountInt dims[MAX_DIMENSIONS]);
double readReal(const Wave& w, CountInt i);
void writeReal(Wave& w, CountInt i, double v);
double readImag(const Wave& w, CountInt i);
// Removes a wave from its folder (or the free lists) and frees it.
void disposeWave(HostState& hs, Wave* w);
// Frees the free waves of the command that just ended (held ones wait).
void endCommandFreeWaves(HostState& hs);

// ---- data folders and variables ----------------------------------------------

std::unique_ptr<Folder> newFolder(const std::string& name, Folder* parent);
Folder* addFolder(Folder* parent, const std::string& name);
const Folder::Entry* findEntry(const Folder* f, std::string_view name);
Wave* findWave(const Folder* f, std::string_view name);
Folder* findFolder(const Folder* f, std::string_view name);
Variable* findVariable(const Folder* f, std::string_view name);
std::string folderPath(const Folder* f);    // "root:a:b:"
bool folderContains(const Folder* outer, const Folder* inner);
bool folderHasHeldWaves(const Folder* f);
// Removes a folder and everything in it (not the root).
void killFolder(HostState& hs, Folder* f);
Variable* setNumVariable(Folder* f, const std::string& name, double v);
Variable* setStrVariable(Folder* f, const std::string& name, const std::string& s, bool isNull);
void removeVariable(Folder* f, Variable* v);

// A path as the command language writes it: "root:a:w", ":a:w", "::w", "w",
// "root:a:" (a folder).
struct Path {
    bool absolute = false;
    std::vector<std::string> parts;     // "" = up one level
    bool folderOnly = false;            // written with a trailing ':'
};
bool parsePath(std::string_view text, Path& out);
// The folder a path's parts (all but the last unless folderOnly) lead to.
Folder* resolveParentFolder(const HostState& hs, const Path& p);
// The folder the whole path names (or null).
Folder* resolveFolderPath(const HostState& hs, const Path& p);
Wave* resolveWavePath(const HostState& hs, std::string_view text);
Variable* resolveVariablePath(const HostState& hs, std::string_view text);

// ---- handles, messages -------------------------------------------------------

// Sends a message to the plug-in's entry point; result gets what it reported.
int sendMessage(HostState& hs, int message, const std::vector<XOPIORecParam>& items, XOPIORecResult& result);
// Calls external function fn with args in declared order.
int callExternal(HostState& hs, size_t fn, const double* args, int nargs, double* result, std::string& error);

Handle newHandleFrom(std::string_view text);
std::string handleText(Handle h);
void freeAllHandles(HostState& hs);
void appendHistory(HostState& hs, std::string_view text);
std::string hostMessage(int code);  // texts of the host codes, "" for others
// The built-in colour table of that name (case-insensitive), or null.
IgorColorTableHandle findColorTable(std::string_view name);

}  // namespace orvo::host
