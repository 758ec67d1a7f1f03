// The interpreter's debugger packets, decoded: the execution state of a running script call, globals, instances, structs and values.
#include "VM/StackTestSupport.h"

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Debug/VMDebugState.h"
#include "Files/Debug/VMDebugValues.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Script/ScriptCode.h"
#include "Harness/Assembler.h"
#include "Harness/PacketDecoder.h"

#include <map>
#include <memory>
#include <string>

namespace {

// Decodes the packets written for the debugger and compares them field by field. For a running
// call, a script calls a built-in that writes the state into a global packet and notes the code
// addresses, and the test decodes it once the run is over; the other tests write straight into the
// fixture's packet. Fields carry no names, so reads must follow the writer's order exactly, and a
// missed field shifts all that follow. The AtEnd checks catch data left over.
constexpr uint32_t kAllState = VM_DEBUG_STATE_INSTANCES | VM_DEBUG_STATE_RENDER | VM_DEBUG_STATE_GLOBALS |
                               VM_DEBUG_STATE_LOCALS | VM_DEBUG_STATE_SELF | VM_DEBUG_STATE_CALL_STACK;
// Bytes of the instance dump between the position and the variables.
constexpr uint32_t kInstanceFixedBytesAfterPosition = 200;

// What the built-in below saw and wrote while the script ran.
std::unique_ptr<Buffer_Standard> g_statePacket;
// Noted during the call because the frame is gone when the packet is decoded; the test compares
// them as addresses and does not read through them.
const uint32_t* g_calleeWords = nullptr;
const uint32_t* g_callerWords = nullptr;

// Writes the execution state with every section, as the debugger asks for it while paused here.
void WriteState(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_statePacket = std::make_unique<Buffer_Standard>(64, buffer_grow, 1);
    VMFrame* frame = g_VMCurrentFrame;
    g_calleeWords = frame->CodeWords();
    // The running frame gives the callee's words; the caller's are reached through the record that
    // the script call left. The built-in therefore has to run inside a called script.
    g_callerWords = frame->callRecord->code->buffer->words;
    VM_DebugWriteState(g_statePacket.get(), kAllState);
}

class DebugPacketTest : public StackInstructionTest {
protected:
    void SetUp() override
    {
        StackInstructionTest::SetUp();
        // The static makes the registration happen once per process, although SetUp runs for each
        // test. It must come before any text that names the built-in is assembled.
        static const bool registered = (Function_Add("vm_test_debug_state", &WriteState, 0), true);
        (void)registered;
        m_packet = std::make_unique<Buffer_Standard>(16, buffer_grow, 1);
    }

    void TearDown() override
    {
        // The packet is a global and would otherwise outlive the test that wrote it.
        g_statePacket.reset();
        StackInstructionTest::TearDown();
    }

    // Reads variables (u32 count, then s32 id and value each) into id -> description.
    static std::map<int32_t, std::string> Variables(PacketDecoder& in)
    {
        std::map<int32_t, std::string> variables;
        const uint32_t count = in.U32();
        // The AtEnd check ends the loop early when the count promises more than the packet holds.
        for (uint32_t i = 0; i < count && !in.AtEnd(); ++i) {
            const int32_t id = in.S32();
            variables[id] = in.Value().Describe();
        }
        return variables;
    }

    std::unique_ptr<Buffer_Standard> m_packet;
};

// The caller keeps loc = 4 and calls script 0 with the argument 7; the script writes the state.
const char* const kCaller = R"(
        push.d 4
        conv.d.v
        pop.v.v local {loc}
        push.d 7
        conv.d.v
        call.i 100000 1
    after:
        popz.v)";
// The label stands behind the call because the state reports the offset where the callee will go
// on, not that of the call itself.
const char* const kCallee = R"(
        call.i vm_test_debug_state 0
    stopped:
        popz.v)";

TEST_F(DebugPacketTest, StateOfAScriptCallInARoom)
{
    Script(0, kCallee);
    // Offsets do not depend on the variable ids, which only exist while a world is built.
    std::string callerText = kCaller;
    callerText.replace(callerText.find("{loc}"), 5, "100000");
    // These two assemblies are not run; they supply the label offsets that the packet is compared
    // with.
    Assembler caller;
    ASSERT_TRUE(caller.Assemble(callerText)) << caller.Error();
    Assembler callee;
    ASSERT_TRUE(callee.Assemble(kCallee)) << callee.Error();

    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        SCOPED_TRACE(LoopName(loop));
        // Cleared for each loop, so that a run which never reaches the built-in fails the null
        // check below instead of passing on the packet of the previous round.
        g_statePacket.reset();
        RunOutcome outcome = RunInWorld(kCaller, loop);
        EXPECT_EQ(outcome.errors, "");
        ASSERT_NE(g_statePacket, nullptr);
        PacketDecoder in(g_statePacket.get());

        // The running level: the callee, stopped after the built-in call, in A with B as other.
        EXPECT_EQ(in.U64(), reinterpret_cast<uintptr_t>(g_calleeWords));
        EXPECT_EQ(in.U32(), static_cast<uint32_t>(callee.LabelOffset("stopped")));
        EXPECT_EQ(in.U32(), 100001u);
        EXPECT_EQ(in.U32(), 100002u);
        EXPECT_TRUE(Variables(in).empty());  // the callee declares no locals

        // Self is an instance: its dump follows.
        ASSERT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U32(), 100001u);
        EXPECT_EQ(in.U32(), 0u);
        EXPECT_EQ(in.F32(), 1.0f);
        EXPECT_EQ(in.F32(), 0.0f);
        in.Skip(kInstanceFixedBytesAfterPosition);
        std::map<int32_t, std::string> own = Variables(in);
        // Indexing the map with a missing id yields an empty string, so an absent variable fails
        // the comparison too.
        EXPECT_EQ(own[StackWorld::Id("hp")], "number 10");
        EXPECT_EQ(own[StackWorld::Id("obj")], "object kind 0");

        // Call stack: the callee's argument, then one level, the caller, from the call's record.
        ASSERT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.Value().Describe(), "number 7");
        ASSERT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U64(), reinterpret_cast<uintptr_t>(g_callerWords));
        // The caller's level holds its return offset, the instruction after the script call.
        EXPECT_EQ(in.U32(), static_cast<uint32_t>(caller.LabelOffset("after")));
        EXPECT_EQ(in.U32(), 100001u);
        EXPECT_EQ(in.U32(), 100002u);
        EXPECT_EQ(in.U32(), 0u);
        std::map<int32_t, std::string> callerLocals = Variables(in);
        // The size is checked before the lookup, because operator[] would add a missing entry and
        // hide its absence.
        EXPECT_EQ(callerLocals.size(), 1u);
        EXPECT_EQ(callerLocals[StackWorld::Id("loc")], "number 4");

        // Globals by name.
        std::map<std::string, std::string> globals;
        const uint32_t globalCount = in.U32();
        for (uint32_t i = 0; i < globalCount; ++i) {
            // Globals are identified by name: the id field holds -1 and the text follows it.
            EXPECT_EQ(in.S32(), -1);
            const std::string name = in.Text();
            globals[name] = in.Value().Describe();
        }
        EXPECT_EQ(globals, (std::map<std::string, std::string>{{"gflag", "number 7"}, {"gscore", "number 5"}}));

        // No data structures yet: six empty tables.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(in.U32(), 0u);
        }

        // The room's instances.
        ASSERT_EQ(in.U32(), 3u);
        const uint32_t expected[3][2] = {{100001, 0}, {100002, 1}, {100003, 1}};
        for (const auto& instance : expected) {
            EXPECT_EQ(in.U32(), instance[0]);
            EXPECT_EQ(in.U32(), instance[1]);
        }

        // The render section starts with its length in words; its content is skipped as words
        // times 4 bytes and not compared.
        ASSERT_EQ(in.U32(), VM_DEBUG_RENDER_WORDS);
        in.Skip(VM_DEBUG_RENDER_WORDS * 4);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST_F(DebugPacketTest, StateWithoutARunningFrameOrSections)
{
    // The packet depends on this global, so a frame left over from an earlier run would change
    // what is written.
    ASSERT_EQ(g_VMCurrentFrame, nullptr);
    VM_DebugWriteState(m_packet.get(), 0);
    PacketDecoder in(m_packet.get());
    // With no frame, 64 set bits take the place of the code address, and the counts of the
    // remaining sections follow at once.
    EXPECT_EQ(in.U64(), ~uint64_t{0});
    EXPECT_EQ(in.U32(), 0u);  // globals
    // The six table counts are present even when no section is asked for.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(in.U32(), 0u);
    }
    EXPECT_EQ(in.U32(), 0u);  // instances
    EXPECT_EQ(in.U32(), 0u);  // render state
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DebugPacketTest, CallStackLeftOutIsOneMarker)
{
    VM_DebugWriteCallStack(m_packet.get(), nullptr, false);
    PacketDecoder in(m_packet.get());
    EXPECT_EQ(in.U32(), VM_DEBUG_NONE);
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DebugPacketTest, StructVariablesFollowThePrototypesButNotTheSharedOnes)
{
    RunInWorld("push.i.i 0\nconv.i.v", Loop::Threaded, {}, [&](StackWorld& w) {
        KVObjectBase* base = w.NewStruct();
        base->className = "Base";
        base->AddReal("tmp", 3);
        KVObjectBase* shared = w.NewStruct();
        shared->className = "[[Method]]";
        shared->AddReal("tmp2", 1);
        // The chain runs from the struct to base to shared. The struct gives hp and base gives
        // tmp, but tmp2 must be missing because shared has the class name of a method prototype.
        w.s->prototype = base;
        base->prototype = shared;
        VM_DebugWriteStructVariables(m_packet.get(), w.s, true);
        // Unlinks the struct from the temporary chain before the world is done with it.
        w.s->prototype = nullptr;
    });
    PacketDecoder in(m_packet.get());
    std::map<std::string, std::string> variables;
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = in.Text();
        variables[name] = in.Value().Describe();
    }
    EXPECT_EQ(variables, (std::map<std::string, std::string>{{"hp", "number 99"}, {"tmp", "number 3"}}));
    EXPECT_TRUE(in.AtEnd());
}

TEST_F(DebugPacketTest, ValuesByKind)
{
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "hi");
    RValue nullText = RValue_MakeUndefined();
    // Set by hand to get a value of string kind that has no string record behind it.
    nullText.kind = KIND_STRING;
    nullText.str = nullptr;
    const struct {
        const char* name;
        RValue value;
        std::string described;
        // Strings take a 4-byte word and then their characters with a closing zero: 3 bytes for
        // hi, 7 for <null>. Undefined and unset add nothing after the kind.
        uint32_t bytes;  // after the kind word
    } cases[] = {
        {"number", RValue_MakeReal(2.5), "number 2.5", 8},
        {"bool", RValue_MakeBool(true), "bool 1", 8},
        {"string", text, "string 'hi'", 4 + 3},
        {"null string", nullText, "string '<null>'", 4 + 7},
        {"undefined: the kind word alone", RValue_MakeUndefined(), "undefined", 0},
        {"unset", RValue_MakeUnset(), "kind 16777215", 0},
        {"int32", RValue_MakeInt32(-5), "int32 -5", 4},
        {"int64", RValue_MakeInt64(int64_t{1} << 40), "int64 1099511627776", 8},
        {"ptr", RValue_MakePtr(nullptr), "ptr", 8},
        {"ref", RValue_MakeRef(0x1000005, 9), "ref", 8},
        {"null object", []() { RValue v = RValue_MakeUndefined(); v.kind = KIND_OBJECT; v.obj = nullptr; return v; }(),
         "object kind -1", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer_Standard packet(16, buffer_grow, 1);
        VM_DebugWriteValue(&c.value, &packet);
        // The position counts the kind word as well, so an int32 ends at 8 and the null object at
        // 16.
        EXPECT_EQ(packet.position, 4 + c.bytes);
        PacketDecoder in(&packet);
        EXPECT_EQ(in.Value().Describe(), c.described);
        EXPECT_TRUE(in.AtEnd());
    }
    // The table entry refers to the same string, so it is released only after the last case has
    // been written.
    RValue_Free(&text);
}

}  // namespace
