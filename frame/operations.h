// The registration routine and output-variable lists of every operation, and
// the registration table XOPMain walks, all made from frame/operation_list.h.
#pragma once

#include "frame/operation_list.h"

struct OperationVars {
    const char* numVars;    // numeric output variables, ";"-separated
    const char* strVars;    // string output variables
};

#define ORVO_DECLARE_OPERATION(Name, numVars, strVars) \
    int RegisterOrvo_##Name();                         \
    inline constexpr OperationVars kOperationVars_##Name = {numVars, strVars};
ORVO_OPERATIONS(ORVO_DECLARE_OPERATION)
#undef ORVO_DECLARE_OPERATION

struct OperationEntry {
    const char* name;
    int (*registerOperation)();     // one RegisterOperation call; 0 or the host's code
};

inline constexpr OperationEntry kOrvoOperations[] = {
#define ORVO_OPERATION_ENTRY(Name, numVars, strVars) {"Orvo_" #Name, RegisterOrvo_##Name},
    ORVO_OPERATIONS(ORVO_OPERATION_ENTRY)
#undef ORVO_OPERATION_ENTRY
};

inline constexpr int kOrvoOperationCount =
    static_cast<int>(sizeof(kOrvoOperations) / sizeof(kOrvoOperations[0]));
