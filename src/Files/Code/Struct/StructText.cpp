// The text form of a struct.
#include "Files/Code/Struct/StructText.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RecursionGuard.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/TextBuilder.h"
#include "Files/Code/Variable/VariableNames.h"

#include <cstring>

namespace {

// Names with this prefix belong to the engine and are not printed.
constexpr const char* kHiddenNamePrefix = "@@";

bool IsPrinted(int32_t id, const RValue* value, const char* name)
{
    return value->Kind() != KIND_UNSET && id != CODE_STATIC_INIT_MARKER_ID && name != nullptr &&
           std::strncmp(name, kHiddenNamePrefix, std::strlen(kHiddenNamePrefix)) != 0;
}

// Keeps the struct on the recursion guard while its members print, unless a caller put it there
// (the value-to-text routine does before it calls "toString").
class GuardIfMissing {
public:
    explicit GuardIfMissing(const KVObjectBase* object)
        : m_object(RecursionGuard_Contains(object) ? nullptr : object),
          m_position(m_object != nullptr ? RecursionGuard_Push(m_object) : -1)
    {
    }
    ~GuardIfMissing()
    {
        if (m_object != nullptr) {
            RecursionGuard_Pop(m_position, m_object);
        }
    }
    GuardIfMissing(const GuardIfMissing&) = delete;
    GuardIfMissing& operator=(const GuardIfMissing&) = delete;

private:
    const KVObjectBase* m_object;
    int32_t m_position;
};

}  // namespace

BUILTIN_FUNCTION(Struct_ToText)
{
    KVObjectBase* selfObject = Instance_AsObject(self);
    TextBuilder text;
    text.Append("{ ");
    if (selfObject != nullptr && selfObject->variables != nullptr) {
        GuardIfMissing guard(selfObject);
        bool first = true;
        for (auto& entry : *selfObject->variables) {
            const char* name = Code_Variable_GetName(selfObject, entry.key);
            if (!IsPrinted(entry.key, entry.value, name)) {
                continue;
            }
            if (!first) {
                text.Append(", ");
            }
            first = false;
            text.Append(name);
            text.Append(" : ");
            // A member prints in its own text form, so a string member is not quoted
            // ({ a : 1, b : hello }); the strings inside an array member stay quoted, as arrays
            // always print them.
            text.AppendValue(entry.value);
        }
    }
    text.Append(" }");
    RValue_SetString(&result, text.Text());
}
