// ExtensionChunk: the EXTN chunk's package, file, function and option records read through the bounded reader.
#include "Files/Runner/ExtensionChunk.h"

#include "Files/Extension/ExtensionBinding.h"
#include "Files/Extension/ExtensionPackage.h"
#include "Files/Runner/DataReader.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Field positions of the records, in bytes.
constexpr uint32_t kPackageFileList = 16;
constexpr uint32_t kPackageOptionList = 20;
constexpr uint32_t kFileFunctionList = 16;
constexpr uint32_t kFunctionArgumentCount = 20;
constexpr uint32_t kFunctionArgumentTypes = 24;
constexpr uint32_t kWord = 4;

// Follows the reference stored at the given position: the word there is the image offset of the
// text. A reference of 0 and a failed read both give an empty string, so callers tell them apart
// through Ok().
std::string Text(DataReader& reader, uint64_t at, const char* what)
{
    const char* text = reader.Name(reader.U32(at, what), what);
    return text != nullptr ? std::string(text) : std::string();
}

// For a record at 1000 the name reference lies at 1000, the id at 1004, the argument count at 1020
// and the types from 1024 on. An offset of 0 is damage here, unlike the file and option offsets of
// a package, which may be 0.
void ReadFunction(DataReader& reader, uint32_t at, CExtensionFunction* function)
{
    if (at == 0) {
        reader.Fail("a function offset of 0");
        return;
    }
    function->name = Text(reader, at, "the function name");
    const uint32_t id = reader.U32(at + 4, "the function id");
    // Compared while still unsigned, so an id with the top bit set is refused instead of turning
    // negative in the cast below.
    if (reader.Ok() && id > static_cast<uint32_t>(EXTENSION_MAX_FUNCTION_ID)) {
        reader.Fail("the function id");
        return;
    }
    function->id = static_cast<int32_t>(id);
    function->kind = reader.I32(at + 8, "the function kind");
    function->returnType = reader.I32(at + 12, "the return type");
    function->externalName = Text(reader, at + 16, "the external name");
    const uint32_t count = reader.U32(at + kFunctionArgumentCount, "the argument count");
    // Every declared type must lie inside the image; only the first ones are kept.
    const uint8_t* types = reader.Records(at + kFunctionArgumentTypes, count, kWord, "the argument types");
    if (types == nullptr) return;
    // This is the declared count, which can exceed the number of types kept, so code that walks
    // argumentTypes must also stop at EXTENSION_MAX_ARGUMENT_TYPES.
    function->argumentCount = static_cast<int32_t>(count);
    const uint32_t kept = std::min<uint32_t>(count, EXTENSION_MAX_ARGUMENT_TYPES);
    for (uint32_t i = 0; i < kept; ++i) {
        function->argumentTypes[i] = reader.I32(at + kFunctionArgumentTypes + uint64_t(i) * kWord, "the argument types");
    }
}

void ReadFile(DataReader& reader, uint32_t at, CExtensionFile* file)
{
    file->name = Text(reader, at, "the file name");
    file->finalFunction = Text(reader, at + 4, "the finalisation name");
    file->initFunction = Text(reader, at + 8, "the initialisation name");
    file->kind = reader.I32(at + 12, "the file kind");
    const DataWords functions = reader.List(at + kFileFunctionList, "the function list");
    // The list check has bounded the count by the bytes present, so a damaged count cannot ask for
    // a huge allocation.
    file->functions.resize(functions.count);
    for (uint32_t f = 0; f < functions.count && reader.Ok(); ++f) {
        ReadFunction(reader, functions[f], &file->functions[f]);
    }
}

void ReadPackage(DataReader& reader, uint32_t at, CExtensionPackage* package)
{
    package->origin = Text(reader, at, "the origin name");
    package->name = Text(reader, at + 4, "the package name");
    package->version = Text(reader, at + 8, "the version");
    // The package record holds the offset of its file list, 0 meaning none, whereas a file record
    // holds the function count itself at its position.
    const DataWords files = reader.OptionalList(reader.U32(at + kPackageFileList, "the file list"), "the file list");
    package->files.resize(files.count);
    for (uint32_t i = 0; i < files.count && reader.Ok(); ++i) {
        // An offset of 0 leaves a default file in place, so later files keep their index; options
        // are treated alike.
        if (files[i] != 0) ReadFile(reader, files[i], &package->files[i]);
    }
    const DataWords options =
        reader.OptionalList(reader.U32(at + kPackageOptionList, "the option list"), "the option list");
    package->options.resize(options.count);
    for (uint32_t i = 0; i < options.count && reader.Ok(); ++i) {
        if (options[i] == 0) continue;
        CExtensionOption& option = package->options[i];
        option.name = Text(reader, options[i], "the option name");
        option.value = Text(reader, options[i] + 4, "the option value");
        option.kind = reader.I32(options[i] + 8, "the option kind");
    }
}

}  // namespace

// Works in two passes: all packages are read into a local list, then added in chunk order. Since
// the old tables are cleared first, a failed load leaves neither the old packages nor part of the
// new ones.
bool ExtensionChunk_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    Extension_ClearBindings();
    Extension_ClearPackages();
    DataReader chunk("EXTN", payload, length);
    const DataWords offsets = chunk.List(0, "the package list");
    if (!chunk.Ok()) return false;
    // Read whole before anything joins the table: a damaged chunk leaves no package behind.
    std::vector<std::unique_ptr<CExtensionPackage>> packages;
    // The offsets in the list refer to the whole image, not the payload, so the records need a
    // second reader that spans the image.
    DataReader reader("EXTN");
    for (uint32_t k = 0; k < offsets.count && reader.Ok(); ++k) {
        reader.SetRecord("package", k);
        std::unique_ptr<CExtensionPackage> package;
        if (offsets[k] != 0) {
            package = std::make_unique<CExtensionPackage>();
            ReadPackage(reader, offsets[k], package.get());
        }
        // A null pointer is kept for an offset of 0, so that the second pass can add an empty
        // entry at the same place.
        packages.push_back(std::move(package));
    }
    if (!reader.Ok()) return false;
    for (std::unique_ptr<CExtensionPackage>& package : packages) {
        if (package != nullptr) {
            Extension_AddPackage(std::move(*package));
        } else {
            Extension_AddEmptyEntry();
        }
    }
    // Binding comes last, once the packages have all been added.
    Extension_BindNatives();
    return true;
}
