// The extension functions by name and by id over the package table, and the pre-graphics call.
#include "Files/Extension/ExtensionTable.h"

#include "Files/Extension/DLL_RFunction.h"
#include "Files/Extension/ExtensionPackage.h"

#include "Platform/Console.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct AddedFunction {
    std::string name;
    int32_t id;
};

// Game-thread state: the functions added outside the packages, in the order they were added.
std::vector<AddedFunction> g_Added;

// Walks the packages and the added functions afresh on each call, so packages loaded since the
// last one count. Starting at -1 makes the first id 0 when nothing is declared.
int32_t HighestId()
{
    int32_t highest = -1;
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        if (package == nullptr) continue;
        for (const CExtensionFile& file : package->files) {
            for (const CExtensionFunction& function : file.functions) highest = std::max(highest, function.id);
        }
    }
    for (const AddedFunction& added : g_Added) highest = std::max(highest, added.id);
    return highest;
}

}  // namespace

int32_t Extension_GetFunctionId(const char* name)
{
    if (name == nullptr || name[0] == '\0') return -1;
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        const CExtensionFunction* function = package != nullptr ? package->FindFunctionByName(name) : nullptr;
        // A negative id does not end the search, but the rest of that package is passed over, even
        // if a later function in it has the same name.
        if (function != nullptr && function->id >= 0) return function->id;
    }
    for (const AddedFunction& added : g_Added) {
        if (added.name == name) return added.id;
    }
    return -1;
}

const char* Extension_GetFunctionName(int32_t id)
{
    // -1 is the id of a function record that was never given one, so without this test a search
    // for -1 could match such a record.
    if (id < 0) return nullptr;
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        const CExtensionPackage* package = Extension_GetPackage(p);
        const CExtensionFunction* function = package != nullptr ? package->FindFunctionById(id) : nullptr;
        if (function != nullptr && !function->name.empty()) return function->name.c_str();
    }
    for (const AddedFunction& added : g_Added) {
        // This text belongs to g_Added: adding another function may move it, and clearing the list
        // destroys it.
        if (added.id == id && !added.name.empty()) return added.name.c_str();
    }
    return nullptr;
}

int32_t Extension_AddFunction(const char* name)
{
    // With 7 as the highest id in use, this function gets 8 and the next one 9.
    const int32_t id = HighestId() + 1;
    // A null name is stored as "": it still uses up an id, but neither lookup returns it.
    g_Added.push_back(AddedFunction{name != nullptr ? name : "", id});
    return id;
}

// Later additions count from the highest package id again, so ids given out before may be reused.
void Extension_ClearFunctions()
{
    g_Added.clear();
}

void Extension_CallInitFunction(const char* fileList, const char* functionName, const char* argument)
{
    const std::string list = fileList != nullptr ? fileList : "";
    size_t start = 0;
    // For "a|b" the pieces start at 0 and 2, and the next start, 4, is past the size of 3 and ends
    // the loop. An empty list makes one pass and reaches the log line.
    while (start <= list.size()) {
        const size_t end = std::min(list.find('|', start), list.size());
        const std::string piece = list.substr(start, end - start);
        if (!piece.empty() && DLL_FileExists(piece.c_str())) {
            DLL_LoadAndCall(piece.c_str(), functionName, argument);
            // Later files are not tried, whatever the load and call did.
            return;
        }
        start = end + 1;
    }
    ErrorConsole->Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
}
