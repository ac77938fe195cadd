// A small plug-in for the host's own tests: operations with hand-written
// parameter records, a few external functions and hooks the tests set.
#pragma once

#include <functional>
#include <string>

#include "frame/host_interface.h"

namespace dummy {

// "Dummy_AllKinds": one value of every kind, flags, keywords, optional mains.
extern const char* const kAllKindsTemplate;
struct AllKindsParams {
    int sEncountered;
    int nEncountered;
    double n;
    int nParamsSet[1];
    int gEncountered;
    double a;
    double b;
    int gParamsSet[2];
    int fEncountered;
    double f;
    int fParamsSet[1];
    int strEncountered;
    Handle s;
    int strParamsSet[1];
    int wEncountered;
    waveHndl w;
    int wParamsSet[1];
    int dEncountered;
    DataFolderAndName dest;
    int dParamsSet[1];
    int dfEncountered;
    DataFolderHandle df;
    int dfParamsSet[1];
    int rangeEncountered;
    WaveRange range;
    int rangeParamsSet[1];
    int outEncountered;
    DataFolderAndName out;
    int outParamsSet[1];
    int optEncountered;
    Handle opt;
    int optParamsSet[1];
    int kwEncountered;
    waveHndl kw;
    int kwParamsSet[1];
    int grpEncountered;
    double g1;
    waveHndl g2;
    int grpParamsSet[2];
    int oEncountered;
    double o1;
    int oParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// What the last Dummy_AllKinds call received (string handles are copied out
// inside the call; the host disposes them afterwards).
struct AllKindsSeen {
    AllKindsParams p;
    int calls = 0;
    std::string s, opt;
    bool sNull = false, optNull = false;
};
extern AllKindsSeen seen;

// "Dummy_Frame [number:n]": runs `frameBody` inside the call and returns its
// result. Output variables "V_one;V_two" and "S_text".
struct FrameParams {
    int nEncountered;
    double n;
    int nParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};
extern std::function<int(double n)> frameBody;

// Registered after the two above when set (registration tests).
extern const char* extraTemplate;
extern int extraSize;
extern int versionSeen;         // igorVersion at the start of XOPMain

// External functions: Dummy_sub(a, b) = a - b, Dummy_triple(x) = 3x,
// Dummy_missing(x) (the entry point gives no address), Dummy_fails(x)
// (the call reports code 4321), Dummy_hook(x) = x after running functionHook.
extern std::function<void(double x)> functionHook;
const XOPModule& module();
void reset();

}  // namespace dummy
