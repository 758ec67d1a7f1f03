// Constants, push.l/push.g, popz, dup, the pop swap form and the delete forms, in both loops.
#include "VM/StackTestSupport.h"

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefString.h"
#include "Harness/ScriptErrorCapture.h"

#include <string>

namespace {

// Runs short stack programs and checks the value left on top and the error texts raised. Most
// tests hand a table of rows to RunCases, each row giving a name, a program, the expected result
// and the expected error. Where the final value alone can't show what happened, a test calls
// RunBoth directly and looks into the world from a callback, at variables, string records and
// their reference counts. Rows that end in kUntouched expect the program to stop without giving a
// result.
class PushPopTest : public StackInstructionTest {};

// A typed slot has to become a value before it can be the result, so rows either convert it with
// conv or store it in self {tmp} and push the variable back. The push.f row proves the slot width
// from below: after push.f and popz.f the 6 must be on top again, which fails if the two disagree
// about the 4 bytes.
const StackCase kConstants[] = {
    {"push.d", "push.d 1.5\nconv.d.v", "number 1.5", ""},
    {"push.i", "push.i 70000\nconv.i.v", "number 70000", ""},
    {"push.l", "push.l -5\npop.v.l self {tmp}\npush.v self {tmp}", "int64 -5", ""},
    {"push.b", "push.b 1\npop.v.b self {tmp}\npush.v self {tmp}", "bool 1", ""},
    {"push.f takes a 4-byte slot", "push.i.i 6\nconv.i.v\npush.f 0.25\npopz.f", "number 6", ""},
    {"push.e pushes its short field", "push.e -7\nconv.i.v", "number -7", ""},
    {"push.i.i sign-extends", "push.i.i -5\nconv.i.v", "number -5", ""},
    {"push.s copies a game string", "push.s 0\npop.v.s self {tmp}\npush.v self {tmp}", "string 'hello'", ""},
    {"push.s of an empty string", "push.s 1\npop.v.s self {tmp}\npush.v self {tmp}", "string ''", ""},
    {"push.s outside the string table", "push.s 9", kUntouched,
     "Push :: Execution Error - string 9 not in the string table"},
    {"push.ds copies a watch string", "push.ds 0\npop.v.s self {tmp}\npush.v self {tmp}", "string 'watch'", ""},
    {"push.ds of an empty watch string pushes no record", "push.ds 1\npop.v.s self {tmp}\npush.v self {tmp}",
     "string <null>", ""},
    {"a constant push without its operand is malformed", "push.i.i 1\n.word 0x80000000", kUntouched,
     "Push :: Execution Error - Instruction malformed"},
};

TEST_F(PushPopTest, Constants)
{
    RunCases(kConstants, std::size(kConstants));
}

// Reading something never written ends the program with an error naming the variable and its
// index, so those rows expect kUntouched and not an undefined value.
const StackCase kLocalsAndGlobals[] = {
    {"push.l of a local", "push.d 4\npop.v.d local {loc}\npush.l.v local {loc}", "number 4", ""},
    {"push.l of a local never written", "push.l.v local {loc}", kUntouched,
     "local variable loc({loc}) not set before reading it."},
    {"push.g of a global", "push.g.v global {gscore}", "number 5", ""},
    {"push.g of a global never set", "push.g.v global {nothere}", kUntouched,
     "global variable name 'nothere' index ({nothere}) not set before reading it."},
};

TEST_F(PushPopTest, PushLocalAndGlobal)
{
    RunCases(kLocalsAndGlobals, std::size(kLocalsAndGlobals));
    RunOptions noLocals;
    // A call with no local slots at all must report the read just as one whose slot exists but was
    // never written.
    noLocals.locals = 0;
    const RunOutcome outcome = RunBoth("push.l.v local {loc}", noLocals);
    EXPECT_EQ(outcome.errors, ExpandNames("local variable loc({loc}) not set before reading it."));
}

// Nearly every row puts the value 1 underneath before pushing what popz discards. A popz that
// takes too few or too many bytes no longer leaves that value on top, so "number 1" checks the
// width as well as the discard.
const StackCase kPopNull[] = {
    {"popz.v", "push.i.i 1\nconv.i.v\npush.v self {hp}\npopz.v", "number 1", ""},
    {"popz.v of an unset value", "push.i.i 1\nconv.i.v\ncall.i vm_test_unset 0\npopz.v", "number 1",
     UNCAUGHT_REFERENCE_ERROR("DoPopNull : Could not find variable")},
    {"popz.s", "push.i.i 1\nconv.i.v\npush.s 0\npopz.s", "number 1", ""},
    {"popz.s of a null record", "push.i.i 1\nconv.i.v\npush.ds 1\npopz.s", "number 1", ""},
    {"popz.d and popz.l take 8 bytes", "push.i.i 1\nconv.i.v\npush.d 2\npush.l 3\npopz.l\npopz.d", "number 1", ""},
    {"popz.i, popz.f and popz.b take 4 bytes", "push.i.i 1\nconv.i.v\npush.i.i 2\npush.f 3\npush.b 1\npopz.b\npopz.f\npopz.i",
     "number 1", ""},
    {"popz of a type above string discards nothing", "push.i.i 1\nconv.i.v\npopz.ds", "number 1", ""},
};

TEST_F(PushPopTest, PopNull)
{
    RunCases(kPopNull, std::size(kPopNull));
}

TEST_F(PushPopTest, PopNullReleasesTheString)
{
    // The variable and the pushed copy share the record; popz gives the copy's reference back.
    RunBoth("push.s 0\npop.v.s self {tmp}\npush.v self {tmp}\npopz.v", {}, nullptr, [](StackWorld& w) {
        // The count is 1 after the store in tmp, 2 after push.v and 1 again after popz.v. A result
        // of 2 would be a leaked reference, and a lower one a release too many.
        EXPECT_EQ(w.Var(w.a, "tmp")->str->RefCount(), 1);
    });
}

// Plain dup takes the number of entries to copy less one, so dup.v 0 copies one. The swap form
// counts in units of the instruction's type: in dup.i swap 4 2 the 16-byte value is four int units
// and the ints 7 and 9 are two, so the value ends below both and is the 10 left after two pops.
const StackCase kDup[] = {
    {"dup.v 0 copies the top value", "push.v self {hp}\ndup.v 0\npop.v.v self {tmp}", "number 10", ""},
    {"dup.i 0", "push.i.i 5\ndup.i 0\nadd.i.i\nconv.i.v", "number 10", ""},
    {"dup.d 0", "push.d 2.5\ndup.d 0\nadd.d.d\nconv.d.v", "number 5", ""},
    {"dup of a type above string copies nothing", "push.i.i 5\nconv.i.v\ndup.ds 0", "number 5", ""},
    {"dup.i swap 4 2 moves the two units below the value to the top",
     "push.i.i 7\npush.i.i 9\npush.v self {hp}\ndup.i swap 4 2\npop.v.i self {tmp}\npop.v.i self {tmp2}", "number 10",
     ""},
    {"dup.v swap 1 1 exchanges two values", "push.v self {hp}\npush.v other {hp}\ndup.v swap 1 1", "number 10", ""},
    {"dup.d in swap mode is refused", "push.d 1\npush.d 2\ndup.d swap 1 1\nconv.d.v", "number 2",
     "Argument type 0 currently unhandled by DoDup swap mode"},
    {"dup past the stack's entries", "dup.v 100", kUntouched, "DoDup :: Execution Error - entries beyond the stack"},
};

TEST_F(PushPopTest, Dup)
{
    RunCases(kDup, std::size(kDup));
}

TEST_F(PushPopTest, DupCopiesEntriesInOrder)
{
    // dup.v 1 copies two entries as a block, so 10, 20 becomes 10, 20, 10, 20. The pops take the
    // copies, 20 and then 10, and the original 20 remains as the result.
    const RunOutcome outcome =
        RunBoth("push.v self {hp}\npush.v other {hp}\ndup.v 1\npop.v.v self {tmp}\npop.v.v self {tmp2}", {}, nullptr,
                [](StackWorld& w) {
                    EXPECT_EQ(w.Var(w.a, "tmp")->real, 20.0);
                    EXPECT_EQ(w.Var(w.a, "tmp2")->real, 10.0);
                });
    EXPECT_EQ(outcome.result, "number 20");
    // The same program as the swap row in kDup, which sees only the value left over. Here the two
    // popped ints show that 7 and 9 kept their order while moving above it.
    RunBoth("push.i.i 7\npush.i.i 9\npush.v self {hp}\ndup.i swap 4 2\npop.v.i self {tmp}\npop.v.i self {tmp2}", {},
            nullptr, [](StackWorld& w) {
                EXPECT_EQ(w.Var(w.a, "tmp")->real, 9.0);
                EXPECT_EQ(w.Var(w.a, "tmp2")->real, 7.0);
            });
}

TEST_F(PushPopTest, DupOfStringsMakesNewRecords)
{
    // A string slot owns its record, so copying one has to make a second record. Equal text,
    // different pointers and a count of 1 on each rule out both sharing and a lost release.
    RunBoth("push.s 0\ndup.s 0\npop.v.s self {tmp}\npop.v.s self {tmp2}", {}, nullptr, [](StackWorld& w) {
        RValue* first = w.Var(w.a, "tmp");
        RValue* second = w.Var(w.a, "tmp2");
        ASSERT_EQ(first->Kind(), KIND_STRING);
        ASSERT_EQ(second->Kind(), KIND_STRING);
        EXPECT_NE(first->str, second->str);
        EXPECT_STREQ(first->str->text, "hello");
        EXPECT_STREQ(second->str->text, "hello");
        EXPECT_EQ(first->str->RefCount(), 1);
        EXPECT_EQ(second->str->RefCount(), 1);
    });
}

TEST_F(PushPopTest, DupOfValuesSharesTheirRecords)
{
    // Unlike string slots, values share the record and count references. The last popz.v removes
    // the pushed original, so only tmp and tmp2 still hold the record and the count is 2.
    RunBoth("push.s 0\npop.v.s self {tmp}\npush.v self {tmp}\ndup.v 0\npop.v.v self {tmp2}\npopz.v", {}, nullptr,
            [](StackWorld& w) {
                EXPECT_EQ(w.Var(w.a, "tmp")->str, w.Var(w.a, "tmp2")->str);
                EXPECT_EQ(w.Var(w.a, "tmp")->str->RefCount(), 2);
            });
}

TEST_F(PushPopTest, DupOfManyEntriesGrowsTheStack)
{
    // 4000 entries and their copies need more than the first 32 KB block: the block grows, and the
    // deepest copy still holds the first entry.
    constexpr int kEntries = 4000;
    // Only the first entry is 7 and the others are 1, so a copy that is shifted or cut short gives
    // the wrong number at the end.
    std::string program = "push.i.i 7\n";
    for (int i = 1; i < kEntries; ++i) {
        program += "push.i.i 1\n";
    }
    // The operand is one less than the count: dup.i 3999 copies all 4000 entries.
    program += "dup.i " + std::to_string(kEntries - 1) + "\n";
    // Removes 3999 of the copies, which uncovers the copy of the first entry and not the original
    // far below it.
    for (int i = 1; i < kEntries; ++i) {
        program += "popz.i\n";
    }
    program += "conv.i.v\n";
    EXPECT_EQ(RunBoth(program).result, "number 7");
}

// The arguments are turned into text with # and joined to the neighbouring literals at compile
// time, so they must be written as plain numbers; a named constant would appear by its name.
#define UNDERFLOW(offset, need, held) \
    "Execution Error - instruction at offset " #offset " of stack_test takes " #need " bytes from a stack that holds " #held

// Stores and reads whose entries the running call never pushed are refused before anything is taken.
const StackCase kUnderflows[] = {
    {"pop with no value", "pop.v.v self {hp}", kUntouched, UNDERFLOW(0, 16, 0)},
    {"push of a target scope with no target", "push.v target {hp}", kUntouched, UNDERFLOW(0, 16, 0)},
    {"push with a popped scope -9 and no target", "push.i.i -9\npush.v stack {hp}", kUntouched, UNDERFLOW(4, 20, 4)},
    {"push with a popped scope -10 and one value", "push.i.i 1\nconv.i.v\npush.i.i -10\npush.v stack {hp}", kUntouched,
     UNDERFLOW(12, 36, 20)},
    {"pop with a popped scope -10 and only the value", "push.i.i 1\nconv.i.v\npush.i.i -10\npop.v.v stack {hp}",
     kUntouched, UNDERFLOW(12, 52, 20)},
};

// The sizes add up from 4 bytes for a popped scope and 16 for each value. A push with scope -10
// takes scope, container and key, 4 + 16 + 16 = 36, and a pop also takes the stored value, 52. The
// stack holds 20 there: one value and the scope's int.
TEST_F(PushPopTest, UnderflowingReferencesAreReported)
{
    RunCases(kUnderflows, std::size(kUnderflows));
}

// Both counts are in 4-byte units even for type v, so 4 is one value and 8 is two. With 8 0 the
// stack 1, 2, 3 becomes 3, 1, 2. With 4 4 the stack 1, 2 becomes 2, 1 and the pointer then drops
// the 1, leaving 2.
const StackCase kSwap[] = {
    {"pop.e.v 4 0 exchanges two values", "push.v self {hp}\npush.v other {hp}\npop.e.v 4 0", "number 10", ""},
    {"... leaving the old top below", "push.v self {hp}\npush.v other {hp}\npop.e.v 4 0\npopz.v", "number 20", ""},
    {"pop.e.i 1 0 exchanges two ints", "push.i.i 3\npush.i.i 4\npop.e.i 1 0\nconv.i.v", "number 3", ""},
    {"pop.e.v 8 0 moves the top below two values",
     "push.i.i 1\nconv.i.v\npush.i.i 2\nconv.i.v\npush.i.i 3\nconv.i.v\npop.e.v 8 0", "number 2", ""},
    {"the stack pointer then moves by the second count",
     "push.i.i 1\nconv.i.v\npush.i.i 2\nconv.i.v\npop.e.v 4 4", "number 2", ""},
    {"a swap past the stack's entries", "pop.e.v 100 0", kUntouched, "Pop :: Execution Error - Instruction malformed"},
};

TEST_F(PushPopTest, PopSwapForm)
{
    RunCases(kSwap, std::size(kSwap));
}

// Each delete leaves a bool. For a local it tells whether the slot held undefined, so a stored
// number gives 0. The container form takes the container from the top and the key from below it.
// The last row deletes hp twice and still reads 10, as a variable of self survives.
const StackCase kDeletes[] = {
    {"a local holding undefined", "pop.v.~ local {loc}", "bool 1", ""},
    {"a local holding a value", "push.d 1\npop.v.d local {loc}\npop.v.~ local {loc}", "bool 0", ""},
    {"an argument-scope slot", "pop.v.~ argscope 0", "bool 0", ""},
    {"a struct member by key", "push.s 2\npop.v.s self {tmp}\npush.v self {tmp}\npush.v self {obj}\npopv.v.~ container",
     "bool 1", ""},
    {"a member of a target struct", "push.v self {obj}\npop.v.~ target {hp}", "bool 1", ""},
    {"an unset container", "push.i.i 0\nconv.i.v\ncall.i vm_test_unset 0\npopv.v.~ container", "bool 0",
     UNCAUGHT_REFERENCE_ERROR("Cannot find variable to delete")},
    {"an unset target", "call.i vm_test_unset 0\npop.v.~ target {hp}", "bool 0",
     UNCAUGHT_REFERENCE_ERROR("Cannot find variable to delete")},
    {"a variable of self is not deleted", "pop.v.~ self {hp}\npop.v.~ self {hp}\npopz.v\npush.v self {hp}", "number 10",
     ""},
};

TEST_F(PushPopTest, DeleteForms)
{
    RunCases(kDeletes, std::size(kDeletes));
    // Without local slots the delete gives 0, where an existing local holding undefined gives 1 in
    // the table.
    RunOptions noLocals;
    noLocals.locals = 0;
    EXPECT_EQ(RunBoth("pop.v.~ local {loc}", noLocals).result, "bool 0");
}

TEST_F(PushPopTest, DeleteAsksTheStructsHook)
{
    // Comparing the whole list checks that the hook was asked once, with the key's text, and for
    // nothing else.
    RunBoth("push.s 2\npop.v.s self {tmp}\npush.v self {tmp}\npush.v self {obj}\npopv.v.~ container", {}, nullptr,
            [](StackWorld& w) { EXPECT_EQ(w.deletedNames, std::vector<std::string>{"hp"}); });
}

}  // namespace
