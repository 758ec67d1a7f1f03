// The containers: map keys and walks, list and queue growth, priority ties, nested destruction, copies, references.
#include "DsTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCState.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/CDS_Priority.h"
#include "Files/DS/CDS_Queue.h"
#include "Files/DS/CDS_Stack.h"
#include "Files/DS/DsValue.h"

using DsContainersTest = DsTest;

namespace {

// Only the kind is changed; the payload stays as RValue_MakeUndefined left it, so this value suits
// checks that turn on the kind alone.
RValue Vec3()
{
    RValue v = RValue_MakeUndefined();
    v.kind = KIND_VEC3;
    return v;
}

// Text keys come back in quotes, so the number 3 gives 3 and the text "3" gives '3', and a mix-up
// of the two shows in a comparison. A null key, which a walk returns at its end, gives none.
// Numbers lose their fraction, so use whole-number keys only.
std::string KeyText(const RValue* key)
{
    if (key == nullptr) {
        return "none";
    }
    char text[64];
    if (key->Kind() == KIND_STRING) {
        std::snprintf(text, sizeof(text), "'%s'", TextOf(*key).c_str());
    } else {
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(RValue_ToReal(key)));
    }
    return text;
}

}  // namespace

TEST_F(DsContainersTest, MapKeysHashByKindAndFindThroughAnyBucketCount)
{
    // A bucket count that is no power of two leaves gaps in the mask. 99 is 64 + 32 + 2 + 1, four
    // set bits, so the hash can select at most 2^4 = 16 different buckets out of the 100.
    CDS_Map odd(100);
    std::set<uint32_t> buckets;
    for (int i = 0; i < 1000; ++i) {
        Owned key(Num(i));
        const RValue value = Num(i * 2);
        odd.Add(&key.value, &value);
    }
    // Each of the 1000 keys must still be found, because Add and Find pick the bucket through the
    // same mask, however few buckets that reaches.
    for (int i = 0; i < 1000; ++i) {
        Owned key(Num(i));
        ASSERT_NE(odd.Find(&key.value), nullptr) << i;
        buckets.insert(DS_HashValue(&key.value) & odd.Hash().Mask());
    }
    EXPECT_LE(buckets.size(), 16u) << "only buckets whose index bits lie inside the mask 99";
    // A count of zero or below falls back to the default number of buckets.
    for (int32_t bad : {0, -5}) {
        EXPECT_EQ(CDS_Map(bad).Hash().BucketCount(), CDS_Map::kDefaultBuckets);
    }

    CDS_Map map;
    const RValue one = Num(1);
    const RValue zero = Num(0.0);
    const RValue negativeZero = Num(-0.0);
    map.Add(&zero, &one);
    // Add returns true only when the key was not there yet. The two zeros compare equal as doubles
    // in C++, so true here means that the map tells them apart by something finer than ==.
    EXPECT_TRUE(map.Add(&negativeZero, &one)) << "0.0 and -0.0 are two keys";
    map.Add(&one, &one);
    // The difference is 1e-9, and still the lookup misses: number keys match without a tolerance.
    const RValue almostOne = Num(1.000000001);
    EXPECT_EQ(map.Find(&almostOne), nullptr);
    const RValue three = Num(3);
    const RValue threeInt32 = RValue_MakeInt32(3);
    const RValue threeInt64 = RValue_MakeInt64(3);
    Owned threeText(Str("3"));
    map.Add(&three, &one);
    // Integer kinds match a real key of the same value, so both calls meet the 3 already stored
    // and add nothing. The text "3" is a key of its own.
    EXPECT_FALSE(map.Add(&threeInt32, &one));
    EXPECT_FALSE(map.Add(&threeInt64, &one));
    EXPECT_TRUE(map.Add(&threeText.value, &one));
    CDS_List list;
    list.Add(&three);
    EXPECT_EQ(list.Find(&threeText.value), 0) << "a list compares the text with the number";

    ScriptErrorCapture capture;
    const RValue vec = Vec3();
    map.Set(&vec, &one, nullptr);
    EXPECT_EQ(capture.LastError(), "Illegal key type for ds_map");
    // Add takes the very kind of key for which Set reports an error, so the two are not
    // interchangeable for such keys.
    EXPECT_TRUE(map.Add(&vec, &one));
    const RValue absent = Num(99);
    // Replace returns false because the key was absent, yet it stores the pair, as the Exists
    // check after it shows.
    EXPECT_FALSE(map.Replace(&absent, &one));
    EXPECT_TRUE(map.Exists(&absent));
}

TEST_F(DsContainersTest, MapNeighboursGoStraightToTheKeyAndMatchAsFindDoes)
{
    // With a single bucket all four keys share one chain, so the walk order is the insertion order
    // and each neighbour can be named exactly.
    CDS_Map map(1);
    Owned keys[] = {Owned(Num(1)), Owned(Num(3)), Owned(Str("3")), Owned(Num(4))};
    for (Owned& key : keys) {
        map.Add(&key.value, &key.value);
    }
    const struct {
        // An index into keys, not a key value. Index 2 is the text "3": its previous key is the
        // number 3 and its next is 4, which fails if the lookup takes the text for the number
        // beside it.
        int key;
        const char* previous;
        const char* next;
    } cases[] = {{0, "none", "3"}, {1, "1", "'3'"}, {2, "3", "4"}, {3, "'3'", "none"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KeyText(map.FindPrevious(&keys[c.key].value)), c.previous) << c.key;
        EXPECT_EQ(KeyText(map.FindNext(&keys[c.key].value)), c.next) << c.key;
    }
    // An unknown key has no neighbours; the walk does not start over from the first or last key.
    const RValue missing = Num(8);
    EXPECT_EQ(map.FindNext(&missing), nullptr);
    EXPECT_EQ(map.FindPrevious(&missing), nullptr);

    // A walk in both directions visits every key once, across buckets.
    const int32_t big = Create("ds_map_create");
    for (int i = 0; i < 2000; ++i) {
        Call("ds_map_add", {Num(big), Num(i), Num(i)});
    }
    std::set<double> seen;
    Owned key = Call("ds_map_find_first", {Num(big)});
    // The script functions mark the end of a walk with undefined, where the C++ methods return
    // null.
    while (key.value.Kind() != KIND_UNDEFINED) {
        seen.insert(key.value.real);
        // A plain struct copy is enough, since the keys are numbers and carry no counted
        // reference.
        RValue copy = key.value;
        key = Call("ds_map_find_next", {Num(big), copy});
        // Clears whatever bits lie outside the kind mask before the value is tested and passed
        // back as a key.
        key.value.kind &= KIND_MASK;
    }
    // The set drops repeats, so 2000 here means 2000 different keys. The backward loop below
    // counts steps instead, and would show a key visited twice.
    EXPECT_EQ(seen.size(), 2000u);
    int backwards = 0;
    for (Owned k = Call("ds_map_find_last", {Num(big)}); k.value.Kind() != KIND_UNDEFINED; ++backwards) {
        RValue copy = k.value;
        k = Call("ds_map_find_previous", {Num(big), copy});
    }
    EXPECT_EQ(backwards, 2000);
}

namespace {

// The keys of a forward walk, and of a backward one (reversed back), each as numbers.
std::vector<int> WalkForward(const CDS_Map& map)
{
    std::vector<int> keys;
    // Each step passes back the pointer the map itself returned, so the map must not change during
    // the walk. Reading real limits this to maps with number keys.
    for (const RValue* key = map.FindFirst(); key != nullptr; key = map.FindNext(key)) {
        keys.push_back(static_cast<int>(key->real));
    }
    return keys;
}

std::vector<int> WalkBackward(const CDS_Map& map)
{
    std::vector<int> keys;
    for (const RValue* key = map.FindLast(); key != nullptr; key = map.FindPrevious(key)) {
        // Inserting at the front undoes the backward order, so the result can be compared with the
        // same expected list as WalkForward.
        keys.insert(keys.begin(), static_cast<int>(key->real));
    }
    return keys;
}

}  // namespace

TEST_F(DsContainersTest, MapWalksInBucketOrderThenInsertionOrderAtEverySize)
{
    // Few buckets for many keys, so that buckets hold several keys; sizes on both sides of the
    // size at which a map gets its bucket table, with deletions and re-adds across it.
    for (int32_t bucketCount : {1, 8, 64, 256}) {
        CDS_Map map(bucketCount);
        std::vector<int> inserted;  // live keys in insertion order
        // A model of the walk order, worked out from the hash and the mask alone. The stable sort
        // orders keys by bucket and leaves keys of one bucket as they were inserted. It sorts a
        // copy, because inserted must keep its own order for the later steps.
        const auto expected = [&] {
            std::vector<int> order = inserted;
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const RValue ka = Num(a);
                const RValue kb = Num(b);
                return (DS_HashValue(&ka) & map.Hash().Mask()) < (DS_HashValue(&kb) & map.Hash().Mask());
            });
            return order;
        };
        // ASSERT_TRUE returns from the lambda only, so after a failed add the key stays out of
        // inserted and the test runs on.
        const auto add = [&](int k) {
            const RValue key = Num(k);
            ASSERT_TRUE(map.Add(&key, &key));
            inserted.push_back(k);
        };
        // The key must be live. For one that is not in inserted, std::find returns end(), which
        // erase does not accept.
        const auto remove = [&](int k) {
            const RValue key = Num(k);
            map.Delete(&key);
            inserted.erase(std::find(inserted.begin(), inserted.end(), k));
        };
        for (int k = 0; k < 12; ++k) add(k * 7);
        EXPECT_EQ(WalkForward(map), expected()) << bucketCount << " buckets, listed only";
        // Brings the map to 40 keys, 0 to 273 in steps of 7, so the order has to survive the move
        // from 12 listed keys to a bucket table.
        for (int k = 12; k < 40; ++k) add(k * 7);
        EXPECT_EQ(WalkForward(map), expected()) << bucketCount << " buckets, past the table's size";
        // Deletes 14 keys and leaves 26. The next line re-adds 7 of them, those with k a multiple
        // of 6, which gives 33. A re-added key belongs at the end of its bucket, not at its old
        // place.
        for (int k = 0; k < 40; k += 3) remove(k * 7);
        for (int k = 0; k < 40; k += 6) add(k * 7);
        EXPECT_EQ(WalkForward(map), expected()) << bucketCount << " buckets, after deletions and re-adds";
        EXPECT_EQ(WalkBackward(map), expected()) << bucketCount << " buckets, backwards";
        // Loops over a copy, because remove erases from inserted. Every key is looked up just
        // before its turn, while earlier ones are already gone. The 20 even keys go and 13 stay.
        for (int k : std::vector<int>(inserted)) {
            const RValue key = Num(k);
            ASSERT_NE(map.Find(&key), nullptr) << k;
            if (k % 2 == 0) remove(k);
        }
        EXPECT_EQ(WalkForward(map), expected()) << bucketCount << " buckets, halved";
        // The model has to be emptied along with the map, or expected() would still list the old
        // keys.
        map.Clear();
        inserted.clear();
        EXPECT_EQ(map.FindFirst(), nullptr);
        // New key values show that the map fills correctly after a clear, with no old key turning
        // up in the walk.
        for (int k = 0; k < 20; ++k) add(1000 + k);
        EXPECT_EQ(WalkBackward(map), expected()) << bucketCount << " buckets, filled again after the clear";
        const RValue absent = Num(-1);
        EXPECT_EQ(map.Find(&absent), nullptr);
    }
}

TEST_F(DsContainersTest, ListSetInsertAndQueueCompaction)
{
    CDS_List list;
    const RValue five = Num(5);
    Owned out(Num(7));
    // Setting index 5 of an empty list makes its size 6 and fills 0 to 4 with the number 0. The
    // third argument receives the value that was replaced; out starts as 7, so reading 0 from it
    // proves that Set wrote to it.
    list.Set(5, &five, &out.value);
    EXPECT_EQ(list.Size(), 6);
    EXPECT_EQ(out.value.Kind(), static_cast<uint32_t>(KIND_NUMBER));
    EXPECT_EQ(out.value.real, 0.0);
    EXPECT_EQ(list.GetValue(4)->real, 0.0);
    // An index equal to the size appends, which makes 7 items. Index 8 then lies beyond the end,
    // and that insert is ignored without filling a gap.
    list.Insert(6, &five);
    list.Insert(8, &five);
    EXPECT_EQ(list.Size(), 7);

    CDS_Queue queue;
    for (int i = 0; i < 30; ++i) {
        const RValue v = Num(i);
        queue.Enqueue(&v);
    }
    Owned taken;
    // Dequeuing only advances the head index at first. After 16 calls the items 0 to 15 are gone
    // and the head stands at 16.
    for (int i = 0; i < 16; ++i) {
        queue.Dequeue(&taken.value);
    }
    EXPECT_EQ(queue.HeadIndex(), 16);
    // The 17th call returns item 16 and also moves the rest to the front, so the head index drops
    // to 0 with 30 - 17 = 13 items left, starting at 17.
    queue.Dequeue(&taken.value);
    EXPECT_EQ(taken.value.real, 16.0);
    EXPECT_EQ(queue.HeadIndex(), 0);
    EXPECT_EQ(queue.Size(), 13);
    EXPECT_EQ(queue.Head()->real, 17.0);
    // Two steps of 16 are what 30 items needed, and compaction does not shrink the capacity.
    EXPECT_EQ(queue.Capacity(), 32) << "the recorded capacity grows by 16";
}

TEST_F(DsContainersTest, PriorityTiesTakeTheEarliestAndTheLastFillsTheGap)
{
    CDS_Priority priority;
    const char* names[] = {"a", "b", "c", "d"};
    const double priorities[] = {1, 5, 5, 2};
    for (int i = 0; i < 4; ++i) {
        Owned name(Str(names[i]));
        const RValue p = Num(priorities[i]);
        priority.Add(&name.value, &p);
    }
    Owned out;
    // b and c both have priority 5, and b was added first. The last entry, d, then moves into its
    // place at index 1, so the entries are stored as a, d, c rather than shifted down.
    priority.DeleteMax(&out.value);
    EXPECT_EQ(TextOf(out.value), "b");
    EXPECT_EQ(TextOf(*priority.ValueAt(1)), "d");
    priority.DeleteMin(&out.value);
    EXPECT_EQ(TextOf(out.value), "a");
    const int32_t empty = Create("ds_priority_create");
    // On an empty queue the two calls differ: deleting returns a number, finding returns
    // undefined.
    Owned none = Call("ds_priority_delete_max", {Num(empty)});
    EXPECT_EQ(none.value.Kind(), static_cast<uint32_t>(KIND_NUMBER));
    Owned found = Call("ds_priority_find_max", {Num(empty)});
    EXPECT_EQ(found.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(DsContainersTest, NestedMarksCascadeOnceThroughCycles)
{
    // A list holding a mark to itself, and a map marked twice, are destroyed once.
    const int32_t self = Create("ds_list_create");
    const int32_t map = Create("ds_map_create");
    // Index 0 holds the list's own id, and indices 1 and 2 the same map. They are plain numbers
    // until the mark calls below, which take an index, turn them into owned structures.
    Call("ds_list_add", {Num(self), Num(self), Num(map), Num(map)});
    Call("ds_list_mark_as_list", {Num(self), Num(0)});
    Call("ds_list_mark_as_map", {Num(self), Num(1)});
    Call("ds_list_mark_as_map", {Num(self), Num(2)});
    // The cascade meets the list that is already being destroyed, and then the map a second time
    // after its first mark has destroyed it. Neither may be destroyed twice.
    Call("ds_list_destroy", {Num(self)});
    EXPECT_EQ(DS_GetMap(map), nullptr);
    EXPECT_EQ(DS_Table(DS_KIND_LIST).Get(self), nullptr);

    // A cycle list -> map -> list: clearing the list destroys the map and leaves the list.
    const int32_t list = Create("ds_list_create");
    const int32_t inner = Create("ds_map_create");
    Call("ds_map_add_list", {Num(inner), Str("back"), Num(list)});
    Call("ds_list_add", {Num(list), Num(inner)});
    Call("ds_list_mark_as_map", {Num(list), Num(0)});
    Call("ds_list_clear", {Num(list)});
    EXPECT_EQ(DS_GetMap(inner), nullptr);
    // The size can be read because the list outlived the cascade, although the destroyed map held
    // a mark that led back to it.
    EXPECT_EQ(Real("ds_list_size", {Num(list)}), 0.0);

    // A marked string names no structure and is released quietly.
    ScriptErrorCapture capture;
    // The list is empty after the clear, so the text lands at index 0, which the next call marks.
    Call("ds_list_add", {Num(list), Str("text")});
    Call("ds_list_mark_as_list", {Num(list), Num(0)});
    Call("ds_list_destroy", {Num(list)});
    EXPECT_TRUE(capture.Errors().empty());
}

TEST_F(DsContainersTest, CopyingAContainerOntoItselfChangesNothing)
{
    // These three kinds share the same calls, so one loop covers them. Maps and grids need a key
    // or a cell to be read and follow separately.
    const struct {
        const char* create;
        const char* add;
        const char* copy;
        const char* write;
    } kinds[] = {{"ds_list_create", "ds_list_add", "ds_list_copy", "ds_list_write"},
                 {"ds_stack_create", "ds_stack_push", "ds_stack_copy", "ds_stack_write"},
                 {"ds_queue_create", "ds_queue_enqueue", "ds_queue_copy", "ds_queue_write"}};
    for (const auto& k : kinds) {
        const int32_t c = Create(k.create);
        Call(k.add, {Num(c), Str("kept"), Num(2)});
        const std::string before = Text(k.write, {Num(c)});
        // Source and target are one container, so a copy that emptied its target before reading
        // the source would lose both items. The written text is compared to cover contents and
        // order at once.
        Call(k.copy, {Num(c), Num(c)});
        EXPECT_EQ(Text(k.write, {Num(c)}), before) << k.create;
    }
    const int32_t map = Create("ds_map_create");
    Call("ds_map_add", {Num(map), Str("k"), Str("v")});
    Call("ds_map_copy", {Num(map), Num(map)});
    EXPECT_EQ(Text("ds_map_find_value", {Num(map), Str("k")}), "v");
    const int32_t grid = Create("ds_grid_create", {Num(2), Num(1)});
    Call("ds_grid_set", {Num(grid), Num(1), Num(0), Str("g")});
    Call("ds_grid_copy", {Num(grid), Num(grid)});
    EXPECT_EQ(Text("ds_grid_get", {Num(grid), Num(1), Num(0)}), "g");
}

TEST_F(DsContainersTest, PopAndDequeueHandOverTheReferenceTheContainerHeld)
{
    Owned text(Str("shared"));
    RefString* record = text.value.str;
    const int32_t stack = Create("ds_stack_create");
    const int32_t queue = Create("ds_queue_create");
    RValue a = RValue_MakeUndefined();
    // Each CopyInit adds a reference, so the string is held three times: by text, a and b.
    RValue_CopyInit(&a, &text.value);
    RValue b = RValue_MakeUndefined();
    RValue_CopyInit(&b, &text.value);
    Call("ds_stack_push", {Num(stack), a});
    Call("ds_queue_enqueue", {Num(queue), b});
    // Still 3, as the references in a and b passed to the calls and the stack and queue now hold
    // one each. The test must not free a and b itself.
    EXPECT_EQ(record->RefCount(), 3);
    {
        // Both containers give up their reference to the returned value, so the count stays at 3.
        // A copy would have raised it. When the scope ends both are released and only text
        // remains.
        Owned popped = Call("ds_stack_pop", {Num(stack)});
        Owned dequeued = Call("ds_queue_dequeue", {Num(queue)});
        EXPECT_EQ(record->RefCount(), 3) << "moved out, not copied";
    }
    EXPECT_EQ(record->RefCount(), 1);
    Owned empty = Call("ds_stack_pop", {Num(stack)});
    EXPECT_EQ(empty.value.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
}

TEST_F(DsContainersTest, ValuesHeldOnlyByContainersSurviveACollection)
{
    GC_GetState().enabled = true;
    const int32_t list = Create("ds_list_create");
    const int32_t grid = Create("ds_grid_create", {Num(1), Num(1)});
    RValue array = RValue_MakeUndefined();
    Script_ReturnNewArray(array, 0);
    Script_ArrayPush(array, Str("inside"));
    // The collector tracks the array through this object. The pointer is kept to check after the
    // collection that the same object is still registered; it holds no reference of its own.
    KVObjectBase* holder = RefArray_HolderObject(array.arr);
    RValue forList = RValue_MakeUndefined();
    RValue_CopyInit(&forList, &array);
    Call("ds_list_add", {Num(list), forList});
    RValue forGrid = RValue_MakeUndefined();
    RValue_CopyInit(&forGrid, &array);
    Call("ds_grid_set", {Num(grid), Num(0), Num(0), forGrid});
    // Drops the test's own reference, so from here only the list and the grid keep the array
    // alive.
    RValue_Free(&array);
    GC_CollectAll();
    const int32_t slot = holder->registrySlot;
    // An occupied slot is not enough; it must still point to this very object.
    ASSERT_TRUE(slot >= 0 && GCRegistry_IsOccupied(&g_GCRegistry, slot) && g_GCRegistry.objects[slot] == holder);
    Owned back = Call("ds_list_find_value", {Num(list), Num(0)});
    ASSERT_EQ(back.value.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(TextOf(back.value.arr->elements[0]), "inside");
    // The array is still held by back when its containers go and the second collection runs.
    Call("ds_list_destroy", {Num(list)});
    Call("ds_grid_destroy", {Num(grid)});
    GC_CollectAll();
}

TEST_F(DsContainersTest, KeysAndValuesGoIntoNewOrGivenArrays)
{
    const int32_t map = Create("ds_map_create");
    // Without an array argument the call creates one, and an empty map gives an array of length 0,
    // not undefined.
    Owned none = Call("ds_map_keys_to_array", {Num(map)});
    ASSERT_EQ(none.value.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(none.value.arr->length, 0);
    for (int i = 0; i < 3; ++i) {
        Call("ds_map_add", {Num(map), Num(i), Num(i * 10)});
    }
    RValue given = RValue_MakeUndefined();
    Script_ReturnNewArray(given, 0);
    Script_ArrayPush(given, Str("first"));
    Script_ArrayPush(given, Str("second"));
    // The keys are appended to the given array: 2 existing items plus 3 keys make 5, and the first
    // two stay in place.
    Owned keys = Call("ds_map_keys_to_array", {Num(map), given});
    ASSERT_EQ(keys.value.Kind(), static_cast<uint32_t>(KIND_ARRAY));
    ASSERT_EQ(keys.value.arr->length, 5);
    EXPECT_EQ(TextOf(keys.value.arr->elements[1]), "second");
    // Keys come in bucket order, which need not be 0, 1, 2, so they are compared as a set.
    std::set<double> found;
    for (int i = 2; i < 5; ++i) {
        found.insert(keys.value.arr->elements[i].real);
    }
    EXPECT_EQ(found, (std::set<double>{0, 1, 2}));
    Owned values = Call("ds_map_values_to_array", {Num(map)});
    ASSERT_EQ(values.value.arr->length, 3);
    ScriptErrorCapture capture;
    Call("ds_map_values_to_array", {Num(map), Num(4)});
    EXPECT_EQ(capture.LastError(), "expected array got number\n");
}
