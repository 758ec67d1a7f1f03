// ExtensionPackage: the package table, its lookups by name and index, option values and the runner-interface entries over them.
#include "Files/Extension/ExtensionPackage.h"

#include "Files/Code/Script.h"
#include "Files/Support/Base64.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Game-thread state: the packages in the order the game declares them.
std::vector<std::unique_ptr<CExtensionPackage>> g_Packages;
// The last text handed out by Extension_GetOptionText and Extension_GetVersionByName.
std::string g_OptionText;
// Held apart from g_OptionText, so fetching an option's text leaves an earlier version text in
// place.
std::string g_VersionText;

// The one range check behind the queries by index. Extension_FindPackage gives -1 for an unknown
// name, which becomes null here like an empty entry, so the entries by name need no check of their
// own.
const CExtensionPackage* Package(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(g_Packages.size())) return nullptr;
    return g_Packages[static_cast<size_t>(index)].get();
}

void SetUndefined(RValue* result)
{
    RValue_Free(result);
    *result = RValue_MakeUndefined();
}

// Turns an option's stored Base64 into plain text. For "VHJ1ZQ==" the buffer has 8 * 3 / 4 + 4 =
// 10 bytes, of which the 4 bytes of "True" are kept.
std::string DecodedText(const std::string& base64)
{
    // Base64 gives at most 3 bytes per 4 characters; the rest is room for the terminator.
    std::string decoded(base64.size() * 3 / 4 + 4, '\0');
    const uint64_t length = Base64_Decode(base64.c_str(), decoded.size(), decoded.data(), true);
    // The unused zero bytes must go: std::string compares its full length, so with them the text
    // would never equal "True" in ExtensionOption_Decode.
    decoded.resize(static_cast<size_t>(length));
    return decoded;
}

}  // namespace

const CExtensionFunction* CExtensionPackage::FindFunctionByName(const std::string& functionName) const
{
    for (const CExtensionFile& file : files) {
        for (const CExtensionFunction& function : file.functions) {
            // Both names are tested on each function before moving on, so an earlier function
            // matching by external name wins over a later one matching by name.
            if (function.name == functionName || function.externalName == functionName) {
                return &function;
            }
        }
    }
    return nullptr;
}

const CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t id) const
{
    for (const CExtensionFile& file : files) {
        for (const CExtensionFunction& function : file.functions) {
            if (function.id == id) return &function;
        }
    }
    return nullptr;
}

const CExtensionOption* CExtensionPackage::FindOption(const char* optionName) const
{
    // Comparing a std::string with a null pointer is undefined, so null has to be turned away
    // first.
    if (optionName == nullptr) return nullptr;
    for (const CExtensionOption& option : options) {
        if (option.name == optionName) return &option;
    }
    return nullptr;
}

int32_t Extension_AddPackage(CExtensionPackage package)
{
    // Each package has its own heap allocation, so the pointers from Extension_GetPackage stay
    // valid when the table grows.
    g_Packages.push_back(std::make_unique<CExtensionPackage>(std::move(package)));
    return static_cast<int32_t>(g_Packages.size()) - 1;
}

// The empty entry takes up an index, so the packages added after it keep the positions they have
// in the game's records.
int32_t Extension_AddEmptyEntry()
{
    g_Packages.push_back(nullptr);
    return static_cast<int32_t>(g_Packages.size()) - 1;
}

// Destroys the packages, so pointers to them, their functions, options and name texts must not be
// used afterwards.
void Extension_ClearPackages()
{
    g_Packages.clear();
}

// Empty entries are counted too, so a loop up to this count must test each package for null.
int32_t Extension_PackageCount()
{
    return static_cast<int32_t>(g_Packages.size());
}

const CExtensionPackage* Extension_GetPackage(int32_t index)
{
    return Package(index);
}

int32_t Extension_FindPackage(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_Packages.size(); ++i) {
        if (g_Packages[i] != nullptr && g_Packages[i]->name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

void ExtensionOption_Decode(const CExtensionOption& option, RValue* result)
{
    const std::string text = DecodedText(option.value);
    switch (option.kind) {
    case EXTENSION_OPTION_BOOL:
        // The comparison is exact: "true" and "1" both give false.
        RValue_Free(result);
        *result = RValue_MakeBool(text == "True");
        break;
    case EXTENSION_OPTION_REAL:
        // strtof reads a leading number and ignores what follows, so "12px" gives 12 and a text
        // without a number gives 0. Through single precision, "0.1" becomes about 0.100000001.
        Script_ReturnReal(*result, static_cast<double>(std::strtof(text.c_str(), nullptr)));
        break;
    case EXTENSION_OPTION_STRING:
        Script_ReturnString(*result, text.c_str());
        break;
    default:
        SetUndefined(result);
        break;
    }
}

void Extension_GetVersion(int32_t package, RValue* result)
{
    const CExtensionPackage* record = Package(package);
    if (record == nullptr) return SetUndefined(result);
    Script_ReturnString(*result, record->version.c_str());
}

void Extension_GetOptionCount(int32_t package, RValue* result)
{
    const CExtensionPackage* record = Package(package);
    if (record == nullptr) return SetUndefined(result);
    // Counts the records, so options that share a name are counted separately.
    Script_ReturnReal(*result, static_cast<double>(record->options.size()));
}

void Extension_GetOptionNames(int32_t package, RValue* result)
{
    const CExtensionPackage* record = Package(package);
    if (record == nullptr) return SetUndefined(result);
    std::vector<const char*> names;
    // The pointers refer to the package's own strings, while the list itself lasts only until this
    // function returns.
    for (const CExtensionOption& option : record->options) names.push_back(option.name.c_str());
    Script_ReturnStringArray(*result, names.data(), static_cast<int32_t>(names.size()));
}

void Extension_GetOptions(int32_t package, RValue* result)
{
    const CExtensionPackage* record = Package(package);
    if (record == nullptr) return SetUndefined(result);
    KVObjectBase* options = Script_ReturnNewStruct(*result);
    for (const CExtensionOption& option : record->options) {
        RValue value = RValue_MakeUndefined();
        // Looking the name up again makes duplicates agree with Extension_GetOptionValue: of two
        // options with the same name, the first one's value is used both times.
        const CExtensionOption* found = record->FindOption(option.name.c_str());
        if (found != nullptr) ExtensionOption_Decode(*found, &value);
        options->AddValue(option.name.c_str(), &value);
        RValue_Free(&value);
    }
}

void Extension_GetOptionValue(int32_t package, const char* optionName, RValue* result)
{
    const CExtensionPackage* record = Package(package);
    // An unknown package and an unknown option both end as a null option, so one test covers them.
    const CExtensionOption* option = record != nullptr ? record->FindOption(optionName) : nullptr;
    if (option == nullptr) return SetUndefined(result);
    ExtensionOption_Decode(*option, result);
}

// The extension built-ins' entry for the version text (Extension_GetVersionText) is this one.
const char* Extension_GetVersionByName(const char* package)
{
    RValue version = RValue_MakeUndefined();
    Extension_GetVersion(Extension_FindPackage(package), &version);
    TextBuilder text;
    // An unknown package leaves the builder empty, and the result is then "".
    if (version.Kind() != KIND_UNDEFINED) text.AppendValue(&version);
    RValue_Free(&version);
    // The builder is local, so its text is copied to storage that outlives the call. The next call
    // overwrites it, and a caller that needs the text longer must copy it.
    g_VersionText = text.Text();
    return g_VersionText.c_str();
}

// The extension built-ins' entry for an option's value (Extension_GetOptionRValue) is this one.
void Extension_GetOptionValueByName(RValue* result, const char* package, const char* optionName)
{
    Extension_GetOptionValue(Extension_FindPackage(package), optionName, result);
}

double Extension_GetOptionReal(const char* package, const char* optionName)
{
    // The value must be initialised before the query, because the query may free what the result
    // holds before writing to it.
    RValue value = RValue_MakeUndefined();
    Extension_GetOptionValueByName(&value, package, optionName);
    // Read without raising inside the extension's call: a missing option is 0, and so is a string
    // option whose text is not a number.
    double real = 0.0;
    if (value.Kind() == KIND_STRING) {
        const char* text = RValue_StringText(&value);
        // Setting 0 again after a failed parse keeps anything the parser may have written out of
        // the result.
        if (text == nullptr || !String_ParseReal(text, &real)) real = 0.0;
    } else if (value.Kind() != KIND_UNDEFINED) {
        // Options of the bool and real kinds arrive here.
        real = RValue_ToReal(&value);
    }
    RValue_Free(&value);
    return real;
}

const char* Extension_GetOptionText(const char* package, const char* optionName)
{
    RValue value = RValue_MakeUndefined();
    Extension_GetOptionValueByName(&value, package, optionName);
    // The reader takes an argument list and an index, so the single value is passed as a list of
    // one at index 0. An undefined value is kept away from it and gives "".
    const char* text = value.Kind() == KIND_UNDEFINED ? nullptr : KVGetString(&value, 0);
    // The copy must come before the free, since the text may belong to the value.
    g_OptionText = text != nullptr ? text : "";
    RValue_Free(&value);
    return g_OptionText.c_str();
}
