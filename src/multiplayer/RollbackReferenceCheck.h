// Rollback::ReferenceCheck: warns about instance references in persistent managed instances that a rollback state cannot keep.
#pragma once

#include "Files/Code/Script.h"

#include <vector>

namespace Rollback {

// A state names only the managed instances of the current room: an instance reference to any other
// is saved as undefined. The check walks the variables of the instances it is given (and the arrays
// and structs they reach, each once) and prints a warning on the error console for every such
// reference. It changes nothing; one check serves one walk.
class ReferenceCheck {
public:
    // The managed instances of the room (as a state collects them).
    explicit ReferenceCheck(const std::vector<CInstance*>& managed);
    ReferenceCheck(const ReferenceCheck&) = delete;
    ReferenceCheck& operator=(const ReferenceCheck&) = delete;

    // The instance's variables, the instance as self.
    void CheckObject(CInstance* instance);
    // Every set variable of the map, named by its own id.
    void CheckVariables(KVObjectBase* self, VarMap* map);
    // One value, named in a warning by the variable that holds it (or the array or struct variable
    // it was reached through). Instances held as objects are not followed.
    void CheckValue(KVObjectBase* self, int32_t variableId, const RValue* value);
    // The identity (an array holder or an object) is the self object or was walked already.
    bool WasVisited(KVObjectBase* self, KVObjectBase* identity) const;

private:
    CHashMap<KVObjectBase*, bool, ObjectSetKeys> m_visited;
    CHashMap<int, bool> m_managedIds;
};

}  // namespace Rollback
