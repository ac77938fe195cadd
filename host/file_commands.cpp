#include "host/file_commands.h"

namespace orvo::host {

const FileCommand* fileCommands() {
    static const FileCommand table[] = {
        {"LoadSound", cmdLoadSound}, {"SaveSound", cmdSaveSound},
        {nullptr, nullptr},
    };
    return table;
}

}  // namespace orvo::host
