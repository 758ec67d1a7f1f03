// Shared set-up of the resource family's tests.
#include "ResourceTestSupport.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Room/Room.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptTable.h"
#include "Files/Tags/TagManager.h"

// Brings up the interpreter harness first, then the room, script and tag state on top of it, and
// takes them down in the opposite order. The free helpers call built-ins by name and pack or
// unpack asset references. FillScripts has to run before SetScriptCode, which reads the name of
// the script already in the slot.
void ResourceTest::SetUp()
{
    DispatchTest::SetUp();
    // One name of the family stands for all of it: registration runs only when the lookup fails,
    // so a family already in the registry is not added twice.
    if (Resource_BuiltinIndex("asset_get_index") < 0) {
        Function_Resource_Register();
    }
    Room_Init();
    Script_Init();
    TagManager_Reset();
}

void ResourceTest::TearDown()
{
    TagManager_Reset();
    Script_Free();
    Room_Free();
    DispatchTest::TearDown();
}

void ResourceTest::FillScripts(std::initializer_list<const char*> names)
{
    Script_ResizeTable(static_cast<int32_t>(names.size()));
    int32_t slot = 0;
    for (const char* name : names) {
        // A null name still takes its slot number, so the names after it keep their positions.
        Script_SetScript(slot++, name != nullptr ? new CScript(name) : nullptr);
        Script_AddName(name);
    }
}

void ResourceTest::SetScriptCode(int32_t index, const std::string& text)
{
    Script_SetCode(index, DispatchTest_MakeCode(text, Script_Get(index)->name));
    Script_Get(index)->ownsCode = true;
}

builtin_test::Value Resource_Call(const char* name, const std::vector<builtin_test::Value>& args)
{
    // The scope object lives until the function returns, so the built-in stays current for the
    // entire call.
    CurrentBuiltinScope current(Function_GetRecord(Function_FindBuiltin(name)));
    return builtin_test::CallBuiltin(name, args);
}

int32_t Resource_BuiltinIndex(const char* name)
{
    return Function_FindBuiltin(name);
}

builtin_test::Value Resource_AssetRef(int32_t type, int32_t index)
{
    return builtin_test::Value(RValue_MakeRef(Asset_RefTag(type), index));
}

std::pair<int32_t, int32_t> Resource_RefParts(const builtin_test::Value& value)
{
    int32_t type = -1;
    const int32_t index = Asset_FromRef(value.value, &type);
    return {type, index};
}
