// RefString: the reference-counted string record behind string values, and the makers of string values.
#pragma once

#include <atomic>
#include <cstdint>

#include "Files/Code/Value/RValue.h"

// Bit 31 of the length word: the text is a constant (game data or program) and is never freed.
constexpr uint32_t REFSTRING_NOT_OWNED = 0x80000000u;
constexpr uint32_t REFSTRING_LENGTH_MASK = 0x7FFFFFFFu;

struct RefString {
    char* text;             // zero-terminated UTF-8, or null
    int32_t refCount;       // only ever changed through the atomic operations below
    uint32_t lengthWord;    // bits 0-30 the length in bytes, bit 31 REFSTRING_NOT_OWNED

    uint32_t Length() const { return lengthWord & REFSTRING_LENGTH_MASK; }
    bool OwnsText() const { return (lengthWord & REFSTRING_NOT_OWNED) == 0; }

    // Reference counts are taken without a lock and released under the memory-manager mutex on any
    // thread, so both directions are atomic operations on the field.
    void IncRef() { std::atomic_ref<int32_t>(refCount).fetch_add(1, std::memory_order_relaxed); }
    int32_t RefCount() const
    {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(refCount)).load(std::memory_order_acquire);
    }

    // Drops one reference; the last one frees the text (when owned) and the record.
    static void DecRef(RefString* record);
};

static_assert(sizeof(RefString) == 16, "RefString is a 16-byte record");
static_assert(std::atomic_ref<int32_t>::is_always_lock_free, "string counts need a lock-free atomic");
static_assert(alignof(RefString) >= std::atomic_ref<int32_t>::required_alignment,
              "the count field must be aligned for atomic access");

// A new record with one reference holding a heap copy of length bytes of text (plus a zero).
// A null text gives a record with a null text and length 0. A length that does not fit the 31-bit
// length word is refused with a run-time error and gives the empty record.
RefString* RefString_Create(const char* text, uint64_t length);

// A new record with one reference holding the text (length bytes) repeated count times; count 0 or
// less gives the empty text. A total beyond the length word is refused as RefString_Create does.
RefString* RefString_CreateRepeated(const char* text, uint32_t length, int32_t count);

// A becomes a string holding a's text followed by b's text (each empty when the value is not a
// string or has no text); a's old record loses its reference. b may be a.
void RValue_Concat(RValue* a, const RValue* b);

// A new record with one reference that refers to a constant text without copying it.
RefString* RefString_CreateConst(const char* text);

// Heap copy of a zero-terminated text through the memory manager; null for null.
char* String_Duplicate(const char* text);

// The value becomes a string referring to the constant text (never freed). The old content is
// released first. A record that cannot be made leaves a string value with a null record.
void RValue_SetStringConst(RValue* v, const char* text);

// The value becomes a string holding a heap copy of the text; the old content is released first.
void RValue_SetString(RValue* v, const char* text);

// As RValue_SetString for a slot that holds nothing (no release).
void RValue_InitString(RValue* v, const char* text);

// The value becomes a string sharing the given record (it takes one reference of it), so the text
// stays alive as long as either holder needs it. A null record gives an empty string.
void RValue_SetStringRecord(RValue* v, RefString* record);

// The text of a string value: null when the value is not a string or has no record or text.
const char* RValue_StringText(const RValue* v);
