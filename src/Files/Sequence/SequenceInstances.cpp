// SequenceInstances: slot table of sequence instances and the event runner the sequences install.
#include "Files/Sequence/SequenceInstances.h"

#include "Files/Code/Script.h"
#include "Files/Sequence/TrackEvalNode.h"
#include "Platform/MemoryManager.h"

namespace {

// Sequence instances live in one growable slot array, and an instance's id is the index of its
// slot, which makes lookup a bounds check and a read. Create fills a slot, while Remove and Clear
// empty slots and drop the collector roots held for the instance's evaluated tree and script
// object. The remaining functions forward to a replaceable runner and hook table, and an empty
// entry there means the request does nothing or answers null or -1.
struct InstanceTable {
    CSequenceInstance** slots = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;
};

InstanceTable g_Table;

// The instance's script object stops being a root; it outlives the instance only while scripts hold it.
void ReleaseScriptObject(CSequenceInstance* instance)
{
    if (instance->scriptObject != nullptr) {
        GC_RemoveRoot(instance->scriptObject);
        instance->scriptObject = nullptr;
    }
}
SequenceInstanceEventRunner g_EventRunner = nullptr;
SequenceInstanceHooks g_Hooks{};

bool GrowTable()
{
    // Capacity runs 1, 2, 4, 8 and so on. When the allocation fails the table keeps its old slots
    // and capacity, and SequenceInstance_Create returns null.
    const int32_t capacity = g_Table.capacity == 0 ? 1 : g_Table.capacity * 2;
    auto* slots = static_cast<CSequenceInstance**>(
        MEMORY_REALLOC(g_Table.slots, sizeof(CSequenceInstance*) * static_cast<uint64_t>(capacity)));
    if (slots == nullptr) {
        return false;
    }
    // The new tail has to be nulled, because a null slot is how both the search in Create and the
    // lookup in Get recognise an empty one.
    for (int32_t i = g_Table.capacity; i < capacity; ++i) {
        slots[i] = nullptr;
    }
    g_Table.slots = slots;
    g_Table.capacity = capacity;
    return true;
}

}  // namespace

CSequenceInstance* SequenceInstance_Create()
{
    if (g_Table.used == g_Table.capacity && !GrowTable()) {
        return nullptr;
    }
    // The lowest empty slot wins, so ids are reused: with 0, 1 and 2 taken and 1 removed, the next
    // instance gets id 1. An id kept past a removal may therefore name a different instance.
    for (int32_t i = 0; i < g_Table.capacity; ++i) {
        if (g_Table.slots[i] == nullptr) {
            auto* instance = new CSequenceInstance();
            instance->id = i;
            g_Table.slots[i] = instance;
            ++g_Table.used;
            return instance;
        }
    }
    return nullptr;
}

CSequenceInstance* SequenceInstance_Get(int32_t id)
{
    return id >= 0 && id < g_Table.capacity ? g_Table.slots[id] : nullptr;
}

void SequenceInstance_Remove(CSequenceInstance* instance)
{
    // Only the instance its own slot holds is removed; one that was never placed in the table is
    // left alone.
    if (instance == nullptr || SequenceInstance_Get(instance->id) != instance) {
        return;
    }
    // This runs before the slot is emptied, so the hook still finds the instance by its id and its
    // track maps are still alive.
    if (g_Hooks.releaseTrackOwned != nullptr) {
        g_Hooks.releaseTrackOwned(instance);
    }
    g_Table.slots[instance->id] = nullptr;
    --g_Table.used;
    SequenceInstance_SetFirstNode(instance, nullptr);
    ReleaseScriptObject(instance);
    delete instance;
}

void SequenceInstance_SetFirstNode(CSequenceInstance* instance, TrackEvalNode* node)
{
    // Setting the same node again must leave its root in place, so each root added here is matched
    // by one removal.
    if (instance->activeTracks == node) {
        return;
    }
    if (instance->activeTracks != nullptr) {
        GC_RemoveRoot(instance->activeTracks);
    }
    instance->activeTracks = node;
    if (node != nullptr) {
        GC_AddRoot(node);
    }
}

int32_t SequenceInstance_Count()
{
    return g_Table.used;
}

void SequenceInstance_Clear()
{
    for (int32_t i = 0; i < g_Table.capacity; ++i) {
        if (g_Table.slots[i] != nullptr) {
            SequenceInstance_SetFirstNode(g_Table.slots[i], nullptr);
            ReleaseScriptObject(g_Table.slots[i]);
        }
        delete g_Table.slots[i];
    }
    // With the storage gone the table returns to capacity 0, and a later Create starts again from
    // one slot.
    MEMORY_FREE(g_Table.slots);
    g_Table = InstanceTable{};
}

void SequenceInstance_SetEventRunner(SequenceInstanceEventRunner runner)
{
    g_EventRunner = runner;
}

void SequenceInstance_PerformEvent(CSequenceInstance* instance, int32_t eventType, int32_t subtype)
{
    if (instance != nullptr && g_EventRunner != nullptr) {
        g_EventRunner(instance, eventType, subtype);
    }
}

SequenceInstanceHooks SequenceInstance_SetHooks(const SequenceInstanceHooks& hooks)
{
    // The whole table is replaced, including entries the caller left empty. To change a few
    // entries, start from a copy of SequenceInstance_GetHooks; the returned table lets the caller
    // put the old hooks back.
    const SequenceInstanceHooks previous = g_Hooks;
    g_Hooks = hooks;
    return previous;
}

const SequenceInstanceHooks& SequenceInstance_GetHooks()
{
    return g_Hooks;
}

void SequenceInstance_Pause(CSequenceInstance* instance)
{
    if (instance == nullptr || instance->paused != 0) {
        return;
    }
    // The flag is set before the hooks run, so a hook that pauses the same instance again returns
    // at the check above.
    instance->paused = 1;
    if (g_Hooks.pauseSounds != nullptr) {
        g_Hooks.pauseSounds(instance);
    }
    if (g_Hooks.releaseTrackInstances != nullptr) {
        g_Hooks.releaseTrackInstances(instance);
    }
}

void SequenceInstance_Resume(CSequenceInstance* instance)
{
    if (instance == nullptr || instance->paused == 0) {
        return;
    }
    // Only the sounds are taken up again here; this call does not rebind the track instances that
    // the pause let go.
    instance->paused = 0;
    if (g_Hooks.resumeSounds != nullptr) {
        g_Hooks.resumeSounds(instance);
    }
}

KVObjectBase* SequenceInstance_ScriptObject(CSequenceInstance* instance)
{
    return instance != nullptr && g_Hooks.scriptObject != nullptr ? g_Hooks.scriptObject(instance) : nullptr;
}

CSequenceInstance* SequenceInstance_FromScriptObject(KVObjectBase* object)
{
    return object != nullptr && g_Hooks.fromScriptObject != nullptr ? g_Hooks.fromScriptObject(object) : nullptr;
}

void SequenceInstance_OverrideObject(CSequenceInstance* instance, int32_t objectIndex, int32_t instanceId)
{
    if (instance != nullptr && g_Hooks.overrideObject != nullptr) {
        g_Hooks.overrideObject(instance, objectIndex, instanceId);
    }
}

int32_t SequenceInstance_TrackInstanceAt(CSequenceInstance* instance, KVObjectBase* const* path, int32_t count)
{
    return instance != nullptr && g_Hooks.trackInstanceAt != nullptr ? g_Hooks.trackInstanceAt(instance, path, count)
                                                                     : -1;
}

int32_t SequenceInstance_TrackParticleSystemAt(CSequenceInstance* instance, KVObjectBase* const* path, int32_t count)
{
    return instance != nullptr && g_Hooks.trackParticleSystemAt != nullptr
               ? g_Hooks.trackParticleSystemAt(instance, path, count)
               : -1;
}
