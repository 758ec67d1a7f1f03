// CInstanceIterator: walks the instances a target names (self, other, all, the global scope, an id or an object index).
#pragma once

#include <cstdint>

class CInstance;
class CObject;
class KVObjectBase;
struct CObjectInstanceNode;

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
