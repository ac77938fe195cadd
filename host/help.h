// The help command: the operations grouped by subsystem with their purpose,
// one operation's syntax set out with each flag and parameter, its output
// variables, and the host's own commands; and the same as a Markdown page.
#pragma once

#include <string>
#include <string_view>

#include "host/host_state.h"

namespace orvo::host {

// "help" lists everything; "help NAME" describes one operation, host
// command or block word. Unknown names return HOST_UNKNOWN_NAME in f.
int runHelp(HostState& hs, std::string_view args, std::string& out, std::string& error);

// docs/operations.md: every operation and host command.
std::string helpMarkdown(const HostState& hs);

}  // namespace orvo::host
