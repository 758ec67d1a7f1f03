// The buffer table: handles of scripts and engine code mapped to IBuffer objects, and the buffer family's registration.
#pragma once

#include <cstdint>

class IBuffer;
class Mutex;
struct RValue;
struct tagIConsole;

// Reference type tag of buffer handles ("buffer").
constexpr uint32_t kRefBuffer = 0x08000001;
// Largest alignment a script may ask for when it makes a buffer.
constexpr int32_t kBufferMaxAlignment = 1024;
// Reference type tag of surface arguments ("surface").
constexpr uint32_t kRefSurface = 0x08000004;

// Under "Buffer_Alloc": the lowest empty slot, marked reserved; with none empty the table doubles
// (32 slots the first time) and the first new slot is taken.
int32_t Buffer_AllocIndex();
// A new buffer of the kind (0-4) in a new slot; its index. An unknown kind raises the unknown-type
// error, releases the slot and gives -1. The slot holds null when the buffer could not be allocated.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A buffer over memory in a new slot: kind 3 copies the bytes (position at the end, the caller keeps
// its memory); other kinds use the memory itself (position 0), owning it when owns is set. Used size =
// size.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind, int32_t alignment);
// Stores a buffer already made (null allowed) in a new slot; its index.
int32_t Buffer_AddBuffer(IBuffer* buffer);
// The buffer at index, or null (outside the table, empty or reserved). Safe from any thread while the
// table grows: retired tables stay allocated.
IBuffer* Buffer_Get(int32_t index);
// A number that changes whenever the slot receives a new buffer: a stored (index, serial) pair names
// one buffer, not whatever later takes the slot. 0 for an index outside the table.
uint32_t Buffer_GetSerial(int32_t index);
// Gives back one use of the buffer that an asynchronous reader took (its reference count goes down
// by one); a count that drops below zero is reported on the console. Nothing for a null buffer.
void Buffer_DecrementRefCount(IBuffer* buffer, tagIConsole* console);
// Under "Buffer_Alloc": destroys the buffer at index (reference count not looked at) and empties the slot.
void Buffer_Delete(int32_t index);
// Destroys every buffer and empties every slot; the table stays allocated.
void Buffer_DeleteAll();
// IBuffer::Write / WriteArray (type 1) on the buffer at index; "Illegal Buffer Index %d" and -1 without one.
int32_t Buffer_WriteByIndex(int32_t index, int32_t type, RValue* value);
int32_t Buffer_WriteBytesByIndex(int32_t index, const uint8_t* bytes, int32_t count);
// Number of live buffers; the highest live index (-1 for none) and the capacity.
int32_t Buffer_GetStats(int32_t* highestIndex, int32_t* capacity);
// The table's capacity: every valid index lies below it.
int32_t Buffer_GetCount();

// "Buffer_Alloc" and the frame lock "g_pBufferMutex" (held by the main loop for a whole frame and by
// native code that touches buffers from other threads). Both are made on first use.
Mutex& Buffer_AllocMutex();
Mutex& Buffer_FrameMutex();

// Deletes every buffer and frees the table and its retired copies (tests).
void Buffer_ResetForTest();
