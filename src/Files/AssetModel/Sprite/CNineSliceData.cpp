// Nine-slice settings: construction with the "NineSlice" class and its six properties, the drawing cache, release.
#include "Files/AssetModel/Sprite/CNineSliceData.h"

#include <cstdint>

#include "Files/Code/Script.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// The class prototype, made with the first settings.
KVObjectBase* g_Prototype = nullptr;

// Tile modes run from stretch (0) to hide (4).
constexpr int32_t kLastTileMode = 4;

// The cast is unchecked, so self must be a CNineSliceData; the accessors below reach it through
// the properties this class puts on its own prototype.
CNineSliceData* Settings(KVObjectBase* self)
{
    return static_cast<CNineSliceData*>(self);
}

// Raises a script error for an index outside 0 to 4 and answers false, so a caller must touch
// tilemode only after a true answer.
bool TileIndexInRange(int32_t index)
{
    if (index >= 0 && index < CNineSliceData::kTileModeCount) {
        return true;
    }
    VM_Error("trying to access index %d from an array with %d elements", index, CNineSliceData::kTileModeCount);
    return false;
}

// One template serves all four borders: the member pointer picks the field at compile time. A
// getter finds the property index in args[0], a setter in args[1], because its args[0] is the new
// value.
template <int32_t CNineSliceData::*Border>
void GetBorder(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (!Property_RefuseIndex(args[0])) {
        RValue_SetReal(result, Settings(self)->*Border);
    }
}

template <int32_t CNineSliceData::*Border>
void SetBorder(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!Property_RefuseIndex(args[1])) {
        Settings(self)->*Border = RValue_ToInt32(args[0]);
        // Marked even when the border keeps its old value; no comparison is made.
        Settings(self)->cacheDirty = 1;
    }
}

void GetEnabled(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    if (!Property_RefuseIndex(args[0])) {
        RValue_SetReal(result, Settings(self)->enabled != 0 ? 1.0 : 0.0);
    }
}

void SetEnabled(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    if (!Property_RefuseIndex(args[1])) {
        Settings(self)->enabled = RValue_ToBool(args[0]) ? 1 : 0;
    }
}

void GetTileMode(KVObjectBase* self, KVObjectBase*, RValue* result, int, RValue** args)
{
    const int32_t index = Property_Index(args[0]);
    CNineSliceData* settings = Settings(self);
    if (index != ARRAY_NO_INDEX) {
        if (TileIndexInRange(index)) {
            RValue_SetReal(result, settings->tilemode[index]);
        }
        return;
    }
    // Read without an index, the property gives a newly built array of five numbers. Changing that
    // array does not change the settings; a script has to assign it back.
    RValue_SetNewArray(result, GC_GetContextOrGlobal());
    for (int32_t k = 0; k < CNineSliceData::kTileModeCount; ++k) {
        const RValue mode = RValue_MakeReal(settings->tilemode[k]);
        RValue_SetIndexed(result, &mode, nullptr, k);
    }
}

void SetAllTileModes(CNineSliceData* settings, RValue* value)
{
    RefArray* modes = value->arr;
    // A missing array counts as length 0 and so ends in the "too small" error below, never in a
    // dereference.
    const int32_t length = modes != nullptr ? RefArray_Length(modes) : 0;
    if (length >= 1 && modes->elements == nullptr) {
        VM_Error("Invalid array passed to tilemode property");
        return;
    }
    // Checked before the first write, so an array that is too short leaves all five modes as they
    // were. Elements past the fifth are ignored.
    if (length < CNineSliceData::kTileModeCount) {
        VM_Error("Array passed to tilemode property is too small - should have %d elements",
                 CNineSliceData::kTileModeCount);
        return;
    }
    for (int32_t k = 0; k < CNineSliceData::kTileModeCount; ++k) {
        int32_t mode = RValue_ToInt32(RefArray_ElementAt(modes, k));
        // A mode of 4 is kept, while 5 or -1 is logged and stored as 0, without stopping the
        // remaining elements.
        if (mode < 0 || mode > kLastTileMode) {
            DebugConsole->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                                 mode);
            mode = 0;
        }
        settings->tilemode[k] = mode;
        settings->cacheDirty = 1;
    }
}

void SetTileMode(KVObjectBase* self, KVObjectBase*, RValue*, int, RValue** args)
{
    const int32_t index = Property_Index(args[1]);
    CNineSliceData* settings = Settings(self);
    // Without an index only a whole array is accepted; any other value is ignored without an
    // error.
    if (index == ARRAY_NO_INDEX) {
        if (args[0]->Kind() == KIND_ARRAY) {
            SetAllTileModes(settings, args[0]);
        }
        return;
    }
    if (TileIndexInRange(index)) {
        // A single mode is stored as it comes; the drawing and collision read unknown modes as tiled.
        settings->tilemode[index] = RValue_ToInt32(args[0]);
        settings->cacheDirty = 1;
    }
}

// Each row gives a property's name, getter and setter. The constructor takes the row count from
// the table's size, so a new property needs only a new row.
constexpr KVObjectBase::PropertyEntry kProperties[] = {
    {"left", &GetBorder<&CNineSliceData::left>, &SetBorder<&CNineSliceData::left>},
    {"top", &GetBorder<&CNineSliceData::top>, &SetBorder<&CNineSliceData::top>},
    {"right", &GetBorder<&CNineSliceData::right>, &SetBorder<&CNineSliceData::right>},
    {"bottom", &GetBorder<&CNineSliceData::bottom>, &SetBorder<&CNineSliceData::bottom>},
    {"enabled", &GetEnabled, &SetEnabled},
    {"tilemode", &GetTileMode, &SetTileMode},
};

}  // namespace

CNineSliceData::CNineSliceData() : KVObjectBase(0, KIND_UNSET)
{
    GC_RegisterObject(this, OBJECT_KIND_NINESLICE);
    // The prototype goes in by address, so the one made for the first settings is kept in
    // g_Prototype and shared by later ones.
    InitWithPrototype(&g_Prototype, "NineSlice", "NineSlicePrototype", kProperties,
                      static_cast<int32_t>(sizeof kProperties / sizeof kProperties[0]));
}

CNineSliceData::~CNineSliceData()
{
    MEMORY_FREE(cachePositions);
    MEMORY_FREE(cacheTexCoords);
}

// Both arrays hold two floats per vertex and share one capacity, which grows 0, 1, 2, 4, 8. Adding
// a fifth vertex raises the capacity from 4 to 8, which is 64 bytes per array. When memory is
// short the vertex is dropped and the count stays.
void CNineSliceData::AddVertex(float x, float y, float u, float v)
{
    if (cacheCount == cacheCapacity) {
        const int32_t capacity = cacheCapacity == 0 ? 1 : cacheCapacity * 2;
        const size_t bytes = sizeof(float) * 2 * static_cast<size_t>(capacity);
        void* positions = MEMORY_REALLOC(cachePositions, bytes);
        if (positions == nullptr) {
            return;
        }
        // Stored at once, because the reallocation may have moved the block and the old pointer
        // would dangle. If the second reallocation then fails, the capacity still has its old
        // value, which both arrays can hold.
        cachePositions = static_cast<float*>(positions);
        void* texCoords = MEMORY_REALLOC(cacheTexCoords, bytes);
        if (texCoords == nullptr) {
            return;
        }
        cacheTexCoords = static_cast<float*>(texCoords);
        cacheCapacity = capacity;
    }
    cachePositions[2 * cacheCount] = x;
    cachePositions[2 * cacheCount + 1] = y;
    cacheTexCoords[2 * cacheCount] = u;
    cacheTexCoords[2 * cacheCount + 1] = v;
    ++cacheCount;
}

// Weak references are detached while the object is still whole, then its variables go and the
// object deletes itself. Nothing may use it after this call.
void CNineSliceData::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

// The deferred list is handed to both steps, and DeleteOrPark takes the place of the direct delete
// in Free, so the caller must treat the object as gone.
void CNineSliceData::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}
