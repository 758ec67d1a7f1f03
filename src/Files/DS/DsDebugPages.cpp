// DsDebugPages: slot counts, sizes, entries and stores of every kind for the debugger's pages.
#include "Files/DS/DsDebugPages.h"

#include "Files/DS/CDS_Grid.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/CDS_Priority.h"
#include "Files/DS/CDS_Queue.h"
#include "Files/DS/CDS_Stack.h"
#include "Files/DS/DSDebugAccess.h"
#include "Files/DS/DsStore.h"

namespace {

// Gives the debugger one uniform view of lists, stacks, maps, queues, priorities and grids.
// StorePages turns the debugger's kind into a table through StoreKind, fetches an untyped
// container by index and casts it by that same kind, so StoreKind and the casts must agree for
// each kind. Entry hands out pointers to a value and its key, while Store writes through the
// container's own setters. DS_InstallDebugPages registers the single StorePages object.
DsKind StoreKind(DSDebugKind kind)
{
    switch (kind) {
    case DSDEBUG_LIST: return DS_KIND_LIST;
    case DSDEBUG_STACK: return DS_KIND_STACK;
    case DSDEBUG_MAP: return DS_KIND_MAP;
    case DSDEBUG_QUEUE: return DS_KIND_QUEUE;
    case DSDEBUG_PRIORITY: return DS_KIND_PRIORITY;
    case DSDEBUG_GRID: return DS_KIND_GRID;
    }
    return DS_KIND_LIST;
}

// The map entry at position x in bucket order, or null.
MapEntry* MapEntryAt(const CDS_Map* map, int32_t x)
{
    MapEntry* found = nullptr;
    int32_t position = 0;
    // The callback returns nothing, so it cannot end the walk at the match: a lookup costs a pass
    // over the whole map. A negative x, or one at or past the entry count, matches no position and
    // leaves found null.
    map->ForEach([&](MapEntry& entry) {
        if (position++ == x) {
            found = &entry;
        }
    });
    return found;
}

class StorePages : public DSDebugAccess {
public:
    int32_t SlotCount(DSDebugKind kind) override { return DS_Table(StoreKind(kind)).Count(); }

    int32_t Size(DSDebugKind kind, int32_t index, int32_t* width, int32_t* height) override
    {
        void* container = DS_Table(StoreKind(kind)).Get(index);
        if (container == nullptr) {
            // An index without a container gives -1, which keeps it apart from an empty container
            // with size 0.
            return -1;
        }
        switch (kind) {
        case DSDEBUG_LIST: return static_cast<CDS_List*>(container)->Size();
        case DSDEBUG_STACK: return static_cast<CDS_Stack*>(container)->Size();
        case DSDEBUG_MAP: return static_cast<CDS_Map*>(container)->Size();
        case DSDEBUG_QUEUE: return static_cast<CDS_Queue*>(container)->Size();
        case DSDEBUG_PRIORITY: return static_cast<CDS_Priority*>(container)->Size();
        case DSDEBUG_GRID: {
            auto* grid = static_cast<CDS_Grid*>(container);
            // A grid with either side at zero has no cells, so both sides are reported as 0: 5 by
            // 0 gives 0, 0 and size 0, while 3 by 4 gives size 12. The other kinds leave width and
            // height unwritten.
            const bool cells = grid->Width() > 0 && grid->Height() > 0;
            *width = cells ? grid->Width() : 0;
            *height = cells ? grid->Height() : 0;
            return *width * *height;
        }
        }
        return -1;
    }

    bool Entry(DSDebugKind kind, int32_t index, int32_t x, int32_t y, DSDebugEntry* entry) override
    {
        void* container = DS_Table(StoreKind(kind)).Get(index);
        if (container == nullptr) {
            return false;
        }
        // Only priorities and maps set a key below. Clearing it first keeps a key from an earlier
        // call from showing up beside a list, stack, queue or grid value.
        entry->key = nullptr;
        switch (kind) {
        case DSDEBUG_LIST: entry->value = static_cast<CDS_List*>(container)->GetValue(x); break;
        case DSDEBUG_STACK: entry->value = static_cast<CDS_Stack*>(container)->At(x); break;
        case DSDEBUG_QUEUE: entry->value = static_cast<CDS_Queue*>(container)->At(x); break;
        case DSDEBUG_GRID: entry->value = static_cast<CDS_Grid*>(container)->Cell(x, y); break;
        case DSDEBUG_PRIORITY:
            entry->value = static_cast<CDS_Priority*>(container)->ValueAt(x);
            entry->key = static_cast<CDS_Priority*>(container)->PriorityAt(x);
            break;
        case DSDEBUG_MAP: {
            MapEntry* found = MapEntryAt(static_cast<CDS_Map*>(container), x);
            entry->value = found != nullptr ? &found->value : nullptr;
            entry->key = found != nullptr ? &found->key : nullptr;
            break;
        }
        }
        // A null value pointer means there is nothing at that position, so the caller must not
        // read the entry.
        return entry->value != nullptr;
    }

    bool Store(DSDebugKind kind, int32_t index, int32_t x, int32_t y, const RValue* value) override
    {
        void* container = DS_Table(StoreKind(kind)).Get(index);
        if (container == nullptr) {
            return false;
        }
        switch (kind) {
        case DSDEBUG_LIST: {
            auto* list = static_cast<CDS_List*>(container);
            // Probing first lets a position without a value return false before Replace is
            // reached.
            if (list->GetValue(x) == nullptr) {
                return false;
            }
            list->Replace(x, value);
            return true;
        }
        case DSDEBUG_STACK: return static_cast<CDS_Stack*>(container)->SetAt(x, value);
        case DSDEBUG_QUEUE: return static_cast<CDS_Queue*>(container)->SetAt(x, value);
        case DSDEBUG_PRIORITY: return static_cast<CDS_Priority*>(container)->SetValueAt(x, value);
        case DSDEBUG_GRID: return static_cast<CDS_Grid*>(container)->SetCell(x, y, value);
        case DSDEBUG_MAP: {
            auto* map = static_cast<CDS_Map*>(container);
            MapEntry* found = MapEntryAt(map, x);
            // The debugger addresses a map by position but Replace works by key, so the entry
            // found at x supplies its own key.
            return found != nullptr && map->Replace(&found->key, value);
        }
        }
        return false;
    }
};

StorePages g_storePages;

}  // namespace

void DS_InstallDebugPages()
{
    DS_SetDebugAccess(&g_storePages);
}
