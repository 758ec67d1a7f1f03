// The debugger's command table: the rows that answer the debugger's requests beyond the link's own; it names the subsystems whose data the debugger reads, so it sits with the program's tables.
#pragma once

struct DebugCommandTable;

// The table the start-up hands to the debugger link (Debug_SetCommandTable); it lives for the process.
const DebugCommandTable& DebuggerCommands_Get();
