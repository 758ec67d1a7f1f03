// Value serialisation: an explicit work stack walks nested arrays, so deep nesting needs no deep recursion.
#include "Files/Code/Value/ValueSerialise.h"

#include <unordered_set>
#include <vector>

#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Platform/MemoryManager.h"

namespace {

// Every serialised value starts with its 4-byte kind word, so a count that claims more elements than
// the bytes left could hold cannot be genuine.
constexpr uint32_t kSmallestValueBytes = 4;

struct WriteFrame {
    const RefArray* array;
    int32_t next;
};

// Writes v; an array with elements is pushed for its elements to follow.
bool WriteOne(ValueStream* stream, const RValue* v, std::vector<WriteFrame>* stack,
              std::unordered_set<const RefArray*>* open)
{
    uint32_t kind = v->Kind();
    bool recursive = kind == KIND_ARRAY && v->arr != nullptr && open->count(v->arr) != 0;
    uint32_t kindWord = recursive ? static_cast<uint32_t>(KIND_UNDEFINED) : v->kind;
    if (!stream->WriteNumber(BUFFER_TYPE_U32, RValue_MakeInt64(kindWord))) {
        return false;
    }
    if (recursive) {
        return true;
    }
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return stream->WriteNumber(BUFFER_TYPE_F64, RValue_MakeReal(v->real));
    case KIND_STRING: {
        const char* text = RValue_StringText(v);
        return stream->WriteText(text != nullptr ? text : "");
    }
    case KIND_ARRAY: {
        int32_t length = v->arr != nullptr ? v->arr->length : 0;
        if (!stream->WriteNumber(BUFFER_TYPE_S32, RValue_MakeInt32(length))) {
            return false;
        }
        if (length > 0) {
            stack->push_back({v->arr, 0});
            open->insert(v->arr);
        }
        return true;
    }
    case KIND_PTR:
    case KIND_INT64:
    case KIND_REF:
        return stream->WriteNumber(BUFFER_TYPE_U64, RValue_MakeInt64(v->i64));
    case KIND_INT32:
        return stream->WriteNumber(BUFFER_TYPE_S32, RValue_MakeInt32(v->i32));
    default:
        return true;
    }
}

struct ReadFrame {
    RefArray* array;
    int32_t next;
};

// Element slots allocated but not read yet: each still needs its kind word from the stream.
struct ReadState {
    std::vector<ReadFrame> stack;
    uint64_t pendingElements = 0;
    bool objectsUndefined = false;  // a game save's values: no null objects
};

bool ReadNumber(ValueStream* stream, int32_t type, RValue* out)
{
    *out = RValue_MakeUndefined();
    return stream->ReadField(type, out);
}

// A new array of length zeroed elements (the number 0), or null when it cannot be made.
RefArray* NewFilledArray(int32_t length)
{
    RefArray* record = RefArray_Create();
    if (record == nullptr || length == 0) {
        return record;
    }
    void* block = MEMORY_ALLOC_CLEAR(sizeof(RValue) * static_cast<uint64_t>(length));
    if (block == nullptr) {
        return nullptr;
    }
    record->elements = static_cast<RValue*>(block);
    record->capacity = length;
    record->length = length;
    return record;
}

bool ReadArray(ValueStream* stream, RValue* slot, ReadState* state)
{
    RValue count;
    if (!ReadNumber(stream, BUFFER_TYPE_S32, &count) || count.Kind() != KIND_INT32) {
        return false;
    }
    int32_t length = count.i32;
    uint64_t room = stream->BytesLeft() / kSmallestValueBytes;
    if (length < 0 || length > REFARRAY_MAX_LENGTH || state->pendingElements + static_cast<uint64_t>(length) > room) {
        return false;
    }
    RefArray* record = NewFilledArray(length);
    if (record == nullptr) {
        return false;
    }
    slot->arr = record;
    slot->flags = 0;
    slot->kind = KIND_ARRAY;
    if (length > 0) {
        state->stack.push_back({record, 0});
        state->pendingElements += static_cast<uint64_t>(length);
    }
    return true;
}

// Reads one value into a slot that holds nothing (a fresh or zeroed slot).
bool ReadOne(ValueStream* stream, RValue* slot, ReadState* state)
{
    RValue kindValue;
    if (!ReadNumber(stream, BUFFER_TYPE_S32, &kindValue) || kindValue.Kind() != KIND_INT32) {
        return false;
    }
    uint32_t kind = static_cast<uint32_t>(kindValue.i32) & KIND_MASK;
    RValue payload;
    *slot = RValue_MakeUndefined();
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (!ReadNumber(stream, BUFFER_TYPE_F64, &payload) || payload.Kind() != KIND_NUMBER) {
            return false;
        }
        slot->real = payload.real;
        slot->kind = kind;
        return true;
    case KIND_STRING:
        // A text cut off before its terminator is refused by the stream.
        if (!ReadNumber(stream, BUFFER_TYPE_STRING, &payload) || payload.Kind() != KIND_STRING) {
            RValue_FreeIfOwning(&payload);
            return false;
        }
        *slot = payload;
        return true;
    case KIND_ARRAY:
        return ReadArray(stream, slot, state);
    case KIND_PTR:
        // An address from a file is meaningless in this process: the value is dropped.
        return ReadNumber(stream, BUFFER_TYPE_U64, &payload);
    case KIND_INT64:
    case KIND_REF:
        if (!ReadNumber(stream, BUFFER_TYPE_U64, &payload) || payload.Kind() != KIND_INT64) {
            return false;
        }
        slot->i64 = payload.i64;
        slot->kind = kind;
        return true;
    case KIND_INT32:
        if (!ReadNumber(stream, BUFFER_TYPE_S32, &payload) || payload.Kind() != KIND_INT32) {
            return false;
        }
        *slot = RValue_MakeInt32(payload.i32);
        return true;
    case KIND_UNDEFINED:
    case KIND_NULL:
    case KIND_UNSET:
    case KIND_VEC3:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ITERATOR:
        slot->kind = kind;
        return true;
    case KIND_OBJECT:
        // Written without its target: it comes back as the null object value ("object" to typeof).
        if (!state->objectsUndefined) {
            slot->obj = nullptr;
            slot->kind = KIND_OBJECT;
        }
        return true;
    default:
        // Accessors (written without their target) and unknown kinds.
        return true;
    }
}

}  // namespace

bool RValue_Serialise(ValueStream* stream, const RValue* value)
{
    std::vector<WriteFrame> stack;
    std::unordered_set<const RefArray*> open;
    if (!WriteOne(stream, value, &stack, &open)) {
        return false;
    }
    while (!stack.empty()) {
        WriteFrame& top = stack.back();
        if (top.next >= top.array->length) {
            open.erase(top.array);
            stack.pop_back();
            continue;
        }
        const RValue* element = &top.array->elements[top.next++];
        if (!WriteOne(stream, element, &stack, &open)) {
            return false;
        }
    }
    return true;
}

namespace {

bool Deserialise(ValueStream* stream, RValue* value, bool objectsUndefined)
{
    ReadState state;
    state.objectsUndefined = objectsUndefined;
    RValue root = RValue_MakeUndefined();
    bool ok = ReadOne(stream, &root, &state);
    while (ok && !state.stack.empty()) {
        ReadFrame& top = state.stack.back();
        if (top.next >= top.array->length) {
            state.stack.pop_back();
            continue;
        }
        RValue* element = &top.array->elements[top.next++];
        RefArray* parent = top.array;
        --state.pendingElements;
        ok = ReadOne(stream, element, &state);
        if (ok && element->Kind() == KIND_ARRAY) {
            GC_WriteBarrier(RefArray_HolderObject(parent), RefArray_HolderObject(element->arr));
        }
    }
    if (!ok) {
        // The arrays read so far are unreachable now; the collector takes them with their elements.
        RValue_FreeIfOwning(&root);
        RValue_SetUndefined(value);
        return false;
    }
    RValue_Set(value, &root);
    RValue_FreeIfOwning(&root);
    return true;
}

}  // namespace

bool RValue_Deserialise(ValueStream* stream, RValue* value)
{
    return Deserialise(stream, value, false);
}

bool RValue_DeserialiseSaved(ValueStream* stream, RValue* value)
{
    return Deserialise(stream, value, true);
}
