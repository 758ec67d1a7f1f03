// The JSON form of a struct: its members and those of its prototypes.
#include "Files/IO/Json/StructJson.h"

#include "Files/Code/Script.h"
#include "Files/IO/Json/JsonConvert.h"

#include <json-c/json.h>

#include <memory>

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
    struct OwnedValue {
        RValue value = RValue_MakeUndefined();
        ~OwnedValue() { RValue_Free(&value); }
    } read;
    RValue_GetWithProperty(&read.value, variable, object, ARRAY_NO_INDEX);
    return JSON_RValueToObject(name, &read.value);
}

}  // namespace

json_object* Struct_ToJSON(KVObjectBase* object)
{
    // Freed when a getter's error unwinds through the conversion.
    std::unique_ptr<json_object, int (*)(json_object*)> owned(json_object_new_object(), &json_object_put);
    json_object* tree = owned.get();
    int32_t depth = 0;
    for (KVObjectBase* holder = object; holder != nullptr && depth < KVOBJECT_PROTOTYPE_CHAIN_LIMIT;
         holder = holder->prototype, ++depth) {
        if (holder->variables == nullptr) {
            continue;
        }
        for (auto& entry : *holder->variables) {
            if (!IsMember(entry.key, entry.value)) {
                continue;
            }
            const char* name = Code_Variable_GetName(holder, entry.key);
            if (json_object_object_get_ex(tree, name, nullptr)) {
                continue;
            }
            json_object_object_add(tree, name, MemberToJSON(object, name, entry.value));
        }
    }
    return owned.release();
}
