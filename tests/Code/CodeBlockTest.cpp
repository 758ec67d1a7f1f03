// Tests of code blocks: making them from the game's code tables, the code list, and running them.
#include "Files/Code/CCode.h"
#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Support/GameData.h"
#include "Platform/MemoryManager.h"
#include "Harness/Assembler.h"
#include "Harness/ByteCodeGame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Made-up addresses that the recording functions store and the tests compare; nothing here reads
// through them.
CInstance* const kSelf = reinterpret_cast<CInstance*>(0x1000);
CInstance* const kOther = reinterpret_cast<CInstance*>(0x2000);

// What the native functions and the byte-code runner below saw.
struct CallLog {
    int scriptCalls = 0;
    int eventCalls = 0;
    int runnerCalls = 0;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    RValue* result = nullptr;
    // Starts at -1, which no call passes, so a recorded 0 shows that a call really came with no
    // arguments.
    int argc = -1;
    RValue** args = nullptr;
    CCode* code = nullptr;
    int32_t argument = 0;
    // Set by a test rather than recorded: it tells Runner to leave a pending error behind.
    bool raiseError = false;
};
CallLog g_log;

// The record a script writes into its result when one is set; the test keeps one reference.
RefString* g_scriptText = nullptr;

RValue& ScriptFunction(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ++g_log.scriptCalls;
    g_log.self = self;
    g_log.other = other;
    g_log.result = &result;
    g_log.argc = argc;
    g_log.args = args;
    if (g_scriptText != nullptr) {
        // Storing the record adds a reference of the result's own, so the test's reference stays
        // valid. Without a record the script writes 42, which differs from the marker.
        RValue_SetStringRecord(&result, g_scriptText);
    } else {
        RValue_SetReal(&result, 42.0);
    }
    return result;
}

// Has no result parameter, so a marker in the caller's result must survive an event call.
void EventFunction(CInstance* self, CInstance* other)
{
    ++g_log.eventCalls;
    g_log.self = self;
    g_log.other = other;
}

void Runner(CCode* code, CInstance* self, CInstance* other, RValue* result, int32_t argument)
{
    ++g_log.runnerCalls;
    g_log.code = code;
    g_log.self = self;
    g_log.other = other;
    g_log.result = result;
    g_log.argument = argument;
    if (g_log.raiseError) {
        // The error is raised during the run, after execution has cleared any older flag, so the
        // caller can still find it afterwards.
        Code_SetPendingError(true);
    }
}

// Fills a result with -7.5, a number that nothing run here writes. A test that finds it again
// knows the result was left alone.
RValue MarkerValue()
{
    RValue value;
    value.real = -7.5;
    value.flags = 0;
    value.kind = KIND_NUMBER;
    return value;
}

// Each test starts with no game, an empty code list, execution on and the recording runner set.
class CodeBlockTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_log = CallLog{};
        // The list is emptied first, while the tables its blocks were made from are still set.
        Code_FreeList();
        Code_SetGameMode(CodeGameMode::None);
        Code_SetNativeTable(nullptr, 0);
        CodeEntry_Clear();
        Code_SetExecutionEnabled(true);
        Code_SetPendingError(false);
        Code_SetByteCodeRunner(Runner);
    }

    void TearDown() override
    {
        Code_FreeList();
        Code_SetGameMode(CodeGameMode::None);
        Code_SetNativeTable(nullptr, 0);
        CodeEntry_Clear();
        // No runner stays behind for later tests. The execution switch is turned on again because
        // one test leaves it off.
        Code_SetByteCodeRunner(nullptr);
        Code_SetExecutionEnabled(true);
    }
};

// Both signatures are stored as plain pointers, so the name has to decide how an entry is called.
// "tdl_Scrip" is one letter short of the script prefix and must therefore count as an event.
const KVCScriptEntry kNativeTable[] = {
    {"tdl_GlobalScript_scr_Enums", reinterpret_cast<void*>(&ScriptFunction), nullptr},
    {"tdl_Script_rc4", reinterpret_cast<void*>(&ScriptFunction), nullptr},
    {"tdl_Object_obj_Player_Step_0", reinterpret_cast<void*>(&EventFunction), nullptr},
    {"tdl_Scrip", reinterpret_cast<void*>(&EventFunction), nullptr},
};
constexpr int32_t kNativeCount = static_cast<int32_t>(sizeof(kNativeTable) / sizeof(kNativeTable[0]));

TEST_F(CodeBlockTest, NativeBlocksTakeTheScriptSignatureByName)
{
    Code_SetGameMode(CodeGameMode::Native);
    Code_SetNativeTable(kNativeTable, kNativeCount);
    struct Case {
        uint32_t index;
        bool scriptSignature;
    };
    // Entries 0 and 1 begin with "tdl_GlobalScript_" and "tdl_Script_" and take the script
    // signature; an object event and the shortened prefix do not.
    const Case cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    for (const Case& c : cases) {
        CCode code(c.index, 0);
        EXPECT_EQ(code.nativeEntry, &kNativeTable[c.index]);
        EXPECT_STREQ(code.name, kNativeTable[c.index].name);
        EXPECT_EQ(code.scriptSignature, c.scriptSignature) << code.name;
        EXPECT_EQ(code.buffer, nullptr);
        EXPECT_STREQ(code.source, "");
    }
}

TEST_F(CodeBlockTest, NativeIndexPastTheTableBindsNothing)
{
    Code_SetGameMode(CodeGameMode::Native);
    Code_SetNativeTable(kNativeTable, kNativeCount);
    // The table has four entries, 0 to 3, so index 4 is the first one past it.
    CCode code(kNativeCount, 0);
    EXPECT_EQ(code.nativeEntry, nullptr);
    EXPECT_EQ(code.name, nullptr);
    RValue result = MarkerValue();
    // A block bound to nothing still reports success; the counters show that neither function was
    // called.
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 0));
    EXPECT_EQ(g_log.scriptCalls + g_log.eventCalls, 0);
}

TEST_F(CodeBlockTest, NativeScriptIsCalledWithTheResultAndNoArguments)
{
    Code_SetGameMode(CodeGameMode::Native);
    Code_SetNativeTable(kNativeTable, kNativeCount);
    CCode code(1, 0);
    RValue result = MarkerValue();
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 0));
    EXPECT_EQ(g_log.scriptCalls, 1);
    EXPECT_EQ(g_log.self, kSelf);
    EXPECT_EQ(g_log.other, kOther);
    // The caller's own result is passed on by address, not a temporary that is copied back.
    EXPECT_EQ(g_log.result, &result);
    EXPECT_EQ(g_log.argc, 0);
    EXPECT_EQ(g_log.args, nullptr);
    EXPECT_EQ(result.real, 42.0);
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
}

TEST_F(CodeBlockTest, NativeEventIsCalledWithSelfAndOtherOnly)
{
    Code_SetGameMode(CodeGameMode::Native);
    Code_SetNativeTable(kNativeTable, kNativeCount);
    CCode code(2, 0);
    RValue result = MarkerValue();
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 0));
    EXPECT_EQ(g_log.eventCalls, 1);
    EXPECT_EQ(g_log.scriptCalls, 0);
    EXPECT_EQ(g_log.self, kSelf);
    EXPECT_EQ(g_log.other, kOther);
    // The event signature has no way to return a value, so the marker is untouched.
    EXPECT_EQ(result.real, -7.5);
}

TEST_F(CodeBlockTest, ByteCodeBlockTakesItsEntry)
{
    ByteCodeGame game;
    game.Add("tdl_Object_obj_A_Create_0", "push.i.i 1\npopz.i\nexit.i", 0, 0);
    // Three declared arguments, argument-word flags 0b101, and four locals.
    int32_t index = game.Add("tdl_Script_move", "push.e 3\nret.i", 4, (5 << 13) | 3);
    // True installs the newer format, in which locals and the argument word come from the code
    // entry. The older format test passes false.
    game.Install(true);

    CCode code(static_cast<uint32_t>(index) | CODE_INDEX_FLAG, 1);
    const CodeEntry& entry = game.Entry(index);
    // The flag bit given with the index is taken off here, but it stays in flags and selects the
    // flagged kind.
    EXPECT_EQ(code.index, index);
    EXPECT_EQ(code.kind, CODE_KIND_CODE_FLAGGED);
    EXPECT_EQ(code.status, 1);
    EXPECT_STREQ(code.name, "tdl_Script_move");
    ASSERT_NE(code.buffer, nullptr);
    EXPECT_EQ(code.buffer->words, entry.words);
    // Two instructions of one 4-byte word each give 8 bytes.
    EXPECT_EQ(code.buffer->size, 8);
    EXPECT_EQ(code.buffer->locals, 4);
    EXPECT_EQ(code.buffer->argumentWord, (5 << 13) | 3);
    EXPECT_EQ(code.locals, 4);
    // The argument word is (5 << 13) | 3 = 0xA003. Its low 13 bits give the 3 arguments and the
    // bits above give 5, which is found in flags beside the index flag.
    EXPECT_EQ(code.arguments, 3);
    EXPECT_EQ(code.flags, 5u | CODE_INDEX_FLAG);
    EXPECT_EQ(code.nativeEntry, nullptr);
    EXPECT_EQ(code.constant.Kind(), KIND_UNSET);
}

TEST_F(CodeBlockTest, OlderFormatKeepsLocalsAndArgumentsInTheBufferOnly)
{
    ByteCodeGame game;
    // The older format reads two locals and the argument word (flags 1, six arguments) from the
    // entry's first code word.
    int32_t index = game.Add("old", ".word 0x20060002\nexit.i");
    // The first word 0x20060002 splits into 0x0002, two locals, and 0x2006, which is (1 << 13) |
    // 6: flags 1 and six arguments.
    game.Install(false);
    CCode code(static_cast<uint32_t>(index), 0);
    ASSERT_NE(code.buffer, nullptr);
    EXPECT_EQ(code.buffer->locals, 2);
    // The block's own locals and arguments stay 0 in this format although the buffer knows two
    // locals. Code that needs the count has to read the buffer.
    EXPECT_EQ(code.locals, 0);
    EXPECT_EQ(code.arguments, 0);
    EXPECT_EQ(code.codeOffset, 0);
    EXPECT_EQ(code.flags, 1u);
    EXPECT_EQ(code.kind, CODE_KIND_CODE);
}

TEST_F(CodeBlockTest, IndexPastTheCodeEntriesHasNoNameAndNoCode)
{
    ByteCodeGame game;
    game.Add("only", "exit.i");
    game.Install();
    // One entry is installed, at index 0, so 1 is the first index past the end. The block is still
    // made, with an empty source rather than a null one.
    CCode code(1, 0);
    EXPECT_EQ(code.name, nullptr);
    EXPECT_EQ(code.buffer, nullptr);
    EXPECT_STREQ(code.source, "");
}

TEST_F(CodeBlockTest, BlocksJoinAndLeaveTheChain)
{
    // The chain counts all living blocks, so the test compares with the count at its start instead
    // of assuming 0.
    int32_t before = Code_GetChainCount();
    CCode* first = new CCode(0, 0);
    CCode* second = new CCode(1, 0);
    CCode* third = new CCode(2, 0);
    EXPECT_EQ(Code_GetChainCount(), before + 3);
    // New blocks join at the head, which makes the order third, second, first.
    EXPECT_EQ(Code_GetChainHead(), third);
    delete second;
    EXPECT_EQ(Code_GetChainHead(), third);
    // Removing the middle block has to join its neighbours; otherwise third would still point at
    // the deleted one.
    EXPECT_EQ(third->next, first);
    delete third;
    EXPECT_EQ(Code_GetChainHead(), first);
    delete first;
    EXPECT_EQ(Code_GetChainCount(), before);
}

TEST_F(CodeBlockTest, CodeAddAndGetAtTheEdges)
{
    ByteCodeGame game;
    game.Add("a", "exit.i");
    game.Add("b", "exit.i");
    game.Install();

    // An add without an index still uses up a slot, here 0, and leaves it null. Code_Add returns
    // the place in the list, not the code index; the two merely agree in the next call.
    EXPECT_EQ(Code_Add(CODE_NO_INDEX, 0), 0);
    EXPECT_EQ(Code_Add(1, 0), 1);
    EXPECT_EQ(Code_GetCount(), 2);
    EXPECT_EQ(Code_Get(0), nullptr);
    ASSERT_NE(Code_Get(1), nullptr);
    EXPECT_STREQ(Code_Get(1)->name, "b");
    // Indexes below 0 and at the count both give null, so callers can test the pointer instead of
    // the range.
    EXPECT_EQ(Code_Get(-1), nullptr);
    EXPECT_EQ(Code_Get(Code_GetCount()), nullptr);

    // The list starts at the number of code entries and keeps growing past it.
    for (int i = 0; i < 20; ++i) {
        // Two slots are in use, so the twenty adds return 2 to 21. Growing must keep the earlier
        // blocks and their places.
        EXPECT_EQ(Code_Add(0, 0), 2 + i);
    }
    EXPECT_STREQ(Code_Get(21)->name, "a");
    Code_FreeList();
    EXPECT_EQ(Code_GetCount(), 0);
}

TEST_F(CodeBlockTest, CodeAddWithoutAGameAddsEmptyEntries)
{
    // With no game set, Code_Add makes no block, whatever index it gets, but the slot is counted
    // so that later indexes stay in step.
    EXPECT_EQ(Code_Add(0, 0), 0);
    EXPECT_EQ(Code_Add(5, 1), 1);
    EXPECT_EQ(Code_Get(0), nullptr);
    EXPECT_EQ(Code_Get(1), nullptr);
    EXPECT_EQ(Code_GetCount(), 2);
}

TEST_F(CodeBlockTest, CodeAddInAGameWithoutCodeEntriesStillGrows)
{
    // Byte-code mode without code entries gives the list a starting size of 0, so growth has to
    // work from nothing as well as by enlarging.
    Code_SetGameMode(CodeGameMode::ByteCode);
    EXPECT_EQ(Code_Add(CODE_NO_INDEX, 0), 0);
    EXPECT_EQ(Code_Add(CODE_NO_INDEX, 0), 1);
    EXPECT_EQ(Code_Add(3, 0), 2);
    // In a game the block is made even when its index has no code entry; it then has no buffer.
    ASSERT_NE(Code_Get(2), nullptr);
    EXPECT_EQ(Code_Get(2)->buffer, nullptr);
}

TEST_F(CodeBlockTest, ByteCodeRunsThroughTheRunnerWithTheArgument)
{
    ByteCodeGame game;
    int32_t index = game.Add("script", "push.i.i 9\nret.i");
    game.Install();
    CCode code(static_cast<uint32_t>(index), 0);
    RValue result = MarkerValue();
    // The argument 17 means nothing to the block; it must reach the runner unchanged.
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 17));
    EXPECT_EQ(g_log.runnerCalls, 1);
    EXPECT_EQ(g_log.code, &code);
    EXPECT_EQ(g_log.self, kSelf);
    EXPECT_EQ(g_log.other, kOther);
    EXPECT_EQ(g_log.result, &result);
    EXPECT_EQ(g_log.argument, 17);
}

TEST_F(CodeBlockTest, EmptyByteCodeRunsNothing)
{
    ByteCodeGame game;
    int32_t index = game.Add("empty", "");
    game.Install();
    CCode code(static_cast<uint32_t>(index), 0);
    // An entry without code still gets a buffer, of size 0. This differs from an index past the
    // entries, which gets none, but here too the runner is not called.
    ASSERT_NE(code.buffer, nullptr);
    EXPECT_EQ(code.buffer->size, 0);
    RValue result = MarkerValue();
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, &result, 0));
    EXPECT_EQ(g_log.runnerCalls, 0);
    EXPECT_EQ(result.real, -7.5);
}

TEST_F(CodeBlockTest, WithoutARunnerByteCodeRunsNothing)
{
    // Takes off the runner that SetUp installed, so execution finds none and must return without
    // calling through a null pointer.
    Code_SetByteCodeRunner(nullptr);
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble("exit.i")) << assembler.Error();
    CCode* code = assembler.MakeCode();
    RValue result = MarkerValue();
    EXPECT_TRUE(Code_Execute(kSelf, kOther, code, &result, 0));
    EXPECT_EQ(result.real, -7.5);
    delete code;
}

TEST_F(CodeBlockTest, SwitchOffRunsNothingAndReportsSuccess)
{
    Code_SetGameMode(CodeGameMode::Native);
    Code_SetNativeTable(kNativeTable, kNativeCount);
    CCode native(1, 0);
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble("exit.i")) << assembler.Error();
    CCode* byteCode = assembler.MakeCode();
    Code_SetExecutionEnabled(false);
    // Set while execution is off. A normal start clears this flag, so finding it later proves that
    // both calls returned before that point.
    Code_SetPendingError(true);
    for (CCode* code : {&native, byteCode}) {
        RValue result = MarkerValue();
        EXPECT_TRUE(Code_Execute(kSelf, kOther, code, &result, 0));
        EXPECT_EQ(result.real, -7.5);
    }
    EXPECT_EQ(g_log.scriptCalls + g_log.runnerCalls, 0);
    // Nothing ran, so the flag of an earlier run stays.
    EXPECT_TRUE(Code_HasPendingError());
    delete byteCode;
}

TEST_F(CodeBlockTest, PendingErrorIsClearedAtTheStartAndFailsTheErrorRunners)
{
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble("exit.i")) << assembler.Error();
    CCode* code = assembler.MakeCode();
    RValue result = MarkerValue();

    // A stale error from an earlier run. The runner raises none this time, so success here means
    // that the flag was cleared before the run.
    Code_SetPendingError(true);
    EXPECT_TRUE(Code_ExecuteOrError(kSelf, kOther, code, &result, 0));
    EXPECT_FALSE(Code_HasPendingError());

    g_log.raiseError = true;
    // Code_Execute reports success although the runner raised an error. Callers that care must use
    // one of the two OrError variants, which read the flag after the run.
    EXPECT_TRUE(Code_Execute(kSelf, kOther, code, &result, 0));
    EXPECT_FALSE(Code_ExecuteOrError(kSelf, kOther, code, &result, 0));
    EXPECT_FALSE(Code_ExecuteOrErrorValue(kSelf, kOther, code, &result, 0));
    delete code;
}

TEST_F(CodeBlockTest, OtherKindsRunNothing)
{
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble("exit.i")) << assembler.Error();
    CCode* code = assembler.MakeCode();
    // Overwrites the kind of a block that could otherwise run, so its kind is the one thing that
    // stops it.
    code->kind = 4;
    RValue result = MarkerValue();
    EXPECT_TRUE(Code_Execute(kSelf, kOther, code, &result, 0));
    EXPECT_EQ(g_log.runnerCalls, 0);
    // A null block is accepted too: nothing runs and success is reported.
    EXPECT_TRUE(Code_Execute(kSelf, kOther, nullptr, &result, 0));
    delete code;
}

TEST_F(CodeBlockTest, NativeScriptWithoutAResultWritesIntoAScratchValue)
{
    Code_SetGameMode(CodeGameMode::Native);
    Code_SetNativeTable(kNativeTable, kNativeCount);
    CCode code(1, 0);
    // Created with one reference, the test's. The script's write raises the count to 2, and it
    // returns to 1 only if the scratch value is freed after the call.
    g_scriptText = RefString_Create("written", 7);
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, nullptr, 0));
    EXPECT_EQ(g_log.scriptCalls, 1);
    EXPECT_NE(g_log.result, nullptr);
    // The scratch value's reference is released again.
    EXPECT_EQ(g_scriptText->RefCount(), 1);
    RefString::DecRef(g_scriptText);
    // The pointer is shared by the file's tests; cleared, it makes the script write 42 again.
    g_scriptText = nullptr;
}

TEST_F(CodeBlockTest, ConstantIsAssignedWithReferenceCounts)
{
    // A second argument of 2 makes a constant block, whose execution copies a value into the
    // result instead of running code.
    CCode* code = new CCode(0, 2);
    ASSERT_EQ(code->kind, CODE_KIND_CONSTANT);
    RefString* constantText = RefString_Create("constant", 8);
    RValue_SetStringRecord(&code->constant, constantText);  // the block holds one reference
    RefString* oldText = RefString_Create("old", 3);
    RValue result = RValue_MakeUnset();
    RValue_SetStringRecord(&result, oldText);
    // Each string is at 2: the test's reference plus that of the block or of the result.
    ASSERT_EQ(constantText->RefCount(), 2);
    ASSERT_EQ(oldText->RefCount(), 2);

    EXPECT_TRUE(Code_Execute(kSelf, kOther, code, &result, 0));
    EXPECT_EQ(result.Kind(), KIND_STRING);
    EXPECT_STREQ(RValue_StringText(&result), "constant");
    EXPECT_EQ(oldText->RefCount(), 1);  // the result let go of its old string
    EXPECT_EQ(constantText->RefCount(), 3);  // test, block and result
    EXPECT_EQ(g_log.runnerCalls, 0);

    // Running it again into the same result changes no count.
    EXPECT_TRUE(Code_Execute(kSelf, kOther, code, &result, 0));
    // The result already holds this string, so assigning it takes one reference and drops one, and
    // the count stays at 3.
    EXPECT_EQ(constantText->RefCount(), 3);

    delete code;  // the block releases its constant
    // The test and the result are left. The result's reference does not depend on the block, so
    // the string outlives it.
    EXPECT_EQ(constantText->RefCount(), 2);
    RValue_Free(&result);
    EXPECT_EQ(constantText->RefCount(), 1);
    RefString::DecRef(constantText);
    RefString::DecRef(oldText);
}

TEST_F(CodeBlockTest, ConstantWithoutAResultRunsNothing)
{
    CCode code(0, 2);
    RValue_SetReal(&code.constant, 3.0);
    // With nowhere to put the constant, the call must skip the assignment and still report
    // success.
    EXPECT_TRUE(Code_Execute(kSelf, kOther, &code, nullptr, 0));
}

TEST_F(CodeBlockTest, BufferFreesOnlyWordsItOwnsOutsideTheImage)
{
    // Blocks this large are guarded blocks, which the memory manager can tell apart while allocated.
    constexpr uint64_t kBlockBytes = 64 * 1024;
    auto* image = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(kBlockBytes));
    auto* owned = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(kBlockBytes));
    auto* borrowed = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(kBlockBytes));
    ASSERT_TRUE(MemoryManager::IsAllocated(image));
    GameData_SetImage(reinterpret_cast<const uint8_t*>(image), static_cast<uint32_t>(kBlockBytes));
    // The pointers step in 4-byte words: 65536 / 4 = 16384, so word 16383 is the last inside the
    // image and word 16384 is just past it.
    EXPECT_TRUE(GameData_Contains(image + kBlockBytes / 4 - 1));
    EXPECT_FALSE(GameData_Contains(image + kBlockBytes / 4));

    // The last argument claims ownership, as it does for owned below. Lying inside the image
    // overrides that claim, so the two blocks end differently.
    delete new VMBuffer(image, 16, 0, 0, true);  // inside the image: never freed
    delete new VMBuffer(borrowed, 16, 0, 0, false);
    delete new VMBuffer(owned, 16, 0, 0, true);
    EXPECT_TRUE(MemoryManager::IsAllocated(image));
    EXPECT_TRUE(MemoryManager::IsAllocated(borrowed));
    EXPECT_FALSE(MemoryManager::IsAllocated(owned));

    // The image range is withdrawn before its memory is freed, so it does not go on describing a
    // freed block.
    GameData_SetImage(nullptr, 0);
    EXPECT_FALSE(GameData_Contains(image));
    // The image and the borrowed block are still allocated and are freed here; owned went with its
    // VMBuffer, and freeing it again would be a double free.
    MEMORY_FREE(image);
    MEMORY_FREE(borrowed);
}

}  // namespace
