// The break instruction's helper sub-operations (pushref, isnullish, the array helpers, statics, chkindex) in both loops.
#include "VM/StackTestSupport.h"

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMArrayHelpers.h"
#include "Files/Code/VM/VMBreak.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RValue.h"

#include <string>

namespace {

// Fixture for break sub-operations run as small assembled programs through RunCases and RunBoth.
// The programs touch state outside their own stack: g_testValues, which they reach through
// vm_test_value, and the array write container with its saved copy. Setup and teardown therefore
// reset all three, so that no test sees what an earlier one left there.
class BreakInstructionTest : public StackInstructionTest {
protected:
    void SetUp() override
    {
        StackInstructionTest::SetUp();
        // The scaffolding puts a counting stand-in in the break slot; these tests run the real one.
        VM_RegisterBreakInstructions();
        g_testValues.clear();
        g_VMArrayWriteContainer = nullptr;
        g_VMSavedArrayWriteContainer = nullptr;
    }

    void TearDown() override
    {
        // Each value is freed before the vector is cleared, because a test may have left an array
        // in a slot, as the owner test does.
        for (RValue& value : g_testValues) {
            RValue_Free(&value);
        }
        g_testValues.clear();
        // The save and restore test leaves these pointing at an instance of its world, so they are
        // nulled before the base class tears down.
        g_VMArrayWriteContainer = nullptr;
        g_VMSavedArrayWriteContainer = nullptr;
        StackInstructionTest::TearDown();
    }

    // A's array arr ([10, 20, 30] when the world is built) and its element i.
    static RValue* Element(StackWorld& w, int32_t i)
    {
        // Yields null when arr is missing, is no longer an array or is too short for i, so callers
        // assert on the pointer first. Only the upper bound is checked, so i must not be negative.
        RValue* array = w.Var(w.a, "arr");
        return array != nullptr && array->Kind() == KIND_ARRAY && i < array->arr->length ? &array->arr->elements[i]
                                                                                          : nullptr;
    }
};

// Each row holds a name, a program, the expected result and the expected errors, joined by " | "
// when there are several. The first row pops twice to prove the order on the stack: tmp receives
// the bool from the top, tmp2 the value below it. Rows that end with "out of range [0]" follow
// from pushac turning a plain number into an empty array: after pushac of arr[1], a read at index
// 0 finds length 0. That read also uses up the reference, so the popaf after it fails as well.
const StackCase kCases[] = {
    {"isnullish of undefined pushes true above the value",
     "push.i.i 0\nconv.i.v\ncall.i vm_test_value 1\nisnullish\nconv.b.v\npop.v.v self {tmp}\npop.v.v self {tmp2}\n"
     "push.v self {tmp}",
     "bool 1", ""},
    {"isnullish of a null ptr", "push.i.i 1\nconv.i.v\ncall.i vm_test_value 1\nisnullish\nconv.b.v", "bool 1", ""},
    {"isnullish of a number", "push.i.i 2\nconv.i.v\ncall.i vm_test_value 1\nisnullish\nconv.b.v", "bool 0", ""},
    {"isnullish leaves the value it looked at",
     "push.i.i 2\nconv.i.v\ncall.i vm_test_value 1\nisnullish\npopz.b", "number 3", ""},
    {"isstaticok before setstatic", "isstaticok\nconv.b.v", "bool 0", ""},
    {"isstaticok after setstatic", "setstatic\nisstaticok\nconv.b.v", "bool 1", ""},
    {"pushaf reads an element", "push.v self {arr}\npush.i.i 2\npushaf", "number 30", ""},
    {"pushaf past the end", "push.v self {arr}\npush.i.i 5\npushaf", "number 0",
     "Variable Index [5] out of range [3]"},
    {"pushac of a value that is no array", "push.d 1\nconv.d.v\npush.i.i 0\npushac", "number 1",
     "variable is not an array"},
    {"pushac of a negative index", "push.v self {arr}\npush.i.i -1\npushac\npopz.v", kUntouched,
     "Variable Index [-1] out of range [3]"},
    {"popaf without an element reference",
     "push.d 9\nconv.d.v\npush.v self {arr}\npush.i.i 0\npopaf", kUntouched, "Array setup incorrect"},
    {"popaf of a foreign pointer", "push.d 9\nconv.d.v\ncall.i vm_test_foreign_ptr 0\npush.i.i 0\npopaf", kUntouched,
     "Array setup incorrect"},
    {"popaf of an element reference that was used already",
     "push.d 9\nconv.d.v\npush.v self {arr}\npush.i.i 1\npushac\ndup.v 0\npush.i.i 0\npushaf\npopz.v\n"
     "push.i.i 2\npopaf",
     kUntouched, "Variable Index [0] out of range [0] | Array setup incorrect"},
    {"popaf of a negative index",
     "push.d 9\nconv.d.v\npush.v self {arr}\npush.i.i 0\npushac\npush.i.i -1\npopaf", kUntouched,
     "Variable Index [-1] out of range [0]"},
    {"chkindex of 31999 passes", "push.i.i 31999\nchkindex\nconv.i.v", "number 31999", ""},
    {"chkindex of 0 passes", "push.i.i 0\nchkindex\nconv.i.v", "number 0", ""},
    {"chkindex of 32000", "push.i.i 32000\nchkindex\nconv.i.v", kUntouched, "Array index must be < 32000"},
    {"chkindex of -1", "push.i.i -1\nchkindex\nconv.i.v", kUntouched, "Array index must be positive"},
    {"an unlisted sub-operation", "push.i.i 4\nconv.i.v\nbreak 7", kUntouched, "Unhandled break instruction 00000007"},
};

TEST_F(BreakInstructionTest, SubOperations)
{
    // The programs pick from this list by the argument of vm_test_value: 0 gives undefined, 1 the
    // null pointer, 2 the number 3. Reordering it changes what the isnullish rows test.
    g_testValues = {RValue_MakeUndefined(), RValue_MakePtr(nullptr), RValue_MakeReal(3)};
    RunCases(kCases, std::size(kCases));
}

// One pushref operand and the two halves of the 64-bit reference expected from it.
struct RefCase {
    // The top byte is the type and the low 24 bits are the index: 0x0F00002A is type 15 with index
    // 42.
    uint32_t operand;
    // Expected upper 32 bits. Types 3 and 5 appear as 0x1000000 plus the type, while types 14 and
    // 15 have values of their own, 0x4000001 and 0x4000004.
    uint32_t tag;
    int32_t index;
};

TEST_F(BreakInstructionTest, PushRefTagsByType)
{
    // The last row sets all 24 index bits and expects 16777215, so such an index must not be
    // sign-extended to -1.
    const RefCase cases[] = {
        {0x0E000005, 0x4000001, 5},  // type 14
        {0x0F00002A, 0x4000004, 42},  // type 15
        {0x03000005, 0x1000003, 5},
        {0x05FFFFFF, 0x1000005, 0xFFFFFF},  // a function reference as the loader writes it
    };
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.operand);
        // The reference is parked in tmp, where the check can read its raw bits after the run. The
        // last two instructions then leave a plain number on the stack.
        const std::string program = "pushref " + std::to_string(c.operand) + "\npop.v.v self {tmp}\npush.i.i 1\nconv.i.v";
        RunBoth(program, {}, nullptr, [&](StackWorld& w) {
            RValue* tmp = w.Var(w.a, "tmp");
            ASSERT_NE(tmp, nullptr);
            EXPECT_EQ(tmp->Kind(), static_cast<uint32_t>(KIND_REF));
            // The tag sits in the upper half and the index in the lower, so type 15 with index 42
            // is stored as 0x040000040000002A.
            EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(tmp->i64) >> 32), c.tag);
            EXPECT_EQ(static_cast<int32_t>(tmp->i64 & 0xFFFFFFFF), c.index);
        });
    }
}

// popaf takes the index, the reference made by pushac and the value beneath them. The last two
// instructions read arr[1] back, so the program's result is the new inner array itself.
TEST_F(BreakInstructionTest, PushacAndPopafStoreIntoANestedArray)
{
    // arr[1][2] = 9: arr[1] (the number 20) becomes an array of three with 9 last.
    const char* const program = R"(
        push.d 9
        conv.d.v
        push.v self {arr}
        push.i.i 1
        pushac
        push.i.i 2
        popaf
        push.i.i 1
        push.v self {arr} index)";
    const RunOutcome outcome = RunBoth(program, {}, nullptr, [](StackWorld& w) {
        RValue* inner = Element(w, 1);
        ASSERT_NE(inner, nullptr);
        ASSERT_EQ(inner->Kind(), static_cast<uint32_t>(KIND_ARRAY));
        ASSERT_EQ(inner->arr->length, 3);
        // Storing at index 2 of an empty array leaves a gap below it, and the gap must read as 0.
        EXPECT_EQ(inner->arr->elements[0].real, 0.0);
        EXPECT_EQ(inner->arr->elements[2].real, 9.0);
        // Replacing arr[1] must leave its neighbour alone.
        EXPECT_EQ(Element(w, 0)->real, 10.0);
        EXPECT_EQ(g_VMArrayWriteContainer, nullptr);
    });
    EXPECT_EQ(outcome.result, "array[3]");
    EXPECT_EQ(outcome.errors, "");
}

// The number 10 in arr[0] becomes an array, and so does the item at index 1 inside it. Each level
// grows just far enough for its index: length 2 for index 1, then length 3 for index 2.
TEST_F(BreakInstructionTest, PushacOfAnElementReferenceGoesOneLevelDeeper)
{
    // arr[0][1][2] = 5 through two pushac, the second taking the first one's reference.
    const char* const program = R"(
        push.d 5
        conv.d.v
        push.v self {arr}
        push.i.i 0
        pushac
        push.i.i 1
        pushac
        push.i.i 2
        popaf)";
    const RunOutcome outcome = RunBoth(program, {}, nullptr, [](StackWorld& w) {
        RValue* first = Element(w, 0);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->Kind(), static_cast<uint32_t>(KIND_ARRAY));
        ASSERT_EQ(first->arr->length, 2);
        RValue* second = &first->arr->elements[1];
        ASSERT_EQ(second->Kind(), static_cast<uint32_t>(KIND_ARRAY));
        ASSERT_EQ(second->arr->length, 3);
        EXPECT_EQ(second->arr->elements[2].real, 5.0);
    });
    EXPECT_EQ(outcome.errors, "");
}

TEST_F(BreakInstructionTest, PushacGrowsByHalfWithOrWithoutTheFlag)
{
    // arr is first made ten long (capacity ten); pushac of index 10 needs one more item. Every
    // store past the end grows the block by half, so the flag makes no difference any more.
    const char* const program = "push.v self {arr}\npush.i.i 10\npushac\npopz.v";
    for (const bool byHalf : {false, true}) {
        SCOPED_TRACE(byHalf ? "flag set" : "flag clear");
        RunBoth(
            program, {},
            [&](StackWorld& w) {
                RefArray* record = w.Var(w.a, "arr")->arr;
                record->flags = 0;
                // Index 9 needs ten items. The capacity must be exactly ten afterwards, since a
                // spare slot would let pushac of index 10 succeed without growing the block.
                ASSERT_TRUE(RefArray_GrowToInclude(record, 9));
                ASSERT_EQ(record->capacity, 10);
                record->flags = byHalf ? REFARRAY_FLAG_GROW_BY_HALF : 0;
            },
            [&](StackWorld& w) {
                RefArray* record = w.Var(w.a, "arr")->arr;
                EXPECT_EQ(record->length, 11);
                // Ten plus half of ten gives 15, while the length goes only to the index plus one,
                // 11.
                EXPECT_EQ(record->capacity, 15);
                // The program drops the reference without storing through it, yet pushac has
                // already made the item an array.
                EXPECT_EQ(record->elements[10].Kind(), static_cast<uint32_t>(KIND_ARRAY));
            });
    }
}

TEST_F(BreakInstructionTest, SetOwnerStampsAnArrayWithoutOwner)
{
    // The array comes from a built-in, so no variable read stamps it with its holder first.
    const char* const program = R"(
        push.i.i 77
        setowner
        push.i.i 0
        conv.i.v
        call.i vm_test_value 1
        push.i.i 2
        pushac
        popz.v)";
    RunBoth(
        program, {},
        [&](StackWorld&) {
            // An array from an earlier run may still be in the slot, so the old values are freed
            // before the list is replaced.
            for (RValue& value : g_testValues) {
                RValue_Free(&value);
            }
            g_testValues.assign(1, RValue_MakeUndefined());
            RValue_SetNewArray(&g_testValues[0], nullptr);
            // Zero stands for no owner here. It is set after the array is created so that the
            // stamp seen later can come only from the run.
            g_testValues[0].arr->owner = 0;
        },
        [&](StackWorld&) {
            RefArray* record = g_testValues[0].arr;
            // 77 is the number the program handed to setowner. The record is read through
            // g_testValues, so the stamp must land on the array stored there and not on a copy.
            EXPECT_EQ(record->owner, 77u);
            EXPECT_EQ(record->length, 3);
        });
}

// savearef copies the container and leaves the original in place: after the final savearef both
// globals hold the marker. restorearef copies back whatever was saved, even null, which the second
// program shows by losing its container.
TEST_F(BreakInstructionTest, SaveAndRestoreTheArrayWriteContainer)
{
    KVObjectBase* marker = nullptr;
    RunBoth(
        "savearef\nrestorearef\nsavearef", {},
        [&](StackWorld& w) {
            marker = w.s;
            g_VMArrayWriteContainer = marker;
            g_VMSavedArrayWriteContainer = nullptr;
        },
        [&](StackWorld&) {
            EXPECT_EQ(g_VMArrayWriteContainer, marker);
            EXPECT_EQ(g_VMSavedArrayWriteContainer, marker);
        });
    RunBoth(
        "restorearef", {},
        [&](StackWorld& w) {
            g_VMArrayWriteContainer = w.s;
            g_VMSavedArrayWriteContainer = nullptr;
        },
        [&](StackWorld&) {
            EXPECT_EQ(g_VMArrayWriteContainer, nullptr);
            EXPECT_EQ(g_VMSavedArrayWriteContainer, nullptr);
        });
}

}  // namespace
