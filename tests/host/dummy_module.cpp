/*
 * Records what the host passes to a plug-in and lets a test run its own code inside a call.
 * xopMain installs entry for later function messages and then registers the operations, whose
 * execute functions are handed over as plain pointers. Results travel back through globals:
 * executeAllKinds fills seen, while frameBody and functionHook carry test code in. Registration
 * reads extraTemplate and extraSize, so they have an effect only when set after reset and before
 * xopMain runs.
 */
#include "tests/host/dummy_module.h"

#include <cstring>

namespace dummy {

const char* const kAllKindsTemplate =
    "Dummy_AllKinds /S /N=number:n /G={number:a [, number:b]} /F[=number:f] /STR=string:s /W=wave:w "
    "/D[=DataFolderAndName:{dest,real}] /DF=dataFolderRef waveRange:range, DataFolderAndName:{out,real} "
    "[, string:opt] KEY=wave:kw, GRP={number:g1 [, wave:g2]}, OPT[={number:o1}]";

AllKindsSeen seen;
std::function<int(double)> frameBody;
std::function<void(double)> functionHook;
const char* extraTemplate = nullptr;
int extraSize = 0;
int versionSeen = 0;

namespace {

// Sets isNull so that a null handle can be told from an empty string, since both give empty text
// here.
std::string copyString(Handle h, bool& isNull) {
    isNull = h == nullptr;
    char buf[MAX_OBJ_NAME + 1];
    if (GetCStringFromHandle(h, buf, MAX_OBJ_NAME)) return {};
    return buf;
}

int executeAllKinds(AllKindsParams* p) {
    seen.p = *p;
    ++seen.calls;
    seen.s = copyString(p->s, seen.sNull);
    seen.opt = copyString(p->opt, seen.optNull);
    return 0;
}

// An omitted number reaches the body as 0; p->n is read only when nEncountered is set.
int executeFrame(FrameParams* p) {
    if (!frameBody) return 0;
    return frameBody(p->nEncountered ? p->n : 0);
}

int extra(void*) { return 0; }

// Arguments arrive last first: Dummy_sub(5, 3) gives rec[0] = 3 and rec[1] = 5, so rec[2] becomes
// 2.
int sub(double* rec) {          // rec: b, a, result
    rec[2] = rec[1] - rec[0];
    return 0;
}

int triple(double* rec) {
    rec[1] = 3 * rec[0];
    return 0;
}

int hook(double* rec) {
    if (functionHook) functionHook(rec[0]);
    rec[1] = rec[0];
    return 0;
}

// The position here is the index entry receives, so the order must match fns.
const XOPFunctionDecl kFunctions[] = {
    {"Dummy_sub", 2}, {"Dummy_triple", 1}, {"Dummy_missing", 1}, {"Dummy_fails", 1}, {"Dummy_hook", 1}};

void entry() {
    int message = GetXOPMessage();
    int index = static_cast<int>(GetXOPItem(0));
    using Fn = int (*)(double*);
    Fn fns[] = {sub, triple, nullptr, triple, hook};
    if (index < 0 || index > 4) {
        SetXOPResult(0);
        return;
    }
    if (message == CMD_FUNCTION_ADDRESS) {
        SetXOPResult(reinterpret_cast<XOPIORecResult>(fns[index]));
    } else if (message == CMD_CALL_FUNCTION) {
        auto* rec = reinterpret_cast<double*>(GetXOPItem(1));
        // Dummy_fails has an address, triple, but a call by message ends here with code 4321.
        if (index == 3) {
            SetXOPResult(4321);
            return;
        }
        SetXOPResult(fns[index] ? fns[index](rec) : 0);
    } else {
        SetXOPResult(0);
    }
}

int registerAll() {
    if (int rc = RegisterOperation(kAllKindsTemplate, "", "", sizeof(AllKindsParams),
                                   reinterpret_cast<const void*>(executeAllKinds), 0))
        return rc;
    if (int rc = RegisterOperation("Dummy_Frame [number:n]", "V_one;V_two;", "S_text;", sizeof(FrameParams),
                                   reinterpret_cast<const void*>(executeFrame), 0))
        return rc;
    if (extraTemplate)
        return RegisterOperation(extraTemplate, "", "", extraSize, reinterpret_cast<const void*>(extra), 0);
    return 0;
}

int xopMain(IORecHandle io) {
    XOPInit(io);
    SetXOPEntry(entry);
    versionSeen = igorVersion;
    // Too old a host is refused before anything is registered.
    if (igorVersion < 800) {
        SetXOPResult(10001);
        return 1;
    }
    if (int rc = registerAll()) {
        SetXOPResult(rc);
        return 1;
    }
    SetXOPResult(0);
    return 0;
}

const char* errorMessage(int code) { return code == 4321 ? "the dummy function failed" : nullptr; }

}  // namespace

const XOPModule& module() {
    static const XOPModule m{xopMain, kFunctions, 5, errorMessage};
    return m;
}

void reset() {
    seen = AllKindsSeen{};
    frameBody = nullptr;
    functionHook = nullptr;
    extraTemplate = nullptr;
    extraSize = 0;
    versionSeen = 0;
}

}  // namespace dummy
