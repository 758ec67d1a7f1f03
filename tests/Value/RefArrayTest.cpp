// Arrays: growth, copy-on-write, immutability, index errors and element references.
#include <gtest/gtest.h>

#include "Files/Code/Struct/GCArrayThing.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Harness/ScriptErrorCapture.h"

namespace {

// Script frames are told apart by their owner stamps.
constexpr uint64_t kCallerFrame = 101;
// The stamps only have to differ: a write made while g_CurrentArrayOwner holds this one reaches
// arrays created under kCallerFrame as a write from another frame.
constexpr uint64_t kCalleeFrame = 202;

// The stores and reads tested here depend on three globals: the copy-on-write switch, the current
// owner stamp and the index error record. Every test therefore starts from the same known state,
// and tests that need another frame or switch setting change the globals themselves.
class ArrayTest : public testing::Test {
protected:
    // The error record has to be cleared here because TearDown leaves it alone; a pending flag
    // left by an earlier test would otherwise satisfy the EXPECT_TRUE checks on it.
    void SetUp() override
    {
        m_savedCopyOnWrite = g_ArrayCopyOnWrite;
        g_ArrayCopyOnWrite = true;
        g_CurrentArrayOwner = kCallerFrame;
        g_ArrayIndexError = {};
    }
    // Only the copy-on-write switch goes back to its earlier value. The owner stamp is set to 0,
    // whatever it was before the test.
    void TearDown() override
    {
        g_ArrayCopyOnWrite = m_savedCopyOnWrite;
        g_CurrentArrayOwner = 0;
    }

    // The returned value holds the array's only reference, so the test that calls this has to
    // release it with RValue_Free.
    static RValue NewArray()
    {
        RValue v = RValue_MakeUndefined();
        RValue_SetNewArray(&v, nullptr);
        return v;
    }

    // Nothing is returned, so a refused store shows only in g_ArrayIndexError, in a captured
    // script error or in the unchanged array. The number lives on the stack and needs no release.
    static void Store(RValue* array, int32_t index, double number)
    {
        RValue value = RValue_MakeReal(number);
        RValue_SetIndexed(array, &value, nullptr, index);
    }

    // Fit for number elements only, since it returns the real payload without looking at the kind.
    // A missed read fails the test through EXPECT_TRUE but still returns, so the checks after it
    // run too.
    static double Read(RValue* array, int32_t index)
    {
        RValue out = RValue_MakeUnset();
        // Both flags are false for a plain read, which copies the element into out; with both true
        // the call hands back a pointer to the element instead.
        EXPECT_TRUE(RValue_ArrayIndex(&out, array, nullptr, index, false, false));
        return out.real;
    }

private:
    // The initial value is never used, because SetUp overwrites it before TearDown reads it.
    bool m_savedCopyOnWrite = true;
};

TEST_F(ArrayTest, StoreIntoElementTenOfAnEmptyArrayZeroFillsTheRest)
{
    RValue array = NewArray();
    Store(&array, 10, 7.0);
    // Index 10 needs a length of 10 + 1 = 11. This is an ASSERT because the loop below would read
    // outside the elements if the array were shorter.
    ASSERT_EQ(array.arr->length, 11);
    for (int32_t i = 0; i < 10; ++i) {
        // The kind is checked beside the payload, since a payload of zero alone would not show
        // that the gap was filled with real numbers.
        EXPECT_EQ(array.arr->elements[i].kind, KIND_NUMBER) << i;
        EXPECT_EQ(array.arr->elements[i].real, 0.0) << i;
    }
    EXPECT_EQ(array.arr->elements[10].real, 7.0);
    RValue_Free(&array);
}

TEST_F(ArrayTest, StoreIntoANonArrayMakesItAnArray)
{
    RValue v = RValue_MakeReal(3.0);
    // The number 3.0 is discarded rather than kept as element 0: index 2 gives a fresh array of
    // length 3.
    Store(&v, 2, 9.0);
    ASSERT_EQ(v.Kind(), KIND_ARRAY);
    EXPECT_EQ(v.arr->length, 3);
    EXPECT_EQ(Read(&v, 2), 9.0);
    RValue_Free(&v);
}

TEST_F(ArrayTest, WriteInAnotherFrameClonesWhenCopyOnWriteIsOn)
{
    RValue caller = NewArray();
    Store(&caller, 0, 1.0);
    Store(&caller, 1, 2.0);

    // Passing the array to a script copies the value: the record now has two references.
    RValue argument = RValue_MakeUnset();
    RValue_CopyInit(&argument, &caller);
    ASSERT_EQ(caller.arr->refCount, 2);

    // Switching the stamp stands for entering the called script. The record was made under
    // kCallerFrame and is shared, so the next store has to clone it first.
    g_CurrentArrayOwner = kCalleeFrame;
    Store(&argument, 0, 99.0);
    EXPECT_NE(argument.arr, caller.arr);
    EXPECT_EQ(argument.arr->owner, kCalleeFrame);
    EXPECT_EQ(Read(&argument, 0), 99.0);
    // Element 1 was not written in this frame, so the 2.0 shows that the clone took over the whole
    // content and not just the stored element.
    EXPECT_EQ(Read(&argument, 1), 2.0);
    g_CurrentArrayOwner = kCallerFrame;
    EXPECT_EQ(Read(&caller, 0), 1.0);
    // The clone took the argument's reference off the caller's record exactly once.
    EXPECT_EQ(caller.arr->refCount, 1);
    EXPECT_EQ(argument.arr->refCount, 1);
    // After the clone each value is the sole holder of its own record, so both need a release.
    RValue_Free(&argument);
    RValue_Free(&caller);
}

TEST_F(ArrayTest, WriteInAnotherFrameChangesTheArrayWhenCopyOnWriteIsOff)
{
    // The steps that follow match the cloning test; only the switch differs, so the shared record
    // is what makes the callee's 99.0 visible to the caller.
    g_ArrayCopyOnWrite = false;
    RValue caller = NewArray();
    Store(&caller, 0, 1.0);
    RValue argument = RValue_MakeUnset();
    RValue_CopyInit(&argument, &caller);

    g_CurrentArrayOwner = kCalleeFrame;
    Store(&argument, 0, 99.0);
    EXPECT_EQ(argument.arr, caller.arr);
    EXPECT_EQ(Read(&caller, 0), 99.0);
}

TEST_F(ArrayTest, ElementForWriteClonesAndDropsTheOldReferenceOnce)
{
    RValue caller = NewArray();
    Store(&caller, 0, 5.0);
    RValue first = RValue_MakeUnset();
    RValue second = RValue_MakeUnset();
    RValue_CopyInit(&first, &caller);
    RValue_CopyInit(&second, &caller);
    // The three holders are caller, first and second. Two of them must still share the record
    // after first has been given its clone.
    ASSERT_EQ(caller.arr->refCount, 3);

    g_CurrentArrayOwner = kCalleeFrame;
    RValue* element = RValue_ArrayElementForWrite(&first, 0);
    ASSERT_NE(element, nullptr);
    // The pointer leads into the clone's elements, so this assignment must not reach the caller's
    // record, where element 0 stays 5.0.
    element->real = 6.0;
    EXPECT_NE(first.arr, caller.arr);
    // Going from 3 to 2 means that only the reference of first was dropped. A second drop would
    // leave 1 while caller and second both still point at the record.
    EXPECT_EQ(caller.arr->refCount, 2);
    EXPECT_EQ(caller.arr->elements[0].real, 5.0);
    RValue_Free(&first);
    RValue_Free(&second);
    RValue_Free(&caller);
}

TEST_F(ArrayTest, ElementForWriteGrowsAndRefusesNegativeIndexes)
{
    RValue v = RValue_MakeUndefined();
    // The undefined value is turned into an array on the way, and index 3 gives it a length of 4.
    RValue* element = RValue_ArrayElementForWrite(&v, 3);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(v.arr->length, 4);
    EXPECT_EQ(RValue_ArrayElementForWrite(&v, -1), nullptr);
    RValue_Free(&v);
}

TEST_F(ArrayTest, ImmutableArraysRefuseStoresWhetherTheErrorReturnsOrThrows)
{
    RValue array = NewArray();
    Store(&array, 0, 1.0);
    // The flag can only be set after the first store, because from here on stores are refused.
    array.arr->flags |= REFARRAY_FLAG_IMMUTABLE;
    {
        // Each capture has its own block, so the recording one is gone before the throwing one is
        // made.
        ScriptErrorCapture errors(ScriptErrorCapture::kRecord);
        Store(&array, 0, 2.0);
        EXPECT_EQ(errors.LastError(), "Unable to write to immutable array");
        EXPECT_EQ(RValue_ArrayElementForWrite(&array, 0), nullptr);
        // One error comes from the store and one from RValue_ArrayElementForWrite, so both entry
        // points report the refusal.
        EXPECT_EQ(errors.Errors().size(), 2u);
    }
    {
        ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
        // Index 5 would need growth from 1 to 6 elements. The length check after this block shows
        // that the refusal comes before the array is touched, even when the error leaves by
        // exception.
        EXPECT_THROW(Store(&array, 5, 2.0), ScriptErrorThrown);
    }
    EXPECT_EQ(array.arr->length, 1);
    EXPECT_EQ(Read(&array, 0), 1.0);
    RValue_Free(&array);
}

TEST_F(ArrayTest, MissedReadsFillTheIndexErrorRecord)
{
    RValue array = NewArray();
    Store(&array, 2, 1.0);
    // With a length of 3 the valid indexes are 0 to 2, so these are the nearest misses on either
    // side.
    for (int32_t index : {-1, 3}) {
        // Without this reset the record from the pass with -1 would already be pending in the pass
        // with 3.
        g_ArrayIndexError = {};
        // Starting from undefined proves that the number 0.0 checked below was written by the
        // failed read.
        RValue out = RValue_MakeUndefined();
        EXPECT_FALSE(RValue_ArrayIndex(&out, &array, nullptr, index, false, false));
        EXPECT_EQ(out.Kind(), KIND_NUMBER);
        EXPECT_EQ(out.real, 0.0);
        EXPECT_TRUE(g_ArrayIndexError.pending);
        EXPECT_EQ(g_ArrayIndexError.index, index);
        EXPECT_EQ(g_ArrayIndexError.zero, 0);
        EXPECT_EQ(g_ArrayIndexError.length, 3);
        EXPECT_EQ(g_ArrayIndexError.minusOne, -1);
    }
    RValue_Free(&array);
}

TEST_F(ArrayTest, NegativeStoreIndexStoresNothing)
{
    RValue array = NewArray();
    Store(&array, 1, 1.0);
    Store(&array, -4, 9.0);
    EXPECT_TRUE(g_ArrayIndexError.pending);
    EXPECT_EQ(g_ArrayIndexError.index, -4);
    EXPECT_EQ(g_ArrayIndexError.length, 2);
    // The length stays at 2: a negative index neither grows the array nor counts back from its
    // end.
    EXPECT_EQ(array.arr->length, 2);
    RValue_Free(&array);
}

TEST_F(ArrayTest, IndexesBeyondTheLargestArrayAreMissesNotAllocations)
{
    RValue array = NewArray();
    // This index needs a length of 0x7FFFFFFF, which still fits in an int32_t, so the refusal
    // cannot rest on overflow of the length alone.
    Store(&array, 0x7FFFFFFE, 1.0);
    EXPECT_TRUE(g_ArrayIndexError.pending);
    EXPECT_EQ(array.arr->length, 0);
    // Here index + 1 would overflow int32_t, so the limit has to be checked without trusting that
    // sum.
    EXPECT_EQ(RValue_ArrayElementForWrite(&array, 0x7FFFFFFF), nullptr);
    RValue out = RValue_MakeUnset();
    // Both flags are true, which makes an index past the end grow the array in other tests; this
    // one must stay a miss all the same.
    EXPECT_FALSE(RValue_ArrayIndex(&out, &array, nullptr, 0x7FFFFFFF, true, true));
    EXPECT_EQ(array.arr->length, 0);
    RValue_Free(&array);
}

TEST_F(ArrayTest, ReadingAnUnsetArrayArgumentIsAnError)
{
    ScriptErrorCapture errors;
    RValue unset = RValue_MakeUnset();
    EXPECT_EQ(RValue_ArrayElement(&unset, 0), nullptr);
    EXPECT_EQ(errors.LastError(), "ARRAY argument is unset");
    RValue number = RValue_MakeReal(1.0);
    EXPECT_EQ(RValue_ArrayElement(&number, 0), nullptr);
    // The count is still 1 after the second call: a number gives a null element silently, and only
    // the unset value raises the error.
    EXPECT_EQ(errors.Errors().size(), 1u);
}

TEST_F(ArrayTest, IndexingANonArrayForReadIsAnError)
{
    ScriptErrorCapture errors;
    RValue number = RValue_MakeReal(4.0);
    RValue out = RValue_MakeUnset();
    EXPECT_FALSE(RValue_ArrayIndex(&out, &number, nullptr, 0, false, false));
    EXPECT_EQ(errors.LastError(), "trying to index a variable which is not an array");
    // The call fails but still fills out, with a copy of the number that was indexed.
    EXPECT_EQ(out.real, 4.0);
}

TEST_F(ArrayTest, WriteIndexingGivesAnElementReferenceAndMakesTwoLevelStoresWork)
{
    // The stamp is a recognisable value chosen here; the reference returned below must carry it in
    // its flags.
    g_ArrayElementRefStamp = 0xC0FFEE;
    RValue grid = NewArray();
    RValue out = RValue_MakeUnset();
    ASSERT_TRUE(RValue_ArrayIndex(&out, &grid, nullptr, 2, true, true));
    EXPECT_EQ(grid.arr->length, 3);
    // Growth from an empty array allocates exactly the 3 elements that index 2 needs, with no
    // spare capacity.
    EXPECT_EQ(grid.arr->capacity, 3);
    ASSERT_EQ(out.Kind(), KIND_PTR);
    EXPECT_EQ(out.flags, 0xC0FFEEu);
    auto* row = static_cast<RValue*>(out.ptr);
    // The reference is a plain address inside the grid's element block, so it holds only as long
    // as that block does not move.
    EXPECT_EQ(row, &grid.arr->elements[2]);
    ASSERT_EQ(row->Kind(), KIND_ARRAY);
    // The write index already turned element 2 into an array, so this store amounts to grid[2][1]
    // = 8.0 and needs no step to put the row back.
    Store(row, 1, 8.0);
    EXPECT_EQ(grid.arr->elements[2].arr->elements[1].real, 8.0);
    RValue_Free(&grid);
}

TEST_F(ArrayTest, GrowingWriteIndexCopiesAnArrayOwnedByAnotherFrame)
{
    RValue caller = NewArray();
    Store(&caller, 0, 1.0);
    RValue argument = RValue_MakeUnset();
    RValue_CopyInit(&argument, &caller);
    g_CurrentArrayOwner = kCalleeFrame;
    RValue out = RValue_MakeUnset();
    // Asking for index 4 has to clone before growing: the argument ends with 5 elements while the
    // caller's record keeps its single one.
    ASSERT_TRUE(RValue_ArrayIndex(&out, &argument, nullptr, 4, true, true));
    EXPECT_NE(argument.arr, caller.arr);
    EXPECT_EQ(argument.arr->length, 5);
    // The caller's array neither changed its length nor its content.
    EXPECT_EQ(caller.arr->length, 1);
    RValue_Free(&argument);
    RValue_Free(&caller);
}

TEST_F(ArrayTest, StoringAnElementOfTheSameArrayThatMovesOnGrowth)
{
    RValue array = NewArray();
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "first");
    RValue_SetIndexed(&array, &text, nullptr, 0);
    // Once this reference is gone, the array's element is the only holder of the string.
    RValue_Free(&text);
    // The source lies inside the block that has to grow from 1 to 1001 elements. If the block
    // moves, the old address is stale, so the value must be secured before the growth.
    RValue_SetIndexed(&array, &array.arr->elements[0], nullptr, 1000);
    EXPECT_STREQ(RValue_StringText(&array.arr->elements[1000]), "first");
    // Elements 0 and 1000 share one record, each with its own reference.
    EXPECT_EQ(array.arr->elements[0].str->RefCount(), 2);
    RValue_Free(&array);
}

TEST_F(ArrayTest, GrowByHalfFlagGrowsCapacityByHalf)
{
    RValue array = NewArray();
    Store(&array, 9, 1.0);
    ASSERT_EQ(array.arr->capacity, 10);
    array.arr->flags |= REFARRAY_FLAG_GROW_BY_HALF;
    // Index 10 needs 11 elements and the block holds 10, so the capacity becomes 10 + 10 / 2 = 15
    // while the length rises only to 11.
    Store(&array, 10, 1.0);
    EXPECT_EQ(array.arr->capacity, 15);
    EXPECT_EQ(array.arr->length, 11);
    RValue_Free(&array);
}

// Every store path that writes past the end must grow the element block geometrically: filling an
// array element by element then reallocates it a logarithmic number of times, not once per element.
TEST_F(ArrayTest, FillingElementByElementReallocatesLogarithmicallyOften)
{
    // Each store function must leave the array with length index + 1 and the index itself as the
    // new number, since the loop below checks every path the same way.
    struct Path {
        const char* name;
        void (*store)(RValue* array, int32_t index);
    };
    const Path paths[] = {
        {"RValue_SetIndexed", [](RValue* array, int32_t index) { Store(array, index, index); }},
        {"RefArray_EnsureIndex",
         [](RValue* array, int32_t index) {
             // RefArray_EnsureIndex works on the array record and not on the value that refers to
             // it, hence array->arr.
             const RValue value = RValue_MakeReal(index);
             RefArray_EnsureIndex(array->arr, &value, nullptr, index);
         }},
        {"RValue_ArrayElementForWrite",
         [](RValue* array, int32_t index) { *RValue_ArrayElementForWrite(array, index) = RValue_MakeReal(index); }},
        {"RValue_ArrayIndex with grow",
         [](RValue* array, int32_t index) {
             // The element pointer in out is used at once, before another store can move the
             // block.
             RValue out = RValue_MakeUnset();
             ASSERT_TRUE(RValue_ArrayIndex(&out, array, nullptr, index, true, true));
             *static_cast<RValue*>(out.ptr) = RValue_MakeReal(index);
         }},
    };
    constexpr int32_t kElements = 20000;
    // Growth by half from a capacity of 1 reaches kElements in about 25 steps; growth to exactly the
    // length would take one per element.
    constexpr int32_t kMostReallocations = 40;
    for (const Path& path : paths) {
        RValue array = NewArray();
        int32_t reallocations = 0;
        for (int32_t i = 0; i < kElements; ++i) {
            // Reallocations are counted as changes of capacity, so the figure has to be taken
            // before the store and compared after it.
            const int32_t capacity = array.arr->capacity;
            path.store(&array, i);
            ASSERT_EQ(array.arr->length, i + 1) << path.name;
            ASSERT_GE(array.arr->capacity, array.arr->length) << path.name;
            reallocations += array.arr->capacity != capacity ? 1 : 0;
        }
        EXPECT_LE(reallocations, kMostReallocations) << path.name;
        EXPECT_EQ(array.arr->elements[kElements - 1].real, kElements - 1) << path.name;
        RValue_Free(&array);
    }
}

TEST_F(ArrayTest, GrowthInsideTheSpareCapacityZeroFillsTheNewElements)
{
    RValue array = NewArray();
    for (int32_t i = 0; i < 10; ++i) {
        Store(&array, i, 5.0);
    }
    ASSERT_GT(array.arr->capacity, 12);  // the next store stays inside the block
    // Bytes left in the spare tail (which no path should leave) must not show up as elements.
    array.arr->elements[11] = RValue_MakeReal(99.0);
    // Going from length 10 to 13 brings elements 10 and 11 into view. Both must read as 0.0,
    // including element 11, which held 99.0 a moment ago.
    Store(&array, 12, 7.0);
    EXPECT_EQ(array.arr->length, 13);
    for (int32_t i = 10; i < 12; ++i) {
        EXPECT_EQ(array.arr->elements[i].kind, KIND_NUMBER) << i;
        EXPECT_EQ(array.arr->elements[i].real, 0.0) << i;
    }
    EXPECT_EQ(array.arr->elements[12].real, 7.0);
    RValue_Free(&array);
}

TEST_F(ArrayTest, CloneCopiesARangeWithReferencesAndClampsIt)
{
    RValue source = NewArray();
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "element");
    for (int32_t i = 0; i < 4; ++i) {
        RValue_SetIndexed(&source, &text, nullptr, i);
    }
    RValue_Free(&text);
    RefString* shared = source.arr->elements[0].str;
    // Four elements hold the string; the reference of text itself has just been released.
    ASSERT_EQ(shared->RefCount(), 4);
    source.arr->refCount = 2;  // a second holder that the clone replaces

    // The arguments are the new owner, the first index and the count, so this copies elements 1
    // and 2. The clone also takes one reference off the source, which goes from 2 to 1.
    RefArray* clone = RefArray_Clone(source.arr, kCalleeFrame, 1, 2);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->length, 2);
    EXPECT_EQ(clone->capacity, 2);
    EXPECT_EQ(clone->owner, kCalleeFrame);
    EXPECT_EQ(clone->refCount, 1);
    EXPECT_EQ(source.arr->refCount, 1);
    // The two copied elements add a reference each: 4 + 2 = 6.
    EXPECT_EQ(shared->RefCount(), 6);
    EXPECT_EQ(clone->elements[0].str, shared);

    // From index 3 of 4 elements only 4 - 3 = 1 is left, so the count of 50 is cut to 1.
    RefArray* clamped = RefArray_Clone(source.arr, kCalleeFrame, 3, 50);
    EXPECT_EQ(clamped->length, 1);
    EXPECT_EQ(RefArray_Clone(nullptr, 0, 0, 1), nullptr);
    RValue_Free(&source);
}

TEST_F(ArrayTest, ElementReadsNeedTheIndexInsideTheLength)
{
    RValue array = NewArray();
    Store(&array, 1, 4.0);
    EXPECT_EQ(RValue_ArrayElement(&array, 1)->real, 4.0);
    // Index 2 equals the length and is the first one outside. A read gives null there and does not
    // grow the array.
    EXPECT_EQ(RValue_ArrayElement(&array, 2), nullptr);
    EXPECT_EQ(RValue_ArrayElement(&array, -1), nullptr);
    RValue_Free(&array);
}

TEST_F(ArrayTest, NoIndexCopiesTheContainerAndStampsIt)
{
    RValue array = NewArray();
    // The stamp is wiped first, so the owner found below can only come from the call.
    array.arr->owner = 0;
    RValue out = RValue_MakeUnset();
    // ARRAY_NO_INDEX selects the container itself: out shares the record and holds a second
    // reference, which is why both values are released at the end.
    EXPECT_TRUE(RValue_ArrayIndex(&out, &array, nullptr, ARRAY_NO_INDEX, false, false));
    EXPECT_EQ(out.arr, array.arr);
    EXPECT_EQ(array.arr->owner, kCallerFrame);
    EXPECT_EQ(array.arr->refCount, 2);
    RValue_Free(&out);
    RValue_Free(&array);
}

}  // namespace
