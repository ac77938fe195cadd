// The linked-in plug-in as the host loads it: XOPMain, the external-function
// table and the texts of the plug-in's own result codes.
#pragma once

#include "frame/host_interface.h"

// The exported entry point: 0 when loaded, 1 when the load failed (the code
// is reported through SetXOPResult).
extern "C" int XOPMain(IORecHandle ioRecHandle);

const XOPModule& OrvoModule();
