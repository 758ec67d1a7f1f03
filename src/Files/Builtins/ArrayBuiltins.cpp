// The array built-ins of the math family: creation, lengths, accessors, in-place writers, copy, comparison and the shared helpers.
#include "Files/Builtins/ArrayBuiltins.h"

#include "Files/Code/Script.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// True also means that the record is not null, so callers can read its length right after. A null
// value is accepted and gives false, which lets callers pass on the result of a failed lookup.
bool IsArray(const RValue* v)
{
    return v != nullptr && v->Kind() == KIND_ARRAY && v->arr != nullptr;
}

// The kind word of a value as printed by array_get's message.
int KindWord(const RValue* v)
{
    return static_cast<int>(v->kind);
}

// A double for the range rule: NaN counts as 0 so it can never become an index.
double Finite(double x)
{
    // NaN fails each comparison, so it would slip through range checks, and converting it to an
    // integer is undefined.
    return std::isnan(x) ? 0.0 : x;
}

// The owner stamp borrowed for the element writes of one built-in, put back on exit (also when an
// error unwinds through it), so the element-write path never copies the array it was given.
class OwnerScope {
public:
    // The initialiser saves the old stamp before the body replaces it. Nested scopes end in
    // reverse order, so each puts back what it found.
    explicit OwnerScope(uint64_t owner) : m_saved(g_CurrentArrayOwner) { g_CurrentArrayOwner = owner; }
    ~OwnerScope() { g_CurrentArrayOwner = m_saved; }
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    uint64_t m_saved;
};

// The value an accessor works on: the argument itself, or for a "ptr" the element it designates
// when the interpreter's element-reference check accepts it. Any other pointer gives null and is
// never dereferenced: a script-made ptr cannot be written through.
RValue* AccessorTarget(RValue* first)
{
    // The null of a refused pointer needs no test of its own in the callers, since IsArray takes
    // null as no array.
    return first->Kind() == KIND_PTR ? VM_CheckedElement(first) : first;
}

// Stores a copy of value at index, growing the record (no copy of the array): an immutable record,
// an index outside 0 .. largest array - 1 (indexMessage, with the index and length) and storage that
// cannot be had are errors and store nothing.
bool StoreElement(RefArray* record, const RValue* value, KVObjectBase* self, int64_t index, const char* indexMessage)
{
    // The checks run before the growth, so a refused write leaves length and elements as they
    // were.
    if ((record->flags & REFARRAY_FLAG_IMMUTABLE) != 0) {
        VM_Error("Unable to write to immutable array");
        return false;
    }
    // The range is tested in 64 bits, before the index is narrowed for the write: 2^32 is refused
    // here instead of turning into 0.
    if (index < 0 || index > REFARRAY_MAX_LENGTH - 1) {
        VM_Error(indexMessage, static_cast<long long>(index), record->length);
        return false;
    }
    if (!Array_GrowToInclude(record, index)) {
        return false;
    }
    RefArray_EnsureIndex(record, value, self, static_cast<int32_t>(index));
    return true;
}

// Reads element index of the target into result (an element reference when forWrite); false after
// the built-in's index message.
bool ReadElement(RValue& result, RValue* target, KVObjectBase* self, int32_t index, bool forWrite, const char* indexMessage)
{
    // An index error left over from earlier work must not be reported as one of this read.
    g_ArrayIndexError.pending = false;
    ScopedRValue read;
    if (RValue_ArrayIndex(&read.value, target, self, index, forWrite, false)) {
        // The reference moves into the result.
        RValue_Free(&result);
        // This is a plain copy of the record, so for a moment two records own the value. The
        // source is made undefined at once; otherwise the end of its scope would release what the
        // result now holds.
        result = read.value;
        read.value = RValue_MakeUndefined();
        return true;
    }
    // Without a pending index error the read failed for another reason, and no message is added
    // here.
    if (g_ArrayIndexError.pending) {
        g_ArrayIndexError.pending = false;
        VM_Error(indexMessage, g_ArrayIndexError.index, g_ArrayIndexError.length);
    }
    return false;
}

// Releases elements [from, to) of the record and leaves them undefined.
void ReleaseElements(RefArray* record, int32_t from, int32_t to)
{
    // The end is exclusive, so equal bounds do nothing. The length is left to the caller, which
    // has to lower it afterwards.
    for (int32_t i = from; i < to; ++i) {
        RValue_Free(&record->elements[i]);
        record->elements[i] = RValue_MakeUndefined();
    }
}

// Reallocates the element block to exactly capacity slots; the new ones read as the number 0.
bool ReallocateExactly(RefArray* record, int32_t capacity)
{
    // The block may move, so pointers to elements taken before this call are no longer usable. On
    // failure the record still has its old block, because the fields are changed only after the
    // test.
    void* block = MEMORY_REALLOC(record->elements, sizeof(RValue) * static_cast<uint64_t>(capacity));
    if (block == nullptr) {
        VM_Error("%s :: unable to allocate an array of %d elements", RFunction_GetName(), capacity);
        return false;
    }
    auto* elements = static_cast<RValue*>(block);
    // The test also protects the subtraction: with a smaller capacity the difference would be
    // negative and become a huge size.
    if (capacity > record->capacity) {
        std::memset(static_cast<void*>(elements + record->capacity), 0,
                    sizeof(RValue) * static_cast<size_t>(capacity - record->capacity));
    }
    record->elements = elements;
    record->capacity = capacity;
    return true;
}

// Lengths are checked as doubles so that any script number (2^40, 1e300) is refused before it is
// narrowed to an index.
bool LengthFits(double n)
{
    // The largest length itself is accepted. NaN would pass this comparison, so callers hand in
    // integers or numbers already put through Finite.
    if (n > REFARRAY_MAX_LENGTH) {
        VM_Error("%s :: an array of %.0f elements is too large", RFunction_GetName(), n);
        return false;
    }
    return true;
}

// --- lengths ---

BUILTIN_FUNCTION(LengthImpl)
{
    // Anything that is not an array, as well as a missing argument, has length 0 and raises no
    // error.
    Script_ReturnReal(result, argc > 0 && IsArray(&args[0]) ? args[0].arr->length : 0.0);
}

// --- accessors ---

constexpr const char* kGetNotArray = "array_get :: argument 0 is not an array %d(%08x)";
constexpr const char* kGetIndex = "array_get :: Index [%d] out of range [%d]";
// Bit 31 of array_get's index is cleared: a negative index becomes a large one and is out of range.
constexpr int32_t kGetIndexMask = 0x7FFFFFFF;

// The target is what is read, while the first argument is what the script passed. They differ for
// a pointer, and the message describes the latter.
void GetElement(RValue& result, CInstance* self, RValue* target, RValue* first, int32_t index, bool forWrite)
{
    if (!IsArray(target)) {
        VM_Error(kGetNotArray, KindWord(first), KindWord(first));
        return;
    }
    // An index of -1 becomes 2147483647 here, so the normal range check rejects it and the message
    // shows that large number.
    ReadElement(result, target, self, index & kGetIndexMask, forWrite, kGetIndex);
}

// The three one-dimensional setters' messages.
struct SetterTexts {
    const char* notArray;
    const char* argumentCount;
    // A format text: it must take a 64-bit index and then the length, in that order, because
    // StoreElement passes them so.
    const char* index;
};

constexpr SetterTexts kSetTexts = {"array_set :: argument 0 is not an array", "array_set :: takes 3 arguments",
                                   "array_set :: variable Index [%lld] out of range [%d]"};
constexpr SetterTexts kSetPreTexts = {"array_set_pre :: argument 0 is not an array",
                                      "array_set_pre :: takes 3 arguments",
                                      "array_set_pre :: variable Index [%lld] out of range [%d]"};
constexpr const char* kSetPostIndex = "array_set_post :: variable Index [%lld] out of range [%d]";

// The two-dimensional setters' messages.
struct Setter2DTexts {
    const char* argumentCount;
    const char* notArray;
    // Used when the first index is negative or does not lead to an array; problems with the second
    // index use the text below.
    const char* firstEntry;
    const char* index;
};

constexpr Setter2DTexts kSet2DTexts = {"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                       "array_set_2D :: first referenced entry is not an array",
                                       "array_set_2d :: variable Index [%lld] out of range [%d]"};
constexpr Setter2DTexts kSet2DPreTexts = {"array_set_2d_pre :: takes 4 arguments",
                                          "array_set_2d_pre :: argument 0 is not an array",
                                          "array_set_2D_pre :: first referenced entry is not an array",
                                          "array_set_2d_pre :: variable Index [%lld] out of range [%d]"};
constexpr Setter2DTexts kSet2DPostTexts = {"array_set_2d_post :: takes 4 arguments",
                                           "array_set_2d_post :: argument 0 is not an array",
                                           "array_set_2D_post :: first referenced entry is not an array",
                                           "array_set_2d_post :: variable Index [%lld] out of range [%d]"};

// array_set and array_set_pre: true after the write.
bool SetElement(CInstance* self, int argc, RValue* args, const SetterTexts& texts, bool checkTarget)
{
    // The fixed slots let argument 0 be inspected before the count has been checked, even when no
    // arguments came.
    BuiltinArguments<3> a(argc, args);
    RValue* target = AccessorTarget(&a.v[0]);
    if (argc != 3 || !IsArray(target)) {
        // This only chooses the message. The strict form judges the element a pointer leads to;
        // the other judges the argument itself, so a pointer with a wrong count is reported as no
        // array.
        const bool notArray = checkTarget ? !IsArray(target) : a.v[0].Kind() != KIND_ARRAY;
        VM_ErrorText(notArray ? texts.notArray : texts.argumentCount);
        return false;
    }
    // The third argument is taken directly from the list, which is valid because the count is
    // known to be 3 here.
    return StoreElement(target->arr, &args[2], self, KVGetInt64(args, 1), texts.index);
}

// Element i of the outer array prepared for a write: the outer array grows to i + 1 (exact growth
// needs no borrowed owner beyond the element write) and an element that is no array becomes a new
// empty one. Null after the first-entry message.
RValue* PrepareInner(RValue* target, KVObjectBase* self, int64_t i, const char* firstEntry)
{
    RefArray* outer = target->arr;
    // Negative positions are stopped here, because the growth helper below accepts them as already
    // included.
    if (i < 0) {
        VM_ErrorText(firstEntry);
        return nullptr;
    }
    // An immutable outer array is acceptable as long as it need not change: entry i must exist and
    // already be an array. Growing it or replacing an entry is refused.
    if ((outer->flags & REFARRAY_FLAG_IMMUTABLE) != 0 && (i >= outer->length || !IsArray(&outer->elements[i]))) {
        VM_Error("Unable to write to immutable array");
        return nullptr;
    }
    if (!Array_GrowToInclude(outer, i)) {
        return nullptr;
    }
    // The element is requested for writing under the outer array's own stamp, so the path works on
    // this array and not on a copy.
    OwnerScope owner(outer->owner);
    RValue reference = RValue_MakeUndefined();
    g_ArrayIndexError.pending = false;
    // The narrowing keeps the value, since the growth above has bounded i by the largest length.
    const bool prepared = RValue_ArrayIndex(&reference, target, self, static_cast<int32_t>(i), true, false);
    // A failed request is reported with the first-entry text below, so the pending index error is
    // dropped and cannot surface in a later read.
    g_ArrayIndexError.pending = false;
    RValue* inner = prepared && reference.Kind() == KIND_PTR ? static_cast<RValue*>(reference.ptr) : nullptr;
    if (!IsArray(inner)) {
        VM_ErrorText(firstEntry);
        return nullptr;
    }
    // The pointer leads into the outer array's block, so it holds only until that block is
    // reallocated.
    return inner;
}

// Chooses what a two-dimensional write answers: nothing, the value written, or the element that
// was there before.
enum class Set2DResult { kNone, kValue, kPrevious };

void SetElement2D(RValue& result, CInstance* self, int argc, RValue* args, const Setter2DTexts& texts, Set2DResult kind)
{
    BuiltinArguments<4> a(argc, args);
    RValue* target = AccessorTarget(&a.v[0]);
    if (argc != 4) {
        VM_ErrorText(texts.argumentCount);
        return;
    }
    if (!IsArray(target)) {
        VM_ErrorText(texts.notArray);
        return;
    }
    const int64_t i = KVGetInt64(args, 1);
    const int64_t j = KVGetInt64(args, 2);
    RValue* inner = PrepareInner(target, self, i, texts.firstEntry);
    if (inner == nullptr) {
        return;
    }
    RefArray* record = inner->arr;
    // Taken before the write, which may grow the array. Both the test for an old element and the
    // message need the former length.
    const int32_t formerLength = record->length;
    const bool existed = j >= 0 && j < formerLength;
    // The old element has to be copied out before the write replaces it.
    if (kind == Set2DResult::kPrevious && existed) {
        RValue_Set(&result, &record->elements[j]);
    }
    // The inner array is written under the stamp of the outer one, the array the script named.
    OwnerScope owner(target->arr->owner);
    if (!StoreElement(record, &args[3], self, j, texts.index)) {
        return;
    }
    if (kind == Set2DResult::kValue) {
        RValue_Set(&result, &args[3]);
    } else if (kind == Set2DResult::kPrevious && !existed) {
        // The write has already happened at this point. With two elements and j = 5 the array
        // grows to six, and then the error names 5 and 2, since there was no earlier element to
        // answer with.
        VM_Error(texts.index, static_cast<long long>(j), formerLength);
    }
}

// --- equality ---

struct ArrayPair {
    RefArray* a;
    RefArray* b;
    // The order counts: comparing x with y and y with x are two different pairs.
    bool operator==(const ArrayPair& other) const { return a == other.a && b == other.b; }
};

struct ArrayPairHash {
    size_t operator()(const ArrayPair& p) const
    {
        // The factor keeps the two hashes from cancelling out: a plain exclusive or would give 0
        // for each pair of an array with itself.
        return std::hash<const void*>()(p.a) ^ (std::hash<const void*>()(p.b) * 31u);
    }
};

// One pair of arrays being compared, and the next element to look at.
struct EqualsFrame {
    ArrayPair pair;
    // Already points past the element whose nested arrays are being compared, so the comparison
    // resumes behind it.
    int32_t next;
};

// --- in-place writers ---

// Resolves array_delete's and array_copy's start: a non-negative position lowered to at most n - 1, a
// negative one counted from the end and raised to at least 0; truncated.
int64_t ClampStart(double position, int32_t n)
{
    // The array must not be empty, or a position of 0 or more would give -1; the callers return
    // earlier in that case. With five elements, 7 gives 4, 1.9 gives 1, -2 gives 3 and -9 gives 0.
    position = Finite(position);
    if (position >= 0.0) {
        position = position < n - 1 ? position : n - 1;
    } else {
        position += n;
        position = position > 0.0 ? position : 0.0;
    }
    return static_cast<int64_t>(position);
}

// A count from a signed length: forwards at most available, backwards at most start + 1; truncated.
int64_t ClampCount(double length, int64_t start, int64_t available, int64_t* step)
{
    // With start 2 and three elements available, a length of 10 gives count 3 and step 1. A length
    // of -10 gives count 3 and step -1, for elements 2, 1 and 0. The limit is applied before the
    // cast, so even an infinite length converts properly.
    length = Finite(length);
    double count = 0.0;
    if (length >= 0.0) {
        *step = 1;
        count = length < static_cast<double>(available) ? length : static_cast<double>(available);
    } else {
        *step = -1;
        count = -length < static_cast<double>(start + 1) ? -length : static_cast<double>(start + 1);
    }
    return static_cast<int64_t>(count);
}

}  // namespace

// --- helpers for other families ---

double Array_ArgumentReal(int argc, RValue* args, int index, double fallback)
{
    // An optional argument that was left out gives the fallback, without reading past the end of
    // the list.
    return index < argc ? KVGetReal(args, index) : fallback;
}

bool Array_ResolveRange(int32_t n, double offset, double length, const char* name, ArrayRange* out,
                        ArrayRangeReport report)
{
    *out = ArrayRange{};
    offset = Finite(offset);
    // An offset of 0 is let through even for an empty array, so searching one is no error. With
    // four elements, -4 up to just below 4 is accepted.
    if (std::fabs(offset) > 0.0 && (offset < -n || offset >= n)) {
        if (report == ArrayRangeReport::kWarning) {
            VM_Warning("%s :: index is not within the array bounds.\n", name);
        } else {
            ErrorConsole->Output("%s :: index is not within the array bounds.\n", name);
        }
        return false;
    }
    if (n <= 0) {
        // An empty array succeeds with the default range, and the clamping below, which needs at
        // least one element, is skipped.
        return true;
    }
    out->start = ClampStart(offset, n);
    // The start has to be resolved first, since the number of elements left in either direction
    // depends on it.
    out->count = ClampCount(length, out->start, n - out->start, &out->step);
    return true;
}

bool Array_GrowToInclude(RefArray* record, int64_t index)
{
    // A negative index passes as already included, so callers must rule it out themselves.
    if (index < record->length) {
        return true;
    }
    // The needed length is index + 1 and is checked before the index is narrowed to 32 bits below.
    if (!LengthFits(static_cast<double>(index) + 1.0)) {
        return false;
    }
    if (!RefArray_GrowToInclude(record, static_cast<int32_t>(index))) {
        VM_Error("%s :: unable to allocate an array of %lld elements", RFunction_GetName(),
                 static_cast<long long>(index + 1));
        return false;
    }
    return true;
}

bool Array_Resize(RefArray* record, int64_t n)
{
    if (record == nullptr) {
        return false;
    }
    // A negative length empties the array instead of raising an error.
    n = n < 0 ? 0 : n;
    if (!LengthFits(static_cast<double>(n))) {
        return false;
    }
    const auto length = static_cast<int32_t>(n);
    // Shrinking from 5 to 2 releases elements 2, 3 and 4 but keeps the block, so a later growth
    // within the capacity needs no allocation.
    if (length <= record->length) {
        ReleaseElements(record, length, record->length);
    } else if (length > record->capacity && !ReallocateExactly(record, length)) {
        return false;
    }
    // Reached only once the storage is there, so a failed allocation leaves the length unchanged.
    record->length = length;
    return true;
}

void Array_AppendRValue(RValue* arrayValue, const RValue* value)
{
    if (arrayValue == nullptr || value == nullptr || !IsArray(arrayValue)) {
        return;
    }
    RefArray* record = arrayValue->arr;
    const int32_t last = record->length;
    // A value that is an element of the same array moves when the block grows: it is read at its
    // new place.
    const bool inside = value >= record->elements && value < record->elements + record->capacity;
    // Remembered as a distance, because the growth may free the block the pointer leads into. When
    // element 2 of a full array is appended, distance 2 still finds it afterwards.
    const ptrdiff_t offset = inside ? value - record->elements : 0;
    if (!Array_GrowToInclude(record, last)) {
        return;
    }
    if (inside) {
        value = record->elements + offset;
    }
    RValue* slot = &record->elements[last];
    // The new slot may hold something from before, which is released and reset so that the copy
    // below starts from a plain value.
    RValue_Free(slot);
    *slot = RValue_MakeUndefined();
    // The copy runs with the array's holder as the collector's context, so it is made on behalf of
    // that object and not of the running code.
    GCContextScope context(RefArray_HolderObject(record));
    RValue_Set(slot, value);
}

// The values after n must be doubles, written as 1.0 and not 1: they are read as doubles, and an
// integer there is undefined behaviour.
void Array_CreateReals(RValue* result, int32_t n, ...)
{
    RValue_SetNewArray(result, GC_GetContextOrGlobal());
    RefArray* record = result->arr;
    if (record == nullptr) {
        return;
    }
    record->owner = 0;
    // The result is already a new array, so a count of 0 or a failed allocation leaves the caller
    // with an empty one.
    if (n <= 0 || !ReallocateExactly(record, n)) {
        return;
    }
    record->length = n;
    va_list reals;
    va_start(reals, n);
    for (int32_t i = 0; i < n; ++i) {
        record->elements[i] = RValue_MakeReal(va_arg(reals, double));
    }
    va_end(reals);
}

bool Array_EqualsDeep(RefArray* a, RefArray* b)
{
    const double epsilon = Math_GetEpsilon();
    // Holds the pairs now being compared, not those already finished. A nested array that appears
    // twice side by side is therefore compared twice.
    std::unordered_set<ArrayPair, ArrayPairHash> onPath;
    std::vector<EqualsFrame> stack;
    onPath.insert({a, b});
    stack.push_back({{a, b}, 0});
    // Equal lengths are established before a pair is walked, here for the outer pair and below for
    // nested ones, so the loop can use one index for both sides.
    if (a->length != b->length) {
        return false;
    }
    // Depth-first over nested pairs with an explicit stack: deep nesting cannot exhaust the native
    // stack, and a pair already on the path (an array that contains itself) counts as equal.
    while (!stack.empty()) {
        EqualsFrame& frame = stack.back();
        RefArray* left = frame.pair.a;
        RefArray* right = frame.pair.b;
        if (frame.next >= left->length || frame.next >= right->length) {
            // The pair is erased before the pop, because the frame is a reference into the stack
            // and ends with it.
            onPath.erase(frame.pair);
            stack.pop_back();
            continue;
        }
        RValue* ea = &left->elements[frame.next];
        RValue* eb = &right->elements[frame.next];
        // Advanced before a nested pair is pushed: the push may move the stack's storage and leave
        // this reference invalid.
        ++frame.next;
        const bool arrayA = IsArray(ea);
        const bool arrayB = IsArray(eb);
        // An array never equals a value that is no array, so the general comparison is not asked.
        if (arrayA != arrayB) {
            return false;
        }
        if (!arrayA) {
            if (RValue_Compare(eb, ea, epsilon, false) != COMPARE_EQUAL) {
                return false;
            }
            continue;
        }
        const ArrayPair inner{ea->arr, eb->arr};
        // For a = [1, a] and b = [1, b] the second element leads back to the pair (a, b). It is
        // skipped, and the rest decides the result.
        if (onPath.count(inner) != 0) {
            continue;
        }
        if (inner.a->length != inner.b->length) {
            return false;
        }
        onPath.insert(inner);
        stack.push_back({inner, 0});
    }
    return true;
}

// --- the built-ins ---

BUILTIN_FUNCTION(F_ArrayLength)
{
    LengthImpl(result, self, other, argc, args);
}

BUILTIN_FUNCTION(F_ArrayLength2D)
{
    BuiltinArguments<2> a(argc, args);
    const int32_t index = KVGetInt32(a.v, 1);
    double length = 0.0;
    // A missing row, or one that is no array, answers 0 without an error, and the outer array is
    // not grown.
    if (IsArray(&a.v[0]) && index >= 0 && index < a.v[0].arr->length) {
        const RValue* element = &a.v[0].arr->elements[index];
        length = IsArray(element) ? element->arr->length : 0.0;
    }
    Script_ReturnReal(result, length);
}

BUILTIN_FUNCTION(F_ArrayHeight2D)
{
    // Exactly one argument is required; any other count answers 0.
    Script_ReturnReal(result, argc == 1 && IsArray(&args[0]) ? args[0].arr->length : 0.0);
}

BUILTIN_FUNCTION(F_ArrayGetInternal)
{
    BuiltinArguments<2> a(argc, args);
    RValue* target = AccessorTarget(&a.v[0]);
    const int32_t index = KVGetInt32(a.v, 1);
    // The third argument is optional. When it is true, the result is a reference to the element
    // for a later write, not its value.
    const bool forWrite = argc > 2 && KVGetBool(args, 2);
    GetElement(result, self, target, &a.v[0], index, forWrite);
}

BUILTIN_FUNCTION(F_ArrayGet)
{
    BuiltinArguments<2> a(argc, args);
    const int32_t index = KVGetInt32(a.v, 1);
    // The argument is its own target here: pointers are not followed, so one is reported as no
    // array.
    GetElement(result, self, &a.v[0], &a.v[0], index, false);
}

BUILTIN_FUNCTION(F_ArraySet)
{
    // The result stays undefined.
    SetElement(self, argc, args, kSetTexts, false);
}

BUILTIN_FUNCTION(F_ArraySetPre)
{
    // Success implies three arguments, so the third can be read. The answer is the value just
    // assigned.
    if (SetElement(self, argc, args, kSetPreTexts, true)) {
        RValue_Set(&result, &args[2]);
    }
}

BUILTIN_FUNCTION(F_ArraySetPost)
{
    BuiltinArguments<3> a(argc, args);
    RValue* target = AccessorTarget(&a.v[0]);
    const int64_t index = KVGetInt64(a.v, 1);
    if (!IsArray(target)) {
        VM_ErrorText("trying to index a variable which is not an array");
        return;
    }
    RefArray* record = target->arr;
    // The element must already exist, because its old value is the answer. Unlike array_set,
    // writing past the end is refused and does not grow the array.
    if (index < 0 || index >= record->length) {
        VM_Error(kSetPostIndex, static_cast<long long>(index), record->length);
        return;
    }
    // The old value is read into the result before the next line overwrites the element.
    ReadElement(result, target, self, static_cast<int32_t>(index), false, kGetIndex);
    StoreElement(record, &a.v[2], self, index, kSetPostIndex);
}

BUILTIN_FUNCTION(F_ArrayGet2D)
{
    BuiltinArguments<3> a(argc, args);
    RValue* target = AccessorTarget(&a.v[0]);
    if (argc != 3 || !IsArray(target)) {
        // When both the count and the array are wrong, the array is the one reported.
        VM_ErrorText(argc != 3 && IsArray(target) ? "array_get_2D :: takes 3 arguments"
                                                  : "array_get_2D :: argument 0 is not an array");
        return;
    }
    const int64_t i = KVGetInt64(args, 1);
    const int32_t j = KVGetInt32(args, 2);
    RefArray* outer = target->arr;
    // The row is looked up without growing the outer array; a position outside it gives null and
    // ends in the first-entry error.
    RValue* inner = i >= 0 && i < outer->length ? &outer->elements[i] : nullptr;
    if (!IsArray(inner)) {
        VM_ErrorText("array_get_2D :: first referenced entry is not an array");
        return;
    }
    OwnerScope owner(outer->owner);
    ReadElement(result, inner, self, j, false, "array_get_2d :: variable Index [%d] out of range [%d]");
}

BUILTIN_FUNCTION(F_ArraySet2D)
{
    SetElement2D(result, self, argc, args, kSet2DTexts, Set2DResult::kNone);
}

BUILTIN_FUNCTION(F_ArraySet2DPre)
{
    SetElement2D(result, self, argc, args, kSet2DPreTexts, Set2DResult::kValue);
}

BUILTIN_FUNCTION(F_ArraySet2DPost)
{
    SetElement2D(result, self, argc, args, kSet2DPostTexts, Set2DResult::kPrevious);
}

BUILTIN_FUNCTION(F_ArrayEquals)
{
    if (argc != 2) {
        VM_ErrorText("array_equals :: takes 2 arguments");
        return;
    }
    // Set before the arguments are read, so a value that is no array leaves false as the answer.
    Script_ReturnBool(result, false);
    RefArray* a = KVGetArray(args, 0, false);
    // The second argument is read only if the first was an array, so one call does not raise two
    // errors.
    RefArray* b = a != nullptr ? KVGetArray(args, 1, false) : nullptr;
    if (a != nullptr && b != nullptr) {
        Script_ReturnBool(result, Array_EqualsDeep(a, b));
    }
}

BUILTIN_FUNCTION(F_ArrayCreate)
{
    RefArray* record = Script_ReturnNewArray(result);
    if (record == nullptr || argc < 1) {
        return;
    }
    const int64_t size = KVGetInt64(args, 0);
    // Sizes below 1 leave the new array empty. Otherwise the storage is obtained once for the full
    // size.
    if (size < 1 || !Array_GrowToInclude(record, size - 1)) {
        return;
    }
    if (argc >= 2) {
        // Filled from the end, so the first write already brings the array to its final length.
        for (int64_t i = size - 1; i >= 0; --i) {
            RefArray_EnsureIndex(record, &args[1], self, static_cast<int32_t>(i));
        }
    }
}

BUILTIN_FUNCTION(F_ArrayCreateExt)
{
    RefArray* record = Script_ReturnNewArray(result);
    if (record == nullptr || argc < 2) {
        return;
    }
    const int64_t size = KVGetInt64(args, 0);
    RValue* function = KVGetMethodOrFunction(args, 1, self, other);
    if (function == nullptr || size < 1 || !Array_GrowToInclude(record, size - 1)) {
        return;
    }
    const RValue unset = RValue_MakeUnset();
    // Writing the last slot gives the array its full length before the function is called for the
    // first time.
    RefArray_EnsureIndex(record, &unset, self, static_cast<int32_t>(size - 1));
    // The method value may live in the nursery; a copy keeps it for the whole loop.
    ScopedRValue method;
    RValue_Set(&method.value, function);
    for (int64_t i = 0; i < size; ++i) {
        ScopedRValue made;
        // The function gets the element's position as its single argument, a real that starts at
        // 0.
        RValue index = RValue_MakeReal(static_cast<double>(i));
        // An error in the function ends the loop at once; elements made so far stay in the array,
        // and the rest remain unfilled.
        if (Method_Call(self, other, &made.value, &method.value, 1, &index) == VM_INVOKE_UNWINDING) {
            return;
        }
        RefArray_EnsureIndex(record, &made.value, self, static_cast<int32_t>(i));
    }
}

BUILTIN_FUNCTION(F_ArrayCopy)
{
    if (argc != 5) {
        VM_ErrorText("array_copy :: takes 5 arguments");
        return;
    }
    RefArray* destination = KVGetArray(args, 0, true);
    // The source is read only after the destination was accepted, and the one null test below then
    // covers both.
    RefArray* source = destination != nullptr ? KVGetArray(args, 2, false) : nullptr;
    if (source == nullptr) {
        return;
    }
    const double sourceIndex = KVGetReal(args, 3);
    const double length = KVGetReal(args, 4);
    double destinationIndex = Finite(KVGetReal(args, 1));
    const int32_t n = source->length;
    if (n == 0) {
        return;
    }
    const int64_t start = ClampStart(sourceIndex, n);
    int64_t step = 1;
    // A negative length runs backwards: start 3 with length -2 takes elements 3 and 2, which
    // arrive in that order.
    const int64_t count = ClampCount(length, start, n - start, &step);
    if (count <= 0) {
        return;
    }
    // Counted from the end of the destination before it grows: with four elements, -1 gives 3 and
    // -9 gives 0.
    if (destinationIndex < 0.0) {
        destinationIndex += destination->length;
        destinationIndex = destinationIndex > 0.0 ? destinationIndex : 0.0;
    }
    // The fraction is carried along and cut off at the end: position 1.5 and three elements give 3
    // as the last target.
    const double lastTarget = std::trunc(destinationIndex + static_cast<double>(count - 1));
    if (!LengthFits(lastTarget + 1.0) || !Array_GrowToInclude(destination, static_cast<int64_t>(lastTarget))) {
        return;
    }
    // The run is taken before anything is written: when source and destination are one array and the
    // runs overlap, every element is copied as it stood before the copy began.
    std::vector<RValue> run(static_cast<size_t>(count));
    // The source is read after the growth, which may have moved its block when both arguments are
    // the same array.
    for (int64_t k = 0; k < count; ++k) {
        run[static_cast<size_t>(k)] = RValue_MakeUndefined();
        RValue_Set(&run[static_cast<size_t>(k)], &source->elements[start + k * step]);
    }
    for (int64_t k = count - 1; k >= 0; --k) {
        const auto target = static_cast<int32_t>(std::trunc(destinationIndex + static_cast<double>(k)));
        RefArray_EnsureIndex(destination, &run[static_cast<size_t>(k)], self, target);
    }
    // The run holds copies of its own, which the vector does not release by itself.
    for (RValue& v : run) {
        RValue_Free(&v);
    }
}

BUILTIN_FUNCTION(F_ArrayResize)
{
    BuiltinArguments<2> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, true);
    if (record != nullptr) {
        Array_Resize(record, KVGetInt64(a.v, 1));
    }
}

BUILTIN_FUNCTION(F_ArrayPush)
{
    BuiltinArguments<1> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, true);
    if (record == nullptr) {
        return;
    }
    // Set before the growth below, so this push already follows it, and the flag stays on the
    // array for later ones.
    record->flags |= REFARRAY_FLAG_GROW_BY_HALF;
    // The array itself is not counted, so a call with no values gives 0 or less and changes
    // nothing.
    const int32_t values = argc - 1;
    const int32_t length = record->length;
    // The last value is written first: the array grows once to its final length.
    if (values <= 0 || !Array_GrowToInclude(record, static_cast<int64_t>(length) + values - 1)) {
        return;
    }
    OwnerScope owner(record->owner);
    // With three elements and two values, slot 4 is written before slot 3.
    for (int32_t k = values - 1; k >= 0; --k) {
        RefArray_EnsureIndex(record, &args[1 + k], self, length + k);
    }
}

BUILTIN_FUNCTION(F_ArrayPop)
{
    BuiltinArguments<1> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, true);
    if (record == nullptr || record->length == 0) {
        return;
    }
    const int32_t last = record->length - 1;
    // The element is copied into the result first, because the next line releases it. An empty
    // array leaves the result as it was.
    RValue_Set(&result, &record->elements[last]);
    ReleaseElements(record, last, last + 1);
    record->length = last;
}

BUILTIN_FUNCTION(F_ArrayShift)
{
    BuiltinArguments<1> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, true);
    if (record == nullptr || record->length == 0) {
        return;
    }
    RValue_Set(&result, &record->elements[0]);
    // Released before the move, which overwrites this slot with its neighbour and would otherwise
    // lose the value it owns.
    RValue_Free(&record->elements[0]);
    const int32_t rest = record->length - 1;
    std::memmove(static_cast<void*>(record->elements), record->elements + 1, sizeof(RValue) * static_cast<size_t>(rest));
    // After the move this slot still has the bytes of the last element, now owned by the slot
    // before it. It is overwritten without a release, or that value would be released twice.
    record->elements[rest] = RValue_MakeUnset();
    record->length = rest;
}

BUILTIN_FUNCTION(F_ArrayFirst)
{
    BuiltinArguments<1> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, false);
    if (record != nullptr && record->length > 0) {
        RValue_Set(&result, &record->elements[0]);
    }
}

BUILTIN_FUNCTION(F_ArrayLast)
{
    BuiltinArguments<1> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, false);
    if (record != nullptr && record->length > 0) {
        RValue_Set(&result, &record->elements[record->length - 1]);
    }
}

BUILTIN_FUNCTION(F_ArrayInsert)
{
    if (argc < 3) {
        VM_ErrorText("array_insert :: takes at least 3 arguments.");
        return;
    }
    RefArray* record = KVGetArray(args, 0, true);
    if (record == nullptr) {
        return;
    }
    const int64_t values = argc - 2;
    const int64_t n = record->length;
    int64_t index = KVGetInt64(args, 1);
    // Positions too far below zero are raised to the start: with four elements, -9 becomes -4 and
    // then 0, while -1 becomes 3.
    if (index < -n) {
        index = -n;
    }
    if (index < 0) {
        index += n;
    }
    // A position past the end leaves a gap: with two elements, one value at 5 gives a length of 6,
    // and slots 2 to 4 are not written here.
    const int64_t end = (index > n ? index : n) + values;
    if (!Array_GrowToInclude(record, end - 1)) {
        return;
    }
    if (index < n) {
        // Values move as raw records; the vacated slots read as the number 0 until written.
        RValue* from = record->elements + index;
        std::memmove(static_cast<void*>(from + values), from, sizeof(RValue) * static_cast<size_t>(n - index));
        // The old bytes are cleared and not released: their values now belong to the slots they
        // moved to, and the writes below must not find them here.
        std::memset(static_cast<void*>(from), 0, sizeof(RValue) * static_cast<size_t>(values));
    }
    OwnerScope owner(record->owner);
    for (int64_t k = values - 1; k >= 0; --k) {
        RefArray_EnsureIndex(record, &args[2 + k], self, static_cast<int32_t>(index + k));
    }
}

BUILTIN_FUNCTION(F_ArrayDelete)
{
    if (argc < 3) {
        VM_ErrorText("array_delete :: takes 3 arguments.");
        return;
    }
    RefArray* record = KVGetArray(args, 0, true);
    if (record == nullptr) {
        return;
    }
    const double index = Finite(KVGetReal(args, 1));
    const double number = KVGetReal(args, 2);
    const int32_t n = record->length;
    // With no elements each index is outside the bounds, so an empty array ends here, before the
    // clamping that needs an element.
    if (index < -n || index >= n) {
        VM_Warning("array_delete :: index is not within the array bounds.\n");
        return;
    }
    int64_t start = ClampStart(index, n);
    int64_t step = 1;
    int64_t count = ClampCount(number, start, n - start, &step);
    // A backward run is turned into a forward one over the same elements: start 3 and count 2
    // become start 2, covering 2 and 3.
    if (step < 0) {
        start = start - count + 1;
    }
    count = count < n - start ? count : n - start;
    if (count <= 0) {
        return;
    }
    const auto first = static_cast<int32_t>(start);
    const auto removed = static_cast<int32_t>(count);
    const int32_t following = n - first - removed;
    // Released before the move, which writes over these slots. With six elements, removing two
    // from 1 releases slots 1 and 2.
    ReleaseElements(record, first, first + removed);
    if (following > 0) {
        RValue* at = record->elements + first;
        std::memmove(static_cast<void*>(at), at + removed, sizeof(RValue) * static_cast<size_t>(following));
        // The last slots still have the bytes of moved elements, so they are cleared without a
        // release. In that example 3 to 5 move to 1 to 3, and slots 4 and 5 are cleared.
        std::memset(static_cast<void*>(record->elements + n - removed), 0, sizeof(RValue) * static_cast<size_t>(removed));
    }
    record->length = n - removed;
}

BUILTIN_FUNCTION(F_ArrayConcat)
{
    if (argc < 2) {
        VM_ErrorText("array_concat :: needs at least 2 arguments to operate on");
        return;
    }
    RefArray* record = Script_ReturnNewArray(result);
    int64_t total = 0;
    std::vector<RefArray*> parts(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        // All arguments are checked before any element is copied, so one that is no array leaves
        // the result empty and not half filled.
        parts[static_cast<size_t>(i)] = KVGetArray(args, i, false);
        if (parts[static_cast<size_t>(i)] == nullptr) {
            return;
        }
        total += parts[static_cast<size_t>(i)]->length;
    }
    if (record == nullptr || total == 0 || !Array_GrowToInclude(record, total - 1)) {
        return;
    }
    int64_t position = total;
    // Both loops run backwards, so the first write sets the final length. For [1, 2] and [3], slot
    // 2 gets 3, then slot 1 gets 2 and slot 0 gets 1.
    for (int i = argc - 1; i >= 0; --i) {
        RefArray* part = parts[static_cast<size_t>(i)];
        for (int32_t k = part->length - 1; k >= 0; --k) {
            RefArray_EnsureIndex(record, &part->elements[k], self, static_cast<int32_t>(--position));
        }
    }
}

BUILTIN_FUNCTION(F_ArrayGetIndex)
{
    Script_ReturnReal(result, -1.0);
    BuiltinArguments<2> a(argc, args);
    RefArray* record = KVGetArray(a.v, 0, false);
    if (record == nullptr) {
        return;
    }
    ArrayRange range;
    const double offset = Array_ArgumentReal(argc, args, 2, 0.0);
    // Without a length the whole array is asked for; the range rule cuts that to what is left
    // after the offset.
    const double length = Array_ArgumentReal(argc, args, 3, record->length);
    if (!Array_ResolveRange(record->length, offset, length, "array_get_index", &range)) {
        return;
    }
    const double epsilon = Math_GetEpsilon();
    // The position moves by the step while k counts, so offset 3 with length -2 looks at elements
    // 3 and 2.
    for (int64_t k = 0, i = range.start; k < range.count; ++k, i += range.step) {
        if (i < record->length && RValue_Compare(&record->elements[i], &a.v[1], epsilon, false) == COMPARE_EQUAL) {
            // The first match in search order wins, so a backward search finds the highest
            // matching position of its range.
            Script_ReturnReal(result, static_cast<double>(i));
            return;
        }
    }
}

BUILTIN_FUNCTION(F_ArraySetOwner)
{
    // The result is not touched.
    BuiltinArguments<1> a(argc, args);
    // The stamp stays until it is set again. Built-ins that borrow another owner return to this
    // one when they end.
    g_CurrentArrayOwner = static_cast<uint64_t>(KVGetInt64(a.v, 0));
}
