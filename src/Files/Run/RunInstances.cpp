// The run loop's current room, step counter and deferred instance lists.
#include "Files/Run/RunInstances.h"

#include "Files/Code/Script.h"
#include "Files/Room/CRoom.h"
#include "Platform/MemoryManager.h"

CRoom* Run_CurrentRoom = nullptr;
uint64_t Run_StepCounter = 0;
bool Run_InstanceListsChanged = false;
bool Run_ActivationListsChanged = false;

namespace {

// A deferred list starts with room for a busy step's changes and doubles.
constexpr int32_t kDeferredListInitialCapacity = 32;

// A growable array of pointers or ids in order.
template <class T>
struct ValueList {
    // Grown by reallocation and kept when the list is emptied, so a pointer into it does not
    // survive an Append that grows the block.
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    bool Contains(T value) const
    {
        for (int32_t i = 0; i < count; ++i) {
            if (items[i] == value) {
                return true;
            }
        }
        return false;
    }

    // When memory runs out the old block and count stay as they were and the value is dropped
    // without a report; a caller that must know compares count before and after.
    void Append(T value)
    {
        if (count == capacity) {
            // Capacities run 32, 64, 128 and so on.
            int32_t wanted = capacity == 0 ? kDeferredListInitialCapacity : capacity * 2;
            void* block = MEMORY_REALLOC(items, sizeof(T) * static_cast<uint64_t>(wanted));
            if (block == nullptr) {
                return;
            }
            items = static_cast<T*>(block);
            capacity = wanted;
        }
        items[count++] = value;
    }

    // Removes every occurrence, keeping the order of the others.
    void RemoveAll(T value)
    {
        int32_t kept = 0;
        // Compacts in place: kept never passes i, so no unread entry is overwritten. Removing A
        // from A, B, A, C leaves B, C and a count of 2.
        for (int32_t i = 0; i < count; ++i) {
            if (items[i] != value) {
                items[kept++] = items[i];
            }
        }
        count = kept;
    }
};

using InstanceList = ValueList<CInstance*>;

uint32_t* ElementFlags(void* element)
{
    return static_cast<uint32_t*>(element);
}

// These lists hold bare pointers and ids and own nothing they name; an instance that is freed has
// to be taken out first, or a later step would reach freed memory.
InstanceList g_ActivationChanges;
ValueList<int32_t> g_ParticleDepthChanges;
ValueList<void*> g_ElementDestructions;
InstanceList g_ObjectChanges;
InstanceList g_DepthChanges;

}  // namespace

// Only the pointer changes: the former room is not freed and the deferred lists keep their
// entries.
void Run_SetCurrentRoom(CRoom* room)
{
    Run_CurrentRoom = room;
}

// The search is linear over the list, and a repeated note leaves the instance at its first
// position.
void Run_NoteActivationChange(CInstance* instance)
{
    if (!g_ActivationChanges.Contains(instance)) {
        g_ActivationChanges.Append(instance);
    }
}

// The count is live: an entry noted while a caller walks the list goes to the end, and a removal
// shifts the later indices down by one.
int32_t Run_GetActivationChangeCount()
{
    return g_ActivationChanges.count;
}

CInstance* Run_GetActivationChange(int32_t index)
{
    return index >= 0 && index < g_ActivationChanges.count ? g_ActivationChanges.items[index] : nullptr;
}

void Run_NoteObjectChange(CInstance* instance)
{
    if (!g_ObjectChanges.Contains(instance)) {
        g_ObjectChanges.Append(instance);
    }
}

int32_t Run_GetObjectChangeCount()
{
    return g_ObjectChanges.count;
}

CInstance* Run_GetObjectChange(int32_t index)
{
    return index >= 0 && index < g_ObjectChanges.count ? g_ObjectChanges.items[index] : nullptr;
}

void Run_NoteDepthChange(CInstance* instance)
{
    // Listed once: the move to the new depth's layer happens once between stages.
    if (!g_DepthChanges.Contains(instance)) {
        g_DepthChanges.Append(instance);
    }
}

int32_t Run_GetDepthChangeCount()
{
    return g_DepthChanges.count;
}

CInstance* Run_GetDepthChange(int32_t index)
{
    return index >= 0 && index < g_DepthChanges.count ? g_DepthChanges.items[index] : nullptr;
}

void Run_RemoveFromDepthChanges(CInstance* instance)
{
    g_DepthChanges.RemoveAll(instance);
}

void Run_NoteParticleDepthChange(int32_t systemId)
{
    // Listed once: the system moves to its depth's layer once between stages.
    if (!g_ParticleDepthChanges.Contains(systemId)) {
        g_ParticleDepthChanges.Append(systemId);
    }
}

int32_t Run_GetParticleDepthChangeCount()
{
    return g_ParticleDepthChanges.count;
}

int32_t Run_GetParticleDepthChange(int32_t index)
{
    // An index out of range gives -1 here, where the pointer lists give null.
    return index >= 0 && index < g_ParticleDepthChanges.count ? g_ParticleDepthChanges.items[index] : -1;
}

void Run_QueueElementDestruction(void* element)
{
    // The flag stands in for a search of the list, so a repeated request costs one test. Null is
    // tested first because the flags are read through the pointer.
    if (element == nullptr || (*ElementFlags(element) & ELEMENT_FLAG_DESTROY_QUEUED) != 0) {
        return;
    }
    // Append reports no failure, so the count shows whether the element really went in.
    const int32_t before = g_ElementDestructions.count;
    g_ElementDestructions.Append(element);
    if (g_ElementDestructions.count > before) {  // a flag without a list entry would hide it for good
        *ElementFlags(element) |= ELEMENT_FLAG_DESTROY_QUEUED;
    }
}

void Run_UnqueueElementDestruction(void* element)
{
    if (element == nullptr) {
        return;
    }
    // A clear flag means the element is not listed, which spares the search through the list.
    if ((*ElementFlags(element) & ELEMENT_FLAG_DESTROY_QUEUED) != 0) {
        g_ElementDestructions.RemoveAll(element);
    }
    *ElementFlags(element) &= ~ELEMENT_FLAG_DESTROY_QUEUED;
}

int32_t Run_GetElementDestructionCount()
{
    return g_ElementDestructions.count;
}

void* Run_GetElementDestruction(int32_t index)
{
    return index >= 0 && index < g_ElementDestructions.count ? g_ElementDestructions.items[index] : nullptr;
}

// Covers the three lists that hold instances; particle systems and layer elements are queued
// separately and stay.
void Run_RemoveFromDeferredLists(CInstance* instance)
{
    g_ActivationChanges.RemoveAll(instance);
    g_DepthChanges.RemoveAll(instance);
    g_ObjectChanges.RemoveAll(instance);
}

void Run_ForgetInstance(CInstance* instance)
{
    // Between rooms there is no room to unlink from, but the deferred lists can still name the
    // instance and are cleared of it in either case.
    if (Run_CurrentRoom != nullptr) {
        Run_CurrentRoom->UnlinkInstance(instance);
    }
    Run_RemoveFromDeferredLists(instance);
}

// Drops the entries of the three instance lists only and keeps their memory for the next step;
// queued particle systems and elements remain.
void Run_ClearDeferredLists()
{
    g_ActivationChanges.count = 0;
    g_ObjectChanges.count = 0;
    g_DepthChanges.count = 0;
}

void Run_ClearActivationChanges()
{
    g_ActivationChanges.count = 0;
}

void Run_ClearObjectChanges()
{
    g_ObjectChanges.count = 0;
}

void Run_ClearDepthChanges()
{
    g_DepthChanges.count = 0;
}

void Run_ClearParticleDepthChanges()
{
    g_ParticleDepthChanges.count = 0;
}

// The elements themselves are not touched, so their queued flag stays set. Calling this while a
// listed element lives on would make Run_QueueElementDestruction turn it away from then on, unless
// Run_UnqueueElementDestruction clears the flag.
void Run_ClearElementDestructions()
{
    g_ElementDestructions.count = 0;
}
