// With-blocks: the targets, the order of visits, leaving early, and the self and other they restore.
#include "VM/CallTestSupport.h"

#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMWith.h"
#include "Files/Object/CObject.h"
#include "Files/Run/RunInstances.h"
#include "Files/Code/Script.h"

#include <algorithm>
#include "Harness/ScriptErrorCapture.h"

#include <string>
#include <vector>

namespace {

using WithTest = RoomFixture;

// A with-block over the target pushed by targetText whose body observes self and other; after the
// block the code observes once more (self and other must be back) and returns 1.
std::string WithBlock(const std::string& targetText)
{
    // The label end sits on popenv itself, so a target with nothing to visit jumps straight there
    // and falls into the last observation. A run therefore leaves one observation more than it has
    // visits: two instances give three, an empty target gives one. The returned 1 tells callers
    // that the code ran to its end.
    return targetText + R"(
        pushenv end
    body:
        call.i vm_call_observe 0
        popz.v
    end:
        popenv body
        call.i vm_call_observe 0
        popz.v
        push.i.i 1
        conv.i.v
        ret.v)";
}

// The instances of an object target in the order its lists give them.
std::vector<KVObjectBase*> ListOrder(int32_t target)
{
    // The order is read through the iterator so that a test can compare with the lists as they
    // are, without assuming that they follow creation order. An object without instances gives an
    // empty vector.
    std::vector<KVObjectBase*> order;
    CInstanceIterator iterator;
    iterator.Init(target, nullptr, nullptr, false);
    for (KVObjectBase* object = iterator.Current(); object != nullptr; iterator.Next(), object = iterator.Current()) {
        order.push_back(object);
    }
    return order;
}

// Special targets, object indexes and instance ids all go in as the same integer push; -1 gives
// the line "push.i -1".
std::string PushTarget(int32_t target)
{
    return "push.i " + std::to_string(target) + "\n";
}

// Set m_expectedOther before calling Visited, which compares it with the other seen in each visit
// of that run.
class WithVisits : public WithTest {
protected:
    // The selves of the body's visits (the last observation is the one after the block).
    std::vector<KVObjectBase*> Visited(CCode* code, Loop loop, KVObjectBase* self, KVObjectBase* other)
    {
        // The observation list is global and a run appends to it, so entries of an earlier run
        // would be counted as visits here.
        g_observations.clear();
        RValue result = RunAs(code, loop, self, other);
        EXPECT_DOUBLE_EQ(result.real, 1) << LoopName(loop);
        std::vector<KVObjectBase*> selves;
        // Calling back() on an empty vector is undefined, so this case ends here. ADD_FAILURE is
        // used because the ASSERT macros return no value and cannot stand in a function that
        // returns a vector.
        if (g_observations.empty()) {
            ADD_FAILURE() << "nothing observed";
            return selves;
        }
        const CallObservation& after = g_observations.back();
        EXPECT_EQ(after.self, self) << "self restored";
        EXPECT_EQ(after.other, other) << "other restored";
        // The bound leaves out the last entry, which belongs to the code after the block. With
        // three observations the loop takes entries 0 and 1; with one it does not run and the
        // result is empty.
        for (size_t i = 0; i + 1 < g_observations.size(); ++i) {
            selves.push_back(g_observations[i].self);
            EXPECT_EQ(g_observations[i].other, m_expectedOther);
        }
        return selves;
    }

    // One value serves a whole run. It is not looked at when the body is never entered, so null is
    // fine for targets that visit nothing.
    KVObjectBase* m_expectedOther = nullptr;
};

// Targets -1 and -6 both visit self. Target -2 visits other, and inside that visit the roles are
// swapped round: self is the old other, and other is the old self. The remaining targets skip the
// body.
TEST_F(WithVisits, SelfOtherAndNoone)
{
    KVObjectBase* self = NewStruct();
    KVObjectBase* other = NewStruct();
    struct Case {
        int32_t target;
        std::vector<KVObjectBase*> visits;
        KVObjectBase* otherInside;
    };
    const Case cases[] = {
        {-1, {self}, self},
        {-6, {self}, self},
        {-2, {other}, self},
        {-4, {}, nullptr},
        {-8, {}, nullptr},
        {-12, {}, nullptr},
    };
    for (const Case& c : cases) {
        // The code is built once and run by both loops, so a run must leave it fit to be run
        // again.
        CCode* code = Code(WithBlock(PushTarget(c.target)));
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            m_expectedOther = c.otherInside;
            EXPECT_EQ(Visited(code, loop, self, other), c.visits) << c.target << " " << LoopName(loop);
        }
    }
}

// Visits to an object's instances run through the gathered list from its last entry to its first.
TEST_F(WithVisits, InstancesOfAnObjectInGatheredOrderThenFromTheLastBackward)
{
    CObject* parent = AddObjectDefinition(0, "obj_parent");
    AddObjectDefinition(1, "obj_child", parent);
    AddObjectDefinition(2, "obj_lonely");
    AddObjectDefinition(3, "obj_pair");
    // Parent and child instances are made in turn, so that the order of creation differs from an
    // order grouped by object.
    MakeInstance(0);
    MakeInstance(1);
    MakeInstance(0);
    MakeInstance(1);
    CInstance* p = MakeInstance(3);
    CInstance* q = MakeInstance(3);
    KVObjectBase* self = NewStruct();
    m_expectedOther = self;

    // The parent's list holds its own and its child's instances.
    CCode* parentCode = Code(WithBlock(PushTarget(0)));
    CCode* pairCode = Code(WithBlock(PushTarget(3)));
    CCode* lonelyCode = Code(WithBlock(PushTarget(2)));
    CCode* missingCode = Code(WithBlock(PushTarget(77)));
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        // The list is read anew before each run, and the size is asserted first because the next
        // lines index up to gathered[3].
        const std::vector<KVObjectBase*> gathered = ListOrder(0);
        ASSERT_EQ(gathered.size(), 4u);
        const std::vector<KVObjectBase*> expected = {gathered[3], gathered[2], gathered[1], gathered[0]};
        EXPECT_EQ(Visited(parentCode, loop, self, nullptr), expected) << LoopName(loop);
        // The pair is stated by creation order instead: p was made before q and must be visited
        // first.
        const std::vector<KVObjectBase*> pair = {p, q};
        EXPECT_EQ(Visited(pairCode, loop, self, nullptr), pair) << LoopName(loop);
        // Object 2 exists but has no instances, and index 77 was never added. Both skip the body
        // quietly, and Visited still checks that the code returned 1 and that self and other are
        // back.
        EXPECT_TRUE(Visited(lonelyCode, loop, self, nullptr).empty());
        EXPECT_TRUE(Visited(missingCode, loop, self, nullptr).empty());
    }
}

TEST_F(WithVisits, AllAndInstanceIdsVisitOnlyActiveInstances)
{
    AddObjectDefinition(0, "obj_a");
    CInstance* a = MakeInstance(0);
    CInstance* destroyed = MakeInstance(0);
    CInstance* b = MakeInstance(0);
    CInstance* unborn = MakeInstance(0);
    // Either flag alone takes an instance out: one is marked destroyed, the other lacks the mark
    // that its creation is done. Both stay in existence, so the block itself has to pass them
    // over.
    destroyed->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    unborn->instanceFlags &= ~INSTANCE_FLAG_CREATE_DONE;
    KVObjectBase* self = NewStruct();
    m_expectedOther = self;
    CCode* all = Code(WithBlock(PushTarget(-3)));
    CCode* byId = Code(WithBlock(PushTarget(b->id)));
    CCode* byDestroyedId = Code(WithBlock(PushTarget(destroyed->id)));
    // No instance of this test is expected to carry this id, so the lookup finds nothing and the
    // body is skipped.
    CCode* byMissingId = Code(WithBlock(PushTarget(100999)));
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        const std::vector<KVObjectBase*> visited = Visited(all, loop, self, nullptr);
        ASSERT_EQ(visited.size(), 2u) << LoopName(loop);
        // The order of visits for target -3 is left open here; only the set of two active
        // instances counts.
        EXPECT_TRUE((visited == std::vector<KVObjectBase*>{a, b}) || (visited == std::vector<KVObjectBase*>{b, a}));
        EXPECT_EQ(Visited(byId, loop, self, nullptr), std::vector<KVObjectBase*>{b});
        EXPECT_TRUE(Visited(byDestroyedId, loop, self, nullptr).empty());
        EXPECT_TRUE(Visited(byMissingId, loop, self, nullptr).empty());
    }
}

TEST_F(WithVisits, InstancesChangedIntoTheObjectThisStepAreVisitedOnce)
{
    AddObjectDefinition(0, "obj_a");
    AddObjectDefinition(1, "obj_b");
    CInstance* a = MakeInstance(0);
    CInstance* changed = MakeInstance(0);
    // Changed into obj_a during this step, and already on its list.
    changed->instanceFlags |= INSTANCE_FLAG_OBJECT_CHANGED;
    // The instance can now be reached in two ways, through the list of obj_a and through the noted
    // change. Visiting both without a check for repeats would give three visits instead of two.
    Run_NoteObjectChange(changed);
    KVObjectBase* self = NewStruct();
    m_expectedOther = self;
    CCode* code = Code(WithBlock(PushTarget(0)));
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        const std::vector<KVObjectBase*> visited = Visited(code, loop, self, nullptr);
        EXPECT_EQ(visited.size(), 2u) << LoopName(loop);
        EXPECT_NE(std::find(visited.begin(), visited.end(), a), visited.end());
        EXPECT_NE(std::find(visited.begin(), visited.end(), changed), visited.end());
    }
}

// A target can also be a value on the stack: pushed alone for the struct form, or under a -9 for
// the ordinary form.
TEST_F(WithVisits, StructsAndStackTargets)
{
    AddObjectDefinition(0, "obj_a");
    CInstance* a = MakeInstance(0);
    KVObjectBase* self = NewStruct();
    KVObjectBase* target = NewStruct();
    m_expectedOther = self;
    const int32_t structValue = AddObject(target);
    const int32_t idValue = AddValue(RValue_MakeReal(a->id));
    const int32_t undefinedValue = AddValue(RValue_MakeUndefined());
    // The struct form: bit 23 of pushenv, the struct value on top.
    const uint32_t structForm = VMInstr_MakeBranch(VMOP_PUSHENV, 0) | VM_PUSHENV_STRUCT;
    // The instruction goes in as a raw word with branch offset 0, so this text has no end label. A
    // struct is always one visit, after which popenv falls through to the last observation.
    const std::string structText = PushValue(structValue) + ".word " + std::to_string(structForm) + R"(
    body:
        call.i vm_call_observe 0
        popz.v
        popenv body
        call.i vm_call_observe 0
        popz.v
        push.i.i 1
        conv.i.v
        ret.v)";
    CCode* structForm23 = Code(structText);
    // The -9 on top says that the real target is the value beneath it. That may be a struct, or a
    // number holding an instance id as in the next line; undefined visits nothing and still lets
    // the code finish.
    CCode* stackStruct = Code(WithBlock(PushValue(structValue) + "push.i.i -9\n"));
    CCode* stackId = Code(WithBlock(PushValue(idValue) + "push.i.i -9\n"));
    CCode* stackUndefined = Code(WithBlock(PushValue(undefinedValue) + "push.i.i -9\n"));
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        EXPECT_EQ(Visited(structForm23, loop, self, nullptr), std::vector<KVObjectBase*>{target}) << LoopName(loop);
        EXPECT_EQ(Visited(stackStruct, loop, self, nullptr), std::vector<KVObjectBase*>{target});
        EXPECT_EQ(Visited(stackId, loop, self, nullptr), std::vector<KVObjectBase*>{a});
        EXPECT_TRUE(Visited(stackUndefined, loop, self, nullptr).empty());
    }
}

// This uses the plain fixture because Visited expects a result of 1, which code ended by a fault
// does not give.
TEST_F(WithTest, TargetsThatCannotBeVisitedAreReported)
{
    // A null pointer value is neither a struct nor an instance id, so both the -9 form and the
    // struct form must refuse it.
    const int32_t arrayLike = AddValue(RValue_MakePtr(nullptr));
    struct Case {
        std::string target;
        const char* error;
        bool endsTheCode;
    };
    const Case cases[] = {
        {PushTarget(-7), "Cannot use local in with statement", true},
        {PushTarget(-5), "Cannot use global in with statement", true},
        {PushValue(arrayLike) + "push.i.i -9\n", "invalid with reference", false},
    };
    for (const Case& c : cases) {
        CCode* code = Code(WithBlock(c.target));
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            // A fresh capture for each run keeps LastError from showing the message of the run
            // before.
            ScriptErrorCapture capture;
            g_observations.clear();
            RValue result = Run(code, loop);
            EXPECT_EQ(capture.LastError(), c.error) << LoopName(loop);
            // A fault ends the code; the reported reference only skips the body.
            EXPECT_DOUBLE_EQ(result.real, c.endsTheCode ? kResultMarker : 1) << c.error;
            // After a fault not even the observation behind the block happens. After the reported
            // reference, that one observation remains and the body adds none.
            EXPECT_EQ(g_observations.size(), c.endsTheCode ? 0u : 1u) << c.error;
        }
    }
    const uint32_t structForm = VMInstr_MakeBranch(VMOP_PUSHENV, 0) | VM_PUSHENV_STRUCT;
    // The code ends right after the pushenv and has no matching popenv, since only the message
    // matters here.
    CCode* notAStruct = Code(PushValue(arrayLike) + ".word " + std::to_string(structForm) + "\nret.e");
    ScriptErrorCapture capture;
    Run(notAStruct, Loop::Threaded);
    EXPECT_EQ(capture.LastError(), "FOo");
}

TEST_F(WithTest, BreakingOutOfAWithFreesItsListAndRestoresSelfAndOther)
{
    AddObjectDefinition(0, "obj_a");
    for (int i = 0; i < 5; ++i) {
        MakeInstance(0);
    }
    KVObjectBase* self = NewStruct();
    KVObjectBase* other = NewStruct();
    // The body observes once and leaves at once (popenv with type byte 0xF0, then a branch past the
    // block's own popenv, as a compiled break does).
    const uint32_t leave = VMInstr_Make(VMOP_POPENV, 0, 0, 0) | (VM_POPENV_LEAVE_TYPES << VMI_FIRST_TYPE_SHIFT);
    // Target 0 leaves while four of its five instances are still unvisited; target -1 leaves a
    // block that has a single visit.
    for (int32_t target : {0, -1}) {
        // The leaving popenv closes the block itself, so the branch must pass the popenv at end.
        // Running that one too would act on a block that is already closed.
        CCode* code = Code(PushTarget(target) + R"(
            pushenv end
        body:
            call.i vm_call_observe 0
            popz.v
            .word )" + std::to_string(leave) + R"(
            b after
        end:
            popenv body
        after:
            call.i vm_call_observe 0
            popz.v
            push.i.i 1
            conv.i.v
            ret.v)");
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            g_observations.clear();
            RValue result = RunAs(code, loop, self, other);
            EXPECT_DOUBLE_EQ(result.real, 1) << target << " " << LoopName(loop);
            // One visit and the observation after the block make two, even with five instances.
            // The assertion also guards the indexing below.
            ASSERT_EQ(g_observations.size(), 2u);
            EXPECT_EQ(g_observations[1].self, self);
            EXPECT_EQ(g_observations[1].other, other);
        }
    }
}

TEST_F(WithTest, WithBlocksNest)
{
    AddObjectDefinition(0, "obj_a");
    AddObjectDefinition(1, "obj_b");
    CInstance* a = MakeInstance(0);
    CInstance* b = MakeInstance(1);
    KVObjectBase* self = NewStruct();
    // The outer block visits a and the inner one visits b. The second observation lies after the
    // inner popenv but still inside the outer body, so it shows what leaving the inner block
    // restores.
    CCode* code = Code(PushTarget(0) + R"(
            pushenv outerEnd
        outer:
        )" + PushTarget(1) + R"(
            pushenv innerEnd
        inner:
            call.i vm_call_observe 0
            popz.v
        innerEnd:
            popenv inner
            call.i vm_call_observe 0
            popz.v
        outerEnd:
            popenv outer
            push.i.i 1
            conv.i.v
            ret.v)");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_observations.clear();
        RunAs(code, loop, self, nullptr);
        ASSERT_EQ(g_observations.size(), 2u);
        // Inside the inner block other is the outer block's self, a. Once it is left, self is a
        // again and other is the self the code started with, so each block restores its own level
        // and not the outermost one.
        EXPECT_EQ(g_observations[0].self, b);
        EXPECT_EQ(g_observations[0].other, a);
        EXPECT_EQ(g_observations[1].self, a);
        EXPECT_EQ(g_observations[1].other, self);
    }
}

}  // namespace
