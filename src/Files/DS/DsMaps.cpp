// The map table: slots reused first-free, guarded by "DsMutex".
#include "Files/DS/DsMaps.h"

#include <cstdarg>
#include <vector>

#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Platform/Console.h"

namespace {

// Owns the maps by index and hands out their slots. CreateDsMap fills a new map and registers it
// through DS_NewMapIndex, which reuses the first empty slot before growing the vector; DS_GetMap
// looks it up, and DestroyDsMap empties the slot and deletes the map. An index is a position in
// the vector, so destroying one map leaves the others' indexes unchanged. Each access to the slots
// holds DsMutex.
struct DsMapTable {
    std::vector<CDS_Map*> slots;
};

DsMapTable g_maps;

}  // namespace

int32_t DS_NewMapIndex(CDS_Map* map)
{
    DsMutexGuard lock;
    for (size_t i = 0; i < g_maps.slots.size(); ++i) {
        if (g_maps.slots[i] == nullptr) {
            g_maps.slots[i] = map;
            return static_cast<int32_t>(i);
        }
    }
    g_maps.slots.push_back(map);
    return static_cast<int32_t>(g_maps.slots.size() - 1);
}

CDS_Map* DS_GetMap(int32_t index)
{
    DsMutexGuard lock;
    return index >= 0 && static_cast<size_t>(index) < g_maps.slots.size() ? g_maps.slots[static_cast<size_t>(index)]
                                                                             : nullptr;
}

int32_t CreateDsMap(int32_t count, ...)
{
    auto* map = new CDS_Map();
    va_list triples;
    va_start(triples, count);
    for (int32_t i = 0; i < count; ++i) {
        // Each triple is read in full even when text wins over number, to stay in step with the
        // arguments. The number must be passed as a double: 5.0, not 5.
        const char* key = va_arg(triples, const char*);
        const double number = va_arg(triples, double);
        const char* text = va_arg(triples, const char*);
        ScopedRValue value;
        if (text != nullptr) {
            RValue_SetString(&value.value, text);
        } else {
            value.value = RValue_MakeReal(number);
        }
        map->Add(key, &value.value);
    }
    va_end(triples);
    // Registered only once filled, so no other thread can look up a half-built map.
    return DS_NewMapIndex(map);
}

void DestroyDsMap(int32_t index, bool quiet)
{
    CDS_Map* map = nullptr;
    {
        DsMutexGuard lock;
        if (index >= 0 && static_cast<size_t>(index) < g_maps.slots.size()) {
            map = g_maps.slots[static_cast<size_t>(index)];
            // Emptying the slot under the lock lets only one caller get the pointer; the delete
            // then runs after this lock is released.
            g_maps.slots[static_cast<size_t>(index)] = nullptr;
        }
    }
    if (map == nullptr) {
        if (!quiet) {
            ErrorConsole->Output("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", index);
        }
        return;
    }
    delete map;
}

void DS_DestroyAllMaps()
{
    DsMutexGuard lock;
    for (CDS_Map*& map : g_maps.slots) {
        delete map;
        map = nullptr;
    }
    // Numbering starts again at 0 for the next map.
    g_maps.slots.clear();
}
