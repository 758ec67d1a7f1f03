// The JSON built-ins: argument rules and error texts around the converters of the JSON folder.
#include "Files/Builtins/JsonBuiltins.h"

#include "Files/DS/DsStore.h"
#include "Files/IO/Json/JsonCallScope.h"
#include "Files/IO/Json/JsonDsMap.h"
#include "Files/IO/Json/JsonText.h"

#include <string>

namespace {

// Argument i as a bool when it was passed, else false.
bool FlagArgument(int argc, RValue* args, int i)
{
    // The index test comes first, so args[i] is not touched when the script passed fewer
    // arguments.
    return i < argc && KVGetBool(args, i);
}

}  // namespace

BUILTIN_FUNCTION(F_JsonEncode)
{
    // Set before anything can fail, so a missing argument, a missing map and a map nested too deep
    // leave "" behind.
    Script_ReturnString(result, "");
    if (argc < 1) {
        return;
    }
    const int32_t map = KVGetRefIndex(args, 0, DS_TAG_MAP, true);
    std::string text;
    // Nesting that is too deep raises an error, while a missing map ends quietly with the "" set
    // above.
    switch (JSON_EncodeDsMapText(map, FlagArgument(argc, args, 1), &text)) {
    case JsonEncodeOutcome::kWritten:
        Script_ReturnStringBytes(result, text.data(), text.size());
        return;
    case JsonEncodeOutcome::kTooDeep:
        VM_Error("json_encode : value nested too deep");
        return;
    case JsonEncodeOutcome::kNoMap:
        return;
    }
}

BUILTIN_FUNCTION(F_JsonDecode)
{
    BuiltinArguments<1> a(argc, args);
    // A string is parsed, and any other kind is read as a number: json_decode(5) gives a map with
    // the one pair "default" = 5.
    const int32_t map = a.v[0].Kind() == KIND_STRING ? JSON_DecodeToNewDsMap(KVGetString(a.v, 0))
                                                      : CreateDsMap(1, "default", KVGetReal(a.v, 0), static_cast<const char*>(nullptr));
    // Releases what result held before the new map reference takes its place.
    RValue_Free(&result);
    result = DS_MakeRef(DS_KIND_MAP, map);
}

BUILTIN_FUNCTION(F_JsonStringify)
{
    if (argc < 1) {
        VM_Error("json_stringify expects a parameter");
        return;
    }
    const bool pretty = FlagArgument(argc, args, 1);
    // Has to outlive the conversion, because the tooDeep flag is read from it afterwards.
    JsonCallScope call(argc > 2 ? &args[2] : nullptr, nullptr, false, self, other);
    std::string text;
    if (JSON_StringifyValue(&args[0], pretty, &text)) {
        Script_ReturnStringBytes(result, text.data(), text.size());
    } else if (call.State().tooDeep) {
        // Any other failure raises no error here and leaves result as it was.
        VM_Error("json_stringify : value nested too deep");
    }
}

BUILTIN_FUNCTION(F_JsonParse)
{
    if (argc < 1 || args[0].Kind() != KIND_STRING) {
        VM_Error("json_parse : expects a string argument");
        return;
    }
    // The optional arguments are read only when they were passed.
    const RValue* filter = argc > 1 && args[1].Kind() != KIND_UNDEFINED ? &args[1] : nullptr;
    JsonCallScope call(nullptr, filter, FlagArgument(argc, args, 2), self, other);
    std::string error;
    // Parsing goes into a local value, so refused text leaves result untouched.
    ScopedRValue parsed;
    if (JSON_ParseText(&parsed.value, KVGetString(args, 0), &error) == JsonParseOutcome::kRefused) {
        VM_Error("JSON parse error : %s", error.c_str());
        return;
    }
    RValue_Set(&result, &parsed.value);
}
