// The debug-symbol side file (".kvdebug"): source texts and line tables per code id, instance names.
#pragma once

#include <cstdint>

// Takes the file's image (not copied; freed by DebugInfo_Unload with the memory manager when owned)
// and records where its DBGI, SCPT and INST chunks lie. False when the container is damaged (then
// nothing is recorded).
bool DebugInfo_Load(const uint8_t* image, uint32_t size, bool owned);
// Frees an owned image and forgets every pointer into it.
void DebugInfo_Unload();

// The line table of a code id (its word count m, then m words), or null.
const uint32_t* DebugInfo_FindCodeLines(int32_t codeId);
// The source text of a code id, or null.
const char* DebugInfo_GetSource(int32_t codeId);
// The name of room instance index k, or null.
const char* DebugInfo_GetInstanceName(int32_t index);
int32_t DebugInfo_GetInstanceCount();
// The whole image (for the debugger link), or null.
const uint8_t* DebugInfo_GetImage(uint32_t* size);
