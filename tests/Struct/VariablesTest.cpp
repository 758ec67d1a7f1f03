// Variable names and ids, the value-slot pool and the memory-manager mutex.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/MemoryManagerMutex.h"
#include "Files/Code/Variable/RValuePool.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"
#include "Harness/ChildProcess.h"
#include "Harness/MemoryInUse.h"

namespace {

// Exercises the variable-name registry, the value-slot pool and the memory-manager mutex through
// their public calls. The fixture's tests share one process-wide registry, so they use names of
// their own and compare with ids and counts read at run time; the calls that wipe the registry run
// in child processes, which report through their exit codes. The pool tests depend on the order in
// which freed slots come back, and each returns the slots it took so that the next one starts with
// a usable free list.
class VariableNamesTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The built-in table lasts as long as the process, while this function runs again under
        // --gtest_repeat. One lookup covers both names, because they are added together.
        if (Variable_BuiltIn_Find("x") < 0) {
            Variable_BuiltIn_Add("x", nullptr, nullptr);
            Variable_BuiltIn_Add("y", nullptr, nullptr);
        }
    }
};

TEST_F(VariableNamesTest, BuiltInNamesGiveBuiltInIdsAndRegisterNothing)
{
    // Other tests may already have registered names in this process, so only a change in the count
    // means anything.
    int32_t before = Code_Variable_Count();
    int32_t x = Code_Variable_FindOrAdd(nullptr, "x");
    EXPECT_EQ(x, Variable_BuiltIn_Find("x"));
    EXPECT_LT(x, VARIABLE_USER_ID_BASE);
    EXPECT_EQ(Code_Variable_Count(), before);
    // Find searches registered names only and so misses a built-in; FindAny covers both kinds.
    EXPECT_EQ(Code_Variable_Find("x"), -1);
    EXPECT_EQ(Code_Variable_FindAny(nullptr, "x"), x);
    EXPECT_STREQ(Code_Variable_GetName(nullptr, x), "x");
}

TEST_F(VariableNamesTest, NewNamesAreRegisteredOnceAndResolveBothWays)
{
    int32_t id = Code_Variable_FindOrAdd(nullptr, "score_multiplier");
    EXPECT_GE(id, VARIABLE_USER_ID_BASE);
    EXPECT_EQ(Code_Variable_FindOrAdd(nullptr, "score_multiplier"), id);
    EXPECT_EQ(Code_Variable_Resolve("score_multiplier"), id);
    EXPECT_EQ(Code_Variable_Find("score_multiplier"), id);
    EXPECT_STREQ(Code_Variable_GetName(nullptr, id), "score_multiplier");
    EXPECT_NE(Code_Variable_FindOrAdd(nullptr, "score_divider"), id);
}

TEST_F(VariableNamesTest, UnknownIdsAndNamesHaveFallbacks)
{
    // The fallback text follows the id's range: 9999 and -3 are answered as built-in ids, an id
    // above the user base as a registered one.
    EXPECT_STREQ(Code_Variable_GetName(nullptr, 9999), "<unknown built-in variable>");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, -3), "<unknown built-in variable>");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_USER_ID_BASE + 5000000), "<unknown variable>");
    EXPECT_EQ(Code_Variable_Find("never registered"), -1);
    EXPECT_EQ(Code_Variable_FindAny(nullptr, "never registered"), -1);
    EXPECT_EQ(Code_Variable_Find(nullptr), -1);
}

TEST_F(VariableNamesTest, NamesAddedWithTheirOwnIdAreFoundByTheMap)
{
    // The offset is far above the number of names these tests register, so it does not clash with
    // an id given out elsewhere.
    Code_Variable_AddName("given_id", VARIABLE_USER_ID_BASE + 777777);
    EXPECT_EQ(Code_Variable_Find("given_id"), VARIABLE_USER_ID_BASE + 777777);
    EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_USER_ID_BASE + 777777), "given_id");
}

// Init wipes the process-wide registry, so it runs in a child process of its own.
TEST_CHILD(VariableInit)
{
    Code_Variable_FindOrAdd(nullptr, "before_init");
    // Both counts are extreme on purpose, one negative and one the largest int; Init has to bound
    // them and still leave an empty, working registry.
    Code_Variable_Init(-5, 0x7FFFFFFF);
    if (Code_Variable_Count() != 0 || Code_Variable_Find("before_init") != -1) {
        return 1;
    }
    int32_t id = Code_Variable_Resolve("after_init");
    // An exact id can be expected only here: the registry has just been emptied, so the first new
    // name gets the base id.
    if (id != VARIABLE_USER_ID_BASE) {
        return 2;
    }
    for (int i = 0; i < 20; ++i) {
        Code_Variable_FindOrAdd(nullptr, ("grow_" + std::to_string(i)).c_str());
    }
    // after_init and the twenty grow_ names make 21. Reading the first name again shows that
    // adding the others left its entry intact.
    if (Code_Variable_Count() != 21 || std::string(Code_Variable_GetName(nullptr, id)) != "after_init") {
        return 3;
    }
    return 0;
}

// Each game's load starts the registry again: the names it held, the map's own copies among them,
// are freed, so filling and starting it again many times holds no more than the first time did.
TEST_CHILD(VariableInitFreesTheNames)
{
    constexpr int kRounds = 100;
    constexpr int kNames = 200;
    // Far below one round's names (about 10 KB); room for the figures' own small changes.
    constexpr uint64_t kSlackBytes = 4096;
    const auto fillAndInit = [] {
        for (int i = 0; i < kNames; ++i) {
            Code_Variable_FindOrAdd(nullptr, ("loaded_name_" + std::to_string(i)).c_str());
        }
        Code_Variable_Init(0, 0);
    };
    // One round runs before the baseline is read, so that memory the registry takes once and keeps
    // is not counted as growth.
    fillAndInit();
    const uint64_t before = MemoryInUse();
    // Many rounds make a small leak visible: one byte lost per name would add 100 * 200 = 20000
    // bytes, well over the 4096 allowed.
    for (int round = 0; round < kRounds; ++round) {
        fillAndInit();
    }
    return MemoryInUse() <= before + kSlackBytes ? 0 : 1;
}

TEST_F(VariableNamesTest, InitStartsAFreshRegistryAndBoundsItsCounts)
{
    EXPECT_EQ(TestChild_Run("VariableInit").exitCode, 0u);
    EXPECT_EQ(TestChild_Run("VariableInitFreesTheNames").exitCode, 0u);
}

TEST_F(VariableNamesTest, CompiledGlobalsResolveToTheirRegistryIds)
{
    int32_t id = Code_Variable_AddCompiledGlobal("compiled_global");
    EXPECT_GE(id, VARIABLE_USER_ID_BASE);
    EXPECT_EQ(Code_Variable_Resolve("compiled_global"), id);
}

TEST_F(VariableNamesTest, LegacyNamesHaveTheirOwnList)
{
    int32_t first = Code_Variable_ResolveLegacy("legacy_a");
    int32_t second = Code_Variable_ResolveLegacy("legacy_b");
    EXPECT_EQ(Code_Variable_ResolveLegacy("legacy_a"), first);
    EXPECT_EQ(second, first + 1);
    // A built-in name keeps its built-in id here too and does not enter the legacy list.
    EXPECT_EQ(Code_Variable_ResolveLegacy("y"), Variable_BuiltIn_Find("y"));
    // While this flag is set, GetName looks ids up in the legacy list. The flag outlives the test,
    // so it must be cleared at the end; the checks between are EXPECTs, which do not return early
    // and skip that.
    Code_Variable_SetLegacyFormat(true);
    EXPECT_STREQ(Code_Variable_GetName(nullptr, second), "legacy_b");
    EXPECT_STREQ(Code_Variable_GetName(nullptr, second + 100), "<unknown variable>");
    Code_Variable_SetLegacyFormat(false);
}

TEST_F(VariableNamesTest, DebuggerLookupsDependOnTheScopeKind)
{
    int32_t id = Code_Variable_FindOrAdd(nullptr, "watched");
    EXPECT_EQ(Code_Variable_FindForDebugger("watched", 0), id);
    EXPECT_EQ(Code_Variable_FindForDebugger("watched", 4), id);
    // Scope kind 3 reaches built-in names only: the registered name gives -1, while x is still
    // found. Kinds 0 and 4 find the registered name.
    EXPECT_EQ(Code_Variable_FindForDebugger("watched", 3), -1);
    EXPECT_EQ(Code_Variable_FindForDebugger("x", 3), Variable_BuiltIn_Find("x"));
}

TEST(VariableSlots, ObjectsFindTheirVariablesById)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    // The ids mix neighbours, one small id outside the user range and one far away, so lookup
    // cannot rely on ids being dense.
    int32_t ids[] = {VARIABLE_USER_ID_BASE + 1, VARIABLE_USER_ID_BASE + 2, 3, VARIABLE_USER_ID_BASE + 40000};
    std::vector<RValue*> slots;
    for (int32_t id : ids) {
        slots.push_back(object->GetOrCreateVarById(id));
        *slots.back() = RValue_MakeReal(id);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        // The pointer itself is compared: slots created later must not move the earlier ones,
        // since callers hold on to these addresses.
        EXPECT_EQ(object->FindVar(ids[i]), slots[i]);
        EXPECT_EQ(object->FindVar(ids[i])->real, ids[i]);
    }
    EXPECT_EQ(object->FindVar(VARIABLE_USER_ID_BASE + 3), nullptr);
}

TEST(ValuePool, FreedSlotsAreReusedFirst)
{
    RValue* slot = RValuePool_Alloc();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % 16, 0u);
    RValuePool_Free(slot, nullptr);
    // The free list is last in, first out, so the slot just freed is the next one handed out.
    EXPECT_EQ(RValuePool_Alloc(), slot);
    RValuePool_Free(slot, nullptr);
}

TEST(ValuePool, AFullPageMakesTheNextAllocationTakeANewOne)
{
    CValuePool& reserve = MemoryManager::GetValuePool();
    // Use up the shared free list and the current page, then one more.
    std::vector<RValue*> taken;
    // Both counts must reach zero. If either the free list or the current page had a slot left,
    // the next allocation would be served from it and no new page would be taken.
    while (RValuePool_GetFreeCount() > 0 || reserve.GetFreeCount() > 0) {
        taken.push_back(RValuePool_Alloc());
    }
    int usedBefore = reserve.GetUsedCount();
    taken.push_back(RValuePool_Alloc());
    ASSERT_NE(taken.back(), nullptr);
    EXPECT_EQ(reserve.GetUsedCount(), usedBefore + 1);
    // The new page has given out one slot, so 65535 - 1 = 65534 remain.
    EXPECT_EQ(reserve.GetFreeCount(), CValuePool::kElementsPerPage - 1);
    EXPECT_EQ(CValuePool::kElementsPerPage, 65535);
    for (RValue* slot : taken) {
        RValuePool_Free(slot, nullptr);
    }
    // All the slots are free again by now, yet the figure still covers them: freeing puts slots on
    // the list and does not lower the bytes used.
    EXPECT_GE(RValuePool_GetBytesUsed(), taken.size() * sizeof(RValue));
}

TEST(ValuePool, DeferredChainsJoinTheFreeList)
{
    RValue* a = RValuePool_Alloc();
    RValue* b = RValuePool_Alloc();
    RValueSlotChain chain;
    // Given a chain, Free links the slot to the front of that chain and not to the shared list, so
    // b, freed last, is the head and a stays the tail.
    RValuePool_Free(a, &chain);
    RValuePool_Free(b, &chain);
    EXPECT_EQ(chain.head, b);
    EXPECT_EQ(chain.tail, a);
    uint32_t before = RValuePool_GetFreeCount();
    // The whole chain goes to the front of the free list in its own order, so b comes out before
    // a, and the emptied chain can be used again.
    RValuePool_ReturnChain(&chain);
    EXPECT_EQ(RValuePool_GetFreeCount(), before + 2);
    EXPECT_EQ(chain.head, nullptr);
    EXPECT_EQ(RValuePool_Alloc(), b);
    EXPECT_EQ(RValuePool_Alloc(), a);
    RValuePool_Free(a, nullptr);
    RValuePool_Free(b, nullptr);
}

TEST(MemoryManagerMutex, IsRecursiveForItsOwner)
{
    MemoryManagerMutex_Create();
    MemoryManagerMutex_Lock();
    {
        // The guard takes the lock a second time on the same thread. A mutex that was not
        // recursive would hang here and not fail a check, so reaching SUCCEED is the result.
        MemoryManagerMutexGuard guard;
    }
    MemoryManagerMutex_Unlock();
    SUCCEED();
}

}  // namespace
