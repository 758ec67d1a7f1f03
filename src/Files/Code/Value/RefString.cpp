// String records: creation, reference release and the makers of string values.
#include "Files/Code/Value/RefString.h"

#include <cstring>

#include "Files/Code/Error/VMError.h"
#include "Files/Code/Variable/MemoryManagerMutex.h"
#include "Platform/MemoryManager.h"

namespace {

RefString* NewRecord(char* text, uint32_t lengthWord)
{
    auto* record = static_cast<RefString*>(MEMORY_ALLOC(sizeof(RefString)));
    if (record == nullptr) {
        return nullptr;
    }
    record->text = text;
    record->refCount = 1;
    record->lengthWord = lengthWord;
    return record;
}

// Makes v a string value holding the record; flags become 0.
void StoreRecord(RValue* v, RefString* record)
{
    v->str = record;
    v->flags = 0;
    v->kind = KIND_STRING;
}

// A new record with one reference and an owned, zero-terminated text block of length bytes for the
// caller to fill. A length that does not fit the 31-bit length word is refused with a run-time error
// and gives the empty record (null text); an allocation failure gives null or a record without text.
RefString* NewTextRecord(uint64_t length)
{
    if (length > REFSTRING_LENGTH_MASK) {
        VM_Error("String of %llu bytes is too long", static_cast<unsigned long long>(length));
        return NewRecord(nullptr, 0);
    }
    auto* text = static_cast<char*>(MEMORY_ALLOC(length + 1));
    if (text == nullptr) {
        return NewRecord(nullptr, 0);
    }
    text[length] = '\0';
    RefString* record = NewRecord(text, static_cast<uint32_t>(length));
    if (record == nullptr) {
        MEMORY_FREE(text);
    }
    return record;
}

}  // namespace

void RefString::DecRef(RefString* record)
{
    if (record == nullptr) {
        return;
    }
    int32_t before;
    {
        MemoryManagerMutexGuard guard;
        before = std::atomic_ref<int32_t>(record->refCount).fetch_sub(1, std::memory_order_acq_rel);
    }
    if (before != 1) {
        return;
    }
    // The last reference: nobody else can reach the record any more.
    if (record->OwnsText()) {
        MEMORY_FREE(record->text);
    }
    record->text = nullptr;
    record->lengthWord = 0;
    MEMORY_FREE(record);
}

RefString* RefString_Create(const char* text, uint64_t length)
{
    if (text == nullptr) {
        return NewRecord(nullptr, 0);
    }
    RefString* record = NewTextRecord(length);
    if (record != nullptr && record->text != nullptr) {
        std::memcpy(record->text, text, length);
    }
    return record;
}

RefString* RefString_CreateRepeated(const char* text, uint32_t length, int32_t count)
{
    uint64_t total = count > 0 ? static_cast<uint64_t>(length) * static_cast<uint32_t>(count) : 0;
    RefString* record = NewTextRecord(total);
    if (record == nullptr || record->text == nullptr || total == 0) {
        return record;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(record->text + static_cast<uint64_t>(i) * length, text, length);
    }
    return record;
}

void RValue_Concat(RValue* a, const RValue* b)
{
    const RefString* left = a->Kind() == KIND_STRING ? a->str : nullptr;
    const RefString* right = b->Kind() == KIND_STRING ? b->str : nullptr;
    uint32_t leftLength = left != nullptr && left->text != nullptr ? left->Length() : 0;
    uint32_t rightLength = right != nullptr && right->text != nullptr ? right->Length() : 0;
    // Both texts are copied before a's old record goes: b may be a itself.
    RefString* record = NewTextRecord(static_cast<uint64_t>(leftLength) + rightLength);
    if (record != nullptr && record->text != nullptr) {
        if (leftLength > 0) {
            std::memcpy(record->text, left->text, leftLength);
        }
        if (rightLength > 0) {
            std::memcpy(record->text + leftLength, right->text, rightLength);
        }
    }
    RValue_Free(a);
    StoreRecord(a, record);
}

RefString* RefString_CreateConst(const char* text)
{
    if (text == nullptr) {
        return NewRecord(nullptr, REFSTRING_NOT_OWNED);
    }
    size_t length = std::strlen(text);
    uint32_t lengthWord = static_cast<uint32_t>(length < REFSTRING_LENGTH_MASK ? length : REFSTRING_LENGTH_MASK);
    return NewRecord(const_cast<char*>(text), lengthWord | REFSTRING_NOT_OWNED);
}

char* String_Duplicate(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

void RValue_SetStringConst(RValue* v, const char* text)
{
    RValue_Free(v);
    StoreRecord(v, RefString_CreateConst(text));
}

void RValue_SetString(RValue* v, const char* text)
{
    // The new record is made before the old content goes, so text may point into the old string.
    RefString* record = RefString_Create(text, text != nullptr ? std::strlen(text) : 0);
    RValue_Free(v);
    StoreRecord(v, record);
}

void RValue_InitString(RValue* v, const char* text)
{
    StoreRecord(v, RefString_Create(text, text != nullptr ? std::strlen(text) : 0));
}

void RValue_SetStringRecord(RValue* v, RefString* record)
{
    if (record == nullptr) {
        record = RefString_Create(nullptr, 0);
    } else {
        // Taken before the release, in case the value holds this very record.
        record->IncRef();
    }
    RValue_Free(v);
    StoreRecord(v, record);
}

const char* RValue_StringText(const RValue* v)
{
    if (v->Kind() != KIND_STRING || v->str == nullptr) {
        return nullptr;
    }
    return v->str->text;
}
