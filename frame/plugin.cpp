// The plug-in's entry point, its message handler and the module the host loads.
#include "frame/plugin.h"

#include "frame/external_functions.h"
#include "frame/operation_help.h"
#include "frame/operations.h"
#include "frame/result_codes.h"
#include "numeric/abort.h"

namespace {

constexpr int kOldestHostVersion = 800;   // version 8.00, times 100

// Messages 15 (address of a function) and 14 (call a function on a record)
// carry the function index as item 0; an index outside the table answers 0.
void XOPEntry() {
    XOPIORecResult result = 0;
    switch (GetXOPMessage()) {
    case CMD_FUNCTION_ADDRESS:
        if (OrvoExternalFunction f = getOrvoFunction(static_cast<int64_t>(GetXOPItem(0))))
            result = reinterpret_cast<XOPIORecResult>(f);
        break;
    case CMD_CALL_FUNCTION:
        if (OrvoExternalFunction f = getOrvoFunction(static_cast<int64_t>(GetXOPItem(0))))
            result = f(reinterpret_cast<void*>(GetXOPItem(1)));
        break;
    default:
        break;
    }
    SetXOPResult(result);
}

// Kernels poll the host's abort flag through this (numeric/abort.h).
int readHostAbort() { return CheckAbort(0); }

}  // namespace

// Returns 0 when every operation is registered, else 1 with the failure's
// code as the result; operations registered before a failure stay registered.
extern "C" int XOPMain(IORecHandle ioRecHandle) {
    XOPInit(ioRecHandle);
    SetXOPEntry(XOPEntry);
    orvo::setAbortSource(readHostAbort);
    if (igorVersion < kOldestHostVersion) {
        SetXOPResult(ORVO_OLD_HOST);
        return 1;
    }
    for (const OperationEntry& op : kOrvoOperations) {
        if (int err = op.registerOperation()) {
            SetXOPResult(err);
            return 1;
        }
    }
    SetXOPResult(0);
    return 0;
}

const XOPModule& OrvoModule() {
    static const XOPModule module = {XOPMain, kOrvoFunctions, kOrvoFunctionCount, orvoErrorMessage,
                                     kOperationHelp, kOperationHelpCount};
    return module;
}
