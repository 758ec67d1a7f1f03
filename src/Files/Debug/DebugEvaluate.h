// Running the small byte-code programs the debugger compiles: breakpoint conditions and watches.
//
// A program, as the debugger sends it (little-endian; a text is a u32 length counting its
// terminating zero, then the bytes and the zero):
//   u32 code size (a multiple of 4), then the code
//   u32 variable count; per variable: text name, u32 use count, per use u32 scope kind and u32
//       offset: the variable's id goes into the low 27 bits of the word at offset + 4 (the operand
//       of the instruction at offset)
//   u32 function count; per function: text name, u32 use count, per use u32 offset: the function's
//       id is the word at offset
//   u32 string count, then the texts: the strings push.ds reads by index
//   u32 count, then that many u32 offsets: the word at offset - 4 becomes push.ds (0xC0070000)
// Every count, text and offset is checked against the bytes present and the code size: a program
// that does not fit, or names an unknown variable or function, is not run.
#pragma once

struct RValue;
class DebugPacketReader;
class IBuffer;
class KVObjectBase;

// Runs the program held in the buffer (from its start to its size) in the running frame's self,
// other and locals (none without a frame) and writes its value into out (undefined when it leaves
// none). Errors never stop the game: a run-time error inside, an exception that would leave the
// program, or a program that cannot be run sets the interpreter's error flag (Code_HasPendingError)
// and the run ends. While it runs, the debugger's step and break requests are parked. Returns out.
RValue* Debug_EvaluateBuffer(RValue* out, IBuffer* buffer);

// The same for the program at the request's position, which it reads to its last field: without a
// frame it runs in selfWithoutFrame (self and other). With run false the program is only read past
// (no name is looked up) and the error flag set. A program that cannot be run is still read to its
// end, so that what follows it can be read. False when the request ends inside the program.
bool Debug_EvaluateRequest(RValue* out, DebugPacketReader& request, KVObjectBase* selfWithoutFrame, bool run);
