// Host commands that exchange waves with files: sound files, HDF5 trees,
// SOFA head-related impulse responses and pictures. Each command lives in a
// file of its own; the interpreter finds them through fileCommands().
#pragma once

#include <string>

#include "host/scanner.h"

namespace orvo::host {

using FileCommandFn = int (*)(HostState&, Scanner&, Fail&);

struct FileCommand {
    const char* name;
    FileCommandFn run;
};

// The table, ended by an entry whose name is null.
const FileCommand* fileCommands();

int cmdLoadSound(HostState& hs, Scanner& sc, Fail& f);    // host/sound_files.cpp
int cmdSaveSound(HostState& hs, Scanner& sc, Fail& f);
int cmdSaveHDF5(HostState& hs, Scanner& sc, Fail& f);     // host/hdf5_files.cpp
int cmdLoadHDF5(HostState& hs, Scanner& sc, Fail& f);
int cmdLoadSOFA(HostState& hs, Scanner& sc, Fail& f);     // host/sofa_files.cpp
int cmdPlotLines(HostState& hs, Scanner& sc, Fail& f);    // host/plots.cpp
int cmdPlotImage(HostState& hs, Scanner& sc, Fail& f);

}  // namespace orvo::host
