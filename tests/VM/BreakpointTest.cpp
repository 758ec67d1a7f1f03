// Breakpoints: the table, checking addresses, stopping and resuming at a break word, and conditions.
#include "VM/VMTestSupport.h"

#include "Files/Code/VM/VMFusedHandlers.h"

#include "Files/Code/CCode.h"
#include "Files/Code/VM/VMBreak.h"
#include "Files/Code/VM/VMBreakpoints.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMFusedHandlers.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/Profiler.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/ScopedHook.h"
#include "Harness/Assembler.h"
#include "Harness/ByteCodeGame.h"
#include "Harness/DebugProgram.h"
#include "Harness/ScriptErrorCapture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// 1 + 70000, with the breakpoint candidates: push.i takes an operand word (offsets 8 and 12).
const char* const kProgram = R"(
        push.i.i 1
        conv.i.v
    second:
        push.i 70000
        conv.i.v
        add.v.v
        ret.v)";
// Byte offset of push.i 70000. The two instructions before it take one word each, so it starts at
// 8, its operand is at 12 and the next conv.i.v at 16.
constexpr int32_t kSecond = 8;
constexpr double kProgramResult = 70001;

// What the interpreter looked like while the pause hook held it.
struct PauseSnapshot {
    // Byte offset into the code, not a word index.
    int32_t pc;
    // Read from the code during the pause, so it tells whether the break word was out at that
    // moment.
    uint32_t wordAtPc;
    bool paused;
    bool profilerSuspended;
};

// The hook is a plain function without a context argument, so it reports through this global. One
// entry is added per pause, which lets tests count stops by its size.
std::vector<PauseSnapshot> g_pauses;

// Records the interpreter's state and returns 0, after which the run carries on to its end without
// a second call.
int OnPause()
{
    VMFrame* frame = g_VMCurrentFrame;
    // The program counter is in bytes and the code in 32-bit words, so a pc of 8 reads word 2.
    g_pauses.push_back(PauseSnapshot{frame->Pc(), frame->CodeWords()[frame->Pc() / 4], Debug_IsPaused(),
                                     g_Profiler.IsPaused()});
    return 0;
}

// A condition program: the code and function fix-ups (name, offset).
std::vector<uint8_t> Condition(const char* text, std::vector<std::pair<const char*, uint32_t>> functions = {})
{
    DebugProgram program;
    program.Code(text);
    for (const auto& [name, offset] : functions) {
        // The offset is the byte position of the word to be patched with the function. In "call.i
        // 0 0" that is 4, the operand word after the instruction.
        program.Function(name, {offset});
    }
    return program.Bytes();
}

// Fixture that loads programs into the code list, sets breakpoints by memory address and watches
// stops through the pause hook. Adding a breakpoint only fills the table; VM_InsertBreakpointWords
// then writes the break words into the code, so a test has to do both before running. Runs that do
// not pause still show a break through the profiler's paused flag.
class BreakpointTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        VM_RegisterBreakInstructions();
        m_pause.emplace(&Debug_SetPauseHook, &OnPause);
        g_pauses.clear();
        // A break leaves the profiler paused after the run, and tests take that as proof that it
        // ran, so the flag must start out clear.
        g_Profiler.SetPaused(false);
    }

    void TearDown() override
    {
        // Clearing puts saved instructions back into code memory, so it has to happen while the
        // code is still loaded.
        VM_ClearAllBreakpoints();
        VM_SetBreakpointsSuspended(false);
        m_pause.reset();
        g_Profiler.SetPaused(false);
        // A script may still refer to a block of the code list, so the scripts are cleared before
        // the list is freed.
        Script_ClearCode();
        Code_FreeList();
        // The blocks' words live in the game image, so the image goes after the code list.
        m_game.reset();
        InterpreterTest::TearDown();
    }

    // Loads the texts as the game's code entries and puts a block for each into the code list.
    void Load(std::vector<const char*> texts)
    {
        m_game = std::make_unique<ByteCodeGame>();
        for (const char* text : texts) {
            m_game->Add("bp_code", text);
        }
        m_game->Install();
        for (size_t i = 0; i < texts.size(); ++i) {
            // Tests use the position in texts as the code list position, so the two must match. A
            // failed assertion here only leaves Load, not the calling test.
            ASSERT_EQ(Code_Add(static_cast<uint32_t>(i), 0), static_cast<int32_t>(i));
        }
    }

    // Adds a byte offset to the start of the block's words, so offset 8 gives the third word.
    // Nothing is checked: the table tests pass offsets inside a word and past the end on purpose.
    // Load must have run first.
    static uint64_t AddressOf(int32_t codePosition, int32_t offset)
    {
        const uint32_t* words = Code_Get(codePosition)->buffer->words;
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(words)) + static_cast<uint32_t>(offset);
    }

    // Reads code memory directly, so it sees the break word while one is inserted. The address
    // must be word-aligned and its memory still present.
    static uint32_t WordAt(uint64_t address) { return *reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(address)); }

    // Walks the whole table, including the slots from VM_BREAKPOINT_SEARCHED on that adding does
    // not fill, and counts every slot whose address is not the free marker.
    static int32_t EntryCount()
    {
        int32_t count = 0;
        for (int32_t i = 0; i < VM_BREAKPOINT_COUNT; ++i) {
            count += VM_GetBreakpoint(i)->address != VM_BREAKPOINT_FREE ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<ByteCodeGame> m_game;
    // Optional so that TearDown can undo the hook at a chosen point, before the code is unloaded.
    std::optional<ScopedHook<DebugPauseHook>> m_pause;
};

TEST_F(BreakpointTest, OnlyInstructionStartsOfLoadedCodeAreTaken)
{
    Load({kProgram});
    CCode* unlisted = Code(kProgram);  // a block outside the code list, still loaded
    const auto unlistedAddress = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(unlisted->buffer->words));
    // Outlives the block below on purpose: the code is destroyed at the closing brace and only its
    // address, as a number, is kept.
    uint64_t deletedAddress = 0;
    {
        Assembler assembler;
        ASSERT_TRUE(assembler.Assemble(kProgram)) << assembler.Error();
        std::unique_ptr<CCode> deleted(assembler.MakeCode("bp_deleted", 0, 0));
        deletedAddress = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(deleted->buffer->words));
    }
    uint32_t notCode = 0;
    const struct {
        const char* name;
        uint64_t address;
        bool taken;
    } cases[] = {
        {"first instruction", AddressOf(0, 0), true},
        {"instruction with an operand", AddressOf(0, kSecond), true},
        {"instruction after an operand", AddressOf(0, kSecond + 8), true},
        {"operand word", AddressOf(0, kSecond + 4), false},
        {"inside a word", AddressOf(0, 2), false},
        {"just past the end", AddressOf(0, static_cast<int32_t>(Code_Get(0)->buffer->size)), false},
        {"a loaded block outside the code list", unlistedAddress, true},
        {"a block deleted since", deletedAddress, false},
        {"memory that is no code", static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&notCode)), false},
        {"null", 0, false},
        {"all ones", ~uint64_t{0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The address check, the add and the lookup must agree on each row. Removal also runs for
        // refused addresses, so that each row starts with an empty table.
        EXPECT_EQ(VM_IsInstructionAddress(c.address, nullptr, nullptr), c.taken);
        EXPECT_EQ(VM_AddBreakpoint(c.address, 0, nullptr), c.taken);
        EXPECT_EQ(VM_FindBreakpoint(c.address) != nullptr, c.taken);
        VM_RemoveBreakpoint(c.address);
        EXPECT_EQ(EntryCount(), 0);
    }
}

TEST_F(BreakpointTest, TableKeepsOneEntryPerAddressAndHoldsAtMost255)
{
    // 300 one-word instructions give 300 valid addresses, 4 bytes apart, which is more than the
    // table accepts. The code is never run.
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "conv.i.v\n";
    }
    Load({text.c_str()});
    const uint64_t first = AddressOf(0, 0);
    ASSERT_TRUE(VM_AddBreakpoint(first, 0, nullptr));
    const VMBreakpoint* entry = VM_FindBreakpoint(first);
    ASSERT_NE(entry, nullptr);
    // The original instruction is saved when the breakpoint is added, before any break word is
    // written.
    EXPECT_EQ(entry->savedWord, Code_Get(0)->buffer->words[0]);
    EXPECT_EQ(entry->condition, nullptr);
    // Adding the same address again succeeds without taking a second slot.
    EXPECT_TRUE(VM_AddBreakpoint(first, 0, nullptr));
    EXPECT_EQ(EntryCount(), 1);

    // Starts at 1 because the first address already holds a slot. The loop fills every slot that
    // may be used, so the next add must fail and the slot after them must stay free.
    for (int32_t i = 1; i < VM_BREAKPOINT_SEARCHED; ++i) {
        ASSERT_TRUE(VM_AddBreakpoint(AddressOf(0, 4 * i), 0, nullptr)) << i;
    }
    EXPECT_FALSE(VM_AddBreakpoint(AddressOf(0, 4 * VM_BREAKPOINT_SEARCHED), 0, nullptr));
    EXPECT_EQ(VM_GetBreakpoint(VM_BREAKPOINT_SEARCHED)->address, VM_BREAKPOINT_FREE);

    EXPECT_TRUE(VM_RemoveBreakpoint(first));
    EXPECT_FALSE(VM_RemoveBreakpoint(first));
    EXPECT_EQ(VM_GetBreakpoint(0)->address, VM_BREAKPOINT_FREE);
    EXPECT_EQ(VM_GetBreakpoint(0)->savedWord, 0u);
    // The address refused above fits now, because removing the first entry freed a slot.
    EXPECT_TRUE(VM_AddBreakpoint(AddressOf(0, 4 * VM_BREAKPOINT_SEARCHED), 0, nullptr));

    VM_ClearAllBreakpoints();
    EXPECT_EQ(EntryCount(), 0);
}

TEST_F(BreakpointTest, InsertingRestoringRemovingAndClearingTheWords)
{
    Load({kProgram});
    const uint64_t a = AddressOf(0, 0);
    const uint64_t b = AddressOf(0, kSecond);
    const uint32_t wordA = WordAt(a);
    const uint32_t wordB = WordAt(b);
    ASSERT_TRUE(VM_AddBreakpoint(a, 0, nullptr));
    ASSERT_TRUE(VM_AddBreakpoint(b, 0, nullptr));
    EXPECT_EQ(WordAt(a), wordA);  // adding does not insert

    VM_InsertBreakpointWords();
    EXPECT_EQ(WordAt(a), VMI_BREAKPOINT_WORD);
    EXPECT_EQ(WordAt(b), VMI_BREAKPOINT_WORD);
    VM_RestoreBreakpointWords();
    EXPECT_EQ(WordAt(a), wordA);
    EXPECT_EQ(WordAt(b), wordB);

    // Removing or clearing while the words are in puts the replaced instructions back.
    VM_InsertBreakpointWords();
    // Removing one breakpoint restores its own word and leaves the other's break word standing.
    EXPECT_TRUE(VM_RemoveBreakpoint(a));
    EXPECT_EQ(WordAt(a), wordA);
    EXPECT_EQ(WordAt(b), VMI_BREAKPOINT_WORD);
    VM_ClearAllBreakpoints();
    EXPECT_EQ(WordAt(b), wordB);

    // Suspended breakpoints stay in the table but out of the code.
    ASSERT_TRUE(VM_AddBreakpoint(a, 0, nullptr));
    // Suspending makes the next insertion skip the entries without dropping them. After it is
    // lifted, another insertion is needed to arm them.
    VM_SetBreakpointsSuspended(true);
    VM_InsertBreakpointWords();
    EXPECT_EQ(WordAt(a), wordA);
    EXPECT_NE(VM_FindBreakpoint(a), nullptr);
    VM_SetBreakpointsSuspended(false);
    VM_InsertBreakpointWords();
    EXPECT_EQ(WordAt(a), VMI_BREAKPOINT_WORD);
    VM_RestoreBreakpointWords();
}

TEST_F(BreakpointTest, AnEntryWhoseCodeLeftTheCodeListIsDropped)
{
    Load({kProgram});
    const uint64_t address = AddressOf(0, kSecond);
    const uint32_t word = WordAt(address);
    ASSERT_TRUE(VM_AddBreakpoint(address, 0, nullptr));
    Code_FreeList();  // the block goes; its words stay in the game image
    VM_InsertBreakpointWords();
    // The words can still be read, because the image outlives the code block. Insertion must leave
    // them alone and drop the stale entry.
    EXPECT_EQ(WordAt(address), word);
    EXPECT_EQ(EntryCount(), 0);
}

// Runs the stop tests once for each interpreter loop.
class BreakpointStopTest : public BreakpointTest, public ::testing::WithParamInterface<Loop> {};

TEST_P(BreakpointStopTest, StopsAtTheInstructionAndRunsItAfterTheResume)
{
    Load({kProgram});
    const uint64_t address = AddressOf(0, kSecond);
    const uint32_t word = WordAt(address);
    ASSERT_TRUE(VM_AddBreakpoint(address, 0, nullptr));
    VM_InsertBreakpointWords();

    // The result matches a run without breakpoints only if the replaced push.i, operand included,
    // is executed after the stop.
    RValue result = Run(Code_Get(0), GetParam());
    EXPECT_DOUBLE_EQ(result.real, kProgramResult);
    if (GetParam() == Loop::Decode) {
        // Only with a debugger connected does the stop wait in the pause loop.
        ASSERT_EQ(g_pauses.size(), 1u);
        EXPECT_EQ(g_pauses[0].pc, kSecond);
        EXPECT_EQ(g_pauses[0].wordAtPc, word);  // the breakpoints are out while paused
        EXPECT_TRUE(g_pauses[0].paused);
        EXPECT_TRUE(g_pauses[0].profilerSuspended);
    } else {
        EXPECT_TRUE(g_pauses.empty());
    }
    // Resuming ends the debugger's pause but leaves the profiler paused, in both loops.
    EXPECT_TRUE(g_Profiler.IsPaused());
    EXPECT_FALSE(Debug_IsPaused());
    EXPECT_EQ(WordAt(address), VMI_BREAKPOINT_WORD);  // armed again for the next time

    g_pauses.clear();
    // The break word was put back after the resume, so a second run must stop again without
    // another insertion.
    result = Run(Code_Get(0), GetParam());
    EXPECT_DOUBLE_EQ(result.real, kProgramResult);
    EXPECT_EQ(g_pauses.size(), GetParam() == Loop::Decode ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Loops, BreakpointStopTest, ::testing::Values(Loop::Threaded, Loop::Decode),
                         [](const ::testing::TestParamInfo<Loop>& info) { return LoopName(info.param); });

// A local counter's step: push.l.v, push.i.i, add.i.v and pop.v.v run as one fused handler.
const char* const kCounterProgram = R"(
        push.i.i 5
        conv.i.v
        pop.v.v local 100001
        push.l.v local 100001
        push.i.i 1
        add.i.v
        pop.v.v local 100001
        push.l.v local 100001
        ret.v)";
// The first three instructions take 4, 4 and 8 bytes, which puts push.l.v at 16. Its operand and
// push.i.i 1 follow at 20 and 24, so add.i.v is at 28.
constexpr int32_t kCounterRun = 16;  // the fused run's push.l.v
constexpr int32_t kCounterAdd = 28;  // its add.i.v

TEST_F(BreakpointTest, ABreakWordInsideAFusedRunUndoesTheFusionWhileItStands)
{
    Load({kCounterProgram});
    CCode* code = Code_Get(0);
    // The program stores its counter in one local variable, and the block has to declare it.
    code->locals = 1;
    EXPECT_DOUBLE_EQ(Run(code, Loop::Threaded).real, 6);
    // offsetMap is indexed by code word and gives the handler's index, so offset 16 is looked up
    // at entry 4.
    const int32_t head = code->buffer->offsetMap[kCounterRun / 4];
    const VMHandler fused = code->buffer->handlers[head];
    // Without this check the test could pass on code that was never fused.
    ASSERT_EQ(fused, &VM_FusedLocalImmediate);

    // The breakpoint is on an instruction inside the run, not on its head. The head's handler must
    // change all the same, since the fused one would run past the break word.
    ASSERT_TRUE(VM_AddBreakpoint(AddressOf(0, kCounterAdd), 0, nullptr));
    VM_InsertBreakpointWords();
    EXPECT_NE(code->buffer->handlers[head], fused);
    // Unfused, broken into and resumed, the counter must still go from 5 to 6.
    EXPECT_DOUBLE_EQ(Run(code, Loop::Threaded).real, 6);
    EXPECT_TRUE(g_Profiler.IsPaused());  // the break inside the run ran

    VM_RestoreBreakpointWords();
    EXPECT_EQ(code->buffer->handlers[head], fused);
}

TEST_F(BreakpointTest, TheThreadedFormFollowsTheBreakWords)
{
    // conv.i.v has a dedicated threaded handler that never looks at its word.
    Load({kProgram});
    CCode* code = Code_Get(0);
    // push.i takes 8 bytes with its operand, so the conv.i.v after it is at 16.
    const int32_t convOffset = kSecond + 8;
    ASSERT_TRUE(VM_AddBreakpoint(AddressOf(0, convOffset), 0, nullptr));
    const int32_t index = code->buffer->offsetMap[convOffset / 4];
    const VMHandler dedicated = code->buffer->handlers[index];

    VM_InsertBreakpointWords();
    // Writing the break word into the code is not enough here; the handler has to be swapped too.
    EXPECT_NE(code->buffer->handlers[index], dedicated);
    EXPECT_DOUBLE_EQ(Run(code, Loop::Threaded).real, kProgramResult);
    EXPECT_TRUE(g_Profiler.IsPaused());  // the break ran

    VM_RestoreBreakpointWords();
    EXPECT_EQ(code->buffer->handlers[index], dedicated);
    // The break left the flag set. It is cleared so that the last check can show that the restored
    // code runs without a break.
    g_Profiler.SetPaused(false);
    EXPECT_DOUBLE_EQ(Run(code, Loop::Threaded).real, kProgramResult);
    EXPECT_FALSE(g_Profiler.IsPaused());
}

TEST_F(BreakpointTest, ABreakWordOnAConversionJoinedToItsPushStopsThere)
{
    // push.i.i 1 and the conv.i.v after it run as one step until a break word stands on the conv
    // (with the interpreter's own push.i.i: this fixture's stands in for it otherwise).
    VM_RegisterStackInstructions();
    Load({kProgram});
    CCode* code = Code_Get(0);
    EXPECT_DOUBLE_EQ(Run(code, Loop::Threaded).real, kProgramResult);
    const VMThreadedCode* form = code->buffer->threaded;
    ASSERT_NE(form, nullptr);
    // Taken before the breakpoint is inserted, as the routine to compare with: it must be replaced
    // while the break word stands and come back afterwards.
    const VMStepRoutine joined = form->steps[0].run;
    // push.i.i 1 is a single word, so its conversion is at offset 4. The changed step is the
    // push's, at index 0, because the two were joined there.
    ASSERT_TRUE(VM_AddBreakpoint(AddressOf(0, 4), 0, nullptr));

    VM_InsertBreakpointWords();
    EXPECT_NE(form->steps[0].run, joined);
    EXPECT_DOUBLE_EQ(Run(code, Loop::Threaded).real, kProgramResult);
    EXPECT_TRUE(g_Profiler.IsPaused());  // the break on the conv ran

    VM_RestoreBreakpointWords();
    EXPECT_EQ(form->steps[0].run, joined);
}

TEST_F(BreakpointTest, ConditionsDecideWhetherTheGameStops)
{
    // A condition holds when its result is above one half: 0.75 stops and 0.5 does not. A
    // condition that cannot be evaluated counts as true, so a broken one stops the game instead of
    // being silently ignored. The fix-up at offset 8 lies outside its code, which is two words
    // long.
    const struct {
        const char* name;
        std::vector<uint8_t> program;
        bool stops;
    } cases[] = {
        {"true", Condition("push.i.i 1\nconv.i.v"), true},
        {"above one half", Condition("push.d 0.75\nconv.d.v"), true},
        {"false", Condition("push.i.i 0\nconv.i.v"), false},
        {"one half", Condition("push.d 0.5\nconv.d.v"), false},
        {"a condition that raises", Condition("call.i vm_test_error 0"), true},
        {"a raise through a function fix-up", Condition("call.i 0 0", {{"vm_test_error", 4}}), true},
        {"a fix-up to an unknown function", Condition("call.i 0 0", {{"no_such_function", 4}}), true},
        {"a fix-up outside the code", Condition("push.i.i 0\nconv.i.v", {{"vm_test_error", 8}}), true},
        {"a program cut short", std::vector<uint8_t>{16, 0, 0, 0, 1, 2}, true},
    };
    Load({kProgram});
    const uint64_t address = AddressOf(0, kSecond);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_pauses.clear();
        ASSERT_TRUE(VM_AddBreakpoint(address, static_cast<uint32_t>(c.program.size()), c.program.data()));
        VM_InsertBreakpointWords();
        // Created before the run, so an error that escaped from the condition would be recorded
        // here.
        ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
        RValue result = Run(Code_Get(0), Loop::Decode);
        EXPECT_DOUBLE_EQ(result.real, kProgramResult);
        EXPECT_EQ(g_pauses.size(), c.stops ? 1u : 0u);
        EXPECT_TRUE(errors.Errors().empty());  // errors inside a condition never reach the game
        EXPECT_FALSE(Code_HasPendingError());
        EXPECT_EQ(WordAt(address), VMI_BREAKPOINT_WORD);
        // The next row uses the same address, and the table keeps one entry per address, so this
        // one is removed to make room for the new condition.
        VM_RemoveBreakpoint(address);
    }
}

TEST_F(BreakpointTest, AConditionThatReachesItsOwnBreakpointDoesNotStopInsideItself)
{
    Load({"push.i.i 3\nconv.i.v\nret.v"});
    // Binds the block to script 0, which the condition calls as 100000. The condition thereby runs
    // over the break word it belongs to.
    Script_SetCode(0, Code_Get(0));
    const std::vector<uint8_t> program = Condition("call.i 100000 0");
    const uint64_t address = AddressOf(0, 0);
    ASSERT_TRUE(VM_AddBreakpoint(address, static_cast<uint32_t>(program.size()), program.data()));
    VM_InsertBreakpointWords();
    RValue result = Run(Code_Get(0), Loop::Decode);
    EXPECT_DOUBLE_EQ(result.real, 3);
    // The script returns 3, which is above one half, so the outer break stops. The one reached
    // inside the condition must not add a second pause.
    EXPECT_EQ(g_pauses.size(), 1u);
}

TEST_F(BreakpointTest, ABreakWordWithoutAnEntryStopsOnceAndRunsOn)
{
    // The break word is part of the program itself, the third word at offset 8. Adding a
    // breakpoint there is refused, so the table has no saved instruction for it.
    CCode* code = Code("push.i.i 2\nconv.i.v\n.word 0xFFFF0000\nret.v");
    EXPECT_FALSE(VM_AddBreakpoint(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(code->buffer->words + 2)), 0, nullptr));
    RValue result = Run(code, Loop::Decode);
    // With nothing to put back, execution goes on at ret.v, which returns the 2 pushed before the
    // break.
    EXPECT_DOUBLE_EQ(result.real, 2);
    EXPECT_EQ(g_pauses.size(), 1u);
}

TEST_F(BreakpointTest, ABreakRequestStopsOnceWithoutTouchingTheCode)
{
    Load({kProgram});
    // Asks for a stop through a flag, with no table entry and no break word. The pause comes
    // before the first instruction, at pc 0, and the stop clears the flag, so it happens once.
    g_VMBreakRequested = true;
    RValue result = Run(Code_Get(0), Loop::Decode);
    EXPECT_DOUBLE_EQ(result.real, kProgramResult);
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(g_pauses[0].pc, 0);
    EXPECT_FALSE(g_VMBreakRequested);
}

}  // namespace
