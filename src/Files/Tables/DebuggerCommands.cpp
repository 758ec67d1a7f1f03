// The debugger's command table: a row per command the debugger sends beyond pause, resume, restart, pick and quit.
//
// Reply rows (status, instances, structs, watches, execution state, arrays, data structures,
// buffers, data-structure values, textures, references) append their fields to the link's framed
// reply; packet rows (game data, step, breakpoints, debug information) answer a whole packet. A
// command without a row is logged as unknown by the link. No command has its row yet.
#include "Files/Tables/DebuggerCommands.h"

#include "Files/Debug/DebugCommandTable.h"

namespace {

constexpr DebugCommandTable kCommands{};

}  // namespace

const DebugCommandTable& DebuggerCommands_Get()
{
    return kCommands;
}
