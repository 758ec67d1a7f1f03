// The main pass's chunk table: every chunk tag with its loader, the resets before the chunks, the step after them.
#pragma once

struct GameChunkTable;

// The table the start-up hands to the loader (GameFile_SetChunkTable); its arrays live for the process.
const GameChunkTable& GameChunkTable_Get();
