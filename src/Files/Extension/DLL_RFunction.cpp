// DLL_RFunction: the bound native functions, library loading with its name variants and diagnosis, symbol lookup, calls and freeing.
#include "Files/Extension/DLL_RFunction.h"

#include "Files/Code/Script.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The runner's own PE machine type: x64.
constexpr uint32_t kRunnerMachine = 34404;
// PE layout: the offset of the PE header is stored at byte 60; the header starts with "PE\0\0".
constexpr int64_t kPeOffsetPosition = 60;
// Read as a little-endian number, the bytes 50 45 00 00 give 0x00004550, so one 32-bit comparison
// covers all four.
constexpr uint32_t kPeSignature = 0x4550;
constexpr uint16_t kMzSignature = 0x5a4d;
// A file this small cannot hold the DOS header and the PE offset.
constexpr int64_t kSmallestLibrary = 64;
// Bytes past the PE offset that must lie inside the file: signature, machine and the rest of the header.
constexpr int64_t kPeHeaderSpan = 18;
// Bytes a decorated name counts per argument.
constexpr int32_t kDecoratedStringBytes = 4;
constexpr int32_t kDecoratedRealBytes = 8;

// Name variants tried, in order, when the requested library does not load.
const char* const kNameVariants[] = {
    "lib%s.dll", "%s_x64.dll", "lib%s_x64.dll", "%s_arm.dll", "lib%s_arm.dll", "%s_arm64.dll", "lib%s_arm64.dll",
};

// Game-thread state.
struct DllState {
    // A bound index is a position in this vector, so records are only appended; DLL_Free empties a
    // record's module but leaves it in place. The unique_ptr keeps a record's address stable while
    // the vector grows.
    std::vector<std::unique_ptr<DLL_RFunction>> functions;
    DllHooks hooks;
    // A one-entry cache: while the same path keeps failing, its file is inspected once and the
    // stored text is printed again.
    std::string lastDiagnosedPath;
    std::string lastDiagnosis;
};

DllState g_Dll;

// The path a library name loads from, or "" when it may not load: without the program's resolver
// there is no bundle, so only a bare name (for the system's search) loads.
std::string ResolvePath(const char* name)
{
    // The resolver's answer is final: an empty string from it means refused, even for a bare name.
    if (g_Dll.hooks.resolvePath != nullptr) return g_Dll.hooks.resolvePath(name);
    return DLL_IsBareName(name) ? std::string(name) : std::string();
}

// Finds the live module of a path through the records bound to it, by exact, case-sensitive
// comparison. Reusing the handle avoids another loader reference, which matters because DLL_Free
// releases just one per path.
void* LoadedModuleFor(const std::string& path)
{
    for (const auto& function : g_Dll.functions) {
        if (function->module != nullptr && function->dllName == path) return function->module;
    }
    return nullptr;
}

// Steps 2 and 3 of a load: resolve, reuse, load. A name that may not load leaves *resolved the name
// itself, tries nothing and leaves *tried alone.
void* LoadResolved(const char* name, std::string* resolved, bool* tried)
{
    *resolved = ResolvePath(name);
    if (resolved->empty()) {
        *resolved = name;
        return nullptr;
    }
    void* module = LoadedModuleFor(*resolved);
    if (module != nullptr) return module;
    *tried = true;
    // Paths are kept as UTF-8 and widened here, so names outside the ANSI code page still reach
    // the loader.
    const std::wstring wide = WideText_FromUTF8(resolved->c_str());
    // The library's own folder joins the search for its dependencies only with a full path: the loader
    // refuses that flag for a bare name (invalid parameter), which would never reach the system's search.
    const DWORD flags =
        LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | (DLL_IsBareName(resolved->c_str()) ? 0 : LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
    return LoadLibraryExW(wide.c_str(), nullptr, flags);
}

// Returns the system's English text for an error code, or "" when the system has none in that
// language.
std::string SystemMessage(DWORD error)
{
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the function takes the address of the pointer, hence the cast, and
    // allocates the text itself. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
    // insert arguments are passed.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                        reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string message = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
    // The system allocated the buffer, so it goes back through LocalFree, which accepts null after
    // a failure. The text was copied out first.
    LocalFree(buffer);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n')) message.pop_back();
    return message;
}

// A path is diagnosed only when the requested name itself resolved (only its variants may have been
// tried): the diagnosis opens and reads the file, and a name the resolver refused may name a device.
void ReportLoadFailure(const std::string& path, bool diagnosable)
{
    // Must stay the first statement: formatting the message and inspecting the file make system
    // calls that can replace the thread's last error.
    const DWORD error = GetLastError();
    const std::string message = SystemMessage(error);
    if (diagnosable && path != g_Dll.lastDiagnosedPath) {
        g_Dll.lastDiagnosedPath = path;
        g_Dll.lastDiagnosis = DLL_Diagnose(path.c_str());
    }
    // The conditional yields a temporary string, either a copy of the cached text or an empty one,
    // and the const reference keeps it alive to the end of the function.
    const std::string& diagnosis = diagnosable ? g_Dll.lastDiagnosis : std::string();
    ReleaseConsole->Output("LoadLibraryW(\"%s\") failed with error code %d (\"%s\")%s%s\n", path.c_str(),
                           static_cast<int>(error), message.c_str(), diagnosis.empty() ? "" : ". ",
                           diagnosis.c_str());
}

// Lists the flags for a message: {1, 0, 1} gives "1, 0, 1", and null flags give "". The array must
// hold at least count entries.
std::string FlagsText(int32_t count, const int32_t* flags)
{
    std::string text;
    for (int32_t i = 0; i < count && flags != nullptr; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(flags[i]);
    }
    return text;
}

// Null flags count as all numbers, so the answer is false.
bool AnyString(int32_t count, const int32_t* flags)
{
    for (int32_t i = 0; i < count && flags != nullptr; ++i) {
        if (flags[i] != 0) return true;
    }
    return false;
}

// Reads count bytes at offset; false when the file is shorter. Offsets are 64-bit: a library's file
// may pass 2 GiB.
bool ReadAt(FILE* file, int64_t offset, void* out, size_t count)
{
    // A short read counts as failure, though out may already hold the bytes that were there.
    return _fseeki64(file, offset, SEEK_SET) == 0 && std::fread(out, 1, count, file) == count;
}

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    // Digits is a minimum width filled with zeros: Hex(0x4d, 4) gives "004d".
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string ForeignBinaryNote(const uint8_t head[4])
{
    // The bytes are joined first byte highest, so the constants below read in file order: 7F 45 4C
    // 46 becomes 0x7F454C46 whatever the byte order of the host.
    const uint32_t word = static_cast<uint32_t>(head[0]) << 24 | static_cast<uint32_t>(head[1]) << 16 |
                          static_cast<uint32_t>(head[2]) << 8 | head[3];
    if (word == 0x7F454C46u) return " Looks like a Mac/Linux binary (ELF).";
    if (word == 0xCEFAEDFEu || word == 0xCFFAEDFEu || word == 0xCAFEBABEu) return " Looks like a Mac binary (DyLib).";
    return "";
}

std::string MachineMismatch(uint32_t machine)
{
    // Only these four types are reported as a definite mismatch; another number is worded as
    // "Possible". For example 332 gives "Machine type mismatch - DLL is type 332 (x86/I386), game
    // is type 34404 (x64/AMD64)."
    const bool known = machine == 332 || machine == 512 || machine == kRunnerMachine || machine == 43620;
    return std::string(known ? "Machine type" : "Possible machine type") + " mismatch - DLL is type " +
           std::to_string(machine) + " (" + DLL_MachineName(machine) + ")" + ", game is type " +
           std::to_string(kRunnerMachine) + " (" + DLL_MachineName(kRunnerMachine) + ").";
}

// Checks from the outside in (size, MZ signature, PE offset, PE signature, machine) and returns
// the text of the first check that fails. Each step relies on the ones before it. An empty string
// means that none failed; closing the file is left to the caller.
std::string DiagnoseOpenFile(FILE* file, int64_t size)
{
    if (size == 0) return "The file is empty.";
    // A size of exactly 64 is refused too. A size of -1 from a failed position query also ends
    // here.
    if (size <= kSmallestLibrary) return "The file is too small to be a valid DLL.";
    uint8_t head[4] = {};
    if (!ReadAt(file, 0, head, 2)) return "Couldn't check the PE signature for the file.";
    // Widens the read to four bytes for ForeignBinaryNote. The result can be ignored, because the
    // two signature bytes have already been read successfully.
    ReadAt(file, 0, head, 4);
    // Low byte first: 'M' (0x4d) and 'Z' (0x5a) combine to 0x5a4d.
    const uint16_t signature = static_cast<uint16_t>(head[0] | head[1] << 8);
    if (signature != kMzSignature) {
        return "The file is not a valid DLL (expected a 0x5a4d signature, got 0x" + Hex(signature, 4) + ")." +
               ForeignBinaryNote(head);
    }
    uint32_t offset = 0;
    if (!ReadAt(file, kPeOffsetPosition, &offset, sizeof offset)) return "Couldn't read the PE offset from the file.";
    uint32_t pe = 0;
    // The offset comes from the file and may be any 32-bit value, so the sum is made in 64 bits,
    // where it cannot wrap. In a file of 200 bytes, offset 181 passes (199) and 182 is refused
    // (200).
    if (static_cast<int64_t>(offset) + kPeHeaderSpan >= size || !ReadAt(file, offset, &pe, sizeof pe)) {
        return "The file is not a valid DLL (file size of " + std::to_string(size) +
               "B is too small to fit a PE header at reported offset " + std::to_string(offset) + ").";
    }
    if (pe != kPeSignature) {
        return "The file is not a valid DLL (expected PE header at offset " + std::to_string(offset) +
               " to start with 0x00004550, got 0x" + Hex(pe, 8) + ").";
    }
    uint16_t machine = 0;
    // The machine field follows directly after the four signature bytes.
    if (!ReadAt(file, static_cast<int64_t>(offset) + 4, &machine, sizeof machine)) {
        return "Couldn't check the PE signature for the file.";
    }
    return machine == kRunnerMachine ? std::string() : MachineMismatch(machine);
}

// Both names must match exactly. The pointer is borrowed from g_Dll and stays good until
// DLL_ResetForTests clears the records.
DLL_RFunction* FindRecord(const char* dllName, const char* functionName)
{
    for (const auto& function : g_Dll.functions) {
        if (function->dllName == dllName && function->functionName == functionName) return function.get();
    }
    return nullptr;
}

// Overwrites the whole signature of a record, so one that is bound again carries nothing over from
// its earlier definition.
void StoreSignature(DLL_RFunction* record, int32_t argumentCount, const int32_t* argumentIsString,
                    int32_t resultIsString)
{
    record->argumentCount = argumentCount;
    for (int32_t i = 0; i < DLL_ARGUMENT_FLAG_SLOTS; ++i) {
        // Slots past the argument count are zeroed, as are all of them when no flags are given,
        // which makes every argument a number.
        record->argumentIsString[i] = argumentIsString != nullptr && i < argumentCount ? argumentIsString[i] : 0;
    }
    record->resultIsString = resultIsString;
    // The caller is selected from the flags stored just above, so this must follow the loop.
    // DLL_Call relies on it matching the stored count and result type.
    record->caller = NativeCall_Select(argumentCount, record->argumentIsString, resultIsString != 0);
}

// Five numbers pass, five arguments with one string among them are refused, and 17 are refused
// whatever their types. The count is tested first, so the flags are then read for at most 16
// arguments.
bool RefusesSignature(const char* functionName, int32_t argumentCount, const int32_t* argumentIsString)
{
    if (argumentCount > DLL_MAX_ARGUMENTS) {
        ErrorConsole->Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n",
                             functionName, argumentCount);
        return true;
    }
    if (argumentCount > DLL_MAX_MIXED_ARGUMENTS && AnyString(argumentCount, argumentIsString)) {
        ErrorConsole->Output("ERROR :: Extension function %s has more than 4 parameters and they are not all numbers\n",
                             functionName);
        return true;
    }
    return false;
}

void CallBuiltinStyle(const DLL_RFunction& record, KVObjectBase* self, KVObjectBase* other, int32_t argumentCount,
                      RValue* arguments, RValue* result)
{
    using BuiltinStyle = void (*)(RValue&, KVObjectBase*, KVObjectBase*, int, RValue*);
    // The function gets the runner's own values and writes its result in place, with no
    // conversion. This parameter list must stay in step with the suffix DLL_FindSymbol adds for
    // the built-in form.
    reinterpret_cast<BuiltinStyle>(record.address)(*result, self, other, argumentCount, arguments);
}

}  // namespace

void DLL_InstallHooks(const DllHooks& hooks)
{
    // Replaces the whole set: an entry left unset in the new hooks goes back to its default
    // behaviour.
    g_Dll.hooks = hooks;
}

// Tries the name itself, then its variants, and stops at the first module. A null name or a live
// wallpaper returns before *path is written, so callers must test the module before they use the
// path.
void* DLL_Load(const char* name, std::string* path)
{
    if (name == nullptr) return nullptr;
    if (g_Dll.hooks.liveWallpaper != nullptr && g_Dll.hooks.liveWallpaper()) {
        ReleaseConsole->Output("Unable to load DLL %s in Live Wallpaper\n", name);
        return nullptr;
    }
    bool tried = false;
    void* module = LoadResolved(name, path, &tried);
    if (module != nullptr) return module;
    // The variants may set tried as well, so this copy keeps whether the requested name itself got
    // as far as the loader. ReportLoadFailure needs that to decide about the diagnosis.
    const bool resolved = tried;
    const char* dot = std::strrchr(name, '.');
    if (dot != nullptr) {
        // The extension is cut off because each variant brings its own: "foo.dll" gives base "foo"
        // and then "libfoo.dll", "foo_x64.dll" and so on. A name without a dot gets no variants.
        const std::string base(name, static_cast<size_t>(dot - name));
        for (const char* variant : kNameVariants) {
            char variantName[MAX_PATH * 3];
            std::snprintf(variantName, sizeof variantName, variant, base.c_str());
            // The variant's path is kept apart, so *path still holds the one of the requested
            // name. A function is then bound under that path, where a later load or free by the
            // same name finds it.
            std::string variantPath;
            module = LoadResolved(variantName, &variantPath, &tried);
            if (module != nullptr) return module;
        }
    }
    // No name reached the loader, so there is no loader error to report, only the refusal.
    if (!tried) {
        ReleaseConsole->Output("Unable to load DLL %s: a library with a folder in its name loads only from the "
                               "game's folder\n", name);
        return nullptr;
    }
    ReportLoadFailure(*path, resolved);
    return nullptr;
}

// Tries the plain, decorated and built-in names in that order. When none is found *callType keeps
// the value it came with, which DLL_Bind then tests.
void* DLL_FindSymbol(void* module, const char* name, int32_t* callType, int32_t argumentCount,
                     const int32_t* argumentIsString)
{
    auto* library = static_cast<HMODULE>(module);
    if (FARPROC plain = GetProcAddress(library, name)) {
        *callType = DLL_CALL_PLAIN;
        return reinterpret_cast<void*>(plain);
    }
    // The decorated name carries the size of its arguments: for "add" with a string and a number,
    // 4 + 8 gives "_add@12". Without flags each argument counts 8.
    int32_t bytes = 0;
    for (int32_t i = 0; i < argumentCount && i < DLL_ARGUMENT_FLAG_SLOTS; ++i) {
        bytes += argumentIsString != nullptr && argumentIsString[i] != 0 ? kDecoratedStringBytes : kDecoratedRealBytes;
    }
    std::string decorated = "_";
    decorated.append(name).append("@").append(std::to_string(bytes));
    if (FARPROC found = GetProcAddress(library, decorated.c_str())) {
        *callType = DLL_CALL_DECORATED;
        return reinterpret_cast<void*>(found);
    }
    std::string builtin = "?";
    builtin.append(name).append("@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z");
    if (FARPROC found = GetProcAddress(library, builtin.c_str())) {
        *callType = DLL_CALL_BUILTIN;
        return reinterpret_cast<void*>(found);
    }
    return nullptr;
}

// Reuses the record of the same library and function or appends a new one, then stores the
// signature. A second definition therefore returns the same index, and the new signature applies
// to whoever already holds it.
int32_t DLL_Bind(void* module, const char* dllName, const char* functionName, int32_t callType,
                 int32_t argumentCount, const int32_t* argumentIsString, int32_t resultIsString)
{
    // A failed DLL_Load can be passed straight in: its null module ends here as -1.
    if (module == nullptr || dllName == nullptr || functionName == nullptr) return -1;
    DLL_RFunction* record = FindRecord(dllName, functionName);
    if (record != nullptr && record->module == nullptr) {
        // Its library was freed and loaded again: the record takes the new module and its symbol anew.
        void* address = DLL_FindSymbol(module, functionName, &callType, argumentCount, argumentIsString);
        if (address == nullptr) return -1;
        // The record keeps its place in the vector, so an index handed out before the library was
        // freed can call again.
        record->module = module;
        record->address = address;
        record->callType = callType;
    }
    if (record == nullptr) {
        void* address = DLL_FindSymbol(module, functionName, &callType, argumentCount, argumentIsString);
        // Tested after the lookup because only that tells the form: a built-in function takes an
        // argument array, so the limits do not apply to it.
        if (callType != DLL_CALL_BUILTIN && RefusesSignature(functionName, argumentCount, argumentIsString)) return -1;
        if (address == nullptr) {
            if (argumentIsString != nullptr) {
                ReleaseConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n",
                                       functionName, dllName, FlagsText(argumentCount, argumentIsString).c_str());
            }
            return -1;
        }
        auto created = std::make_unique<DLL_RFunction>();
        created->dllName = dllName;
        created->module = module;
        created->functionName = functionName;
        created->address = address;
        created->callType = callType;
        // The raw pointer is taken before the move. The record itself stays where it is on the
        // heap, so the pointer remains good afterwards.
        record = created.get();
        g_Dll.functions.push_back(std::move(created));
    } else if (record->callType != DLL_CALL_BUILTIN && RefusesSignature(functionName, argumentCount, argumentIsString)) {
        // The record keeps its earlier signature, because StoreSignature has not run yet.
        return -1;
    }
    StoreSignature(record, argumentCount, argumentIsString, resultIsString);
    // Matches the text anywhere in the name and runs on each successful bind, so a library that
    // was loaded again is handed its callbacks at the new address.
    if (std::strstr(functionName, "RegisterCallbacks") != nullptr && g_Dll.hooks.registerCallbacks != nullptr) {
        g_Dll.hooks.registerCallbacks(record->address);
    }
    // Turns the record back into its position, which is the index that scripts hold.
    for (size_t i = 0; i < g_Dll.functions.size(); ++i) {
        if (g_Dll.functions[i].get() == record) return static_cast<int32_t>(i);
    }
    return -1;
}

DLL_RFunction* DLL_GetFunction(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(g_Dll.functions.size())) return nullptr;
    return g_Dll.functions[static_cast<size_t>(index)].get();
}

int32_t DLL_FunctionCount()
{
    // Freed records are counted too, since they keep their index.
    return static_cast<int32_t>(g_Dll.functions.size());
}

// Sets the result to 0 before any check, so each early return leaves a valid number. The arguments
// are read after that, so result must not be one of them.
void DLL_Call(KVObjectBase* self, KVObjectBase* other, int32_t index, int32_t argumentCount, RValue* arguments,
              RValue* result)
{
    // A number result needs nothing freed: the common case of repeated calls into one result.
    if (result->Kind() != KIND_NUMBER) RValue_Free(result);
    *result = RValue_MakeReal(0.0);
    const DLL_RFunction* record = DLL_GetFunction(index);
    // The module is the test for a freed library: the record's address is left in place by
    // DLL_Free and must not be called.
    if (record == nullptr || record->module == nullptr) return;
    if (record->callType == DLL_CALL_BUILTIN) {
        CallBuiltinStyle(*record, self, other, argumentCount, arguments, result);
        return;
    }
    if (record->callType != DLL_CALL_PLAIN && record->callType != DLL_CALL_DECORATED) return;
    // The caller was selected for one exact shape, so a different count cannot go through it.
    if (argumentCount != record->argumentCount || record->caller == nullptr) return;
    // Only the first argumentCount entries are read, and each is set below: clearing both arrays
    // whole cost more than the rest of a call.
    double reals[DLL_MAX_ARGUMENTS];
    // Borrowed pointers: the argument values must stay alive until the native call returns.
    const char* texts[DLL_MAX_ARGUMENTS];
    for (int32_t i = 0; i < argumentCount; ++i) {
        const RValue& argument = arguments[i];
        const uint32_t kind = argument.Kind();
        // Both slots get a neutral value first, so an argument of an unhandled kind arrives as 0.0
        // or as a null text.
        texts[i] = nullptr;
        reals[i] = 0.0;
        if (kind == KIND_NUMBER) {
            reals[i] = argument.real;
        } else if (kind == KIND_STRING) {
            texts[i] = RValue_StringText(&argument);
        } else if (kind == KIND_PTR) {
            // A pointer value travels as the text argument, its address unchanged.
            texts[i] = static_cast<const char*>(argument.ptr);
        } else if ((kind < 32 && ((1u << kind) & KIND_MASK_NUMERIC) != 0) || kind == KIND_REF) {
            // The kind is compared with 32 before the shift, because shifting a 32-bit value by 32
            // or more is undefined.
            reals[i] = RValue_ToReal(&argument);
        }
    }
    if (g_Dll.hooks.callsDisabled != nullptr && g_Dll.hooks.callsDisabled()) return;
    NativeCallFrame frame;
    frame.reals = reals;
    frame.texts = texts;
    record->caller(record->address, &frame);
    if (record->resultIsString == 0) {
        // Only the number is written, since the result was already made a real above.
        result->real = frame.realResult;
    } else if (frame.textResult != nullptr) {
        Script_ReturnString(*result, frame.textResult);
    } else {
        // A string value without a record: the script sees a string with no text.
        RValue_Free(result);
        result->str = nullptr;
        result->flags = 0;
        result->kind = KIND_STRING;
    }
}

int32_t DLL_Define(const char* dllName, const char* functionName, int32_t callType, int32_t argumentCount,
                   const int32_t* argumentIsString, int32_t resultIsString)
{
    std::string path;
    void* module = DLL_Load(dllName, &path);
    if (module == nullptr) return -1;
    // Binds under the resolved path, the same string that LoadedModuleFor and DLL_Free compare
    // with.
    return DLL_Bind(module, path.c_str(), functionName, callType, argumentCount, argumentIsString, resultIsString);
}

void DLL_Free(const char* dllName)
{
    if (dllName == nullptr) return;
    // Resolved in the same way as for loading, so the text matches the one stored in the records.
    const std::string path = ResolvePath(dllName);
    bool freed = false;
    for (const auto& function : g_Dll.functions) {
        if (function->module == nullptr || function->dllName != path) continue;
        // Records of one path share one module handle, so the library is released at the first of
        // them and the rest are only cleared.
        if (!freed) {
            FreeLibrary(static_cast<HMODULE>(function->module));
            freed = true;
        }
        function->module = nullptr;
    }
}

int32_t DLL_LoadAndCall(const char* dllName, const char* functionName, const char* argument)
{
    std::string path;
    void* module = DLL_Load(dllName, &path);
    if (module == nullptr || functionName == nullptr) return -1;
    auto* library = static_cast<HMODULE>(module);
    FARPROC found = GetProcAddress(library, functionName);
    if (found == nullptr) {
        std::string decorated = "_";
        // One text argument counts 4 bytes, so "init" is looked up as "_init@4", as in
        // DLL_FindSymbol.
        decorated.append(functionName).append("@").append(std::to_string(kDecoratedStringBytes));
        found = GetProcAddress(library, decorated.c_str());
    }
    if (found == nullptr) {
        ReleaseConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", functionName,
                               path.c_str(), "1");
        return -1;
    }
    using TextFunction = double (*)(const char*);
    // The number returned is dropped: 0 from here says only that the call was made. A null
    // argument is passed as an empty text.
    reinterpret_cast<TextFunction>(reinterpret_cast<void*>(found))(argument != nullptr ? argument : "");
    return 0;
}

bool DLL_IsBareName(const char* name)
{
    // The colon counts as well, so "C:foo.dll" is not bare. An empty name is bare, a null one is
    // not.
    return name != nullptr && std::strpbrk(name, "/\\:") == nullptr;
}

bool DLL_FileExists(const char* name)
{
    if (name == nullptr || name[0] == '\0') return false;
    // A bare name the resolver hands back as it is goes to the system's search: no file of the
    // bundle, whatever the current directory holds.
    const std::string path = ResolvePath(name);
    if (path.empty() || DLL_IsBareName(path.c_str())) return false;
    const std::wstring wide = WideText_FromUTF8(path.c_str());
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // A directory of that name does not count as a file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string DLL_Diagnose(const char* path)
{
    const std::wstring wide = WideText_FromUTF8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "File doesn't exist.";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "Path points to a directory, not a file.";
    FILE* file = _wfopen(wide.c_str(), L"rb");
    if (file == nullptr) return "Couldn't open the file for inspection.";
    // The size is the position at the end. No rewind is needed, since ReadAt seeks from the start
    // each time.
    _fseeki64(file, 0, SEEK_END);
    const int64_t size = _ftelli64(file);
    // The checks have many early returns; keeping them in their own function lets the single
    // fclose below serve them all.
    std::string diagnosis = DiagnoseOpenFile(file, size);
    std::fclose(file);
    return diagnosis;
}

const char* DLL_MachineName(uint32_t machine)
{
    struct MachineName {
        uint32_t number;
        const char* name;
    };
    // The names are string literals in static storage, so callers may keep the pointer and must
    // not free it.
    static const MachineName kNames[] = {
        {1, "TARGET_HOST"}, {332, "x86/I386"},    {354, "R3000"},     {358, "R4000"},       {360, "R10000"},
        {361, "WCEMIPSV2"}, {388, "ALPHA"},       {418, "SH3"},       {419, "SH3DSP"},      {420, "SH3E"},
        {422, "SH4"},       {424, "SH5"},         {448, "ARM"},       {450, "THUMB"},       {452, "ARMNT"},
        {467, "AM33"},      {496, "POWERPC"},     {497, "POWERPCFP"}, {512, "IA64"},        {614, "MIPS16"},
        {644, "ALPHA64"},   {870, "MIPSFPU"},     {1126, "MIPSFPU16"}, {1312, "TRICORE"},   {3311, "CEF"},
        {3772, "EBC"},      {34404, "x64/AMD64"}, {36929, "M32R"},    {43620, "ARM64"},     {49390, "CEE"},
    };
    for (const MachineName& entry : kNames) {
        if (entry.number == machine) return entry.name;
    }
    return "Unknown";
}

void DLL_ResetForTests()
{
    for (const auto& function : g_Dll.functions) {
        if (function->module == nullptr) continue;
        // A copy is needed: the inner loop clears the module of this record too, and the
        // comparison would then lose its value.
        void* module = function->module;
        FreeLibrary(static_cast<HMODULE>(module));
        // Clearing each record that shares the handle makes the outer loop skip them, so a library
        // is released once.
        for (const auto& other : g_Dll.functions) {
            if (other->module == module) other->module = nullptr;
        }
    }
    // Indexes start again from 0 and pointers from DLL_GetFunction become invalid. The installed
    // hooks stay.
    g_Dll.functions.clear();
    g_Dll.lastDiagnosedPath.clear();
    g_Dll.lastDiagnosis.clear();
}
