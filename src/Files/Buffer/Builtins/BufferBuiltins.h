// The buffer_ built-ins and the argument reading they share.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class IBuffer;

// Creates the buffer table's two locks and registers the buffer_ family in its fixed order.
void Buffer_RegisterFunctions();

// The buffer named by argument index (a buffer reference or a number), or null after "Illegal Buffer
// Index %d" (the reader's own range error comes first for an index outside the table).
IBuffer* BufferBuiltin_GetBuffer(RValue* args, int index, int32_t* bufferIndex = nullptr);

// buffer_write by index for natively compiled code: the buffer's Write result, or -1 after
// "Illegal Buffer Index %d" for an index that names no buffer.
double KVC_BufferWrite(int32_t index, int32_t type, RValue* value);

BUILTIN_FUNCTION(F_BUFFER_Create);
BUILTIN_FUNCTION(F_BUFFER_Delete);
BUILTIN_FUNCTION(F_BUFFER_Write);
BUILTIN_FUNCTION(F_BUFFER_Read);
BUILTIN_FUNCTION(F_BUFFER_Poke);
BUILTIN_FUNCTION(F_BUFFER_Peek);
BUILTIN_FUNCTION(F_BUFFER_Seek);
BUILTIN_FUNCTION(F_BUFFER_Save);
BUILTIN_FUNCTION(F_BUFFER_Save_Ext);
BUILTIN_FUNCTION(F_BUFFER_Load);
BUILTIN_FUNCTION(F_BUFFER_Load_Ext);
BUILTIN_FUNCTION(F_BUFFER_Load_Partial);
BUILTIN_FUNCTION(F_BUFFER_Save_Async);
BUILTIN_FUNCTION(F_BUFFER_Load_Async);
BUILTIN_FUNCTION(F_BUFFER_Async_Group_Begin);
BUILTIN_FUNCTION(F_BUFFER_Async_Group_End);
BUILTIN_FUNCTION(F_BUFFER_Async_Group_Option);
BUILTIN_FUNCTION(F_BUFFER_Copy);
BUILTIN_FUNCTION(F_BUFFER_Copy_Stride);
BUILTIN_FUNCTION(F_BUFFER_Exists);
BUILTIN_FUNCTION(F_BUFFER_Get_Type);
BUILTIN_FUNCTION(F_BUFFER_Get_Alignment);
BUILTIN_FUNCTION(F_BUFFER_Fill);
BUILTIN_FUNCTION(F_BUFFER_Get_Size);
BUILTIN_FUNCTION(F_BUFFER_Tell);
BUILTIN_FUNCTION(F_BUFFER_Resize);
BUILTIN_FUNCTION(F_BUFFER_MD5);
BUILTIN_FUNCTION(F_BUFFER_SHA1);
BUILTIN_FUNCTION(F_BUFFER_CRC32);
BUILTIN_FUNCTION(F_BUFFER_Base64_Encode);
BUILTIN_FUNCTION(F_BUFFER_Base64_Decode);
BUILTIN_FUNCTION(F_BUFFER_Base64_Decode_Ext);
BUILTIN_FUNCTION(F_BUFFER_Sizeof);
BUILTIN_FUNCTION(F_BUFFER_Get_Address);
BUILTIN_FUNCTION(F_BUFFER_Get_Surface);
BUILTIN_FUNCTION(F_BUFFER_Get_Surface_Depth);
BUILTIN_FUNCTION(F_BUFFER_Set_Surface);
BUILTIN_FUNCTION(F_BUFFER_Set_Surface_Depth);
BUILTIN_FUNCTION(F_BUFFER_Get_Used_Size);
BUILTIN_FUNCTION(F_BUFFER_Set_Used_Size);
BUILTIN_FUNCTION(F_BUFFER_Create_From_Vertex_Buffer);
BUILTIN_FUNCTION(F_BUFFER_Create_From_Vertex_Buffer_Ext);
BUILTIN_FUNCTION(F_BUFFER_Copy_From_Vertex_Buffer);
BUILTIN_FUNCTION(F_BUFFER_Compress);
BUILTIN_FUNCTION(F_BUFFER_Decompress);
