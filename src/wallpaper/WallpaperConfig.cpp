// The wallpaper's settings and subscriptions built from scripts and replaced by the companion's values.
#include "wallpaper/WallpaperConfig.h"

#include "Files/IO/Json/JsonConvert.h"
#include "Files/IO/Json/JsonText.h"
#include "Files/Object/CEvent.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Support/Support_Assert.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>

namespace {

// A bound on the error texts (a setting name is quoted in one).
constexpr int kErrorTextBytes = 512;

// Turns a script's settings definition into a struct, keeps it with the subscription data for
// scripts to read, and prepares the JSON sent to the companion. Each held struct wraps its content
// in a "value" member; the companion's updates replace that member as a whole and then perform an
// event. Everything lives in g_state, so before the first set the apply calls succeed without
// effect and the read calls return false. Failures come back as false with a text in error, for
// the caller to raise or log.
struct WallpaperState {
    KVObjectBase* configStruct = nullptr;
    KVObjectBase* subscriptionDataStruct = nullptr;
    std::string definitionPacket;
    // The settings as they were when the script set them. Later updates leave this text alone,
    // which lets a reset return to it through Wallpaper_ApplyConfigText.
    std::string configValuesText;
    std::string subscriptionsPacket;
};

WallpaperState g_state;

// The structs are kept alive by the collector's permanent roots while they are held here.
void Hold(KVObjectBase** slot, KVObjectBase* object)
{
    // The old object leaves the roots before its pointer is overwritten; afterwards nothing here
    // could name it, and it would stay rooted.
    if (*slot != nullptr) {
        GC_RemoveRoot(*slot);
    }
    *slot = object;
    if (object != nullptr) {
        GC_AddRoot(object);
    }
}

RValue* Member(KVObjectBase* object, const char* name)
{
    RValue* value = object->FindVarByName(name);
    // An unset variable counts as absent, so callers need just a null test.
    return value != nullptr && value->Kind() != KIND_UNSET ? value : nullptr;
}

const char* TextOf(const RValue* value)
{
    // Null covers both a missing value and one of another kind, so a lookup by Member can be
    // passed in unchecked.
    return value != nullptr && value->Kind() == KIND_STRING ? RValue_StringText(value) : nullptr;
}

bool IsObject(const RValue* value)
{
    return value != nullptr && value->Kind() == KIND_OBJECT && value->obj != nullptr;
}

// One setting's value into the settings struct: numbers, texts and integers as they are, bools as numbers.
bool AddSetting(KVObjectBase* target, const char* name, const RValue* value, std::string* error)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
        target->AddValue(name, value);
        return true;
    case KIND_BOOL:
        target->AddReal(name, value->real != 0.0 ? 1.0 : 0.0);
        return true;
    default: {
        char text[kErrorTextBytes];
        // The write is bounded by the buffer, so a very long setting name cuts the message short.
        std::snprintf(text, sizeof(text),
                      "Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.", name,
                      static_cast<int>(value->Kind()));
        *error = text;
        return false;
    }
    }
}

bool AddSection(KVObjectBase* target, const char* name, const RValue* children, int depth, std::string* error)
{
    if (children == nullptr || children->Kind() != KIND_ARRAY || children->arr == nullptr) {
        *error = "Error in LiveWallpaper config definition. Expected array in children property in section.";
        return false;
    }
    RValue nested = RValue_MakeUndefined();
    KVObjectBase* section = Struct_Create(&nested);
    // The new struct is attached to its parent before it is filled. The parent then keeps it
    // reachable while the nested definitions create further structs, and the local value can be
    // released before the recursion.
    target->AddValue(name, &nested);
    RValue_Free(&nested);
    return Wallpaper_ParseConfigDefinition(children->arr, section, depth + 1, error);
}

bool ParseElement(KVObjectBase* target, const RValue* element, int depth, std::string* error)
{
    if (!IsObject(element)) {
        *error = "Error in LiveWallpaper config definition. Array members should be objects.";
        return false;
    }
    KVObjectBase* object = element->obj;
    // An empty object is skipped and not treated as an error.
    if (object->VariableCount() == 0) {
        return true;
    }
    const char* type = TextOf(Member(object, "type"));
    const char* name = TextOf(Member(object, "name"));
    if (type != nullptr && std::strcmp(type, "section") == 0 && name != nullptr) {
        return AddSection(target, name, Member(object, "children"), depth, error);
    }
    const RValue* value = Member(object, "value");
    // An element without a text name or without a value is passed over. That includes a section
    // with no name, unless it also carries a value; a named section with no children array is an
    // error instead.
    if (name == nullptr || value == nullptr) {
        return true;
    }
    return AddSetting(target, name, value, error);
}

// {"type": type, "value": value} written as JSON, the type first.
std::string Packet(const char* type, const RValue* value)
{
    // Plain settings: a script's json_stringify filter around this call must not reach the packet.
    JsonCallScope plain;
    json_object* packet = json_object_new_object();
    json_object_object_add(packet, "type", json_object_new_string(type));
    json_object_object_add(packet, "value", JSON_RValueToObject("value", value));
    // The returned text belongs to the packet, so it is copied into a std::string before
    // json_object_put frees the packet. That call also frees both members, which the packet took
    // over when they were added.
    std::string text = json_object_to_json_string_ext(packet, JSON_C_TO_STRING_PLAIN);
    json_object_put(packet);
    return text;
}

// target's "value" replaced by value (written with target as the collector's context), then the event.
bool Replace(KVObjectBase* target, const RValue* value, int32_t subtype, std::string* error)
{
    // Nothing has been set yet: the value is not even checked, and no event is performed.
    if (target == nullptr) {
        return true;
    }
    if (!IsObject(value)) {
        *error = "Error in LiveWallpaper config update. Expected object as argument.";
        return false;
    }
    const RValue* current = Member(target, "value");
    // A script can store something else in "value". If it is then no object, for example a number,
    // it is left as it is, but the event below is still performed.
    if (current == nullptr || IsObject(current)) {
        GCContextScope context(target);
        target->AddValue("value", value);
    }
    // Performed after the write, so handlers see the new values, and outside the block above, so
    // they do not run under its collector context.
    PerformEventAll(EVENT_OTHER, subtype);
    return true;
}

bool ReadValueOf(KVObjectBase* holder, RValue* out)
{
    const RValue* value = holder != nullptr ? Member(holder, "value") : nullptr;
    if (value == nullptr) {
        return false;
    }
    RValue_Set(out, value);
    return true;
}

}  // namespace

bool Wallpaper_ParseConfigDefinition(RefArray* definition, KVObjectBase* target, int depth, std::string* error)
{
    SUPPORT_ASSERT(definition != nullptr && target != nullptr);
    // The top array has depth 0 and each section adds 1, so 64 nested levels pass and the 65th is
    // refused. The bound also ends the recursion for an array that contains itself through its
    // children.
    if (depth > kWallpaperDefinitionDepth) {
        *error = "Error in LiveWallpaper config definition. Sections nest too deeply.";
        return false;
    }
    for (int32_t i = 0; i < RefArray_Length(definition); ++i) {
        if (!ParseElement(target, RefArray_ElementAt(definition, i), depth, error)) {
            return false;
        }
    }
    return true;
}

bool Wallpaper_SetConfig(const RValue* definition, std::string* error)
{
    if (definition->Kind() != KIND_ARRAY || definition->arr == nullptr) {
        *error = "Error in LiveWallpaper config definition. Expected array.";
        return false;
    }
    RValue settings = RValue_MakeUndefined();
    KVObjectBase* built = Struct_Create(&settings);
    // Parsing creates more structs while nothing else holds this one, so it is rooted until the
    // config struct takes it over or parsing fails.
    GC_AddRoot(built);
    const bool parsed = Wallpaper_ParseConfigDefinition(definition->arr, built, 0, error);
    // g_state has not been touched at this point, so a refused definition leaves the earlier
    // settings and packets in force. The partly filled struct is dropped, and a second line is
    // added to the parser's text.
    if (!parsed) {
        GC_RemoveRoot(built);
        RValue_Free(&settings);
        error->append("\nError parsing LiveWallpaper initial config.");
        return false;
    }
    g_state.definitionPacket = Packet("config_definition", definition);
    RValue config = RValue_MakeUndefined();
    KVObjectBase* configStruct = Struct_Create(&config);
    configStruct->AddString("type", "config");
    configStruct->AddValue("value", &settings);
    Hold(&g_state.configStruct, configStruct);
    // The settings stay rooted until the held config struct holds them.
    GC_RemoveRoot(built);
    RValue_Free(&config);
    g_state.configValuesText = JSON_StringifyPlain(&settings);
    RValue_Free(&settings);
    // Comes last so that handlers find the struct and both texts complete. Changes they make to
    // the settings also reach the companion, because Wallpaper_ConfigPacket is written afterwards
    // from the live struct.
    PerformEventAll(EVENT_OTHER, kWallpaperConfigEvent);
    return true;
}

bool Wallpaper_SetSubscriptions(const RValue* names, bool* mouse, std::string* error)
{
    *mouse = false;
    RValue copy = RValue_MakeUndefined();
    RValue_SetNewArray(&copy, GC_GetContextOrGlobal());
    // Anything other than an array counts as an empty list, which yields a packet with no names
    // and leaves mouse false.
    const int32_t count = names->Kind() == KIND_ARRAY && names->arr != nullptr ? RefArray_Length(names->arr) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const RValue* name = RefArray_ElementAt(names->arr, i);
        const char* text = TextOf(name);
        if (text == nullptr) {
            RValue_Free(&copy);
            *error = "Error in LiveWallpaper subscriptions definition. Array members should be strings.";
            // Leaves before any state changes. The mouse flag may already be true here, as for
            // "desktop_mouse" followed by a number, so it has meaning just when the result is
            // true.
            return false;
        }
        *mouse = *mouse || std::strcmp(text, "desktop_mouse") == 0;
        RefArray_EnsureIndex(copy.arr, name, nullptr, i);
    }
    RValue value = RValue_MakeUndefined();
    KVObjectBase* body = Struct_Create(&value);
    body->AddString("subscriber", "win_runner");
    body->AddValue("subscriptions", &copy);
    g_state.subscriptionsPacket = Packet("subscriptions", &value);
    RValue_Free(&value);
    RValue_Free(&copy);
    // A new struct with an empty "value" replaces the old one, so data from earlier subscriptions
    // is gone and scripts read an empty struct until the companion sends more.
    RValue data = RValue_MakeUndefined();
    KVObjectBase* dataStruct = Struct_Create(&data);
    dataStruct->AddString("type", "subscription_data");
    RValue empty = RValue_MakeUndefined();
    Struct_Create(&empty);
    dataStruct->AddValue("value", &empty);
    RValue_Free(&empty);
    Hold(&g_state.subscriptionDataStruct, dataStruct);
    RValue_Free(&data);
    return true;
}

bool Wallpaper_ApplyConfigValue(const RValue* value, std::string* error)
{
    return Replace(g_state.configStruct, value, kWallpaperConfigEvent, error);
}

bool Wallpaper_ApplySubscriptionData(const RValue* value, std::string* error)
{
    return Replace(g_state.subscriptionDataStruct, value, kWallpaperSubscriptionEvent, error);
}

bool Wallpaper_ApplyConfigText(const char* text, std::string* error)
{
    RValue value = RValue_MakeUndefined();
    if (!JSON_ParseToRValue(&value, text, kWallpaperJsonDepth)) {
        RValue_Free(&value);
        *error = "JSON parse error of LiveWallpaper config update.";
        return false;
    }
    const bool applied = Wallpaper_ApplyConfigValue(&value, error);
    RValue_Free(&value);
    return applied;
}

const std::string& Wallpaper_DefinitionPacket()
{
    return g_state.definitionPacket;
}

const std::string& Wallpaper_SubscriptionsPacket()
{
    return g_state.subscriptionsPacket;
}

const std::string& Wallpaper_ConfigValuesText()
{
    return g_state.configValuesText;
}

std::string Wallpaper_ConfigPacket()
{
    if (g_state.configStruct == nullptr) {
        return std::string();
    }
    // Read afresh on each call, unlike the kept packets, so the text includes what the companion
    // or scripts have changed since the set.
    const RValue* value = Member(g_state.configStruct, "value");
    RValue none = RValue_MakeUndefined();
    return Packet("config", value != nullptr ? value : &none);
}

bool Wallpaper_ReadConfig(RValue* out)
{
    return ReadValueOf(g_state.configStruct, out);
}

bool Wallpaper_ReadSubscriptionData(RValue* out)
{
    return ReadValueOf(g_state.subscriptionDataStruct, out);
}

void Wallpaper_ResetConfig()
{
    // Both structs leave the roots first; assigning the empty state straight away would lose the
    // pointers needed to remove them.
    Hold(&g_state.configStruct, nullptr);
    Hold(&g_state.subscriptionDataStruct, nullptr);
    g_state = WallpaperState{};
}
