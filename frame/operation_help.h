// The help text of every operation, in one table: its subsystem, a one-line
// purpose and the meaning and default of each flag and parameter. The host's
// `help` command and docs/operations.md (`orvo --operations-markdown`) are
// made from it; a test keeps the page current.
#pragma once

#include "frame/host_interface.h"

extern const XOPOperationHelp kOperationHelp[];
extern const int kOperationHelpCount;
