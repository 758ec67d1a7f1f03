// ExtensionPackage: the package table, its lookups by name and index, option values and the runner-interface entries over them.
#include "Files/Extension/ExtensionPackage.h"

#include "Files/Code/Script.h"
#include "Files/Support/Base64.h"
#include "Files/Support/GameData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Game-thread state: the packages in the order the game declares them.
std::vector<std::unique_ptr<CExtensionPackage>> g_Packages;
// The last text handed out by Extension_GetOptionText and Extension_GetVersionText.
std::string g_OptionText;
std::string g_VersionText;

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

std::string DecodedText(const std::string& base64)
{
    // Base64 gives at most 3 bytes per 4 characters; the rest is room for the terminator.
    std::string decoded(base64.size() * 3 / 4 + 4, '\0');
    const uint64_t length = Base64_Decode(base64.c_str(), decoded.size(), decoded.data(), true);
    decoded.resize(static_cast<size_t>(length));
    return decoded;
}

// Words of the chunk's records.
constexpr uint32_t kPackageRecordWords = 6;
constexpr uint32_t kOptionRecordWords = 3;

uint32_t Word(const uint8_t* at, uint32_t index)
{
    uint32_t value = 0;
    std::memcpy(&value, at + index * 4, sizeof value);
    return value;
}

// A text reference of the image: "" for 0 or one that does not lie inside it.
std::string ImageText(uint32_t offset)
{
    const char* text = nullptr;
    return GameData_ReadName(offset, &text) && text != nullptr ? std::string(text) : std::string();
}

// A list in the image: its count word, then count offset words; null when it does not fit.
const uint8_t* ImageList(uint32_t offset, uint32_t* count)
{
    const uint8_t* head = GameData_At(offset, 4);
    if (head == nullptr) return nullptr;
    *count = Word(head, 0);
    return GameData_At(offset, 4 + static_cast<uint64_t>(*count) * 4);
}

constexpr uint32_t kFileRecordWords = 5;
constexpr uint32_t kFunctionRecordWords = 6;
// The largest extension function id the runner takes. Ids are dense in a project and this is far past
// any project's count, while the per-id tables sized by a damaged id (up to 2^31) took minutes to fill.
constexpr uint32_t kMaxExtensionFunctionId = 1u << 20;

void ReadFunction(CExtensionFunction* function, uint32_t offset)
{
    const uint8_t* record = GameData_At(offset, kFunctionRecordWords * 4);
    if (record == nullptr) return;
    function->name = ImageText(Word(record, 0));
    // A damaged id leaves the function unbound, as an id below 0 does.
    function->id = Word(record, 1) < kMaxExtensionFunctionId ? static_cast<int32_t>(Word(record, 1)) : -1;
    function->kind = static_cast<int32_t>(Word(record, 2));
    function->returnType = static_cast<int32_t>(Word(record, 3));
    function->externalName = ImageText(Word(record, 4));
    function->argumentCount = static_cast<int32_t>(Word(record, 5));
    const uint32_t stored = std::min<uint32_t>(Word(record, 5), EXTENSION_MAX_ARGUMENT_TYPES);
    const uint8_t* types = GameData_At(offset + kFunctionRecordWords * 4, static_cast<uint64_t>(stored) * 4);
    for (uint32_t i = 0; i < stored && types != nullptr; ++i) {
        function->argumentTypes[i] = static_cast<int32_t>(Word(types, i));
    }
}

void ReadFiles(CExtensionPackage* package, uint32_t listOffset)
{
    uint32_t count = 0;
    const uint8_t* list = listOffset != 0 ? ImageList(listOffset, &count) : nullptr;
    if (list == nullptr) return;
    package->files.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = GameData_At(Word(list, 1 + i), kFileRecordWords * 4);
        if (Word(list, 1 + i) == 0 || record == nullptr) continue;
        CExtensionFile& file = package->files[i];
        file.name = ImageText(Word(record, 0));
        file.finalFunction = ImageText(Word(record, 1));
        file.initFunction = ImageText(Word(record, 2));
        file.kind = static_cast<int32_t>(Word(record, 3));
        uint32_t functions = 0;
        const uint8_t* offsets = ImageList(Word(list, 1 + i) + 16, &functions);
        if (offsets == nullptr) continue;
        file.functions.resize(functions);
        for (uint32_t f = 0; f < functions; ++f) ReadFunction(&file.functions[f], Word(offsets, 1 + f));
    }
}

void ReadOptions(CExtensionPackage* package, uint32_t listOffset)
{
    uint32_t count = 0;
    const uint8_t* list = listOffset != 0 ? ImageList(listOffset, &count) : nullptr;
    if (list == nullptr) return;
    package->options.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = GameData_At(Word(list, 1 + i), kOptionRecordWords * 4);
        if (Word(list, 1 + i) == 0 || record == nullptr) continue;
        CExtensionOption& option = package->options[i];
        option.name = ImageText(Word(record, 0));
        option.value = ImageText(Word(record, 1));
        option.kind = static_cast<int32_t>(Word(record, 2));
    }
}

}  // namespace

bool Extension_LoadChunk(const uint8_t* payload, uint32_t length)
{
    g_Packages.clear();
    if (payload == nullptr || length < 4) return true;
    const uint32_t count = Word(payload, 0);
    if (static_cast<uint64_t>(count) * 4 + 4 > length) return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto package = std::make_unique<CExtensionPackage>();
        const uint32_t offset = Word(payload, 1 + i);
        const uint8_t* record = offset != 0 ? GameData_At(offset, kPackageRecordWords * 4) : nullptr;
        if (record != nullptr) {
            package->origin = ImageText(Word(record, 0));
            package->name = ImageText(Word(record, 1));
            package->version = ImageText(Word(record, 2));
            ReadFiles(package.get(), Word(record, 4));
            ReadOptions(package.get(), Word(record, 5));
        }
        g_Packages.push_back(offset != 0 ? std::move(package) : nullptr);
    }
    return true;
}

const CExtensionFunction* CExtensionPackage::FindFunctionByName(const std::string& functionName) const
{
    for (const CExtensionFile& file : files) {
        for (const CExtensionFunction& function : file.functions) {
            if (function.name == functionName || function.externalName == functionName) {
                return &function;
            }
        }
    }
    return nullptr;
}

const CExtensionOption* CExtensionPackage::FindOption(const char* optionName) const
{
    if (optionName == nullptr) return nullptr;
    for (const CExtensionOption& option : options) {
        if (option.name == optionName) return &option;
    }
    return nullptr;
}

int32_t Extension_AddPackage(CExtensionPackage package)
{
    g_Packages.push_back(std::make_unique<CExtensionPackage>(std::move(package)));
    return static_cast<int32_t>(g_Packages.size()) - 1;
}

void Extension_ClearPackages()
{
    g_Packages.clear();
}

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
        RValue_Free(result);
        *result = RValue_MakeBool(text == "True");
        break;
    case EXTENSION_OPTION_REAL:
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
    Script_ReturnReal(*result, static_cast<double>(record->options.size()));
}

void Extension_GetOptionNames(int32_t package, RValue* result)
{
    const CExtensionPackage* record = Package(package);
    if (record == nullptr) return SetUndefined(result);
    std::vector<const char*> names;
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
        const CExtensionOption* found = record->FindOption(option.name.c_str());
        if (found != nullptr) ExtensionOption_Decode(*found, &value);
        options->AddValue(option.name.c_str(), &value);
        RValue_Free(&value);
    }
}

void Extension_GetOptionValue(int32_t package, const char* optionName, RValue* result)
{
    const CExtensionPackage* record = Package(package);
    const CExtensionOption* option = record != nullptr ? record->FindOption(optionName) : nullptr;
    if (option == nullptr) return SetUndefined(result);
    ExtensionOption_Decode(*option, result);
}

const char* Extension_GetVersionText(const char* package)
{
    RValue version = RValue_MakeUndefined();
    Extension_GetVersion(Extension_FindPackage(package), &version);
    TextBuilder text;
    if (version.Kind() != KIND_UNDEFINED) text.AppendValue(&version);
    RValue_Free(&version);
    g_VersionText = text.Text();
    return g_VersionText.c_str();
}

void Extension_GetOptionRValue(RValue* result, const char* package, const char* optionName)
{
    Extension_GetOptionValue(Extension_FindPackage(package), optionName, result);
}

double Extension_GetOptionReal(const char* package, const char* optionName)
{
    RValue value = RValue_MakeUndefined();
    Extension_GetOptionRValue(&value, package, optionName);
    // A missing option reads as 0 rather than raising inside the extension's call.
    const double real = value.Kind() == KIND_UNDEFINED ? 0.0 : KVGetReal(&value, 0);
    RValue_Free(&value);
    return real;
}

const char* Extension_GetOptionText(const char* package, const char* optionName)
{
    RValue value = RValue_MakeUndefined();
    Extension_GetOptionRValue(&value, package, optionName);
    const char* text = value.Kind() == KIND_UNDEFINED ? nullptr : KVGetString(&value, 0);
    g_OptionText = text != nullptr ? text : "";
    RValue_Free(&value);
    return g_OptionText.c_str();
}
