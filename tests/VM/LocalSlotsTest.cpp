// The frame's cache of local slots and the scalar fast paths over it: locals stay those of the locals object.
#include "VM/StackTestSupport.h"

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMLocalSlots.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/Value/RefArray.h"

namespace {

constexpr int32_t kLocalId = 100005;
constexpr int32_t kOtherId = 100006;

using LocalSlotsTest = InterpreterTest;

TEST_F(LocalSlotsTest, FindsOnlyTheVariablesOfTheObjectItIsAskedAbout)
{
    VMLocalSlots cache{};
    KVObjectBase* first = VM_CreateLocals(2);
    KVObjectBase* second = VM_CreateLocals(2);
    RValue* firstSlot = first->AddRealById(kLocalId, 1.0);
    RValue* secondSlot = second->AddRealById(kLocalId, 2.0);

    EXPECT_EQ(cache.Find(first, kLocalId), firstSlot);
    EXPECT_EQ(cache.Cached(first, kLocalId), firstSlot);
    EXPECT_EQ(cache.Cached(second, kLocalId), nullptr);
    EXPECT_EQ(cache.Find(second, kLocalId), secondSlot);
    EXPECT_EQ(cache.Cached(first, kLocalId), nullptr);

    // Find makes nothing; FindOrCreate makes the variable in the object itself.
    EXPECT_EQ(cache.Find(first, kOtherId), nullptr);
    EXPECT_EQ(first->FindVar(kOtherId), nullptr);
    RValue* made = cache.FindOrCreate(first, kOtherId);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(first->FindVar(kOtherId), made);
    EXPECT_EQ(made->Kind(), KIND_UNDEFINED);  // what a new local holds
    EXPECT_EQ(cache.Find(nullptr, kLocalId), nullptr);

    VM_FreeLocals(first);
    VM_FreeLocals(second);
}

TEST_F(LocalSlotsTest, IdsSharingAnEntryAreToldApart)
{
    VMLocalSlots cache{};
    KVObjectBase* locals = VM_CreateLocals(2);
    const int32_t sharing = kLocalId + static_cast<int32_t>(VMLocalSlots::kEntries);
    RValue* a = locals->AddRealById(kLocalId, 1.0);
    RValue* b = locals->AddRealById(sharing, 2.0);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(cache.Find(locals, kLocalId), a);
        EXPECT_EQ(cache.Find(locals, sharing), b);
    }
    VM_FreeLocals(locals);
}

TEST_F(LocalSlotsTest, ANewLocalsObjectNeverSeesTheSlotsOfAFreedOne)
{
    VMLocalSlots cache{};
    KVObjectBase* old = VM_CreateLocals(1);
    ASSERT_NE(cache.FindOrCreate(old, kLocalId), nullptr);
    VM_FreeLocals(old);
    // The freed shell is usually handed out again, at the same address.
    KVObjectBase* fresh = VM_CreateLocals(1);
    EXPECT_EQ(cache.Cached(fresh, kLocalId), nullptr);
    EXPECT_EQ(cache.Find(fresh, kLocalId), nullptr);
    RValue* slot = cache.FindOrCreate(fresh, kLocalId);
    EXPECT_EQ(slot, fresh->FindVar(kLocalId));
    VM_FreeLocals(fresh);
}

using LocalStoreTest = StackInstructionTest;

// The locals object stays the one place locals live: what a run stores is in its variables, and
// what they hold is what a run reads.
TEST_F(LocalStoreTest, StoresAndReadsGoThroughTheLocalsObject)
{
    const std::string program = "push.l.v local {loc}\npush.i.i 2\nadd.i.v\npop.v.v local {tmp}\npush.l.v local {tmp}";
    const RunOutcome outcome = RunBoth(
        program, {},
        [](StackWorld& w) {
            w.locals = VM_CreateLocals(2);
            w.objects.push_back(w.locals);
            w.locals->AddRealById(StackWorld::Id("loc"), 5.0);
        },
        [](StackWorld& w) {
            ASSERT_NE(w.Var(w.locals, "tmp"), nullptr);
            EXPECT_EQ(w.Var(w.locals, "tmp")->real, 7.0);
        });
    EXPECT_EQ(outcome.result, "number 7");
    EXPECT_EQ(outcome.errors, "");
}

// Element stores into an array local that another owner shares must still copy it first.
TEST_F(LocalStoreTest, ElementStoresIntoASharedArrayLocalCopyIt)
{
    static RValue shared;
    const std::string program =
        "push.d 9\nconv.d.v\npush.i.i 1\npop.v.v local {arr} index\npush.i.i 1\npush.v local {arr} index";
    const RunOutcome outcome = RunBoth(
        program, {},
        [](StackWorld& w) {
            w.locals = VM_CreateLocals(2);
            w.objects.push_back(w.locals);
            RValue* local = w.locals->GetOrCreateVarById(StackWorld::Id("arr"));
            for (int32_t i = 0; i < 3; ++i) {
                const RValue element = RValue_MakeReal(i);
                RValue_SetIndexed(local, &element, nullptr, i);
            }
            // A second reference, owned by some other frame.
            shared = RValue_MakeUnset();
            RValue_CopyInit(&shared, local);
            local->arr->owner = 0xABCDEF;
        },
        [](StackWorld& w) {
            const RValue* local = w.Var(w.locals, "arr");
            ASSERT_EQ(local->Kind(), KIND_ARRAY);
            EXPECT_NE(local->arr, shared.arr);
            EXPECT_EQ(local->arr->elements[1].real, 9.0);
            EXPECT_EQ(shared.arr->elements[1].real, 1.0);
            RValue_Free(&shared);
        });
    EXPECT_EQ(outcome.result, "number 9");
    EXPECT_EQ(outcome.errors, "");
}

// f(n) = n > 0 ? f(n - 1) + n : 0, keeping n in a local across the call: every call level has its
// own locals object in the same frame, and reads after the return must see the caller's again.
TEST_F(LocalStoreTest, EveryCallLevelReadsItsOwnLocals)
{
    Script(0, R"(
        push.i.i 0
        conv.i.v
        call.i vm_test_argument 1
        pop.v.v local 100005
        push.v local 100005
        push.i.i 0
        set.i.v gt
        bf base
        push.l.v local 100005
        push.i.i 1
        sub.i.v
        call.i 100000 1
        push.l.v local 100005
        add.v.v
        ret.v
    base:
        push.i.i 0
        conv.i.v
        ret.v
    )", 1, 1);
    const RunOutcome outcome = RunBoth("push.i.i 20\nconv.i.v\ncall.i 100000 1");
    EXPECT_EQ(outcome.result, "number 210");
    EXPECT_EQ(outcome.errors, "");
}

}  // namespace
