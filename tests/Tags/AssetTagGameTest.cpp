// Asset names and tags of a game written as a data file and loaded for real: objects, scripts, rooms and its TAGS chunk, through the asset built-ins.
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Builtins/AssetBuiltins.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Tags/TagManager.h"
#include "Harness/DataFileWriter.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/BuiltinRowCall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes a small game image in memory, loads it through GameFile_PreLoad and GameFile_LoadChunks,
// and then queries the result by name, index and tag. The assets and tags loaded this way are
// global, so the fixture resets them before and after each test. Built-ins are called directly
// with an argument array, and the helpers release the values that pass through them.
constexpr uint8_t kObjectRecordVersion = 15;

class AssetTagGameTest : public testing::Test {
protected:
    void SetUp() override
    {
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
        Run_ResetForTests();
        TagManager_Reset();
    }
    void TearDown() override
    {
        Run_ResetForTests();
        TagManager_Reset();
    }

    // Objects o_enemy and o_boss, the script scr_spawn, the room rm_start, and the tag "enemy" on o_enemy.
    bool Load()
    {
        DataFileWriter writer;
        writer.AddCodelessGame({0});
        DataFileObject enemy;
        enemy.name = "o_enemy";
        DataFileObject boss;
        boss.name = "o_boss";
        // Objects are numbered by their place in the list given to AddObjects, so 0 makes o_enemy
        // the parent of o_boss, which itself gets index 1.
        boss.parent = 0;
        writer.AddObjects({enemy, boss}, kObjectRecordVersion);
        writer.AddScripts({DataFileScript{"scr_spawn", 0, false, true}});
        DataFileRoom room;
        room.name = "rm_start";
        writer.AddRooms({room});
        // The tag is tied to its asset by a key built from index and type, so the 0 here must
        // match o_enemy's place in the object list.
        writer.AddTags({"enemy"}, {DataFileTagAsset{TagManager_AssetKey(0, ASSET_TYPE_OBJECT), {"enemy"}}});
        m_image = writer.Finish();
        // The chunks are loaded only if the first pass accepts the image.
        return GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
    }

    // Calls a built-in and releases the arguments; the result is the caller's to free.
    static RValue Call(BuiltinFunction function, std::vector<RValue> args)
    {
        RValue result = RValue_MakeUndefined();
        function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        // The arguments are freed only after the built-in has returned; callers must not use them
        // again.
        for (RValue& arg : args) {
            RValue_Free(&arg);
        }
        return result;
    }

    static RValue Text(const char* text) { return RowArg_Text(text); }

    // Frees the array it is given, so each result can be passed in only once.
    static std::vector<std::string> Texts(RValue& array)
    {
        std::vector<std::string> texts;
        // The kind is tested before the array pointer is used, so a result that is no array yields
        // an empty list.
        for (int32_t i = 0; array.Kind() == KIND_ARRAY && i < array.arr->length; ++i) {
            texts.emplace_back(RValue_StringText(&array.arr->elements[i]));
        }
        RValue_Free(&array);
        return texts;
    }

    // Kept in the fixture so that the bytes handed to the loader outlive Load.
    std::vector<uint8_t> m_image;
};

TEST_F(AssetTagGameTest, LoadedAssetsAreFoundNamedAndTagged)
{
    ASSERT_TRUE(Load());
    struct Case {
        const char* name;
        int32_t type;
        int32_t index;
    };
    // Objects and rooms count from 0, while the first script is found at 100000.
    for (const Case& c : {Case{"o_boss", ASSET_TYPE_OBJECT, 1}, Case{"scr_spawn", ASSET_TYPE_SCRIPT, 100000},
                          Case{"rm_start", ASSET_TYPE_ROOM, 0}}) {
        // Starts at a value that matches no expected type, so the check below fails if the lookup
        // leaves it unset.
        int32_t type = -1;
        EXPECT_EQ(Asset_FindByName(c.name, &type), c.index) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_STREQ(Asset_GetName(c.index, c.type), c.name);
    }
    RValue tags = Call(&F_AssetGetTags, {Text("o_enemy")});
    EXPECT_EQ(Texts(tags), (std::vector<std::string>{"enemy"}));
    // The asset is passed as a reference, which carries its type along with index 1, so no type
    // argument is needed.
    RValue added = Call(&F_AssetAddTags, {RValue_MakeRef(Asset_RefTag(ASSET_TYPE_OBJECT), 1), Text("enemy")});
    EXPECT_EQ(added.real, 1.0);
    // Relies on the tag added just above; the image itself tags only o_enemy.
    RValue has = Call(&F_AssetHasTags, {Text("o_boss"), Text("enemy"), RValue_MakeReal(ASSET_TYPE_OBJECT)});
    EXPECT_EQ(has.real, 1.0);
    // Has to exist before the failing call, whose error it records.
    ScriptErrorCapture errors;
    RValue mismatch = Call(&F_AssetHasTags, {Text("rm_start"), Text("enemy"), RValue_MakeReal(ASSET_TYPE_SPRITE)});
    EXPECT_EQ(errors.LastError(),
              "asset_has_tags() - asset 'rm_start' is a room, but optional asset type argument specified a sprite");
    EXPECT_EQ(mismatch.real, 0.0);
}

}  // namespace
