// The bodies of the debugger's command rows: what each request reads and what its reply holds.
//
// Reply rows read their fields at the request's position and append to the reply (the link frames
// it); packet rows get the whole packet. Every count, length and text is bounded by the bytes the
// request holds (DebugPacketReader): a field the request lacks reads as an exhausted buffer's value
// and the reply is still built whole from the values read; a list answers the entries that begin
// inside the request, and its count written is that of the entries answered. On the debugger
// thread (a blocking dialog holds the main thread inside a built-in) the interpreter and the
// collector are not to be touched: watches answer "Unable to evaluate" and the value walks answer
// none in band.
#pragma once

#include <cstdint>

class IBuffer;
class DebugPacketReader;
class kvSocket;

// The value a watch that cannot be evaluated shows.
constexpr const char* DEBUG_WATCH_UNEVALUABLE = "Unable to evaluate";
// Pixel bytes one textures reply carries at most: a 2048 x 2048 texture fits; entries past the
// budget answer -1 and the debugger asks for them again.
constexpr uint64_t DEBUG_TEXTURE_REPLY_BYTES = 16u << 20;
// A buffer window: 1024 bytes of a page.
constexpr uint64_t DEBUG_BUFFER_PAGE_BYTES = 1024;
// The flag of the execution-state parameter that asks for the texture list with its entries.
constexpr uint32_t DEBUG_STATE_TEXTURE_LIST = 1u << 2;

// Status (1): the pause, the frame-rate samples, fps, memory, events, output, the profiling and
// frame-wait switches, then the profiler's record.
void Debug_WriteStatus(DebugPacketReader& request, IBuffer* reply);
// Execution state (11).
void Debug_WriteExecutionState(DebugPacketReader& request, IBuffer* reply);

// Game data (2): the version, code blocks, objects, scripts, functions, room and UI creation code
// and timelines, each section behind its tag.
void Debug_SendGameData(kvSocket* client, IBuffer* reply, const uint8_t* packet, uint32_t length);
// The game data's sections, appended to the reply (no header).
void Debug_WriteGameData(IBuffer* reply);

// Step (6), breakpoints (9) and debug information (21).
void Debug_StepFromPacket(kvSocket* client, IBuffer* reply, const uint8_t* packet, uint32_t length);
void Debug_SetBreakpoints(kvSocket* client, IBuffer* reply, const uint8_t* packet, uint32_t length);
void Debug_SendDebugInfo(kvSocket* client, IBuffer* reply, const uint8_t* packet, uint32_t length);

// Instances (7), structs (8), watches (10), arrays (12) and references (22).
void Debug_WriteInstances(DebugPacketReader& request, IBuffer* reply);
void Debug_WriteStructs(DebugPacketReader& request, IBuffer* reply);
void Debug_EvaluateWatches(DebugPacketReader& request, IBuffer* reply);
void Debug_WriteArrays(DebugPacketReader& request, IBuffer* reply);
void Debug_WriteReferences(DebugPacketReader& request, IBuffer* reply);
// The hidden watch instance goes (the debugger left; the collector may take it now).
void Debug_ForgetWatchInstance();

// Data structures (13), a data-structure value (17), buffers (16) and textures (18).
void Debug_ReadDataStructures(DebugPacketReader& request, IBuffer* reply);
void Debug_SetDataStructureValue(DebugPacketReader& request, IBuffer* reply);
void Debug_SendBuffers(DebugPacketReader& request, IBuffer* reply);
void Debug_SendTextures(DebugPacketReader& request, IBuffer* reply);

// Sections of the execution state and the status: the collected output as a text (emptied), the
// pending message as a text ("" for none), and the texture list (with entries: u32 loaded pages and
// u32 surfaces, then each page's s32 texture id and each surface's s32 id and s32 texture id;
// without: two u32 zeros).
void Debug_WriteOutput(IBuffer* reply);
void Debug_WritePendingMessage(IBuffer* reply);
void Debug_WriteTextureList(IBuffer* reply, bool withEntries);

// The message the game stopped on while paused (null: none).
void Debug_SetPendingMessage(const char* text);

// The link's memory figures for the debugger: the bytes in use less the link's own buffers (the
// served client's receive buffer and queue of unsent bytes, the reply buffer and the output block),
// and the pooled bytes.
void Debug_LinkMemory(const IBuffer* reply, uint64_t* inUse, uint64_t* pooled);
// The first function id past the script functions of the last game data (0 before any).
int32_t Debug_FirstFreeFunctionId();
