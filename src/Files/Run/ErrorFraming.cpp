// The header of error reports: the running event, object, room, time line or shader, and the action number.
#include "Files/Run/ErrorFraming.h"

#include "Files/Code/Script.h"
#include "Files/Run/EventName.h"
#include "Files/Object/CObject.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RoomChange.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Code blocks of object events carry this prefix and end with their action number.
constexpr const char* kObjectCodePrefix = "tdl_Object";
// Must equal the character count of kObjectCodePrefix, because strncmp compares just this many
// characters; changing the prefix means changing this number too.
constexpr size_t kObjectCodePrefixLength = 10;
constexpr const char* kUndefinedName = "<undefined>";

// Game-thread state of the last shader compilation.
bool g_ShaderIsFragment = false;
// Held as a string of its own, so a report raised later does not depend on the caller's buffer
// still existing.
std::string g_ShaderName;

// The action counter + 1, or the number an object event's code block name ends with.
int32_t ActionNumber(const char* codeName)
{
    // The number in the name wins over the counter; a null name or one without the prefix falls
    // through to the counter.
    if (codeName != nullptr && std::strncmp(codeName, kObjectCodePrefix, kObjectCodePrefixLength) == 0) {
        // Walks back from the terminating zero over the trailing digits: for "tdl_Object_a_12" it
        // stops behind the last underscore, with digits pointing at "12".
        const char* digits = codeName + std::strlen(codeName);
        while (digits > codeName && digits[-1] >= '0' && digits[-1] <= '9') {
            --digits;
        }
        // Builds the decimal value from left to right, "12" giving 1 and then 1 * 10 + 2 = 12. A
        // name that ends without a digit leaves the loop unentered and yields 0.
        int32_t number = 0;
        for (const char* c = digits; *c != '\0'; ++c) {
            number = number * 10 + (*c - '0');
        }
        return number;
    }
    // The counter is 0 for the first action, while reports count from 1.
    return Event_GetActionCounter() + 1;
}

const char* AssetName(const char* typeName, int32_t index)
{
    const char* name = Value_GetAssetName(static_cast<uint32_t>(Ref_FindTypeByName(typeName)), index);
    // The result goes straight to a %s, so a missing name is replaced by a placeholder instead of
    // passing null on.
    return name != nullptr ? name : kUndefinedName;
}

}  // namespace

void Error_SetShaderContext(bool fragment, const char* name)
{
    g_ShaderIsFragment = fragment;
    g_ShaderName = name != nullptr ? name : "";
}

void Error_FrameHeader(char* header, size_t size, const char* text, const char* codeName)
{
    const CurrentEvent event = Event_GetCurrent();
    switch (event.type) {
    case EVENT_TYPE_ROOM_CREATION:
        std::snprintf(header, size, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                      AssetName("room", Run_GetCurrentRoomIndex()), text);
        break;
    case EVENT_TYPE_SHADER_COMPILE:
        std::snprintf(header, size, "%s%s%s\n\n\n%s\n", "",
                      g_ShaderIsFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                         : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                      g_ShaderName.c_str(), text);
        break;
    case EVENT_TYPE_TIMELINE:
        // During a moment the current event holds the time line's index in objectIndex and the
        // step in subtype, so the index is looked up as a time line and not as an object.
        std::snprintf(header, size, "%sERROR in action number %d\nat time step%d of time line %s:\n%s", "",
                      ActionNumber(codeName), event.subtype, AssetName("timeline", event.objectIndex), text);
        break;
    default:
        std::snprintf(header, size, "%sERROR in action number %d\nof %s for object %s:\n%s", "",
                      ActionNumber(codeName), Event_GetName(event.type, event.subtype),
                      Object_GetName(event.objectIndex), text);
        break;
    }
}
