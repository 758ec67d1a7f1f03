// What the script core asks of the runner about the instances a target names: the one narrow way from with, variable access and instance look-ups to the room and object lists.
//
// Declared here, below the runner; implemented by the runner core (Files/Run/CInstanceIterator.cpp
// and Files/Run/InstanceTargets.cpp), which owns rooms, object definitions and the step's lists.
#pragma once

#include <cstdint>

class CInstance;
class CObject;
class KVObjectBase;
struct CObjectInstanceNode;

// CInstanceIterator: walks the instances a target names (self, other, all, the global scope, an id
// or an object index).
class CInstanceIterator {
public:
    // Positions on the first instance of the target. Object targets also reach instances changed
    // into the object or being reactivated during this step, and with includeDeactivated the
    // matching deactivated instances last.
    void Init(int32_t target, KVObjectBase* self, KVObjectBase* other, bool includeDeactivated);
    // The object at the current position (an instance, or self, other or the global scope for
    // those targets); null when the iteration is over.
    KVObjectBase* Current();
    // Steps past the current object.
    void Next();

private:
    enum State : int32_t {
        kAll = -2,
        kSingle = -1,
        kDefinitionList = 0,
        kChanged = 1,
        kReactivated = 2,
        kDeactivated = 3,
        kDone = 4,
    };

    bool Matches(const CInstance* instance) const;

    CObjectInstanceNode* m_node = nullptr;
    CInstance* m_instance = nullptr;
    CInstance* m_deactivatedCursor = nullptr;
    CObject* m_definition = nullptr;
    KVObjectBase* m_single = nullptr;
    int32_t m_target = 0;
    int32_t m_state = kSingle;
    int32_t m_position = 0;
    bool m_includeDeactivated = false;
};

// The first object a with-target names that is not destroyed or excluded from lookups: self, other,
// the global scope, the first active room instance, the instance of an id, or the first instance of
// an object or of its descendants. Null when there is none.
KVObjectBase* Scope_GetFirstInstance(int32_t target, KVObjectBase* self, KVObjectBase* other);

// Whether a room is current.
bool Target_HasRoom();
// The first instance of the current room's active list (null without a room); the list goes on
// through CInstance::next.
CInstance* Target_FirstActiveInstance();
// The name of an object index ("<undefined>" when none has it).
const char* Target_ObjectName(int32_t objectIndex);
// The name of an object index, or null when no object has that index or it has no name.
const char* Target_ObjectNameOrNull(int32_t objectIndex);
// Whether the instance's object is objectIndex or descends from it.
bool Target_DescendsFrom(const CInstance* instance, int32_t objectIndex);
// Visits the instances of objectIndex and its descendants: the object's instance list, then the
// instances changed into an object this step and those being reactivated, each when it descends
// from objectIndex. The lists may change while visit runs (a node's successor is read first).
// visit returns true to stop the walk.
using TargetVisitor = bool (*)(CInstance* instance, void* context);
void Target_ForEachOfObject(int32_t objectIndex, TargetVisitor visit, void* context);
