// DLL_RFunction: native library functions bound by name, their loading, binding, calling and freeing.
#pragma once

#include <cstdint>
#include <string>

#include "Files/Extension/DLL_NativeCall.h"

class KVObjectBase;
struct RValue;

// How a symbol was found: its plain name, the decorated "_name@bytes" form, or the built-in form that
// takes the runner's argument array.
constexpr int32_t DLL_CALL_PLAIN = 0;
constexpr int32_t DLL_CALL_DECORATED = 1;
constexpr int32_t DLL_CALL_BUILTIN = 2;
// Native calls take at most this many arguments, and only real ones past DLL_MAX_MIXED_ARGUMENTS.
constexpr int32_t DLL_MAX_ARGUMENTS = 16;
constexpr int32_t DLL_MAX_MIXED_ARGUMENTS = 4;
// Argument flags kept per record: one beyond the limit, as the package records carry.
constexpr int32_t DLL_ARGUMENT_FLAG_SLOTS = DLL_MAX_ARGUMENTS + 1;

struct DLL_RFunction {
    std::string dllName;        // the path the library was bound under
    void* module = nullptr;     // null once the library was freed
    std::string functionName;
    void* address = nullptr;
    int32_t callType = DLL_CALL_PLAIN;
    int32_t argumentCount = 0;
    int32_t argumentIsString[DLL_ARGUMENT_FLAG_SLOTS] = {};
    int32_t resultIsString = 0;
    NativeCaller caller = nullptr;  // the call of this signature (null: a shape that cannot be called)
};

// What the loader asks of the tiers above, installed at start-up: where a library name lies (the
// bundle's file when there is one, else a bare name itself for the system's search, else "": a name
// with folder parts loads only from the bundle, never from the writable save area), whether native
// calls are switched off ("-ext") and whether the runner is a live wallpaper (no library loads then);
// and the call of a bound "RegisterCallbacks" export with the asynchronous layer's entries (event
// posting and ds_map making). Unset entries: a bare name itself and any other refused, calls on, no
// wallpaper, the export not called.
struct DllHooks {
    std::string (*resolvePath)(const char* name) = nullptr;
    bool (*callsDisabled)() = nullptr;
    bool (*liveWallpaper)() = nullptr;
    void (*registerCallbacks)(void* address) = nullptr;
};
void DLL_InstallHooks(const DllHooks& hooks);

// Loads a library (or reuses the module bound under the same path); *path receives the resolved
// path of the requested name. Name variants with "lib" and architecture suffixes are tried before
// giving up; a failure is printed with a diagnosis of the file. Null when nothing loads.
void* DLL_Load(const char* name, std::string* path);
// The symbol's address (and *callType) under its plain, decorated or built-in-style name, or null.
void* DLL_FindSymbol(void* module, const char* name, int32_t* callType, int32_t argumentCount,
                     const int32_t* argumentIsString);
// Binds a function and returns its index (a record of the same library and name is reused and its
// signature updated; one whose library was freed takes this module and looks its symbol up again), or
// -1 with the failure printed.
int32_t DLL_Bind(void* module, const char* dllName, const char* functionName, int32_t callType,
                 int32_t argumentCount, const int32_t* argumentIsString, int32_t resultIsString);
DLL_RFunction* DLL_GetFunction(int32_t index);
int32_t DLL_FunctionCount();
// Calls a bound function: the result is the real 0 for a bad index, a freed library, a wrong argument
// count or calls switched off; else the function's real or string result.
void DLL_Call(KVObjectBase* self, KVObjectBase* other, int32_t index, int32_t argumentCount, RValue* arguments,
              RValue* result);
// external_define's back end: loads the library and binds the function under its resolved path.
int32_t DLL_Define(const char* dllName, const char* functionName, int32_t callType, int32_t argumentCount,
                   const int32_t* argumentIsString, int32_t resultIsString);
// external_free's back end: frees the library once and forgets its module in every record bound to it.
void DLL_Free(const char* dllName);
// Loads the library and calls its function (plain name, else "_name@4") with the text as its one
// argument: 0, or -1 when the library does not load or has no such function (printed).
int32_t DLL_LoadAndCall(const char* dllName, const char* functionName, const char* argument);
// Whether a library name has no folder part (no '/', '\\' or ':'): only such a name reaches the
// system's search.
bool DLL_IsBareName(const char* name);
// Whether a library name names an existing file of the bundle (where DLL_Load looks first).
bool DLL_FileExists(const char* name);

// Why the file at path is not a loadable library for this runner ("" when nothing is wrong with it).
std::string DLL_Diagnose(const char* path);
// The name of a PE machine number ("Unknown" for others).
const char* DLL_MachineName(uint32_t machine);
// Tests: frees every library and forgets every record.
void DLL_ResetForTests();
