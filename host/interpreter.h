// The command interpreter shared by the orvo program and the C++ API.
#pragma once

#include <string>
#include <string_view>

#include "host/scanner.h"

namespace orvo::host {

// Runs one command (no ';' or comment left in it).
int runCommand(HostState& hs, std::string_view command, Fail& f);
// Parses an operation call against its template, builds the parameter
// record and runs the execute routine. The scanner stands after the name.
int callOperation(HostState& hs, const Operation& op, Scanner& sc, Fail& f);
// Message text of a code: the host's, else the plug-in's.
std::string codeMessage(const HostState& hs, int code);

}  // namespace orvo::host
