// The data-structure store: tables, handles, lookups, counters, creation helpers and destruction.
#include "Files/DS/DsStore.h"

#include <array>
#include <cstdarg>

#include "Files/DS/CDS_Grid.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/CDS_Priority.h"
#include "Files/DS/CDS_Queue.h"
#include "Files/DS/CDS_Stack.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsValue.h"
#include "Files/Run/RunAsync.h"
#include "Platform/Console.h"

namespace {

// Keeps the process's containers in one slot table per kind and hands out plain indexes or tagged
// references to them. Creation reserves an index, whose slot is still null, and then stores the
// container; destruction empties the slot before deleting. The tables hold untyped pointers, so
// each cast must match the kind asked for. Several functions hold DsMutexGuard while calling table
// methods that take it again, so the lock has to be re-entrant on one thread.
constexpr int32_t kKindCount = DS_KIND_LAST - DS_KIND_FIRST + 1;

struct DsStoreState {
    std::array<DsSlotTable, kKindCount> tables;
};

DsStoreState& Store()
{
    // Built on the first call, so static initialisers elsewhere can already use the store.
    static DsStoreState state;
    return state;
}

// With 5 slots of which 0 and 3 are live, *slots is 5, *highest is 3 and the result is 2.
int32_t CountLive(DsKind kind, int32_t* highest, int32_t* slots)
{
    DsSlotTable& table = DS_Table(kind);
    *slots = table.Count();
    return table.Live(highest);
}

// T must be the type stored under the kind, since the cast decides which destructor runs. Free
// slots yield null, and deleting null does nothing.
template <typename T>
void DestroyAllOf(DsKind kind)
{
    DsSlotTable& table = DS_Table(kind);
    for (int32_t i = 0; i < table.Count(); ++i) {
        delete static_cast<T*>(table.Take(i));
    }
}

}  // namespace

// The tags do not follow the order of the kinds, so the mapping is spelt out: a map is kind 1 with
// tag 0x2000002, a list is kind 2 with tag 0x2000001.
uint32_t DS_KindTag(DsKind kind)
{
    switch (kind) {
    case DS_KIND_MAP: return DS_TAG_MAP;
    case DS_KIND_LIST: return DS_TAG_LIST;
    case DS_KIND_STACK: return DS_TAG_STACK;
    case DS_KIND_QUEUE: return DS_TAG_QUEUE;
    case DS_KIND_GRID: return DS_TAG_GRID;
    case DS_KIND_PRIORITY: return DS_TAG_PRIORITY;
    }
    return 0;
}

DsSlotTable& DS_Table(DsKind kind)
{
    // Kinds start at 1 and the array at 0: DS_KIND_MAP uses tables[0], DS_KIND_PRIORITY tables[5].
    // Nothing checks the range here, so callers must pass a real kind.
    return Store().tables[static_cast<size_t>(kind - DS_KIND_FIRST)];
}

RValue DS_MakeRef(DsKind kind, int32_t index)
{
    return RValue_MakeRef(DS_KindTag(kind), index);
}

// Finds the kind by comparing its tag with each kind's in turn, so a new kind is covered once
// DS_KindTag and DS_KIND_LAST know it.
bool DS_RefExists(uint32_t tag, int32_t index)
{
    for (int32_t kind = DS_KIND_FIRST; kind <= DS_KIND_LAST; ++kind) {
        if (DS_KindTag(static_cast<DsKind>(kind)) == tag) {
            return DS_Table(static_cast<DsKind>(kind)).Get(index) != nullptr;
        }
    }
    return false;
}

bool DS_Exists(const RValue* index, int32_t typeCode)
{
    if (index->Kind() == KIND_UNDEFINED) {
        return false;
    }
    DsMutexGuard lock;
    // Keeps a type code from a script from indexing outside the table array in DS_Table.
    if (typeCode < DS_KIND_FIRST || typeCode > DS_KIND_LAST) {
        return false;
    }
    const auto kind = static_cast<DsKind>(typeCode);
    if (index->Kind() == KIND_REF) {
        // The tag sits in the upper 32 bits and the index in the lower: 0x0200000100000003 is list
        // 3. A reference of another kind gives false even if its index is live in this one.
        const auto tag = static_cast<uint32_t>(static_cast<uint64_t>(index->i64) >> 32);
        return tag == DS_KindTag(kind) && DS_Table(kind).Get(index->i32) != nullptr;
    }
    // Read without raising: ds_exists reports nothing, whatever it is given.
    int32_t number = -1;
    const char* text = RValue_StringText(index);
    // Text is converted only when it begins with a digit; text such as "-1" or "abc" goes to
    // DS_MarkIndex like the other values.
    if (text != nullptr && *text >= '0' && *text <= '9') {
        RValue copy = *index;
        number = KVGetInt32(&copy, 0);
    } else if (!DS_MarkIndex(index, &number)) {
        return false;
    }
    return DS_Table(kind).Get(number) != nullptr;
}

// The lock covers the lookup alone. A caller that uses the map while another thread might destroy
// it must hold DsMutexGuard around both.
CDS_Map* DS_GetMap(int32_t index)
{
    DsMutexGuard lock;
    return static_cast<CDS_Map*>(DS_Table(DS_KIND_MAP).Get(index));
}

CDS_List* DS_GetList(int32_t index)
{
    auto* list = static_cast<CDS_List*>(DS_Table(DS_KIND_LIST).Get(index));
    // The report does not replace the null result, so callers still have to test for it.
    if (list == nullptr) {
        VM_Error("Data structure with index does not exist.");
    }
    return list;
}

CDS_Grid* DS_FindGrid(int32_t index)
{
    return static_cast<CDS_Grid*>(DS_Table(DS_KIND_GRID).Get(index));
}

// The count is read before the array, here and in the three getters below. The other way round, an
// old array of 16 slots could be paired with a count of 17. Entries may be null.
void* const* DS_GetGridArray(int32_t* count)
{
    *count = DS_Table(DS_KIND_GRID).Count();
    return DS_Table(DS_KIND_GRID).Slots();
}

void* const* DS_GetPriorityArray(int32_t* count)
{
    *count = DS_Table(DS_KIND_PRIORITY).Count();
    return DS_Table(DS_KIND_PRIORITY).Slots();
}

void* const* DS_GetQueueArray(int32_t* count)
{
    *count = DS_Table(DS_KIND_QUEUE).Count();
    return DS_Table(DS_KIND_QUEUE).Slots();
}

void* const* DS_GetStackArray(int32_t* count)
{
    *count = DS_Table(DS_KIND_STACK).Count();
    return DS_Table(DS_KIND_STACK).Slots();
}

int32_t DS_CountLists(int32_t* highest, int32_t* slots) { return CountLive(DS_KIND_LIST, highest, slots); }
int32_t DS_CountMaps(int32_t* highest, int32_t* slots) { return CountLive(DS_KIND_MAP, highest, slots); }
int32_t DS_CountGrids(int32_t* highest, int32_t* slots) { return CountLive(DS_KIND_GRID, highest, slots); }
int32_t DS_CountQueues(int32_t* highest, int32_t* slots) { return CountLive(DS_KIND_QUEUE, highest, slots); }
int32_t DS_CountStacks(int32_t* highest, int32_t* slots) { return CountLive(DS_KIND_STACK, highest, slots); }
int32_t DS_CountPriorities(int32_t* highest, int32_t* slots) { return CountLive(DS_KIND_PRIORITY, highest, slots); }

int32_t DS_NewListIndex()
{
    return DS_Table(DS_KIND_LIST).Allocate();
}

int32_t DS_NewMapIndex(CDS_Map* map)
{
    // Held over both steps, so no other thread that takes the lock finds the index reserved but
    // its slot still null.
    DsMutexGuard lock;
    DsSlotTable& table = DS_Table(DS_KIND_MAP);
    const int32_t index = table.Allocate();
    table.Set(index, map);
    return index;
}

int32_t CreateDsList()
{
    DsMutexGuard lock;
    const int32_t index = DS_NewListIndex();
    DS_Table(DS_KIND_LIST).Set(index, new CDS_List());
    return index;
}

RValue CreateDsGrid(int32_t width, int32_t height)
{
    // Zero is a valid width or height. The -1 reference returned for a negative one names no slot,
    // so a table lookup with it gives null.
    if (width < 0 || height < 0) {
        VM_Error("ds_grid_create :: invalid ds_grid size (%d, %d)", width, height);
        return DS_MakeRef(DS_KIND_GRID, -1);
    }
    DsSlotTable& table = DS_Table(DS_KIND_GRID);
    const int32_t index = table.Allocate();
    table.Set(index, new CDS_Grid(width, height));
    return DS_MakeRef(DS_KIND_GRID, index);
}

// Count must equal the number of triples, and each number must be passed as a double: a plain 0
// would travel through the ellipsis as an int and be read wrongly.
int32_t CreateDsMap(int32_t count, ...)
{
    auto* map = new CDS_Map();
    va_list triples;
    va_start(triples, count);
    for (int32_t i = 0; i < count; ++i) {
        // Separate statements fix the order of the reads; as arguments of one call they could run
        // in any order.
        const char* key = va_arg(triples, const char*);
        const double number = va_arg(triples, double);
        const char* text = va_arg(triples, const char*);
        map->AddNamedValue(key, number, text);
    }
    va_end(triples);
    // The map gets its index only once it is filled, so no other thread can look up a half-built
    // one.
    return DS_NewMapIndex(map);
}

// A free slot or an index outside the table makes Take return null, so the call then does nothing
// and reports nothing.
void DS_DestroyList(int32_t index)
{
    delete static_cast<CDS_List*>(DS_Table(DS_KIND_LIST).Take(index));
}

void DS_DestroyMapIndex(int32_t index, bool warn)
{
    DsMutexGuard lock;
    auto* map = static_cast<CDS_Map*>(DS_Table(DS_KIND_MAP).Take(index));
    if (map == nullptr) {
        if (warn) {
            VM_Warning("ds_map_destroy::Attempting to destroy a dsmap that is already null at index %d\n", index);
        }
        return;
    }
    delete map;
}

void DestroyDsMap(int32_t index, bool quiet)
{
    if (DS_GetMap(index) == nullptr) {
        if (!quiet) {
            ErrorConsole->Output("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", index);
        }
        return;
    }
    // The lock is released between the lookup above and this call. If the map goes in between,
    // Take gives null and the call ends without a warning.
    DS_DestroyMapIndex(index, false);
}

void DS_DestroyMarked(const RValue* value)
{
    // Without a mark the value is ordinary data, and a number that happens to equal a live index
    // must not destroy anything.
    if ((value->kind & (DS_MARK_LIST | DS_MARK_MAP)) == 0) {
        return;
    }
    int32_t index = -1;
    if (!DS_MarkIndex(value, &index)) {
        return;
    }
    DsMutexGuard lock;
    if ((value->kind & DS_MARK_MAP) != 0) {
        auto* map = static_cast<CDS_Map*>(DS_Table(DS_KIND_MAP).Get(index));
        // A map being cleared can still be in its slot, so one that contains itself, directly or
        // through a child, would otherwise be deleted in the middle of its own clearing.
        if (map != nullptr && !map->IsClearing()) {
            delete static_cast<CDS_Map*>(DS_Table(DS_KIND_MAP).Take(index));
        }
        return;
    }
    auto* list = static_cast<CDS_List*>(DS_Table(DS_KIND_LIST).Get(index));
    if (list != nullptr && !list->IsClearing()) {
        delete static_cast<CDS_List*>(DS_Table(DS_KIND_LIST).Take(index));
    }
}

void DS_DestroyAll()
{
    DsMutexGuard lock;
    // Table counts are read again each time: a destroyed map or list may destroy others.
    for (int32_t i = 0; i < DS_Table(DS_KIND_MAP).Count(); ++i) {
        // No warning, because slots already emptied by nested destruction are normal here.
        DS_DestroyMapIndex(i, false);
    }
    for (int32_t i = 0; i < DS_Table(DS_KIND_LIST).Count(); ++i) {
        DS_DestroyList(i);
    }
    DestroyAllOf<CDS_Stack>(DS_KIND_STACK);
    DestroyAllOf<CDS_Queue>(DS_KIND_QUEUE);
    DestroyAllOf<CDS_Priority>(DS_KIND_PRIORITY);
    DestroyAllOf<CDS_Grid>(DS_KIND_GRID);
    *Async_LoadSlot() = -1;
}

void DS_ResetStoreForTests()
{
    DS_DestroyAll();
    for (DsSlotTable& table : Store().tables) {
        // Reset frees the current and retired slot arrays but no containers, so it must follow
        // DS_DestroyAll, with no other thread still reading slots. Indexes then start again at 0.
        table.Reset();
    }
}
