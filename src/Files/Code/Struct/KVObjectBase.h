// KVObjectBase: the garbage-collected object base of structs, instances, methods and engine proxies.
#pragma once

#include <cstdint>

#include "Files/Code/Struct/CInstanceBase.h"
#include "Files/Code/Value/RValue.h"
#include "Platform/CHashMap.h"

class CWeakRef;

// Object kinds (the kind field). The collector keeps one free list per kind.
enum KVObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_METHOD = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_CURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_KEYFRAME_DATA = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
    OBJECT_KIND_SKELETON_SKIN = 23,
    OBJECT_KIND_AUDIO_BUS = 26,
    OBJECT_KIND_AUDIO_EFFECT = 27,
    OBJECT_KIND_ZIPFILE = 28,
    OBJECT_KIND_SHARED_PROTOTYPE = 29,
};

constexpr int32_t OBJECT_KIND_COUNT = 30;

// Object flags.
constexpr uint32_t KVOBJECT_FLAG_EXTENSIBLE = 0x1;          // new variables may be added
constexpr uint32_t KVOBJECT_FLAG_DISPOSED = 0x2;            // its dispose method ran; cleared when marked
constexpr uint32_t KVOBJECT_FLAG_CONSTRUCTIBLE = 0x4;       // method objects: may be used with new
constexpr uint32_t KVOBJECT_FLAG_QUEUED = 0x10;             // waiting in the mark queue
constexpr uint32_t KVOBJECT_FLAG_REMEMBERED_TARGET = 0x20;  // in a generation set as a younger target
constexpr uint32_t KVOBJECT_FLAG_REMEMBERED_HOLDER = 0x40;  // in a generation set as an older holder

// Prototype chains are short; a walk longer than this is taken to be a cycle and ends.
constexpr int32_t KVOBJECT_PROTOTYPE_CHAIN_LIMIT = 1024;

// Variable map size of a new object, and the size a recycled shell keeps: most structs hold a few
// variables, so one small map serves them without growing.
constexpr int32_t KVOBJECT_SMALL_MAP_SLOTS = 8;

// Variable id that a static struct holds once its static initialisation has run. It is no member:
// printing and JSON leave it out.
constexpr int32_t CODE_STATIC_INIT_MARKER_ID = 99999;

// Per-object property hooks (their default bodies belong to the struct semantics).
// Get: the named own property into out, unset when absent.
using PropertyGetHook = void (*)(KVObjectBase* object, RValue* out, const char* name);
// Delete: result receives a bool; the return says whether the delete happened.
using PropertyDeleteHook = bool (*)(KVObjectBase* object, RValue* result, const char* name, bool strict);
// Define: 0 rejected, 1 done, 2 rejected under the throw flag (the caller raises the error).
using PropertyDefineHook = int (*)(KVObjectBase* object, const char* name, RValue* value, bool throwOnReject);

// A native property accessor: called as (self, other, result, 1, arguments), where arguments are
// value pointers: for a getter the index as an int64 value; for a setter the value, then the index.
using PropertyAccessor = void (*)(KVObjectBase* self, KVObjectBase* other, RValue* result, int argc, RValue** args);

// Where the collector thread parks what it may not release itself (see GCRecycle.h).
struct GCDeferredFreeList;

// A layout stamp no object had before (any thread may take one).
uint64_t KVObjectBase_NewLayoutStamp();

class KVObjectBase : public CInstanceBase {
public:
    KVObjectBase(int32_t slotCount, uint32_t defaultVariableKind);
    // Slot 0: frees every variable value, the map and the weak-reference array, releases the registry slot.
    ~KVObjectBase() override;
    KVObjectBase(const KVObjectBase&) = delete;
    KVObjectBase& operator=(const KVObjectBase&) = delete;

    // Slot 1: own variable, else the first along the prototype chain, else a new own variable.
    // A Property found there is read through its getter into a temporary (nursery) value.
    RValue* GetVarRef(int32_t slot) override;
    // Slot 2: own variable, created (with the map) when missing.
    RValue* GetOrCreateVarRef(int32_t slot) override;
    // Slot 3: marks this object for the current collection and queues what it refers to.
    virtual bool Mark(uint32_t* markBits, int32_t bitCount);
    // Slot 4: stamp and bitset only.
    virtual bool MarkThisOnly(uint32_t* markBits, int32_t bitCount);
    // Slot 5: MarkThisOnly on the prototype and on every object or accessor variable target.
    virtual bool MarkChildren(uint32_t* markBits, int32_t bitCount);
    // Slot 6: detaches weak references and releases every variable (keeping an 8-slot map when asked).
    virtual void Free(bool keepSmallMap);
    // Slot 7: Free for the collector thread: strings, arrays and owned pointers are parked on the
    // deferred list instead of being released there, and value slots go onto its slot chain. Weak
    // references are expected to be detached already, on the main thread (GC_PrepareThreadRecycle).
    virtual void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred);
    // Slot 8: clears the target of every weak reference to this object and frees the list.
    virtual void DetachWeakRefs();
    // Slot 9: the object's own "@@Dispose@@" variable when it holds an object; null otherwise.
    virtual RValue* GetDisposeMethod();

    // The base form of slot 7 that derived classes call before deleting or parking themselves.
    void ThreadFreeVars(bool keepSmallMap, GCDeferredFreeList* deferred);

    // Own variables.
    RValue* GetOrCreateVarById(int32_t id);
    RValue* GetOrCreateVarByName(const char* name);
    RValue* FindVar(int32_t id);
    // Own variable, else the first along the prototype chain; null when none (nothing is created).
    RValue* FindVarInChain(int32_t id);
    RValue* FindVarByName(const char* name);
    bool HasVar(const char* name);
    bool IsExtensible() const { return (flags & KVOBJECT_FLAG_EXTENSIBLE) != 0; }
    // A new layout stamp (see layoutStamp): whenever a variable is added, or a variable's slot is
    // given back (removed, replaced, all released).
    void LayoutChanged() { layoutStamp = KVObjectBase_NewLayoutStamp(); }
    int32_t VariableCount() const { return variables != nullptr ? variables->GetCount() : 0; }

    // The setter family: each releases the previous content, stores, sets the variable's flags word
    // and returns the variable; null (and nothing changed) when the object is not extensible.
    RValue* AddValueById(int32_t id, const RValue* value, uint32_t variableFlags = 0);
    RValue* AddIntById(int32_t id, int64_t value, uint32_t variableFlags = 0);
    RValue* AddRealById(int32_t id, double value, uint32_t variableFlags = 0);
    RValue* AddObjectById(int32_t id, KVObjectBase* object, uint32_t variableFlags = 0);
    RValue* AddStringById(int32_t id, const char* text, uint32_t variableFlags = 0);
    RValue* AddInt64ById(int32_t id, int64_t value, uint32_t variableFlags = 0);
    RValue* AddBoolById(int32_t id, bool value, uint32_t variableFlags = 0);
    RValue* AddRefById(int32_t id, uint32_t tag, int32_t index, uint32_t variableFlags = 0);
    RValue* AddValue(const char* name, const RValue* value, uint32_t variableFlags = 0);
    RValue* AddInt(const char* name, int64_t value, uint32_t variableFlags = 0);
    RValue* AddReal(const char* name, double value, uint32_t variableFlags = 0);
    RValue* AddObject(const char* name, KVObjectBase* object, uint32_t variableFlags = 0);
    RValue* AddString(const char* name, const char* text, uint32_t variableFlags = 0);
    RValue* AddInt64(const char* name, int64_t value, uint32_t variableFlags = 0);
    RValue* AddBool(const char* name, bool value, uint32_t variableFlags = 0);
    RValue* AddRef(const char* name, uint32_t tag, int32_t index, uint32_t variableFlags = 0);
    RValue* AddPtr(const char* name, void* pointer, uint32_t variableFlags = 0);

    // Gives this object a copy of every variable of source (a new map unless keepExistingMap).
    void CopyVarsFrom(KVObjectBase* source, bool keepExistingMap);

    // Registers a weak reference that points at this object.
    void AddWeakRef(CWeakRef* weakRef);
    // Unregisters it (the last entry moves into its place).
    void RemoveWeakRef(CWeakRef* weakRef);

    // Installs the default property hooks.
    void InstallDefaultHooks();

    // Makes the object extensible with the default hooks and the class name, and links it to the
    // class prototype held in *prototypeCache, building that prototype on first use from the table
    // (and again once the variable-name registry was emptied since: its ids would name other variables).
    struct PropertyEntry {
        const char* name;
        PropertyAccessor getter;
        PropertyAccessor setter;
    };
    void InitWithPrototype(KVObjectBase** prototypeCache, const char* name, const char* prototypeName,
                           const PropertyEntry* properties, int32_t propertyCount);

    // The default hooks every struct receives; set by the struct semantics at start-up.
    static void SetDefaultPropertyHooks(PropertyGetHook get, PropertyDeleteHook del, PropertyDefineHook define);

    // How CopyVarsFrom copies the variables once the destination's old ones are released (the
    // deep copy of the variable built-ins); null: a plain copy with references.
    using VariableCloner = void (*)(KVObjectBase* destination, KVObjectBase* source);
    static void SetVariableCloner(VariableCloner cloner);

    // Fields, in this order; other parts and the collector read and write them directly.
    VarMap* variables = nullptr;
    KVObjectBase* freeNext = nullptr;
    KVObjectBase* freePrevious = nullptr;
    KVObjectBase* prototype = nullptr;
    const char* className = nullptr;
    PropertyGetHook getOwnProperty = nullptr;
    PropertyDeleteHook deleteProperty = nullptr;
    PropertyDefineHook defineProperty = nullptr;
    CWeakRef** weakRefs = nullptr;
    uint32_t weakRefCount = 0;
    int32_t slotCount = 0;
    uint32_t flags = KVOBJECT_FLAG_EXTENSIBLE;
    int32_t largestSlotCount = 0;
    uint32_t markStamp = 0;
    int32_t generation = 0;
    uint32_t creationStamp = 0;
    int32_t registrySlot = -1;
    int32_t kind = OBJECT_KIND_STRUCT;
    uint32_t defaultVariableKind = KIND_UNSET;
    // Names the object's set of variable slots: every object, and every change of an object's set
    // (LayoutChanged), takes a stamp no object had before. A variable's slot never moves while the
    // set stays, so a slot found under one stamp is still that variable's while the object has the
    // stamp: the interpreter's member caches keep the object, its stamp and the slot.
    uint64_t layoutStamp = KVObjectBase_NewLayoutStamp();

protected:
    // Common part of Free and ThreadFreeVars; with a deferred list, nothing is released on this thread.
    void ReleaseVariables(bool keepSmallMap, GCDeferredFreeList* deferred);
    // Deletes this object now, or with a deferred list parks it for deletion on the main thread.
    void DeleteOrPark(GCDeferredFreeList* deferred);

private:
    RValue* NewVariable(int32_t id);
    // The variable to write by the setter family, with its old content released; null when not extensible.
    RValue* PrepareSetter(int32_t id, uint32_t variableFlags);
};

// A new object of the kind, reusing a shell from that kind's free list when there is one, registered
// with the collector.
KVObjectBase* KVObjectBase_Create(int32_t slotCount, uint32_t defaultVariableKind, int32_t kind);
