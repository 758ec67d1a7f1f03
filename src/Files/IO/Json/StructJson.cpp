// The JSON form of a struct: its members and those of its prototypes.
#include "Files/IO/Json/StructJson.h"

#include "Files/Code/Script.h"
#include "Files/IO/Json/JsonCallScope.h"
#include "Files/IO/Json/JsonConvert.h"

#include <json-c/json.h>

#include <memory>
#include <string>
#include <vector>

namespace {

bool IsMember(int32_t id, const RValue* value)
{
    if (value->Kind() == KIND_UNSET || id == CODE_STATIC_INIT_MARKER_ID) {
        return false;
    }
    return value->Kind() != KIND_OBJECT || value->obj == nullptr || value->obj->kind != OBJECT_KIND_METHOD;
}

// Converts the member's value; it is released however the conversion ends.
json_object* MemberToJSON(KVObjectBase* object, const char* name, const RValue* variable)
{
    ScopedRValue read;
    RValue_GetWithProperty(&read.value, variable, object, ARRAY_NO_INDEX);
    return JSON_RValueToObject(name, &read.value);
}

// The ids of the holder's variables as they are now: a filter or a getter may add or delete
// variables (and so rebuild the map) while the members are converted.
std::vector<int32_t> VariableIds(const KVObjectBase* holder)
{
    std::vector<int32_t> ids;
    ids.reserve(static_cast<size_t>(holder->VariableCount()));
    for (auto& entry : *holder->variables) {
        ids.push_back(entry.key);
    }
    return ids;
}

}  // namespace

json_object* Struct_ToJSON(KVObjectBase* object)
{
    // Freed when a getter's or a filter's error unwinds through the conversion.
    std::unique_ptr<json_object, int (*)(json_object*)> owned(json_object_new_object(), &json_object_put);
    json_object* tree = owned.get();
    const JsonCallState& call = JsonCall_Current();
    int32_t depth = 0;
    for (KVObjectBase* holder = object; holder != nullptr && depth < KVOBJECT_PROTOTYPE_CHAIN_LIMIT;
         holder = holder->prototype, ++depth) {
        if (holder->variables == nullptr) {
            continue;
        }
        for (const int32_t id : VariableIds(holder)) {
            // Each member is looked up again: it may be gone, or hold another value, by now.
            const RValue* variable = holder->variables != nullptr ? holder->FindVar(id) : nullptr;
            if (call.Stopped()) {
                return owned.release();
            }
            if (variable == nullptr || !IsMember(id, variable)) {
                continue;
            }
            // A copy: a filter that names new variables may move the table the name lives in.
            const std::string name = Code_Variable_GetName(holder, id);
            if (json_object_object_get_ex(tree, name.c_str(), nullptr)) {
                continue;
            }
            json_object* member = MemberToJSON(object, name.c_str(), variable);
            json_object_object_add(tree, name.c_str(), member);
        }
    }
    return owned.release();
}
