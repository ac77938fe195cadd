// The linked-in plug-in as the host loads it: XOPMain, the external-function
// table and the texts of the plug-in's own result codes.
#pragma once

#include "frame/host_interface.h"

const XOPModule& OrvoModule();
