// ExtensionPackage: the extension packages a game declares (name, version, typed options) and the package table the extension_ queries read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;

// Kinds of a package option's value.
constexpr int32_t EXTENSION_OPTION_BOOL = 0;
constexpr int32_t EXTENSION_OPTION_REAL = 1;
constexpr int32_t EXTENSION_OPTION_STRING = 2;

// One option: its name, its value as Base64 text, and its kind.
struct CExtensionOption {
    std::string name;
    std::string value;
    int32_t kind = EXTENSION_OPTION_STRING;
};

// Argument and result types of a package function: 1 is a string, anything else a real.
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_REAL = 2;
constexpr int32_t EXTENSION_MAX_ARGUMENT_TYPES = 16;
// File kind whose functions cannot be called here.
constexpr int32_t EXTENSION_FILE_NOT_CALLABLE = 5;

// One function a package file declares; scripts reach it as 500000 + id.
struct CExtensionFunction {
    std::string name;
    std::string externalName;
    int32_t kind = 0;
    int32_t id = -1;
    int32_t argumentCount = -1;
    int32_t argumentTypes[EXTENSION_MAX_ARGUMENT_TYPES] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t returnType = EXTENSION_TYPE_REAL;
};

struct CExtensionFile {
    std::string name;
    int32_t kind = 0;
    std::string initFunction;
    std::string finalFunction;
    std::vector<CExtensionFunction> functions;
};

class CExtensionPackage {
public:
    std::string name;     // compared case-sensitively
    std::string version;
    std::string origin;   // packages of the engine's own origin are not bound
    std::vector<CExtensionFile> files;
    std::vector<CExtensionOption> options;

    // The first option of this exact name, or null.
    const CExtensionOption* FindOption(const char* optionName) const;
    // The first function (files in order, functions in order) whose name or external name is exactly
    // this, or null.
    const CExtensionFunction* FindFunctionByName(const std::string& functionName) const;
    // The first function (files in order, functions in order) of this id, or null.
    const CExtensionFunction* FindFunctionById(int32_t id) const;
};

// The largest extension function id a package may declare. Ids are dense from 0 in a project, so this
// is far past any project's count, while the per-id tables sized by a damaged id (up to 2^31) would
// ask for gigabytes.
constexpr int32_t EXTENSION_MAX_FUNCTION_ID = 1 << 20;

// Appends a package to the table (the loader of the game's package records does this); returns its
// index. The table owns it.
int32_t Extension_AddPackage(CExtensionPackage package);
// Appends an empty entry (a package record the game left out), which every lookup passes over.
int32_t Extension_AddEmptyEntry();
// Forgets every package.
void Extension_ClearPackages();
int32_t Extension_PackageCount();
// The package at index, or null (outside the table, or an empty entry).
const CExtensionPackage* Extension_GetPackage(int32_t index);

// The index of the first package of exactly this name, or -1 (also for null).
int32_t Extension_FindPackage(const char* name);

// Results of the queries by package index: undefined for an index outside the table or a missing option.
void Extension_GetVersion(int32_t package, RValue* result);
void Extension_GetOptionCount(int32_t package, RValue* result);
void Extension_GetOptionNames(int32_t package, RValue* result);
void Extension_GetOptions(int32_t package, RValue* result);
void Extension_GetOptionValue(int32_t package, const char* optionName, RValue* result);

// The option's value: its Base64 text decoded, then read by kind (bool: 1 only for "True"; real: a
// single-precision number widened; string: the text); undefined for other kinds.
void ExtensionOption_Decode(const CExtensionOption& option, RValue* result);

// Entries of the runner interface for native extensions, with plain C texts: the version text (""
// when none), the option's value, and that value read as a real (never raising: 0 when missing or a
// text that is no number) or as a text (valid until the next call of the text entry).
const char* Extension_GetVersionByName(const char* package);
void Extension_GetOptionValueByName(RValue* result, const char* package, const char* optionName);
double Extension_GetOptionReal(const char* package, const char* optionName);
const char* Extension_GetOptionText(const char* package, const char* optionName);
