// The buffer_ built-ins of creation, information, values, files, digests, compression and surfaces, and the family's table.
#include "Files/Buffer/Builtins/BufferBuiltins.h"

#include <algorithm>
#include <cstdlib>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/SurfaceBuffer.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

namespace {

// Frees whatever the result holds before storing the reference, so it can be called twice on one
// result. Several built-ins store -1 first and the real index at the end, so every early return
// between the two leaves a buffer reference that names no slot.
void ReturnHandle(RValue& result, int32_t index)
{
    RValue_Free(&result);
    RValue_SetRef(&result, kRefBuffer, index);
}

// The index an argument names as a buffer, read without any report: a reference of another type, an
// undefined value or a text that is no number names nothing (-1).
int32_t SilentIndex(const RValue* value)
{
    switch (value->Kind()) {
    case KIND_REF:
        // A reference keeps its type in the upper 32 bits and its index in the lower 32. Comparing
        // the type first means a surface reference with index 3 gives -1 and is not taken for
        // buffer 3.
        return static_cast<uint64_t>(value->i64) >> 32 == kRefBuffer ? value->i32 : -1;
    case KIND_INT32:
    case KIND_INT64:
        // Only the lower 32 bits count, so the 64-bit integer 4294967297 (2^32 + 1) names index 1.
        return static_cast<int32_t>(value->i64 & 0xFFFFFFFF);
    case KIND_NUMBER:
    case KIND_BOOL:
        // The range is tested before the cast because converting a double that does not fit an
        // int32_t is undefined. NaN fails both comparisons and gives -1; 2.9 is cut to 2.
        return value->real >= -2147483648.0 && value->real < 2147483648.0 ? static_cast<int32_t>(value->real) : -1;
    case KIND_STRING: {
        // KVGetString takes a non-const value, so it is given a copy and the caller's argument
        // stays const.
        RValue copy = *value;
        const char* text = KVGetString(&copy, 0);
        char* end = nullptr;
        const double number = std::strtod(text, &end);
        // Text counts only when strtod used all of it: "12" and " 12" pass, since leading blanks
        // are skipped, while "12abc" and "12 " are refused.
        if (end == text || *end != 0) {
            return -1;
        }
        // The parsed number goes through the number case above, so text meets the same range test:
        // "1e3" names index 1000 and "1e20" gives -1.
        const RValue asNumber = RValue_MakeReal(number);
        return SilentIndex(&asNumber);
    }
    default:
        return -1;
    }
}

// The lookup for built-ins that must answer about a missing buffer without raising an error:
// buffer_exists, buffer_get_type and buffer_get_alignment. The others go through
// BufferBuiltin_GetBuffer or report a message of their own.
IBuffer* SilentBuffer(RValue* args)
{
    return Buffer_Get(SilentIndex(&args[0]));
}

// The surface of argument index, or -1 after "surface does not exist %d".
int32_t SurfaceArgument(RValue* args, int index)
{
    const int32_t surface = KVGetRefUnbounded(args, index, kRefSurface, nullptr, false, false);
    // The reader is given no upper bound, so whether the surface exists is decided here. Callers
    // test for a result of 0 or more before they touch the buffer.
    if (!GR_Surface_Exists(surface)) {
        VM_Error("surface does not exist %d", surface);
        return -1;
    }
    return surface;
}

// A block made by Compress or Decompress becomes a new buffer of the source's kind and alignment.
void ReturnBlockAsBuffer(RValue& result, const IBuffer* source, void* block, uint32_t length)
{
    // The callers have already stored a reference of -1, so returning here reports the failure
    // without touching the result.
    if (block == nullptr) {
        return;
    }
    // The block belongs to this function from the call on, so a refused length has to free it
    // before leaving.
    if (length == 0 || length > BUFFER_MAX_SIZE) {
        MEMORY_FREE(block);
        return;
    }
    const int32_t kind = static_cast<int32_t>(source->kind);
    // Except for the fast kind, the new buffer goes on using this very block. Freeing it here for
    // another kind would leave the buffer with dead memory.
    const int32_t index = Buffer_CreateFromMemory(block, static_cast<int32_t>(length), true, kind,
                                                  static_cast<int32_t>(source->alignment));
    if (kind == static_cast<int32_t>(buffer_fast)) {
        MEMORY_FREE(block);  // the fast kind copied the bytes
    }
    ReturnHandle(result, index);
}

// The digest and encoding built-ins: buffer, offset, size; the result is left alone without a buffer.
void DigestRange(RValue& result, RValue* args, void (IBuffer::*digest)(RValue*, int, int))
{
    // The member pointer chooses the operation, so MD5, SHA1, CRC32 and Base64 encoding share one
    // argument order and one way of handling a missing buffer.
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        (buffer->*digest)(&result, KVGetInt32(args, 1), KVGetInt32(args, 2));
    }
}

}  // namespace

IBuffer* BufferBuiltin_GetBuffer(RValue* args, int index, int32_t* bufferIndex)
{
    const int32_t ref = KVGetRef(args, index, kRefBuffer, Buffer_GetCount(), nullptr, false, false);
    // Written before the lookup, so a caller that asked for the index has it even when the
    // function returns null.
    if (bufferIndex != nullptr) {
        *bufferIndex = ref;
    }
    // An index below Buffer_GetCount can still belong to a slot whose buffer was deleted. The
    // range check of the reader is therefore not enough, and the slot itself is looked up.
    IBuffer* buffer = Buffer_Get(ref);
    if (buffer == nullptr) {
        VM_Error("Illegal Buffer Index %d", ref);
    }
    return buffer;
}

BUILTIN_FUNCTION(F_BUFFER_Create)
{
    // The plain number -1 is stored before the arguments are checked, so a refused size or
    // alignment returns a number, while a call that reaches Buffer_Create returns a buffer
    // reference.
    Script_ReturnReal(result, -1.0);
    const int32_t size = KVGetInt32(args, 0);
    const int32_t kind = KVGetInt32(args, 1);
    const int32_t alignment = KVGetInt32(args, 2);
    if (size < 0) {
        VM_Error("buffer_create: Illegal size %d", size);
        return;
    }
    if (alignment == 0 || alignment > kBufferMaxAlignment) {
        VM_Error("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    // An unknown kind gives -1 (after its error): the handle then names no slot at all.
    ReturnHandle(result, Buffer_Create(size, kind, alignment));
}

BUILTIN_FUNCTION(F_BUFFER_Delete)
{
    const int32_t index = KVGetRef(args, 0, kRefBuffer, Buffer_GetCount(), nullptr, true, false);
    int32_t users = 0;
    {
        // The lock is held over the lookup, the reading of the count and the deletion, so another
        // holder of this lock cannot remove or replace the buffer between the test and
        // Buffer_Delete.
        MutexGuard guard(Buffer_AllocMutex());
        IBuffer* buffer = Buffer_Get(index);
        if (buffer == nullptr) {
            return;
        }
        // The count is copied out because the message below is raised after the guard's scope has
        // ended; by then the buffer may no longer be touched.
        users = buffer->refCount;
        if (users <= 0) {
            Buffer_Delete(index);
            return;
        }
    }
    // Reached only with a count above zero, and with the lock already released, so error handling
    // does not run while holding it.
    VM_Error("Cannot delete buffer, it's in use by %d others", users);
}

namespace {

// buffer_write's body once the buffer is known.
double WriteValue(IBuffer* buffer, int32_t type, RValue* value)
{
    // The message names buffer_write and its third argument even when the value came through
    // KVC_BufferWrite, since both entry points share this body.
    if (value->Kind() == KIND_UNDEFINED) {
        VM_Error("%s: argument 3 incorrect type (%s) expecting a Number (KVGR)", "buffer_write",
                 RValue_KindName(value));
    }
    return buffer->Write(type, value);
}

}  // namespace

BUILTIN_FUNCTION(F_BUFFER_Write)
{
    // This -1 is what a call without a buffer returns; otherwise the result of Write replaces it.
    Script_ReturnReal(result, -1.0);
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer == nullptr) {
        return;
    }
    const int32_t type = KVGetInt32(args, 1);
    Script_ReturnReal(result, WriteValue(buffer, type, &args[2]));
}

// Takes a bare index, so none of the argument reading for references or text applies. From the
// lookup on it behaves like the script built-in because both end in WriteValue.
double KVC_BufferWrite(int32_t index, int32_t type, RValue* value)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        VM_Error("Illegal Buffer Index %d", index);
        return -1.0;
    }
    return WriteValue(buffer, type, value);
}

BUILTIN_FUNCTION(F_BUFFER_Read)
{
    Script_ReturnReal(result, 0.0);
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer == nullptr) {
        return;
    }
    const int32_t code = buffer->Read(KVGetInt32(args, 1), &result);
    // Read stores its own result. Only a failure code together with the number
    // BUFFER_READ_FAILED_VALUE is turned into 0 and reported; after another failure, whatever Read
    // stored is what the script gets.
    if (code != BUFFER_OK && result.Kind() == KIND_NUMBER && result.real == BUFFER_READ_FAILED_VALUE) {
        // The result is replaced before the message is raised, so the marker value does not reach
        // the script.
        Script_ReturnReal(result, 0.0);
        VM_Error("Attempting to read from outside the buffer, returning 0");
    }
}

BUILTIN_FUNCTION(F_BUFFER_Poke)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        buffer->Poke(KVGetInt32(args, 1), KVGetInt32(args, 2), &args[3]);
    }
}

BUILTIN_FUNCTION(F_BUFFER_Peek)
{
    // Undefined is the answer when there is no buffer, where buffer_read answers 0. The old value
    // is freed first because setting undefined would lose what it holds.
    RValue_Free(&result);
    RValue_SetUndefined(&result);
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        buffer->Peek(KVGetInt32(args, 1), KVGetInt32(args, 2), &result);
    }
}

BUILTIN_FUNCTION(F_BUFFER_Seek)
{
    Script_ReturnReal(result, -1.0);
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        Script_ReturnReal(result, buffer->Seek(KVGetInt32(args, 1), KVGetInt32(args, 2)));
    }
}

BUILTIN_FUNCTION(F_BUFFER_Save)
{
    Script_ReturnReal(result, 0.0);
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        // The 0 and -1 stand where buffer_save_ext passes the script's own two numbers.
        buffer->Save(KVGetString(args, 1), 0, -1);  // the outcome is not reported to scripts
    }
}

BUILTIN_FUNCTION(F_BUFFER_Save_Ext)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        buffer->Save(KVGetString(args, 1), KVGetInt32(args, 2), KVGetInt32(args, 3));
    }
}

BUILTIN_FUNCTION(F_BUFFER_Load)
{
    Script_ReturnReal(result, -1.0);
    const char* name = KVGetString(args, 0);
    // The buffer stays outside the table until the file is loaded. A failed load can therefore
    // simply delete it, with no slot used, and the result remains the number -1.
    auto* buffer = new Buffer_Standard();
    if (!buffer->Load(name, 0, -1, 0)) {
        delete buffer;
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    // From here the table holds the buffer, and it must not be deleted directly any more.
    ReturnHandle(result, Buffer_AddBuffer(buffer));
}

BUILTIN_FUNCTION(F_BUFFER_Load_Ext)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        // The same Load call as in buffer_load_partial, with the first two numbers fixed at 0 and
        // -1; the script supplies only the last one.
        buffer->Load(KVGetString(args, 1), 0, -1, KVGetInt32(args, 2));
    }
}

BUILTIN_FUNCTION(F_BUFFER_Load_Partial)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        buffer->Load(KVGetString(args, 1), KVGetInt32(args, 2), KVGetInt32(args, 3), KVGetInt32(args, 4));
    }
}

BUILTIN_FUNCTION(F_BUFFER_Exists)
{
    // Goes through the silent lookup, so asking about a deleted buffer, a reference of another
    // type or unreadable text answers false and raises no error.
    Script_ReturnBool(result, SilentBuffer(args) != nullptr);
}

BUILTIN_FUNCTION(F_BUFFER_Get_Type)
{
    const IBuffer* buffer = SilentBuffer(args);
    Script_ReturnReal(result, buffer != nullptr ? static_cast<double>(buffer->kind) : -1.0);
}

BUILTIN_FUNCTION(F_BUFFER_Get_Alignment)
{
    const IBuffer* buffer = SilentBuffer(args);
    Script_ReturnReal(result, buffer != nullptr ? static_cast<double>(buffer->alignment) : -1.0);
}

BUILTIN_FUNCTION(F_BUFFER_Fill)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        // Fill does not take its arguments in the script's order: argument 4 goes before argument
        // 2, and the value, argument 3, is handed over as a pointer.
        buffer->Fill(KVGetInt32(args, 1), KVGetInt32(args, 4), KVGetInt32(args, 2), &args[3], -1, true);
    }
}

namespace {

// A buffer's size, position or used size as the result; -1 for no buffer.
void ReturnBufferField(RValue& result, RValue* args, uint32_t IBuffer::*field)
{
    Script_ReturnReal(result, -1.0);
    const IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        // The field is a uint32_t, and a double holds each such value exactly, so large sizes are
        // neither rounded nor shown as negative.
        Script_ReturnReal(result, buffer->*field);
    }
}

}  // namespace

BUILTIN_FUNCTION(F_BUFFER_Get_Size)
{
    ReturnBufferField(result, args, &IBuffer::size);
}

BUILTIN_FUNCTION(F_BUFFER_Tell)
{
    ReturnBufferField(result, args, &IBuffer::position);
}

BUILTIN_FUNCTION(F_BUFFER_Resize)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        buffer->Resize(static_cast<uint32_t>(KVGetInt32(args, 1)));  // a negative size is past the limit
    }
}

BUILTIN_FUNCTION(F_BUFFER_MD5)
{
    DigestRange(result, args, &IBuffer::MD5);
}

BUILTIN_FUNCTION(F_BUFFER_SHA1)
{
    DigestRange(result, args, &IBuffer::SHA1);
}

BUILTIN_FUNCTION(F_BUFFER_CRC32)
{
    DigestRange(result, args, &IBuffer::CRC32);
}

BUILTIN_FUNCTION(F_BUFFER_Base64_Encode)
{
    DigestRange(result, args, &IBuffer::Base64Encode);
}

BUILTIN_FUNCTION(F_BUFFER_Base64_Decode)
{
    // Unlike buffer_load, a failure here returns a buffer reference of -1 and not a plain number.
    ReturnHandle(result, -1);
    const char* text = KVGetString(args, 0);
    auto* buffer = new Buffer_Standard();
    // As in buffer_load, decoding comes before the buffer enters the table, so bad text costs no
    // slot.
    if (!buffer->Base64Decode(text, 0, -1)) {
        delete buffer;
        return;
    }
    ReturnHandle(result, Buffer_AddBuffer(buffer));
}

BUILTIN_FUNCTION(F_BUFFER_Base64_Decode_Ext)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        buffer->Base64Decode(KVGetString(args, 1), KVGetInt32(args, 2), -1);
    }
}

BUILTIN_FUNCTION(F_BUFFER_Sizeof)
{
    Script_ReturnReal(result, Buffer_SizeOfType(KVGetInt32(args, 0)));
}

BUILTIN_FUNCTION(F_BUFFER_Get_Address)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer != nullptr) {
        RValue_Free(&result);
        // This is the buffer's own memory and not a copy, so the pointer is good only as long as
        // the buffer keeps that block.
        RValue_SetPtr(&result, buffer->data);
    }
}

BUILTIN_FUNCTION(F_BUFFER_Get_Surface)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer == nullptr) {
        return;
    }
    const int32_t surface = SurfaceArgument(args, 1);
    if (surface >= 0) {
        // GR_Surface_CopyToBuffer takes no offset; the buffer's position carries it. The call
        // therefore moves the script's read and write position as well, whereas buffer_set_surface
        // passes its offset as an argument.
        buffer->Seek(BUFFER_SEEK_START, KVGetInt32(args, 2));
        GR_Surface_CopyToBuffer(*buffer, surface);
    }
}

BUILTIN_FUNCTION(F_BUFFER_Get_Surface_Depth)
{
    Script_ReturnBool(result, false);
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer == nullptr) {
        return;
    }
    const int32_t surface = SurfaceArgument(args, 1);
    if (surface >= 0) {
        // The offset travels in the buffer's position here too, so the seek has to come before the
        // copy.
        buffer->Seek(BUFFER_SEEK_START, KVGetInt32(args, 2));
        Script_ReturnBool(result, GR_Surface_CopyDepthToBuffer(*buffer, surface));
    }
}

BUILTIN_FUNCTION(F_BUFFER_Set_Surface)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer == nullptr) {
        return;
    }
    const int32_t surface = SurfaceArgument(args, 1);
    if (surface >= 0) {
        GR_Surface_CopyFromBuffer(*buffer, surface, KVGetInt32(args, 2));
    }
}

BUILTIN_FUNCTION(F_BUFFER_Set_Surface_Depth)
{
    Script_ReturnBool(result, false);
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer == nullptr) {
        return;
    }
    const int32_t surface = SurfaceArgument(args, 1);
    if (surface >= 0) {
        Script_ReturnBool(result, GR_Surface_CopyDepthFromBuffer(*buffer, surface, KVGetInt32(args, 2)));
    }
}

BUILTIN_FUNCTION(F_BUFFER_Get_Used_Size)
{
    ReturnBufferField(result, args, &IBuffer::usedSize);
}

BUILTIN_FUNCTION(F_BUFFER_Set_Used_Size)
{
    IBuffer* buffer = BufferBuiltin_GetBuffer(args, 0);
    if (buffer == nullptr) {
        return;
    }
    const int32_t size = KVGetInt32(args, 1);
    // Must be tested before the cast below: -1 would become 4294967295 and mark the whole buffer
    // as used.
    if (size < 0) {
        VM_Error("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    // The used size can be raised but not lowered, and it stops at the buffer's size. With size
    // 1000 and 300 used, asking for 200 keeps 300, 500 gives 500, and 5000 gives 1000.
    buffer->usedSize = std::min(std::max(buffer->usedSize, static_cast<uint32_t>(size)), buffer->size);
}

BUILTIN_FUNCTION(F_BUFFER_Compress)
{
    ReturnHandle(result, -1);
    // Read without BufferBuiltin_GetBuffer so that the message can name buffer_compress.
    const int32_t index = KVGetRef(args, 0, kRefBuffer, Buffer_GetCount(), nullptr, false, false);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        VM_Error("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    uint32_t length = 0;
    void* block = buffer->Compress(KVGetInt32(args, 1), KVGetInt32(args, 2), &length);
    // Hands over the block for good: it is either freed there or becomes the memory of the new
    // buffer, so nothing is released here.
    ReturnBlockAsBuffer(result, buffer, block, length);
}

BUILTIN_FUNCTION(F_BUFFER_Decompress)
{
    ReturnHandle(result, -1);
    const int32_t index = KVGetRef(args, 0, kRefBuffer, Buffer_GetCount(), nullptr, false, false);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        VM_Error("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    uint32_t length = 0;
    void* block = buffer->Decompress(&length);
    ReturnBlockAsBuffer(result, buffer, block, length);
}

// The family in its fixed order (built-in indexes follow it).
constexpr BuiltinEntry kBufferBuiltins[] = {
    {"buffer_create", &F_BUFFER_Create, 3},
    {"buffer_delete", &F_BUFFER_Delete, 1},
    {"buffer_write", &F_BUFFER_Write, 3},
    {"buffer_read", &F_BUFFER_Read, 2},
    {"buffer_poke", &F_BUFFER_Poke, 4},
    {"buffer_peek", &F_BUFFER_Peek, 3},
    {"buffer_seek", &F_BUFFER_Seek, 3},
    {"buffer_save", &F_BUFFER_Save, 2},
    {"buffer_save_ext", &F_BUFFER_Save_Ext, 4},
    {"buffer_load", &F_BUFFER_Load, 1},
    {"buffer_load_ext", &F_BUFFER_Load_Ext, 3},
    {"buffer_load_partial", &F_BUFFER_Load_Partial, 5},
    {"buffer_save_async", &F_BUFFER_Save_Async, 4},
    {"buffer_load_async", &F_BUFFER_Load_Async, 4},
    {"buffer_async_group_begin", &F_BUFFER_Async_Group_Begin, 1},
    {"buffer_async_group_end", &F_BUFFER_Async_Group_End, 0},
    {"buffer_async_group_option", &F_BUFFER_Async_Group_Option, 2},
    {"buffer_copy", &F_BUFFER_Copy, 5},
    {"buffer_copy_stride", &F_BUFFER_Copy_Stride, 8},
    {"buffer_exists", &F_BUFFER_Exists, 1},
    {"buffer_get_type", &F_BUFFER_Get_Type, 1},
    {"buffer_get_alignment", &F_BUFFER_Get_Alignment, 1},
    {"buffer_fill", &F_BUFFER_Fill, 5},
    {"buffer_get_size", &F_BUFFER_Get_Size, 1},
    {"buffer_tell", &F_BUFFER_Tell, 1},
    {"buffer_resize", &F_BUFFER_Resize, 2},
    {"buffer_md5", &F_BUFFER_MD5, 3},
    {"buffer_sha1", &F_BUFFER_SHA1, 3},
    {"buffer_crc32", &F_BUFFER_CRC32, 3},
    {"buffer_base64_encode", &F_BUFFER_Base64_Encode, 3},
    {"buffer_base64_decode", &F_BUFFER_Base64_Decode, 1},
    {"buffer_base64_decode_ext", &F_BUFFER_Base64_Decode_Ext, 3},
    {"buffer_sizeof", &F_BUFFER_Sizeof, 1},
    {"buffer_get_address", &F_BUFFER_Get_Address, 1},
    {"buffer_get_surface", &F_BUFFER_Get_Surface, 3},
    {"buffer_get_surface_depth", &F_BUFFER_Get_Surface_Depth, 3},
    {"buffer_set_surface", &F_BUFFER_Set_Surface, 3},
    {"buffer_set_surface_depth", &F_BUFFER_Set_Surface_Depth, 3},
    {"buffer_get_used_size", &F_BUFFER_Get_Used_Size, 1},
    {"buffer_set_used_size", &F_BUFFER_Set_Used_Size, 2},
    {"buffer_create_from_vertex_buffer", &F_BUFFER_Create_From_Vertex_Buffer, 3},
    {"buffer_create_from_vertex_buffer_ext", &F_BUFFER_Create_From_Vertex_Buffer_Ext, 5},
    {"buffer_copy_from_vertex_buffer", &F_BUFFER_Copy_From_Vertex_Buffer, 5},
    {"buffer_compress", &F_BUFFER_Compress, 3},
    {"buffer_decompress", &F_BUFFER_Decompress, 1},
};

void Buffer_RegisterFunctions()
{
    // Both accessors are called only for their effect: the locks are made before the built-ins are
    // registered and can be called.
    Buffer_AllocMutex();
    Buffer_FrameMutex();
    Function_AddTable(kBufferBuiltins);
}
