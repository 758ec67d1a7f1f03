// KVObjectBase: variables by slot id, prototype lookups, marking, freeing and the setter family.
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/InstanceCast.h"

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Struct/CWeakRef.h"
#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/GC/GCObjectContainer.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/Property.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/Nursery.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/RValuePool.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Platform/MemoryManager.h"

#include <atomic>
#include <unordered_map>

namespace {

// The last layout stamp taken (objects are made and freed on several threads).
std::atomic<uint64_t> g_LayoutStamp{0};

// Prototype chains are short; a chain longer than this is taken to be a cycle and ends the walk.
constexpr int32_t kPrototypeChainLimit = 1024;

// Null until SetDefaultPropertyHooks is called. Objects copy these pointers when they are set up,
// so a later change does not reach objects that already have their hooks.
PropertyGetHook g_DefaultGet = nullptr;
PropertyDeleteHook g_DefaultDelete = nullptr;
PropertyDefineHook g_DefaultDefine = nullptr;

// While this is null, CopyVarsFrom copies the variables with its own loop.
KVObjectBase::VariableCloner g_Cloner = nullptr;

// The variable-name registry generation each class prototype was built under: a prototype's
// variables are keyed by the ids its property names had then.
std::unordered_map<KVObjectBase**, uint32_t>& PrototypeGenerations()
{
    // Allocated once and never deleted, so the map stays usable while other static objects are
    // destroyed at exit. The key is the address of a class's cache pointer, which identifies the
    // class even when its prototype is replaced.
    static auto* generations = new std::unordered_map<KVObjectBase**, uint32_t>();
    return *generations;
}

// A class prototype built before the name registry was last emptied keys its properties by ids that
// name other variables now (a game loaded again in the same process): the class gets a new one.
void DropStalePrototype(KVObjectBase** prototypeCache)
{
    if (*prototypeCache == nullptr) {
        return;
    }
    const auto built = PrototypeGenerations().find(prototypeCache);
    // A prototype without a recorded generation is dropped as well. For one built under generation
    // 1 while the registry is at 2, the root is removed and the cache cleared, and
    // InitWithPrototype then builds a new one.
    if (built == PrototypeGenerations().end() || built->second != Code_Variable_Generation()) {
        GC_RemoveRoot(*prototypeCache);
        *prototypeCache = nullptr;
    }
}

void SetBit(uint32_t* markBits, int32_t bitCount, int32_t slot)
{
    // An object outside the registry has a negative slot and gets no bit. Otherwise the slot picks
    // a word and a bit in it: slot 37 sets bit 5 of word 1.
    if (markBits != nullptr && slot >= 0 && slot < bitCount) {
        markBits[slot / 32] |= 1u << (slot % 32);
    }
}

}  // namespace

uint64_t KVObjectBase_NewLayoutStamp()
{
    // fetch_add returns the value before the addition, so the first stamp handed out is 1. Relaxed
    // order is enough because the stamps need to differ but do not order any other memory.
    return g_LayoutStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

KVObjectBase::KVObjectBase(int32_t slotCount, uint32_t defaultVariableKind)
    : slotCount(slotCount),
      largestSlotCount(slotCount),
      creationStamp(GC_GetState().collectionCounter),
      defaultVariableKind(defaultVariableKind)
{
}

KVObjectBase::~KVObjectBase()
{
    // The object leaves the mark queue, the registry, the generation bookkeeping and its weak
    // references before its memory goes, so none of them keeps a pointer to it. Objects that were
    // never registered have a negative registrySlot and skip that step.
    GC_UnqueueMark(this);
    if (registrySlot >= 0) {
        GCRegistry_Release(&g_GCRegistry, this);
    }
    GCGeneration_ForgetObject(this);
    DetachWeakRefs();
    ReleaseVariables(false, nullptr);
}

RValue* KVObjectBase::FindVar(int32_t id)
{
    if (variables == nullptr) {
        return nullptr;
    }
    // The map stores pointers to pooled values, not the values themselves, so a returned pointer
    // stays good when the map grows. It ends when the variable is released or replaced by
    // CopyVarsFrom.
    RValue** found = variables->Find(id);
    return found != nullptr ? *found : nullptr;
}

RValue* KVObjectBase::NewVariable(int32_t id)
{
    if (variables == nullptr) {
        variables = new VarMap(KVOBJECT_SMALL_MAP_SLOTS);
    }
    RValue* slot = RValuePool_Alloc();
    if (slot == nullptr) {
        return nullptr;
    }
    // All the fields are written here, so a new variable does not depend on what the pooled slot
    // held before. Its kind is the default that the object was created with.
    slot->i64 = 0;
    slot->flags = 0;
    slot->kind = defaultVariableKind;
    // If the map can't take the entry, the slot goes straight back to the pool, since nothing else
    // would know of it.
    if (!variables->Insert(id, slot)) {
        RValuePool_Free(slot, nullptr);
        return nullptr;
    }
    LayoutChanged();
    return slot;
}

RValue* KVObjectBase::FindVarInChain(int32_t id)
{
    RValue* variable = FindVar(id);
    int32_t depth = 0;
    // The object's own variable hides one with the same id on a prototype, and nearer prototypes
    // hide farther ones.
    for (KVObjectBase* p = prototype; variable == nullptr && p != nullptr && depth < kPrototypeChainLimit;
         p = p->prototype, ++depth) {
        variable = p->FindVar(id);
    }
    return variable;
}

// Looks along the prototype chain, but creates a missing variable on this object, so even a read
// can add one. When the variable holds a property object, the caller gets a temporary with the
// getter's result; writing to that temporary does not change the property.
RValue* KVObjectBase::GetVarRef(int32_t slot)
{
    RValue* variable = FindVarInChain(slot);
    if (variable == nullptr) {
        variable = NewVariable(slot);
    }
    if (variable == nullptr || variable->Kind() != KIND_OBJECT || variable->obj == nullptr ||
        variable->obj->kind != OBJECT_KIND_PROPERTY) {
        return variable;
    }
    // A property is read through its getter into a value that lives until the next frame.
    auto* temporary = reinterpret_cast<RValue*>(Nursery_Alloc(sizeof(RValue)));
    if (temporary == nullptr) {
        return variable;
    }
    *temporary = RValue_MakeUnset();
    // This object is passed along even when the property was found on a prototype, so the getter
    // works on the object being read.
    RValue_ArrayIndex(temporary, variable, this, ARRAY_NO_INDEX, false, false);
    return temporary;
}

RValue* KVObjectBase::GetOrCreateVarRef(int32_t slot)
{
    return GetOrCreateVarById(slot);
}

// Looks at own variables only. A variable of the same id on a prototype is left alone, and the new
// one hides it from then on.
RValue* KVObjectBase::GetOrCreateVarById(int32_t id)
{
    RValue* variable = FindVar(id);
    return variable != nullptr ? variable : NewVariable(id);
}

RValue* KVObjectBase::GetOrCreateVarByName(const char* name)
{
    int32_t id = Code_Variable_FindOrAdd(this, name);
    return id >= 0 ? GetOrCreateVarById(id) : nullptr;
}

RValue* KVObjectBase::FindVarByName(const char* name)
{
    int32_t id = Code_Variable_FindAny(this, name);
    return id >= 0 ? FindVar(id) : nullptr;
}

bool KVObjectBase::HasVar(const char* name)
{
    RValue* variable = FindVarByName(name);
    // A variable that was made unset, as JS_Delete does, still has a slot but counts as absent.
    return variable != nullptr && variable->Kind() != KIND_UNSET;
}

bool KVObjectBase::Mark(uint32_t* markBits, int32_t bitCount)
{
    // The flag works for one call: it lets this object past the generation test and is cleared at
    // once. Otherwise objects of a generation older than the one being collected are skipped.
    if (GC_GetState().forceFullMark) {
        GC_GetState().forceFullMark = false;
    } else if (generation > GC_GetState().collectedGeneration) {
        return false;
    }
    // A stamp equal to the current collection counter means the object was already reached. This
    // ends the marking of objects that refer to each other in a circle.
    if (markStamp == GC_GetState().collectionCounter) {
        return false;
    }
    markStamp = GC_GetState().collectionCounter;
    ++GC_GetState().markedCount;
    flags &= ~KVOBJECT_FLAG_DISPOSED;
    SetBit(markBits, bitCount, registrySlot);
    GC_QueueMark(prototype);
    if (variables != nullptr) {
        for (auto& entry : *variables) {
            GC_MarkRValue(entry.value);
        }
    }
    // The list holds raw pointers to the weak reference objects, so they are marked along with
    // their target; DetachWeakRefs later writes through those pointers.
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        GC_QueueMark(weakRefs[i]);
    }
    return true;
}

// Sets the stamp and the bit without the generation test and without visiting anything the object
// refers to. MarkChildren uses it to go one level down and no further.
bool KVObjectBase::MarkThisOnly(uint32_t* markBits, int32_t bitCount)
{
    if (markStamp == GC_GetState().collectionCounter) {
        return false;
    }
    markStamp = GC_GetState().collectionCounter;
    SetBit(markBits, bitCount, registrySlot);
    return true;
}

bool KVObjectBase::MarkChildren(uint32_t* markBits, int32_t bitCount)
{
    if (prototype != nullptr) {
        prototype->MarkThisOnly(markBits, bitCount);
    }
    if (variables != nullptr) {
        for (auto& entry : *variables) {
            uint32_t kindOfValue = entry.value->Kind();
            if ((kindOfValue == KIND_OBJECT || kindOfValue == KIND_ACCESSOR) && entry.value->obj != nullptr) {
                entry.value->obj->MarkThisOnly(markBits, bitCount);
            }
        }
    }
    return true;
}

void KVObjectBase::ReleaseVariables(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    if (variables == nullptr) {
        return;
    }
    // Announced before the slots go back to the pool, where they may be handed out again for other
    // variables.
    LayoutChanged();
    for (auto& entry : *variables) {
        RValue* value = entry.value;
        // Without a deferred list the values are released here. With one, values whose release
        // would touch shared data are handed to the list, and the slots go to the list's own slots
        // instead of directly to the pool.
        if (deferred == nullptr) {
            RValue_Free(value);
        } else if (RValue_ReleaseTouchesShared(value)) {
            GCDeferredFreeList_AddValue(deferred, value);
        }
        *value = RValue_MakeUndefined();
        RValuePool_Free(value, deferred != nullptr ? &deferred->slots : nullptr);
    }
    // A map still at its starting capacity is emptied and kept for the next use of the object. One
    // that has grown is deleted, so a reused object does not hold on to a large table.
    if (keepSmallMap && variables->GetCapacity() == KVOBJECT_SMALL_MAP_SLOTS) {
        variables->Empty();
    } else {
        delete variables;
        variables = nullptr;
    }
}

// Empties the object but does not delete it, which leaves a shell that can be used again. The
// prototype is merely let go, as the collector owns it.
void KVObjectBase::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    prototype = nullptr;
}

void KVObjectBase::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
}

void KVObjectBase::ThreadFreeVars(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    if (deferred == nullptr) {
        DetachWeakRefs();
    } else if (weakRefCount > 0) {
        // GC_PrepareThreadRecycle detaches on the main thread; this only keeps a shell that skipped
        // it from being reused under live weak references.
        KVObjectBase::DetachWeakRefs();
    }
    ReleaseVariables(keepSmallMap, deferred);
    prototype = nullptr;
}

// The caller must not touch the object afterwards: without a deferred list it is already deleted
// when this returns.
void KVObjectBase::DeleteOrPark(GCDeferredFreeList* deferred)
{
    if (deferred != nullptr) {
        GCDeferredFreeList_AddObject(deferred, this);
    } else {
        delete this;
    }
}

void KVObjectBase::DetachWeakRefs()
{
    if (weakRefs == nullptr) {
        weakRefCount = 0;
        return;
    }
    // Clearing each target tells the weak references that their object is gone. The list is then
    // empty, so a second call, such as the destructor's after Free, does nothing more.
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        weakRefs[i]->target = nullptr;
    }
    MEMORY_FREE(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
}

RValue* KVObjectBase::GetDisposeMethod()
{
    // Just the object's own variable counts; a dispose method on a prototype is not found here. A
    // variable that holds something other than an object gives null.
    int32_t id = Code_Variable_Find("@@Dispose@@");
    if (id < 0) {
        return nullptr;
    }
    RValue* variable = FindVar(id);
    return variable != nullptr && variable->Kind() == KIND_OBJECT ? variable : nullptr;
}

// Shared first half of the typed setters: it releases the old value and leaves an undefined one
// with the new flags, into which the caller writes payload and kind. An object that is not
// extensible refuses even a change to an existing variable. A negative id, which a failed name
// lookup gives, is refused too.
RValue* KVObjectBase::PrepareSetter(int32_t id, uint32_t variableFlags)
{
    if (!IsExtensible() || id < 0) {
        return nullptr;
    }
    RValue* variable = GetOrCreateVarById(id);
    if (variable == nullptr) {
        return nullptr;
    }
    RValue_Free(variable);
    *variable = RValue_MakeUndefined();
    variable->flags = variableFlags;
    return variable;
}

RValue* KVObjectBase::AddValueById(int32_t id, const RValue* value, uint32_t variableFlags)
{
    if (!IsExtensible() || id < 0) {
        return nullptr;
    }
    RValue* variable = GetOrCreateVarById(id);
    if (variable == nullptr) {
        return nullptr;
    }
    {
        // RValue_Set deals with the old value itself, so PrepareSetter is not used. The scope
        // makes this object the owner for the write barrier during the copy.
        GCContextScope context(this);
        RValue_Set(variable, value);
    }
    variable->flags = variableFlags;
    return variable;
}

RValue* KVObjectBase::AddIntById(int32_t id, int64_t value, uint32_t variableFlags)
{
    // Stored as a double, so whole numbers beyond 2^53 may be rounded: 9007199254740993 becomes
    // 9007199254740992. AddInt64ById keeps all 64 bits.
    return AddRealById(id, static_cast<double>(value), variableFlags);
}

RValue* KVObjectBase::AddRealById(int32_t id, double value, uint32_t variableFlags)
{
    RValue* variable = PrepareSetter(id, variableFlags);
    if (variable != nullptr) {
        variable->real = value;
        variable->kind = KIND_NUMBER;
    }
    return variable;
}

RValue* KVObjectBase::AddObjectById(int32_t id, KVObjectBase* object, uint32_t variableFlags)
{
    RValue* variable = PrepareSetter(id, variableFlags);
    if (variable != nullptr) {
        variable->obj = object;
        variable->kind = KIND_OBJECT;
        // The collector has to learn of the new reference, because the pointer was written
        // directly and not through RValue_Set.
        GC_WriteBarrier(this, object);
    }
    return variable;
}

RValue* KVObjectBase::AddStringById(int32_t id, const char* text, uint32_t variableFlags)
{
    RValue* variable = PrepareSetter(id, variableFlags);
    if (variable != nullptr) {
        RValue_InitString(variable, text);
        // Set once more after RValue_InitString, so the requested flags hold whatever that call
        // leaves in the flags word.
        variable->flags = variableFlags;
    }
    return variable;
}

RValue* KVObjectBase::AddInt64ById(int32_t id, int64_t value, uint32_t variableFlags)
{
    RValue* variable = PrepareSetter(id, variableFlags);
    if (variable != nullptr) {
        variable->i64 = value;
        variable->kind = KIND_INT64;
    }
    return variable;
}

RValue* KVObjectBase::AddBoolById(int32_t id, bool value, uint32_t variableFlags)
{
    RValue* variable = PrepareSetter(id, variableFlags);
    if (variable != nullptr) {
        // A bool keeps its value in the real field as 1.0 or 0.0, so code that reads it must use
        // that field and not the integer one.
        variable->real = value ? 1.0 : 0.0;
        variable->kind = KIND_BOOL;
    }
    return variable;
}

RValue* KVObjectBase::AddRefById(int32_t id, uint32_t tag, int32_t index, uint32_t variableFlags)
{
    RValue* variable = PrepareSetter(id, variableFlags);
    if (variable != nullptr) {
        // The tag and the index are packed together into the single 64-bit payload.
        variable->i64 = RValue_RefPayload(tag, index);
        variable->kind = KIND_REF;
    }
    return variable;
}

RValue* KVObjectBase::AddValue(const char* name, const RValue* value, uint32_t variableFlags)
{
    // As in the other setters by name, the name gets its id before the extensible test, so it can
    // be registered even when the object then refuses the value.
    return AddValueById(Code_Variable_FindOrAdd(this, name), value, variableFlags);
}

RValue* KVObjectBase::AddInt(const char* name, int64_t value, uint32_t variableFlags)
{
    return AddIntById(Code_Variable_FindOrAdd(this, name), value, variableFlags);
}

RValue* KVObjectBase::AddReal(const char* name, double value, uint32_t variableFlags)
{
    return AddRealById(Code_Variable_FindOrAdd(this, name), value, variableFlags);
}

RValue* KVObjectBase::AddObject(const char* name, KVObjectBase* object, uint32_t variableFlags)
{
    return AddObjectById(Code_Variable_FindOrAdd(this, name), object, variableFlags);
}

RValue* KVObjectBase::AddString(const char* name, const char* text, uint32_t variableFlags)
{
    return AddStringById(Code_Variable_FindOrAdd(this, name), text, variableFlags);
}

RValue* KVObjectBase::AddInt64(const char* name, int64_t value, uint32_t variableFlags)
{
    return AddInt64ById(Code_Variable_FindOrAdd(this, name), value, variableFlags);
}

RValue* KVObjectBase::AddBool(const char* name, bool value, uint32_t variableFlags)
{
    return AddBoolById(Code_Variable_FindOrAdd(this, name), value, variableFlags);
}

RValue* KVObjectBase::AddRef(const char* name, uint32_t tag, int32_t index, uint32_t variableFlags)
{
    return AddRefById(Code_Variable_FindOrAdd(this, name), tag, index, variableFlags);
}

RValue* KVObjectBase::AddPtr(const char* name, void* pointer, uint32_t variableFlags)
{
    RValue* variable = PrepareSetter(Code_Variable_FindOrAdd(this, name), variableFlags);
    if (variable != nullptr) {
        // The pointer is stored as it is, with no write barrier, so the collector is not told
        // about what it points to.
        variable->ptr = pointer;
        variable->kind = KIND_PTR;
    }
    return variable;
}

void KVObjectBase::CopyVarsFrom(KVObjectBase* source, bool keepExistingMap)
{
    // Copying an object onto itself has to stop here, or the release below would destroy the
    // variables about to be copied.
    if (source == nullptr || source == this || source->variables == nullptr) {
        return;
    }
    // When the existing map is kept, the two sets are merged and the source wins. Variables 1 and
    // 2 here and 2 and 3 in the source end up as the old 1 with the source's 2 and 3.
    if (!keepExistingMap) {
        // The old variables are released rather than dropped with their map.
        ReleaseVariables(false, nullptr);
    }
    if (variables == nullptr) {
        variables = new VarMap(KVOBJECT_SMALL_MAP_SLOTS);
    }
    // Variables already here may get new slots.
    LayoutChanged();
    GCContextScope context(this);
    // An installed cloner replaces the loop below. By then the map exists and any old variables
    // that were to go have been released.
    if (g_Cloner != nullptr) {
        g_Cloner(this, source);
        return;
    }
    for (auto& entry : *source->variables) {
        RValue* slot = RValuePool_Alloc();
        if (slot == nullptr) {
            return;
        }
        RValue_CopyInit(slot, entry.value);
        if (RValue* old = FindVar(entry.key)) {
            // The old slot is given back before the insert, since the map would otherwise lose the
            // last pointer to it. Pointers to the replaced variable obtained earlier are no longer
            // valid.
            RValue_Free(old);
            RValuePool_Free(old, nullptr);
        }
        if (!variables->Insert(entry.key, slot)) {
            RValue_Free(slot);
            RValuePool_Free(slot, nullptr);
        }
    }
}

void KVObjectBase::AddWeakRef(CWeakRef* weakRef)
{
    // The count is widened to 64 bits before one is added, so the size can't wrap. If no memory is
    // available, the list and its count stay as they were.
    void* block = MEMORY_REALLOC(weakRefs, sizeof(CWeakRef*) * (static_cast<uint64_t>(weakRefCount) + 1));
    if (block == nullptr) {
        return;
    }
    weakRefs = static_cast<CWeakRef**>(block);
    weakRefs[weakRefCount++] = weakRef;
    GC_WriteBarrier(this, weakRef);
}

void KVObjectBase::RemoveWeakRef(CWeakRef* weakRef)
{
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        if (weakRefs[i] == weakRef) {
            // The last entry fills the gap, so the order is not kept: removing the first of A, B,
            // C leaves C, B.
            weakRefs[i] = weakRefs[--weakRefCount];
            break;
        }
    }
    if (weakRefCount == 0) {
        MEMORY_FREE(weakRefs);
        weakRefs = nullptr;
    }
}

void KVObjectBase::InstallDefaultHooks()
{
    getOwnProperty = g_DefaultGet;
    deleteProperty = g_DefaultDelete;
    defineProperty = g_DefaultDefine;
}

void KVObjectBase::SetDefaultPropertyHooks(PropertyGetHook get, PropertyDeleteHook del, PropertyDefineHook define)
{
    g_DefaultGet = get;
    g_DefaultDelete = del;
    g_DefaultDefine = define;
}

void KVObjectBase::SetVariableCloner(VariableCloner cloner)
{
    g_Cloner = cloner;
}

// Sets up an object of a built-in class. The first object of a class builds the shared prototype
// with its properties, and later ones take it from the cache until the name registry changes
// generation.
void KVObjectBase::InitWithPrototype(KVObjectBase** prototypeCache, const char* name, const char* prototypeName,
                                     const PropertyEntry* properties, int32_t propertyCount)
{
    flags |= KVOBJECT_FLAG_EXTENSIBLE;
    InstallDefaultHooks();
    className = name;
    DropStalePrototype(prototypeCache);
    if (*prototypeCache == nullptr) {
        KVObjectBase* classPrototype = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_SHARED_PROTOTYPE);
        classPrototype->prototype = Struct_GetRootPrototype();
        GC_WriteBarrier(classPrototype, classPrototype->prototype);
        classPrototype->className = prototypeName;
        classPrototype->getOwnProperty = g_DefaultGet;
        for (int32_t i = 0; i < propertyCount; ++i) {
            // Built-in variables keep their fixed ids; other property names get an id from the
            // name registry. That second kind is why a prototype becomes stale when the registry
            // is emptied.
            int32_t id = Variable_BuiltIn_Find(properties[i].name);
            if (id < 0) {
                id = Code_Variable_FindOrAdd(classPrototype, properties[i].name);
            }
            KVObjectBase* property = Property_Create(nullptr, properties[i].getter, properties[i].setter);
            classPrototype->AddObjectById(id, property);
        }
        // The prototype is made a root so that it survives collections even while no object of the
        // class exists.
        GC_AddRoot(classPrototype);
        *prototypeCache = classPrototype;
        // Recorded together with the cache entry; without it DropStalePrototype would discard the
        // prototype at the next object of the class.
        PrototypeGenerations()[prototypeCache] = Code_Variable_Generation();
    }
    prototype = *prototypeCache;
    GC_WriteBarrier(this, prototype);
}

KVObjectBase* KVObjectBase_Create(int32_t slotCount, uint32_t defaultVariableKind, int32_t kind)
{
    KVObjectBase* object = GC_TakeFreeShell(kind);
    if (object != nullptr) {
        // largestSlotCount never shrinks when a shell is reused: one that had 8 slots and is taken
        // for 3 gets slotCount 3 and keeps 8 here.
        if (slotCount > object->largestSlotCount) {
            object->largestSlotCount = slotCount;
        }
        object->slotCount = slotCount;
        object->prototype = nullptr;
        object->defaultVariableKind = defaultVariableKind;
        // The constructor does not run for a reused shell, so the fields it would set and the
        // layout change are handled by hand.
        object->LayoutChanged();
    } else {
        object = new KVObjectBase(slotCount, defaultVariableKind);
    }
    // Assigned as a whole and not merged, so a flag such as the disposed one does not carry over
    // from the shell's earlier life.
    object->flags = KVOBJECT_FLAG_EXTENSIBLE;
    GC_RegisterObject(object, kind);
    return object;
}

CInstance* Instance_IfInstance(CInstance* maybe)
{
    // The pointer may lead to an object of another kind despite its type, so the kind stored in
    // the object decides. Null is tested first and gives null.
    return maybe != nullptr && Instance_AsObject(maybe)->kind == OBJECT_KIND_INSTANCE ? maybe : nullptr;
}
