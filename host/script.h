// Command text run as a script: blocks, loops, conditions, quit/exit.
#pragma once

#include <string>
#include <vector>

#include "host/host_state.h"

namespace orvo::host {

// Blocks (for, if, do) nest at most this deep; a deeper one is refused
// before anything runs.
inline constexpr int kMaxBlockDepth = 64;

// Runs command text: commands end at a newline or at ';' outside strings,
// braces and parentheses, "//" starts a comment. Blocks:
//   for (start; condition; step) ... endfor
//   if (condition) ... elseif (condition) ... else ... endif
//   do ... while (condition)
//   break, continue (inside a loop), quit/exit [status]
// The text is read into blocks first: a block left open, an end without
// its start or a block word out of place fails at once, nothing run.
// Returns 0 or the first failed command's code; each failure adds an error
// line naming its line. With keepGoing the remaining commands still run (an
// abort always stops). quit/exit stops the text and sets hs.quitRequested.
int runText(HostState& hs, const std::string& text, const std::string& source, int firstLine, bool keepGoing);

// True when the text ends inside a block (a for, if or do not yet closed):
// the interactive session then reads more lines before running it.
bool textIsIncomplete(const std::string& text);

// The commands of the text as runText splits it, comments dropped (blank
// ones included): "a; b // c" gives "a" and " b ".
std::vector<std::string> commandsOf(const std::string& text);

}  // namespace orvo::host
