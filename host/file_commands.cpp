/*
 * Hands the interpreter one static table that pairs command names with the functions that run
 * them, ended by a null name.
 */
#include "host/file_commands.h"

namespace orvo::host {

const FileCommand* fileCommands() {
    static const FileCommand table[] = {
        {"LoadSound", cmdLoadSound}, {"SaveSound", cmdSaveSound},
        {"SaveHDF5", cmdSaveHDF5},   {"LoadHDF5", cmdLoadHDF5},
        {"LoadSOFA", cmdLoadSOFA},
        {"PlotLines", cmdPlotLines}, {"PlotImage", cmdPlotImage},
        {nullptr, nullptr},
    };
    return table;
}

}  // namespace orvo::host
