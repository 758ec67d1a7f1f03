// The array built-ins that call a function per element, search, reorder, sort and treat arrays as sets.
#include "Files/Builtins/ArrayIterationBuiltins.h"

#include "Files/Builtins/ArrayBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/Support/Support_Random.h"
#include "Files/Support/Support_Sort.h"

#include <cstring>
#include <deque>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Shuffles make this many random exchanges per element of the run.
constexpr int64_t kShuffleExchangesPerElement = 8;

// One sort with a script function in progress: the function, the call's self and other, and whether
// an exception began unwinding during one of its comparisons (later comparisons then call nothing).
struct ArraySortRecord {
    RValue method;
    KVObjectBase* self;
    KVObjectBase* other;
    bool unwinding;
};

// The family's state: the sort records, innermost last (a comparison function may itself sort).
struct ArrayIterationState {
    std::deque<ArraySortRecord> sortContext;
};

ArrayIterationState g_ArrayState;

// Pushes a sort record for one sort and pops it on exit (also when an error unwinds the sort).
class SortContextScope {
public:
    SortContextScope(const RValue* method, KVObjectBase* self, KVObjectBase* other)
    {
        ArraySortRecord record{RValue_MakeUndefined(), self, other, false};
        RValue_Set(&record.method, method);
        g_ArrayState.sortContext.push_back(record);
    }
    ~SortContextScope()
    {
        RValue_Free(&g_ArrayState.sortContext.back().method);
        g_ArrayState.sortContext.pop_back();
        if (g_ArrayState.sortContext.empty()) {
            g_ArrayState.sortContext.shrink_to_fit();
        }
    }
    SortContextScope(const SortContextScope&) = delete;
    SortContextScope& operator=(const SortContextScope&) = delete;
    ArraySortRecord& Record() { return g_ArrayState.sortContext.back(); }
};

// Argument values of one callback call, each holding its own reference, released afterwards (also
// when an error unwinds): the callee may store into its arguments.
template <int N>
struct CallArguments {
    RValue v[N];
    CallArguments()
    {
        for (RValue& a : v) {
            a = RValue_MakeUndefined();
        }
    }
    ~CallArguments()
    {
        for (RValue& a : v) {
            RValue_Free(&a);
        }
    }
    CallArguments(const CallArguments&) = delete;
    CallArguments& operator=(const CallArguments&) = delete;
};

// Element index of the record as it is now, or undefined when the index has left the array.
void ReadCurrent(RValue* out, const RefArray* record, int64_t index)
{
    if (index >= 0 && index < record->length) {
        RValue_Set(out, &record->elements[index]);
    } else {
        RValue_SetUndefined(out);
    }
}

// The array (argument 0) and function (argument 1) of a callback built-in and its run from the
// offset (argument offsetAt) and length (the next one); false when any of them is missing.
struct CallbackRun {
    RefArray* record = nullptr;
    RValue* method = nullptr;
    ArrayRange range;
};

bool ReadCallbackRun(CInstance* self, CInstance* other, int argc, RValue* args, const char* name, bool mustBeMutable,
                     int offsetAt, CallbackRun* run, ArrayRangeReport report = ArrayRangeReport::kWarning)
{
    BuiltinArguments<2> a(argc, args);
    run->record = KVGetArray(a.v, 0, mustBeMutable);
    if (run->record == nullptr) {
        return false;
    }
    run->method = KVGetMethodOrFunction(a.v, 1, self, other);
    if (run->method == nullptr) {
        return false;
    }
    const double offset = Array_ArgumentReal(argc, args, offsetAt, 0.0);
    const double length = Array_ArgumentReal(argc, args, offsetAt + 1, run->record->length);
    return Array_ResolveRange(run->record->length, offset, length, name, &run->range, report);
}

enum class Step { kGoOn, kStop };

// The shared callback loop: the number of calls is fixed before the first one, and each step reads
// its element from the array as it is then (undefined once the index has left it), so a function
// that shrinks, grows or reallocates the array is never read past. onAnswer(index, answer) decides
// whether to go on. False when an exception is unwinding.
template <typename OnAnswer>
bool CallForEach(const CallbackRun& run, CInstance* self, CInstance* other, OnAnswer onAnswer)
{
    // The method value may live in the nursery; a copy keeps it for the whole loop.
    ScopedRValue method;
    RValue_Set(&method.value, run.method);
    for (int64_t k = 0, i = run.range.start; k < run.range.count; ++k, i += run.range.step) {
        CallArguments<2> arguments;
        ReadCurrent(&arguments.v[0], run.record, i);
        RValue_SetReal(&arguments.v[1], static_cast<double>(i));
        ScopedRValue answer;
        if (Method_Call(self, other, &answer.value, &method.value, 2, arguments.v) == VM_INVOKE_UNWINDING) {
            return false;
        }
        if (onAnswer(i, answer.value) == Step::kStop) {
            break;
        }
    }
    return true;
}

// A predicate's answer ("bool argument is array" for an array).
bool Truth(const RValue& answer)
{
    return RValue_ToBool(&answer);
}

// Appends a copy of the element at index (as the array is now) to the result at position *kept.
void KeepCurrent(RefArray* into, int64_t* kept, const RefArray* from, int64_t index, KVObjectBase* self)
{
    ScopedRValue element;
    ReadCurrent(&element.value, from, index);
    RefArray_EnsureIndex(into, &element.value, self, static_cast<int32_t>((*kept)++));
}

// --- predicates and per-element calls ---

template <bool kAll>
void AllOrAny(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args, const char* name)
{
    Script_ReturnBool(result, kAll);
    CallbackRun run;
    if (!ReadCallbackRun(self, other, argc, args, name, false, 2, &run)) {
        return;
    }
    CallForEach(run, self, other, [&](int64_t, const RValue& answer) {
        if (Truth(answer) != kAll) {
            Script_ReturnBool(result, !kAll);
            return Step::kStop;
        }
        return Step::kGoOn;
    });
}

// --- comparisons ---

int CompareValues(const RValue* a, const RValue* b)
{
    if (a->kind == KIND_NUMBER && b->kind == KIND_NUMBER) {
        // RValue_Compare's rule for two numbers, inline for the sort's hot path.
        const double difference = a->real - b->real;
        if (difference >= -g_MathEpsilon && difference <= g_MathEpsilon) {
            return COMPARE_EQUAL;
        }
        if (a->real < b->real) {
            return COMPARE_BELOW;
        }
        return a->real > b->real ? COMPARE_ABOVE_OR_DIFFERENT : COMPARE_UNORDERED;
    }
    return RValue_Compare(a, b, Math_GetEpsilon(), false);
}

bool Matches(const RValue* element, const RValue* value)
{
    return RValue_Compare(element, value, Math_GetEpsilon(), false) == COMPARE_EQUAL;
}

// --- set identity ---

// The identity of a value in the set functions: its hash; two strings with the same hash are the same
// value only when their texts are (CRC-32 collisions are common enough to meet in real data), and a
// string is never the same value as a non-string.
struct SetKey {
    int64_t hash;
    const char* text;  // a string's text ("" without a record), null for other kinds
    bool operator==(const SetKey& other) const
    {
        if (hash != other.hash || (text == nullptr) != (other.text == nullptr)) {
            return false;
        }
        return text == nullptr || text == other.text || std::strcmp(text, other.text) == 0;
    }
};

struct SetKeyHash {
    size_t operator()(const SetKey& key) const { return std::hash<int64_t>()(key.hash); }
};

// The key of a value that lives until the set is done ("HASH argument is unset" for an unset one).
SetKey KeyOf(const RValue* v)
{
    const int64_t hash = RValue_ToHash(v);
    if (v->Kind() != KIND_STRING) {
        return SetKey{hash, nullptr};
    }
    const char* text = RValue_StringText(v);
    return SetKey{hash, text != nullptr ? text : ""};
}

using SeenSet = std::unordered_set<SetKey, SetKeyHash>;

// --- sort ---

// The private copy a sort orders: a collected array holding a reference to every element, pushed as
// a collector context so its elements stay alive whatever the comparator does to the sorted array.
class SortCopy {
public:
    explicit SortCopy(const RefArray* source) : m_record(RefArray_Create()), m_context(RefArray_HolderObject(m_record))
    {
        if (m_record == nullptr || source->length == 0 || !Array_GrowToInclude(m_record, source->length - 1)) {
            return;
        }
        for (int32_t i = 0; i < source->length; ++i) {
            RValue_Set(&m_record->elements[i], &source->elements[i]);
        }
    }
    ~SortCopy()
    {
        if (m_record != nullptr) {
            Array_Resize(m_record, 0);  // the references go now, not when the collector finds the copy
        }
    }
    SortCopy(const SortCopy&) = delete;
    SortCopy& operator=(const SortCopy&) = delete;
    int32_t Length() const { return m_record != nullptr ? m_record->length : 0; }
    const RValue* At(int32_t i) const { return &m_record->elements[i]; }
    const RValue* Items() const { return m_record != nullptr ? m_record->elements : nullptr; }

private:
    RefArray* m_record;
    GCContextScope m_context;
};

// Orders positions 0 .. count - 1 of the items with the comparator. The items themselves never move
// while comparisons run, so a comparison that raises leaves every reference where it was.
std::vector<int32_t> SortedOrder(const RValue* items, int32_t count, int (*compare)(const void*, const void*))
{
    std::vector<int32_t> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    Sort_InBounds(order.data(), order.size(),
                  [&](int32_t x, int32_t y) { return compare(&items[x], &items[y]) < 0; });
    return order;
}

// Writes the copy back into the array in the sorted order (the array grows back to the copy's length
// if a comparator shrank it).
void StoreOrder(RefArray* record, const SortCopy& copy, const std::vector<int32_t>& order)
{
    const auto n = static_cast<int32_t>(order.size());
    if (n == 0 || !Array_GrowToInclude(record, n - 1)) {
        return;
    }
    GCContextScope context(RefArray_HolderObject(record));
    for (int32_t k = 0; k < n; ++k) {
        RValue_Set(&record->elements[k], copy.At(order[static_cast<size_t>(k)]));
    }
}

bool AllNumbers(const RefArray* record)
{
    for (int32_t i = 0; i < record->length; ++i) {
        if (record->elements[i].kind != KIND_NUMBER) {
            return false;
        }
    }
    return true;
}

// A sort by direction runs no script code, so the array cannot change under it: the elements are
// ordered by position and then moved into place as raw records (their references move with them).
void SortByDirection(RefArray* record, bool ascending)
{
    if (AllNumbers(record)) {
        // Numbers compare without any call that could raise, so the records themselves are sorted.
        if (ascending) {
            Sort_InBounds(record->elements, static_cast<size_t>(record->length),
                          [](const RValue& x, const RValue& y) { return CompareValues(&x, &y) < 0; });
        } else {
            Sort_InBounds(record->elements, static_cast<size_t>(record->length),
                          [](const RValue& x, const RValue& y) { return -CompareValues(&x, &y) < 0; });
        }
        return;
    }
    const std::vector<int32_t> order =
        SortedOrder(record->elements, record->length, ascending ? &ArraySort_CompareAscending : &ArraySort_CompareDescending);
    std::vector<RValue> moved(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        moved[k] = record->elements[order[k]];
    }
    if (!moved.empty()) {
        std::memcpy(static_cast<void*>(record->elements), moved.data(), sizeof(RValue) * moved.size());
    }
}

// --- reordering ---

// The lowest index of a run (a backwards run ends at its start index).
int64_t RunLow(const ArrayRange& range)
{
    return range.step > 0 ? range.start : range.start - range.count + 1;
}

void Exchange(RValue* elements, int64_t i, int64_t j)
{
    const RValue held = elements[i];
    elements[i] = elements[j];
    elements[j] = held;
}

// count x 8 exchanges of positions drawn in [0, count) (i before j), offset by low.
void Shuffle(RValue* elements, int64_t low, int64_t count)
{
    if (count <= 0) {
        return;
    }
    for (int64_t k = 0; k < count * kShuffleExchangesPerElement; ++k) {
        const int64_t i = Random_NextInt(static_cast<int32_t>(count));
        const int64_t j = Random_NextInt(static_cast<int32_t>(count));
        Exchange(elements, low + i, low + j);
    }
}

// An array argument with its run (offset at argument 1, length at argument 2).
bool ReadPlainRun(int argc, RValue* args, const char* name, bool mustBeMutable, RefArray** record, ArrayRange* range)
{
    BuiltinArguments<1> a(argc, args);
    *record = KVGetArray(a.v, 0, mustBeMutable);
    if (*record == nullptr) {
        return false;
    }
    const double offset = Array_ArgumentReal(argc, args, 1, 0.0);
    const double length = Array_ArgumentReal(argc, args, 2, (*record)->length);
    return Array_ResolveRange((*record)->length, offset, length, name, range);
}

}  // namespace

// --- comparators and state ---

int ArraySort_CompareAscending(const void* a, const void* b)
{
    return CompareValues(static_cast<const RValue*>(a), static_cast<const RValue*>(b));
}

int ArraySort_CompareDescending(const void* a, const void* b)
{
    return -CompareValues(static_cast<const RValue*>(a), static_cast<const RValue*>(b));
}

int ArraySort_CompareScript(const void* a, const void* b)
{
    if (g_ArrayState.sortContext.empty()) {
        return 0;
    }
    ArraySortRecord& record = g_ArrayState.sortContext.back();
    if (record.unwinding) {
        return 0;
    }
    CallArguments<2> arguments;
    RValue_Set(&arguments.v[0], static_cast<const RValue*>(a));
    RValue_Set(&arguments.v[1], static_cast<const RValue*>(b));
    ScopedRValue answer;
    if (Method_Call(record.self, record.other, &answer.value, &record.method, 2, arguments.v) == VM_INVOKE_UNWINDING) {
        record.unwinding = true;
        return 0;
    }
    return RValue_ToInt32(&answer.value);
}

int32_t ArraySort_ContextDepth()
{
    return static_cast<int32_t>(g_ArrayState.sortContext.size());
}

void ArraySort_ResetForTests()
{
    for (ArraySortRecord& record : g_ArrayState.sortContext) {
        RValue_Free(&record.method);
    }
    g_ArrayState.sortContext.clear();
}

// --- the built-ins ---

BUILTIN_FUNCTION(F_ArrayAll)
{
    AllOrAny<true>(result, self, other, argc, args, "array_all");
}

BUILTIN_FUNCTION(F_ArrayAny)
{
    AllOrAny<false>(result, self, other, argc, args, "array_any");
}

BUILTIN_FUNCTION(F_ArrayForEach)
{
    // The result stays undefined.
    CallbackRun run;
    if (ReadCallbackRun(self, other, argc, args, "array_for_each", false, 2, &run)) {
        CallForEach(run, self, other, [](int64_t, const RValue&) { return Step::kGoOn; });
    }
}

BUILTIN_FUNCTION(F_ArrayFindIndex)
{
    Script_ReturnReal(result, -1.0);
    CallbackRun run;
    if (!ReadCallbackRun(self, other, argc, args, "array_find_index", false, 2, &run)) {
        return;
    }
    CallForEach(run, self, other, [&](int64_t index, const RValue& answer) {
        if (!Truth(answer)) {
            return Step::kGoOn;
        }
        Script_ReturnReal(result, static_cast<double>(index));
        return Step::kStop;
    });
}

BUILTIN_FUNCTION(F_ArrayFilter)
{
    RefArray* kept = Script_ReturnNewArray(result);
    CallbackRun run;
    if (kept == nullptr || !ReadCallbackRun(self, other, argc, args, "array_filter", false, 2, &run) ||
        (run.range.count > 0 && !Array_GrowToInclude(kept, run.range.count - 1))) {
        return;
    }
    int64_t count = 0;
    CallForEach(run, self, other, [&](int64_t index, const RValue& answer) {
        if (Truth(answer)) {
            KeepCurrent(kept, &count, run.record, index, self);
        }
        return Step::kGoOn;
    });
    Array_Resize(kept, count);
}

BUILTIN_FUNCTION(F_ArrayFilterExt)
{
    Script_ReturnReal(result, 0.0);
    CallbackRun run;
    if (!ReadCallbackRun(self, other, argc, args, "array_filter_ext", true, 2, &run)) {
        return;
    }
    int64_t write = run.range.start;
    int64_t count = 0;
    CallForEach(run, self, other, [&](int64_t index, const RValue& answer) {
        if (Truth(answer)) {
            ScopedRValue element;
            ReadCurrent(&element.value, run.record, index);
            RefArray_EnsureIndex(run.record, &element.value, self, static_cast<int32_t>(write));
            write += run.range.step;
            ++count;
        }
        return Step::kGoOn;
    });
    Script_ReturnReal(result, static_cast<double>(count));
}

BUILTIN_FUNCTION(F_ArrayMap)
{
    RefArray* mapped = Script_ReturnNewArray(result);
    if (argc < 2) {
        VM_ErrorText("array_map : requires at least 2 arguments");
        return;
    }
    CallbackRun run;
    if (mapped == nullptr || !ReadCallbackRun(self, other, argc, args, "array_map", false, 2, &run) ||
        (run.range.count > 0 && !Array_GrowToInclude(mapped, run.range.count - 1))) {
        return;
    }
    int64_t slot = 0;
    CallForEach(run, self, other, [&](int64_t, const RValue& answer) {
        RefArray_EnsureIndex(mapped, &answer, self, static_cast<int32_t>(slot++));
        return Step::kGoOn;
    });
}

BUILTIN_FUNCTION(F_ArrayMapExt)
{
    Script_ReturnReal(result, 0.0);
    CallbackRun run;
    if (!ReadCallbackRun(self, other, argc, args, "array_map_ext", true, 2, &run)) {
        return;
    }
    CallForEach(run, self, other, [&](int64_t index, const RValue& answer) {
        RefArray_EnsureIndex(run.record, &answer, self, static_cast<int32_t>(index));
        return Step::kGoOn;
    });
    Script_ReturnReal(result, static_cast<double>(run.range.count));
}

BUILTIN_FUNCTION(F_ArrayCopyWhile)
{
    RefArray* copied = Script_ReturnNewArray(result);
    CallbackRun run;
    if (copied == nullptr || !ReadCallbackRun(self, other, argc, args, "array_copy_while", false, 2, &run) ||
        !Array_GrowToInclude(copied, run.range.count)) {
        return;
    }
    int64_t count = 0;
    CallForEach(run, self, other, [&](int64_t index, const RValue& answer) {
        if (!Truth(answer)) {
            return Step::kStop;
        }
        KeepCurrent(copied, &count, run.record, index, self);
        return Step::kGoOn;
    });
    Array_Resize(copied, count);
}

BUILTIN_FUNCTION(F_ArrayReduce)
{
    CallbackRun run;
    if (!ReadCallbackRun(self, other, argc, args, "array_reduce", false, 3, &run, ArrayRangeReport::kErrorConsole)) {
        return;
    }
    ScopedRValue accumulator;
    if (argc < 3) {
        if (run.range.count <= 0) {
            VM_ErrorText("array_reduce :: called with both empty array and no initial value");
            return;
        }
        ReadCurrent(&accumulator.value, run.record, run.range.start);
        run.range.start += run.range.step;
        --run.range.count;
    } else {
        RValue_Set(&accumulator.value, &args[2]);
    }
    ScopedRValue method;
    RValue_Set(&method.value, run.method);
    for (int64_t k = 0, i = run.range.start; k < run.range.count; ++k, i += run.range.step) {
        CallArguments<3> arguments;
        RValue_Set(&arguments.v[0], &accumulator.value);
        ReadCurrent(&arguments.v[1], run.record, i);
        RValue_SetReal(&arguments.v[2], static_cast<double>(i));
        if (Method_Call(self, other, &accumulator.value, &method.value, 3, arguments.v) == VM_INVOKE_UNWINDING) {
            return;
        }
    }
    RValue_Set(&result, &accumulator.value);
}

BUILTIN_FUNCTION(F_ArrayContains)
{
    Script_ReturnBool(result, false);
    BuiltinArguments<2> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, false);
    ArrayRange range;
    if (record == nullptr ||
        !Array_ResolveRange(record->length, Array_ArgumentReal(argc, args, 2, 0.0),
                            Array_ArgumentReal(argc, args, 3, record->length), "array_contains", &range)) {
        return;
    }
    for (int64_t k = 0, i = range.start; k < range.count; ++k, i += range.step) {
        if (Matches(&record->elements[i], &a.v[1])) {
            Script_ReturnBool(result, true);
            return;
        }
    }
}

BUILTIN_FUNCTION(F_ArrayContainsExt)
{
    Script_ReturnBool(result, false);
    BuiltinArguments<2> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, false);
    RefArray* values = record != nullptr ? KVGetArray(a.v, 1, false) : nullptr;
    if (values == nullptr) {
        return;
    }
    if (values->length == 0) {
        Script_ReturnBool(result, true);
        return;
    }
    const bool all = argc > 2 && KVGetBool(args, 2);
    ArrayRange range;
    if (!Array_ResolveRange(record->length, Array_ArgumentReal(argc, args, 3, 0.0),
                            Array_ArgumentReal(argc, args, 4, record->length), "array_contains_ext", &range)) {
        return;
    }
    // With the all flag every value must match some element of the run (each value counted once,
    // however many elements it matches).
    std::vector<bool> found(static_cast<size_t>(values->length), false);
    int32_t missing = values->length;
    for (int64_t k = 0, i = range.start; k < range.count && missing > 0; ++k, i += range.step) {
        for (int32_t j = 0; j < values->length; ++j) {
            if (found[static_cast<size_t>(j)] || !Matches(&record->elements[i], &values->elements[j])) {
                continue;
            }
            if (!all) {
                Script_ReturnBool(result, true);
                return;
            }
            found[static_cast<size_t>(j)] = true;
            --missing;
        }
    }
    Script_ReturnBool(result, all && missing == 0);
}

BUILTIN_FUNCTION(F_ArrayReverse)
{
    RefArray* reversed = Script_ReturnNewArray(result);
    RefArray* record = nullptr;
    ArrayRange range;
    if (reversed == nullptr || !ReadPlainRun(argc, args, "array_reverse", false, &record, &range) || range.count <= 0 ||
        !Array_GrowToInclude(reversed, range.count - 1)) {
        return;
    }
    for (int64_t k = 0, i = range.start; k < range.count; ++k, i += range.step) {
        RefArray_EnsureIndex(reversed, &record->elements[i], self, static_cast<int32_t>(range.count - 1 - k));
    }
}

BUILTIN_FUNCTION(F_ArrayReverseExt)
{
    Script_ReturnReal(result, 0.0);
    RefArray* record = nullptr;
    ArrayRange range;
    if (!ReadPlainRun(argc, args, "array_reverse_ext", true, &record, &range)) {
        return;
    }
    const int64_t low = RunLow(range);
    for (int64_t k = 0; k < range.count / 2; ++k) {
        Exchange(record->elements, low + k, low + range.count - 1 - k);
    }
    Script_ReturnReal(result, static_cast<double>(range.count));
}

BUILTIN_FUNCTION(F_ArrayShuffle)
{
    RefArray* record = nullptr;
    ArrayRange range;
    if (!ReadPlainRun(argc, args, "array_shuffle", false, &record, &range)) {
        return;
    }
    RefArray* shuffled = Script_ReturnNewArray(result);
    if (shuffled == nullptr || range.count <= 0 || !Array_GrowToInclude(shuffled, range.count - 1)) {
        return;
    }
    const int64_t low = RunLow(range);
    for (int64_t k = 0; k < range.count; ++k) {
        RefArray_EnsureIndex(shuffled, &record->elements[low + k], self, static_cast<int32_t>(k));
    }
    Shuffle(shuffled->elements, 0, range.count);
}

BUILTIN_FUNCTION(F_ArrayShuffleExt)
{
    // The result stays undefined.
    RefArray* record = nullptr;
    ArrayRange range;
    if (ReadPlainRun(argc, args, "array_shuffle_ext", true, &record, &range)) {
        Shuffle(record->elements, RunLow(range), range.count);
    }
}

BUILTIN_FUNCTION(F_ArraySort)
{
    // The result stays undefined.
    BuiltinArguments<2> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, true);
    if (record == nullptr) {
        return;
    }
    if (a.v[1].kind == KIND_BOOL) {
        SortByDirection(record, KVGetBool(a.v, 1));
        return;
    }
    const RValue* method = KVGetMethodOrFunction(a.v, 1, self, other);
    if (method == nullptr) {
        return;
    }
    SortContextScope context(method, self, other);
    const SortCopy copy(record);
    // The function may resize, sort or free the array: it orders a private copy, stored back after.
    const std::vector<int32_t> order = SortedOrder(copy.Items(), copy.Length(), &ArraySort_CompareScript);
    if (!context.Record().unwinding) {
        StoreOrder(record, copy, order);
    }
}

BUILTIN_FUNCTION(F_ArrayUnique)
{
    RefArray* unique = Script_ReturnNewArray(result);
    RefArray* record = nullptr;
    ArrayRange range;
    if (unique == nullptr || !ReadPlainRun(argc, args, "array_unique", false, &record, &range) ||
        !Array_GrowToInclude(unique, range.count)) {
        return;
    }
    SeenSet seen;
    seen.reserve(static_cast<size_t>(range.count));
    int64_t kept = 0;
    for (int64_t k = 0, i = range.start; k < range.count; ++k, i += range.step) {
        const RValue* element = &record->elements[i];
        if (seen.insert(KeyOf(element)).second) {
            RefArray_EnsureIndex(unique, element, self, static_cast<int32_t>(kept++));
        }
    }
    Array_Resize(unique, kept);
}

BUILTIN_FUNCTION(F_ArrayUniqueExt)
{
    Script_ReturnReal(result, 0.0);
    RefArray* record = nullptr;
    ArrayRange range;
    if (!ReadPlainRun(argc, args, "array_unique_ext", true, &record, &range)) {
        return;
    }
    SeenSet seen;
    std::vector<int64_t> keptIndexes;
    for (int64_t k = 0, i = range.start; k < range.count; ++k, i += range.step) {
        if (seen.insert(KeyOf(&record->elements[i])).second) {
            keptIndexes.push_back(i);
        }
    }
    // Copies first: a kept element may be overwritten before it is written to its own place.
    std::vector<RValue> kept(keptIndexes.size(), RValue_MakeUndefined());
    for (size_t k = 0; k < kept.size(); ++k) {
        RValue_Set(&kept[k], &record->elements[keptIndexes[k]]);
    }
    int64_t write = range.start;
    for (RValue& value : kept) {
        RefArray_EnsureIndex(record, &value, self, static_cast<int32_t>(write));
        RValue_Free(&value);
        write += range.step;
    }
    Script_ReturnReal(result, static_cast<double>(kept.size()));
}

BUILTIN_FUNCTION(F_ArrayUnion)
{
    if (argc < 2) {
        VM_ErrorText("array_union :: needs at least 2 arguments to operate on");
        return;
    }
    RefArray* united = Script_ReturnNewArray(result);
    SeenSet seen;
    std::vector<const RValue*> kept;
    for (int i = 0; i < argc; ++i) {
        RefArray* record = KVGetArray(args, i, false);
        if (record == nullptr) {
            return;
        }
        for (int32_t k = 0; k < record->length; ++k) {
            if (seen.insert(KeyOf(&record->elements[k])).second) {
                kept.push_back(&record->elements[k]);
            }
        }
    }
    const auto count = static_cast<int64_t>(kept.size());
    if (united == nullptr || count == 0 || !Array_GrowToInclude(united, count - 1)) {
        return;
    }
    for (int64_t k = count - 1; k >= 0; --k) {
        RefArray_EnsureIndex(united, kept[static_cast<size_t>(k)], self, static_cast<int32_t>(k));
    }
}

BUILTIN_FUNCTION(F_ArrayIntersection)
{
    if (argc < 2) {
        VM_ErrorText("array_intersection :: needs at least 2 arguments to operate on");
        return;
    }
    RefArray* common = Script_ReturnNewArray(result);
    // Counter of a value: k after argument k when it occurred in every argument from 1 to k.
    std::unordered_map<SetKey, int32_t, SetKeyHash> counters;
    int64_t smallest = REFARRAY_MAX_LENGTH;
    for (int32_t k = 1; k < argc; ++k) {
        RefArray* record = KVGetArray(args, k, false);
        if (record == nullptr) {
            return;
        }
        smallest = record->length < smallest ? record->length : smallest;
        for (int32_t e = 0; e < record->length; ++e) {
            int32_t& counter = counters[KeyOf(&record->elements[e])];
            if (k == 1 || counter == k - 1) {
                counter = k;
            }
        }
    }
    RefArray* first = KVGetArray(args, 0, false);
    if (first == nullptr || common == nullptr) {
        return;
    }
    const int64_t slots = first->length < smallest ? first->length : smallest;
    if (slots > 0 && !Array_GrowToInclude(common, slots - 1)) {
        return;
    }
    int64_t kept = 0;
    for (int32_t e = 0; e < first->length; ++e) {
        const RValue* element = &first->elements[e];
        auto found = counters.find(KeyOf(element));
        if (found != counters.end() && found->second == argc - 1) {
            found->second = -1;  // each value once
            RefArray_EnsureIndex(common, element, self, static_cast<int32_t>(kept++));
        }
    }
    Array_Resize(common, kept);
}
