// RValue copy, assignment and release: reference counts, self-assignment, collector notes, kind names.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Files/Code/GC/GCState.h"
#include "Files/Code/Struct/GCArrayThing.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RefType.h"
#include "Files/Code/Value/RValue.h"

namespace {

// Checks that copying, assigning and freeing values keeps the reference counts of strings and
// arrays right, and that kinds and reference tags map to their names. One table of values feeds
// three parameterized tests, which copy a value, assign it over a held string and assign it to
// itself, reading the counts straight from the shared record. Other tests cover the collector's
// note when undefined overwrites an array or object, owned pointers, and references taken and
// dropped by several threads at once. The array settings and the collector state are global, so
// fixtures set them before the tests that depend on them.
int32_t StringCount(const RValue& v)
{
    return v.str->RefCount();
}

RValue MakeString(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

RValue MakeArray()
{
    RValue v = RValue_MakeUndefined();
    RValue_SetNewArray(&v, nullptr);
    return v;
}

// Reads the count a value's record carries: strings and arrays; -1 for plain kinds.
int32_t RecordCount(const RValue& v)
{
    if (v.Kind() == KIND_STRING) {
        return StringCount(v);
    }
    if (v.Kind() == KIND_ARRAY) {
        return v.arr->refCount;
    }
    // Equals the -1 in the table, so rows without a count pass through the same comparisons as
    // counted ones.
    return -1;
}

struct KindCase {
    const char* name;
    RValue (*make)();
    int32_t countAfterCopy;  // -1: the kind carries no count
};

class RValueCopyTest : public testing::TestWithParam<KindCase> {
protected:
    void SetUp() override
    {
        // Arrays in these tests are made and copied with copy-on-write on and owner 1, whatever an
        // earlier test left behind.
        g_ArrayCopyOnWrite = true;
        g_CurrentArrayOwner = 1;
    }
};

TEST_P(RValueCopyTest, CopyTakesAndFreeDropsOneReference)
{
    const KindCase& c = GetParam();
    RValue original = c.make();
    RValue copy = RValue_MakeUnset();
    RValue_CopyInit(&copy, &original);
    EXPECT_EQ(copy.kind, original.kind);
    // For strings and arrays this compares pointers: the copy shares the record and does not
    // duplicate its content.
    EXPECT_EQ(copy.i64, original.i64);
    EXPECT_EQ(RecordCount(original), c.countAfterCopy);

    RValue_Free(&copy);
    // Skips the kinds without a count. For the others, freeing the copy takes the count from 2
    // back to 1, held by the original.
    if (c.countAfterCopy > 0) {
        EXPECT_EQ(RecordCount(original), c.countAfterCopy - 1);
    }
    RValue_Free(&original);
}

TEST_P(RValueCopyTest, AssignOverAnotherValueReleasesIt)
{
    const KindCase& c = GetParam();
    RValue held = MakeString("held");
    RValue extra = RValue_MakeUnset();
    // The string now has two holders, so overwriting one of them can be seen as a drop to 1 while
    // the record stays valid for reading.
    RValue_CopyInit(&extra, &held);
    ASSERT_EQ(StringCount(held), 2);

    RValue source = c.make();
    RValue_Set(&extra, &source);
    EXPECT_EQ(StringCount(held), 1);
    EXPECT_EQ(extra.kind, source.kind);
    EXPECT_EQ(RecordCount(source), c.countAfterCopy);

    RValue_Free(&extra);
    RValue_Free(&source);
    RValue_Free(&held);
}

TEST_P(RValueCopyTest, SelfAssignmentChangesNothing)
{
    const KindCase& c = GetParam();
    RValue v = c.make();
    int32_t before = RecordCount(v);
    // A bytewise snapshot that holds no reference, so it must not be freed.
    RValue saved = v;
    // A counted value has a count of 1 here. Releasing the old content before taking the new
    // reference would free the very record being assigned.
    RValue_Set(&v, &v);
    EXPECT_EQ(RecordCount(v), before);
    EXPECT_EQ(v.i64, saved.i64);
    EXPECT_EQ(v.kind, saved.kind);
    RValue_Free(&v);
}

// A counted kind starts at 1 and reaches 2 after one copy; constant strings count their record in
// the same way even though they do not own the text. The target of the ptr row is static, so its
// address stays valid after the lambda returns.
const KindCase kKindCases[] = {
    {"number", [] { return RValue_MakeReal(2.5); }, -1},
    {"string", [] { return MakeString("text"); }, 2},
    {"constString", [] { RValue v = RValue_MakeUndefined(); RValue_SetStringConst(&v, "constant"); return v; }, 2},
    {"array", [] { return MakeArray(); }, 2},
    {"undefined", [] { return RValue_MakeUndefined(); }, -1},
    {"int32", [] { return RValue_MakeInt32(-7); }, -1},
    {"int64", [] { return RValue_MakeInt64(1LL << 40); }, -1},
    {"bool", [] { return RValue_MakeBool(true); }, -1},
    {"ptr", [] { static int target; return RValue_MakePtr(&target); }, -1},
    {"null", [] { return RValue_MakeNull(); }, -1},
    {"ref", [] { return RValue_MakeRef(0x02000002, 5); }, -1},
};

INSTANTIATE_TEST_SUITE_P(Kinds, RValueCopyTest, testing::ValuesIn(kKindCases),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(RValueAssign, StringSurvivesWhenSourceSharesTheLastReferenceOfTheDestination)
{
    // A bytewise copy holds no reference of its own: the release of the destination must not free
    // the record the source still points at.
    RValue a = MakeString("shared");
    RValue borrowed = a;
    RValue_Set(&a, &borrowed);
    EXPECT_STREQ(RValue_StringText(&a), "shared");
    // The assignment takes one reference and drops one, so the count ends at 1; the bytewise copy
    // was never counted and is not freed.
    EXPECT_EQ(StringCount(a), 1);
    RValue_Free(&a);
}

TEST(RValueAssign, ConstantTextIsNeverFreed)
{
    // The array is static, so the text outlives the value that refers to it.
    static char text[] = "constant text";
    RValue v = RValue_MakeUndefined();
    RValue_SetStringConst(&v, text);
    EXPECT_FALSE(v.str->OwnsText());
    EXPECT_EQ(v.str->text, text);
    RValue other = RValue_MakeReal(1.0);
    // Drops the last reference to the string record; the record may go, but the text it pointed at
    // must stay readable.
    RValue_Set(&v, &other);
    EXPECT_STREQ(text, "constant text");
}

class UndefinedOverwriteTest : public testing::Test {
protected:
    // The state starts at -1, below the generations used here, so a value of 2 or 3 afterwards
    // must come from the assignment under test.
    void SetUp() override { GC_GetState().highestGenerationWritten = -1; }
    void TearDown() override { GC_GetState().highestGenerationWritten = -1; }
};

TEST_F(UndefinedOverwriteTest, UndefinedOverAnArrayReportsItsHolder)
{
    RValue v = MakeArray();
    // The array's generation is kept on its holder object, and that is the number the overwrite
    // has to report.
    RefArray_HolderObject(v.arr)->generation = 2;
    RValue undefined = RValue_MakeUndefined();
    RValue_Set(&v, &undefined);
    EXPECT_EQ(GC_GetState().highestGenerationWritten, 2);
}

TEST_F(UndefinedOverwriteTest, UndefinedOverAnObjectReportsTheObject)
{
    KVObjectBase* object = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    object->generation = 3;
    RValue v = RValue_MakeUndefined();
    RValue_SetObject(&v, object);
    RValue undefined = RValue_MakeUndefined();
    RValue_Set(&v, &undefined);
    EXPECT_EQ(GC_GetState().highestGenerationWritten, 3);
    object->generation = 0;
}

// Counterpart of the two tests above: the array is in generation 2 again, but the note is made for
// undefined and not for a number.
TEST_F(UndefinedOverwriteTest, ANumberOverAnArrayReportsNothing)
{
    RValue v = MakeArray();
    RefArray_HolderObject(v.arr)->generation = 2;
    RValue number = RValue_MakeReal(4.0);
    RValue_Set(&v, &number);
    EXPECT_EQ(GC_GetState().highestGenerationWritten, -1);
}

TEST(RValueKindName, NamesEveryKind)
{
    const struct {
        RValue value;
        const char* name;
    } cases[] = {
        {RValue_MakeReal(1), "number"},     {RValue_MakeUndefined(), "undefined"},
        {RValue_MakeInt32(1), "int32"},     {RValue_MakeInt64(1), "int64"},
        {RValue_MakeBool(false), "bool"},   {RValue_MakeNull(), "null"},
        {RValue_MakePtr(nullptr), "ptr"},   {RValue_MakeRef(0x1000001, 0), "ref"},
        {RValue_MakeUnset(), "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(RValue_KindName(&c.value), c.name);
    }
    RValue vec44 = RValue_MakeUndefined();
    vec44.kind = KIND_VEC44;
    EXPECT_STREQ(RValue_KindName(&vec44), "vec44");
    RValue high = RValue_MakeUndefined();
    // Kind 16 must get the fallback name "unknown", the same one that unset gets.
    high.kind = 16;
    EXPECT_STREQ(RValue_KindName(&high), "unknown");
}

TEST(RValueKindName, ObjectsAreStructsOrMethods)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetObject(&v, KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    EXPECT_STREQ(RValue_KindName(&v), "struct");
    // The value's own kind stays the same; only the object's kind field decides between "struct"
    // and "method".
    v.obj->kind = OBJECT_KIND_METHOD;
    EXPECT_STREQ(RValue_KindName(&v), "method");
    v.obj->kind = OBJECT_KIND_STRUCT;
}

TEST(RefType, LooksUpTagsAndNames)
{
    EXPECT_EQ(Ref_FindTypeByName("ds_map"), 0x02000002);
    EXPECT_EQ(Ref_FindTypeByName("instance"), 0x04000001);
    EXPECT_EQ(Ref_FindTypeByName("tileset"), 0x0100000D);
    // Name lookup is case-sensitive, and -1 stands for no match.
    EXPECT_EQ(Ref_FindTypeByName("DS_MAP"), -1);
    EXPECT_EQ(Ref_FindTypeByName(""), -1);
    EXPECT_STREQ(Ref_GetTypeName(0x08000007), "flexpanel");
    EXPECT_STREQ(Ref_GetTypeName(0x01000000), "object");
    // This tag is one past that of "tileset"; an unlisted tag gives the text "unknown" and not a
    // null pointer.
    EXPECT_STREQ(Ref_GetTypeName(0x0100000E), "unknown");
}

// Counts destructor runs in an integer outside the object, so a deletion can still be checked
// after the object is gone. That integer must outlive the object.
class CountedObject : public RValueOwnedObject {
public:
    explicit CountedObject(int* deletions) : m_deletions(deletions) {}
    ~CountedObject() override { ++*m_deletions; }

private:
    int* m_deletions;
};

TEST(RValueFree, OwnedPointersAreDeletedOthersLeftAlone)
{
    int deletions = 0;
    // Lives on the stack, so deleting it through the value would be undefined behaviour. Its own
    // destructor runs only at the end of the test, after the counts have been checked.
    CountedObject kept(&deletions);
    RValue borrowed = RValue_MakePtr(&kept);
    RValue_Free(&borrowed);
    EXPECT_EQ(deletions, 0);

    RValue owning = RValue_MakePtr(new CountedObject(&deletions));
    // The flag on the value, not the pointer's type, hands ownership to RValue_Free.
    owning.flags = RVALUE_FLAG_OWNS_PTR;
    RValue_Free(&owning);
    EXPECT_EQ(deletions, 1);
}

TEST(RValueSetUnset, KeepsFlags)
{
    RValue v = RValue_MakeReal(3.0);
    v.flags = 7;
    RValue_SetUnset(&v);
    EXPECT_EQ(v.kind, KIND_UNSET);
    EXPECT_EQ(v.i64, 0);
    // Only kind and payload are cleared, so callers cannot count on a value without flags after
    // this call.
    EXPECT_EQ(v.flags, 7u);
}

TEST(RValueAsReal, ConvertsNumberKinds)
{
    RValue values[] = {RValue_MakeReal(1.5), RValue_MakeInt32(-3), RValue_MakeInt64(1LL << 33), RValue_MakeBool(true)};
    EXPECT_DOUBLE_EQ(RValue_AsReal(&values[0]), 1.5);
    EXPECT_DOUBLE_EQ(RValue_AsReal(&values[1]), -3.0);
    EXPECT_DOUBLE_EQ(RValue_AsReal(&values[2]), 8589934592.0);
    EXPECT_DOUBLE_EQ(RValue_AsReal(&values[3]), 1.0);
}

TEST(StringReferences, ConcurrentTakesAndReleasesEndWithTheRightCount)
{
    constexpr int kThreads = 8;
    constexpr int kCopies = 20000;
    RValue shared = MakeString("shared between threads");
    // Each thread works on its own inner vector, so the string record is the only thing they
    // contend for.
    std::vector<std::vector<RValue>> copies(kThreads, std::vector<RValue>(kCopies));
    std::atomic<int> ready{0};
    // A start barrier: threads spin until the last one has arrived, so that their work overlaps.
    auto together = [&] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
    };

    // References are taken without a lock: every thread at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            together();
            for (RValue& copy : copies[t]) {
                RValue_CopyInit(&copy, &shared);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The original holds one reference and the copies 8 x 20000, which makes 160001; a lost
    // increment would give less.
    EXPECT_EQ(StringCount(shared), 1 + kThreads * kCopies);

    // Releases (under the mutex) meet new unlocked takes.
    threads.clear();
    // Without this reset the counter would still be 8 and the second round would pass the barrier
    // without waiting.
    ready.store(0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            together();
            for (RValue& copy : copies[t]) {
                RValue_Free(&copy);
                RValue again = RValue_MakeUnset();
                RValue_CopyInit(&again, &shared);
                // The reference moves into the slot by a bytewise copy, so "again" must not be
                // freed; the loop below releases it through the slot.
                copy = again;
            }
            for (RValue& copy : copies[t]) {
                RValue_Free(&copy);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // The second round drops 320000 references and takes 160000 new ones, so from 160001 only the
    // original's own reference is left. It also kept the count above zero throughout.
    EXPECT_EQ(StringCount(shared), 1);
    EXPECT_STREQ(RValue_StringText(&shared), "shared between threads");
    RValue_Free(&shared);
}

}  // namespace
