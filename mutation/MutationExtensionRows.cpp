// The extension chunk's row: EXTN packages read over the image, their functions bound and named, and every package, option and function looked up again as scripts and native libraries ask.
#include "MutationReaders.h"

#include "Harness/DataFileWriter.h"

#include "Files/Code/Script.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionBinding.h"
#include "Files/Extension/ExtensionPackage.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/ExtensionChunk.h"
#include "Files/Support/GameData.h"

#include <string>
#include <vector>

namespace {

// Ids looked up past the highest one a package names: the tables' ends are read from both sides.
constexpr int32_t kIdsPastTheEnd = 2;

DataFileExtensionFunction Function(const char* name, uint32_t id, std::vector<uint32_t> types, uint32_t returnType)
{
    DataFileExtensionFunction function;
    function.name = name;
    function.externalName = std::string(name) + "_native";
    function.id = id;
    function.kind = 1;
    function.argumentTypes = std::move(types);
    function.returnType = returnType;
    return function;
}

// Packages of every shape the loader reads: library and script files (one not callable here), with
// initialisation and finalisation names, functions of string and real arguments (one with more
// argument types than a function keeps), ids with gaps and one id named twice, options of each kind
// (true, a real, a text, an unknown kind, a value that is not Base64), a package of the engine's
// own origin and one without files or options.
MutationBytes ExtensionGame(bool engineFirst)
{
    DataFileExtensionFile library;
    library.name = "mutation_ext.dll";
    library.kind = 1;
    library.initFunction = "mutation_ext_init";
    library.finalFunction = "mutation_ext_final";
    library.functions = {Function("ext_add", 0, {2, 2}, 2), Function("ext_text", 3, {1, 2, 1}, 1),
                         Function("ext_many", 7, std::vector<uint32_t>(20, 1), 2)};
    DataFileExtensionFile script;
    script.name = "mutation_ext.tdl";
    script.kind = 2;
    script.initFunction = "ext_script_init";
    script.functions = {Function("ext_script", 4, {}, 2)};
    DataFileExtensionFile closed;
    closed.name = "mutation_closed.dylib";
    closed.kind = 5;
    closed.functions = {Function("ext_closed", 3, {2}, 2)};
    DataFileExtensionPackage package;
    package.origin = "Mutation";
    package.name = "mutation_ext";
    package.version = "2.1.0";
    package.files = {library, script, closed};
    package.options = {DataFileExtensionOption{"on", "VHJ1ZQ==", 0}, DataFileExtensionOption{"speed", "My41", 1},
                       DataFileExtensionOption{"title", "YSB0aXRsZQ==", 2}, DataFileExtensionOption{"odd", "eA==", 9},
                       DataFileExtensionOption{"broken", "*not base64*", 2}};
    DataFileExtensionPackage engine;
    engine.origin = EXTENSION_ENGINE_ORIGIN;
    engine.name = "engine_ext";
    engine.version = "1.0.0";
    engine.files = {library};
    DataFileExtensionPackage bare;
    bare.name = "bare_ext";
    DataFileWriter writer;
    writer.AddCodelessGame({});
    writer.AddExtensions(engineFirst ? std::vector<DataFileExtensionPackage>{engine, package, bare}
                                     : std::vector<DataFileExtensionPackage>{package, bare, engine});
    return writer.Finish();
}

void Reset()
{
    Extension_ClearBindings();
    Extension_ClearPackages();
    DLL_ResetForTests();
    GameData_SetImage(nullptr, 0);
}

void Drop(RValue* value)
{
    RValue_Free(value);
    *value = RValue_MakeUndefined();
}

// Every query of one package: by index (version, options' count, names, struct and each value) and
// by name (the runner interface's texts and numbers), and each of its functions by name and id.
int32_t AskPackage(int32_t index)
{
    RValue value = RValue_MakeUndefined();
    Extension_GetVersion(index, &value);
    Drop(&value);
    Extension_GetOptionCount(index, &value);
    Drop(&value);
    Extension_GetOptionNames(index, &value);
    Drop(&value);
    Extension_GetOptions(index, &value);
    Drop(&value);
    const CExtensionPackage* package = Extension_GetPackage(index);
    if (package == nullptr) return -1;
    const char* name = package->name.c_str();
    Extension_GetVersionByName(name);
    for (const CExtensionOption& option : package->options) {
        Extension_GetOptionValue(index, option.name.c_str(), &value);
        Drop(&value);
        Extension_GetOptionValueByName(&value, name, option.name.c_str());
        Drop(&value);
        Extension_GetOptionReal(name, option.name.c_str());
        Extension_GetOptionText(name, option.name.c_str());
    }
    int32_t highest = -1;
    for (const CExtensionFile& file : package->files) {
        for (const CExtensionFunction& function : file.functions) {
            package->FindFunctionByName(function.name);
            package->FindFunctionByName(function.externalName);
            Extension_GetFunctionId(function.name.c_str());
            Extension_GetFunctionId(function.externalName.c_str());
            highest = function.id > highest ? function.id : highest;
        }
    }
    return highest;
}

}  // namespace

std::vector<MutationBytes> MutationCorpus_Extensions()
{
    return {ExtensionGame(false), ExtensionGame(true)};
}

void MutationBegin_Extensions()
{
    MutationBegin_Script();
    Reset();
}

// The image's EXTN chunk through the pre-scan's loader (packages read, natives bound, names at their
// ids), then every package, option, function name and id asked for.
bool MutationFeed_Extensions(const uint8_t* data, size_t size)
{
    GameData_SetImage(data, static_cast<uint32_t>(size));
    ChunkWalker walker(data, size);
    GameChunk chunk{};
    bool found = false;
    while (walker.Next(&chunk)) {
        if (chunk.tag == Chunk_Tag("EXTN")) {
            found = ExtensionChunk_Load(chunk.payload, chunk.length, data) || found;
        }
    }
    int32_t highest = -1;
    for (int32_t index = -1; index <= Extension_PackageCount(); ++index) {
        const int32_t packageHighest = AskPackage(index);
        highest = packageHighest > highest ? packageHighest : highest;
    }
    for (int32_t id = -1; id <= highest + kIdsPastTheEnd; ++id) {
        Extension_GetBoundIndex(id);
        Extension_GetCallKind(id);
        Extension_GetFunctionName(id);
    }
    const bool took = found && Extension_PackageCount() > 0 && !walker.Failed();
    Reset();
    return took;
}

void MutationEnd_Extensions()
{
    Reset();
}
