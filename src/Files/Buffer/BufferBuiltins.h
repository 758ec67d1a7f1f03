// The buffer_ built-ins and the argument reading they share.
#pragma once

#include <cstdint>

// Declares the script-callable buffer functions as free functions of one shape, so a single
// function-pointer type can hold any of them and Buffer_RegisterFunctions can enter them in one
// table. A call brings its arguments as an array with a count and takes its answer through the
// result reference, since the return type is void. BufferBuiltin_GetBuffer is the shared step from
// an argument to a buffer object, and it reports its own error before giving null, so a caller has
// only to stop there. Registration also creates the buffer table's locks, so it has to run before
// code that takes them.
class CInstance;
// Named only as a pointer here, so a forward declaration is enough; code that calls through the
// returned buffer has to include the full class.
class IBuffer;
// Passed by reference and pointer only. Indexing args needs the size of the struct, so a source
// file that defines these functions must include its full definition.
struct RValue;

// Creates the buffer table's two locks and registers the buffer_ family in its fixed order.
void Buffer_RegisterFunctions();

// The buffer named by argument index (a buffer reference or a number), or null after "Illegal Buffer
// Index %d" (the reader's own range error comes first for an index outside the table).
IBuffer* BufferBuiltin_GetBuffer(RValue* args, int index, int32_t* bufferIndex = nullptr);

// The args pointer carries no length of its own; argc is the only bound. BufferBuiltin_GetBuffer
// is not given argc, so it cannot notice an index past the last argument: with argc 1, only index
// 0 may be passed to it.
void F_BUFFER_Create(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Delete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Write(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Read(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Poke(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Peek(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Seek(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Save(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The longer-named variants have the same C++ signature as the plain ones, so the compiler cannot
// tell a call with too few script arguments from a right one; the difference shows only in argc
// and args.
void F_BUFFER_Save_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Partial(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The signature has no callback parameter, and result refers to a value of the caller's, so an
// outcome known only after the return needs another route than result.
void F_BUFFER_Save_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Begin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_End(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Option(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Copy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Copy_Stride(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// BufferBuiltin_GetBuffer raises an error before it returns null, so a quiet yes-or-no answer
// about an index cannot be had through it.
void F_BUFFER_Exists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Type(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Alignment(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Fill(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Size(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Tell(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Resize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_MD5(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_SHA1(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_CRC32(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Base64_Encode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Base64_Decode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Base64_Decode_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Sizeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Address(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Surface(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Surface_Depth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Set_Surface(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Set_Surface_Depth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Used_Size(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Set_Used_Size(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Create_From_Vertex_Buffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Create_From_Vertex_Buffer_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Copy_From_Vertex_Buffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Compress(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A definition whose parameter list differs from its declaration here compiles as a separate
// overload, and the mismatch surfaces only as an unresolved symbol at link time; change both
// together.
void F_BUFFER_Decompress(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
