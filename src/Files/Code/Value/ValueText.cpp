// The text form of script values: numbers, strings, arrays, objects through "toString", and the rest.
#include "Files/Code/Value/ValueText.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RecursionGuard.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RefType.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

namespace {

// Room for any number text: "%.2f" of the largest double has 309 integer digits.
constexpr size_t kNumberTextBytes = 400;

// Reference tags whose top byte is this name assets, which print by name.
constexpr uint32_t kAssetTagGroup = 0x01000000;
constexpr uint32_t kTagGroupMask = 0xFF000000;

// The name an asset has when it was never given one.
constexpr const char* kUnnamedAsset = "<undefined>";

// Above 0 while the text of an array element is formed: strings are then quoted.
int32_t g_QuoteDepth = 0;
// Nesting of RValue_ToText calls; the outermost call starts unquoted.
int32_t g_CallDepth = 0;

struct TextTarget {
    char** position;
    char** start;
    int32_t* capacity;
};

void Append(TextTarget& t, const char* text, size_t length)
{
    int64_t used = *t.start != nullptr ? *t.position - *t.start : 0;
    int64_t needed = used + static_cast<int64_t>(length) + 1;
    if (*t.capacity < needed) {
        int64_t grown = 2 * static_cast<int64_t>(*t.capacity);
        if (grown < needed + 1) {
            grown = needed + 1;
        }
        if (grown > INT32_MAX) {
            return;
        }
        auto* block = static_cast<char*>(MEMORY_REALLOC(*t.start, static_cast<uint64_t>(grown)));
        if (block == nullptr) {
            return;
        }
        *t.start = block;
        *t.capacity = static_cast<int32_t>(grown);
        *t.position = block + used;
    }
    std::memcpy(*t.position, text, length);
    *t.position += length;
    **t.position = '\0';
}

void Append(TextTarget& t, const char* text)
{
    Append(t, text, std::strlen(text));
}

// Sets a counter for one scope and restores it, also when a script error unwinds.
class CounterScope {
public:
    CounterScope(int32_t* counter, int32_t value) : m_counter(counter), m_saved(*counter) { *counter = value; }
    ~CounterScope() { *m_counter = m_saved; }
    CounterScope(const CounterScope&) = delete;
    CounterScope& operator=(const CounterScope&) = delete;

private:
    int32_t* m_counter;
    int32_t m_saved;
};

// Holds a container on the recursion guard for one scope.
class GuardScope {
public:
    explicit GuardScope(const void* object) : m_object(object), m_position(RecursionGuard_Push(object)) {}
    ~GuardScope() { RecursionGuard_Pop(m_position, m_object); }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    const void* m_object;
    int32_t m_position;
};

void AppendValue(TextTarget& t, const RValue* v);

void AppendNumber(TextTarget& t, double d)
{
    char text[kNumberTextBytes];
    if (std::isnan(d)) {
        Append(t, "NaN");
    } else if (std::isinf(d)) {
        Append(t, d > 0 ? "inf" : "-inf");
    } else if (static_cast<double>(Real_ToInt64Truncated(d)) == d) {
        std::snprintf(text, sizeof(text), "%" PRId64, Real_ToInt64Truncated(d));
        Append(t, text);
    } else {
        std::snprintf(text, sizeof(text), "%.2f", d);
        Append(t, text);
    }
}

void AppendString(TextTarget& t, const RValue* v)
{
    const char* text = RValue_StringText(v);
    if (text == nullptr) {
        return;
    }
    if (g_QuoteDepth > 0) {
        Append(t, "\"");
        Append(t, text);
        Append(t, "\"");
    } else {
        Append(t, text);
    }
}

// The arrays being printed, outermost first, with the next element of each: nested arrays are
// walked with this explicit stack rather than by recursion, so that an array nested any depth deep
// (a short script loop makes one) prints instead of ending the process. Each array stays on the
// recursion guard while it is open; the guard entries go, also when a script error unwinds.
class ArrayWalk {
public:
    ArrayWalk() = default;
    ~ArrayWalk()
    {
        while (!m_levels.empty()) {
            Close();
        }
    }
    ArrayWalk(const ArrayWalk&) = delete;
    ArrayWalk& operator=(const ArrayWalk&) = delete;

    bool Empty() const { return m_levels.empty(); }

    // Opens an array: the outermost one is the caller's (borrowed); an element taken by Next is
    // kept (owned) until its array closes, since a getter may have made it for this read alone.
    void Open(const RValue* array, bool owned)
    {
        m_levels.push_back(Level{*array, array->arr, 0, RecursionGuard_Push(array->arr), owned});
    }

    void Close()
    {
        Level& level = m_levels.back();
        RecursionGuard_Pop(level.guardPosition, level.record);
        if (level.owned) {
            RValue_FreeIfOwning(&level.container);
        }
        m_levels.pop_back();
    }

    // The next element of the innermost array into element (unset first), or false at its end.
    bool Next(RValue* element, bool* first)
    {
        Level& level = m_levels.back();
        if (level.next >= level.record->length) {
            return false;
        }
        *first = level.next == 0;
        *element = RValue_MakeUnset();
        // Elements are read through the general element read (properties answer through their getters).
        RValue_ArrayIndex(element, &level.container, nullptr, level.next, false, false);
        ++level.next;
        return true;
    }

private:
    struct Level {
        RValue container;
        RefArray* record;
        int32_t next;
        int32_t guardPosition;
        bool owned;
    };
    std::vector<Level> m_levels;
};

bool IsPrintableArray(const RValue* v)
{
    return v->arr != nullptr && !RecursionGuard_Contains(v->arr);
}

void AppendArray(TextTarget& t, const RValue* v)
{
    if (!IsPrintableArray(v)) {
        Append(t, "\"Warning: recursive array found\"");
        return;
    }
    CounterScope quoted(&g_QuoteDepth, g_QuoteDepth + 1);
    ArrayWalk walk;
    walk.Open(v, false);
    Append(t, "[ ");
    while (!walk.Empty()) {
        RValue element;
        bool first = false;
        if (!walk.Next(&element, &first)) {
            Append(t, " ]");
            walk.Close();
            continue;
        }
        if (!first) {
            Append(t, ",");
        }
        if (element.Kind() == KIND_ARRAY && IsPrintableArray(&element)) {
            walk.Open(&element, true);
            Append(t, "[ ");
            continue;
        }
        AppendValue(t, &element);
        RValue_FreeIfOwning(&element);
    }
}

void AppendObject(TextTarget& t, KVObjectBase* object)
{
    if (object == nullptr) {
        Append(t, "null");
        return;
    }
    if (RecursionGuard_Contains(object)) {
        Append(t, "\"Warning: recursive struct found\"");
        return;
    }
    GuardScope guard(object);
    int32_t slot = Code_Variable_FindAny(object, "toString");
    RValue* printer = slot >= 0 ? object->FindVarInChain(slot) : nullptr;
    if (printer == nullptr || printer->Kind() != KIND_OBJECT || printer->obj == nullptr ||
        printer->obj->kind != OBJECT_KIND_METHOD) {
        return;
    }
    RValue result = RValue_MakeUndefined();
    {
        CounterScope unquoted(&g_QuoteDepth, 0);
        Value_CallMethod(&result, printer->obj, object, object, 0, nullptr);
    }
    if (result.Kind() == KIND_STRING) {
        const char* text = RValue_StringText(&result);
        if (text != nullptr) {
            Append(t, text);
        }
    }
    RValue_FreeIfOwning(&result);
}

void AppendRef(TextTarget& t, const RValue* v)
{
    auto tag = static_cast<uint32_t>(static_cast<uint64_t>(v->i64) >> 32);
    int32_t index = v->i32;
    const char* typeName = Ref_GetTypeName(static_cast<int32_t>(tag));
    char text[kNumberTextBytes];
    if ((tag & kTagGroupMask) == kAssetTagGroup && index >= 0) {
        const char* name = Value_GetAssetName(tag, index);
        if (name != nullptr && std::strcmp(name, kUnnamedAsset) != 0) {
            Append(t, "ref ");
            Append(t, typeName);
            Append(t, " ");
            Append(t, name);
            return;
        }
    }
    std::snprintf(text, sizeof(text), "ref %s %d", typeName, index);
    Append(t, text);
}

void AppendValue(TextTarget& t, const RValue* v)
{
    char text[kNumberTextBytes];
    switch (v->Kind()) {
    case KIND_NUMBER:
        AppendNumber(t, v->real);
        break;
    case KIND_STRING:
        AppendString(t, v);
        break;
    case KIND_ARRAY:
        AppendArray(t, v);
        break;
    case KIND_PTR:
        if (v->ptr == nullptr) {
            Append(t, "null");
        } else {
            std::snprintf(text, sizeof(text), "%p", v->ptr);
            Append(t, text);
        }
        break;
    case KIND_UNDEFINED:
        Append(t, "undefined");
        break;
    case KIND_OBJECT:
        AppendObject(t, v->obj);
        break;
    case KIND_INT32:
        std::snprintf(text, sizeof(text), "%d", v->i32);
        Append(t, text);
        break;
    case KIND_INT64:
        std::snprintf(text, sizeof(text), "%" PRId64, v->i64);
        Append(t, text);
        break;
    case KIND_BOOL:
        Append(t, v->real == 0.0 ? "0" : "1");
        break;
    case KIND_REF:
        AppendRef(t, v);
        break;
    case KIND_UNSET:
        VM_Error("STRING argument is unset");
        break;
    default:
        break;
    }
}

}  // namespace

void RValue_ToText(char** position, char** start, int32_t* capacity, const RValue* v)
{
    TextTarget target{position, start, capacity};
    // The outermost call starts unquoted whatever an earlier, interrupted call left behind.
    int32_t quoteDepth = g_CallDepth == 0 ? 0 : g_QuoteDepth;
    CounterScope calls(&g_CallDepth, g_CallDepth + 1);
    CounterScope quoted(&g_QuoteDepth, quoteDepth);
    if (*start == nullptr) {
        *position = nullptr;
    }
    AppendValue(target, v);
}
