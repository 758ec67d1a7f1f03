// Tests the tag manager: TAGS chunks from the writer (sound, other version, damaged) and the tag operations.
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Tags/TagManager.h"
#include "Harness/DataFileWriter.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The two asset types used beside scripts. The type is part of an asset's key, so index 3 as
// kObject and index 3 as kSprite are two separate assets.
constexpr int32_t kObject = 0;
constexpr int32_t kSprite = 1;

// Scripts named as the shell's asset-name reader names them.
const char* ScriptNames(uint32_t tag, int32_t index)
{
    return tag == 0x1000000u + kTagAssetTypeScript ? Script_GetName(index) : nullptr;
}

// Each test builds a small game image in memory, loads it through the same two calls for every
// case and then queries the tag manager. The manager's state is global, so it is reset before a
// test, after it and again ahead of each load.
class TagManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
        Value_SetAssetNameReader(&ScriptNames);
        Reset();
    }
    void TearDown() override
    {
        // The reset comes while m_image still lives, because members are destroyed only after
        // TearDown. Tag texts point into that image and must be dropped before its bytes go.
        Reset();
        Value_SetAssetNameReader(nullptr);
    }

    static void Reset()
    {
        Run_ResetForTests();
        TagManager_Reset();
    }

    // A game with scripts and a TAGS chunk written by tags (the writer's form unless replaced).
    bool LoadGame(const std::function<void(DataFileWriter&)>& tags)
    {
        // Must come before m_image is replaced below: after an earlier load in the same test the
        // manager still holds texts inside the old image.
        Reset();
        DataFileWriter writer;
        DataFileHeader header;
        writer.AddHeader(header);
        writer.AddScripts({DataFileScript{"scr_a", 0, false, true}, DataFileScript{"scr_b", 0, false, true}});
        tags(writer);
        m_image = writer.Finish();
        // The chunks are loaded only if the first pass accepts the image, so false means that
        // either step refused it.
        return GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
    }

    bool LoadTags(const std::vector<std::string>& tags, const std::vector<DataFileTagAsset>& assets, uint32_t version = 1)
    {
        return LoadGame([&](DataFileWriter& w) { w.AddTags(tags, assets, version); });
    }

    // With all set every text must be on the asset, otherwise one is enough. The vector is taken
    // by value to give the manager a plain array of text pointers for the length of the call.
    static bool Has(int32_t index, int32_t type, std::vector<const char*> texts, bool all)
    {
        return TagManager_HasTags(index, type, texts.data(), static_cast<int32_t>(texts.size()), all);
    }
    static bool Add(int32_t index, int32_t type, std::vector<const char*> texts)
    {
        return TagManager_AddTags(index, type, texts.data(), static_cast<int32_t>(texts.size()));
    }
    static bool Remove(int32_t index, int32_t type, std::vector<const char*> texts)
    {
        return TagManager_RemoveTags(index, type, texts.data(), static_cast<int32_t>(texts.size()));
    }
    // Collects the ids of the assets carrying one of the texts, where type -1 asks for all types.
    // The result is sorted so that the tests do not depend on the order in which the manager walks
    // its assets. The returned array belongs to the caller and is freed here.
    static std::vector<int32_t> Ids(std::vector<const char*> texts, int32_t type)
    {
        int32_t count = 0;
        TagAssetId* ids = TagManager_GetAssetIds(texts.data(), type, static_cast<int32_t>(texts.size()), &count);
        std::vector<int32_t> result;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(type == -1 || ids[i].type == type) << "each id carries its own type";
            result.push_back(ids[i].id);
        }
        MEMORY_FREE(ids);
        std::sort(result.begin(), result.end());
        return result;
    }

    // The bytes of the last loaded game. They have to outlive the load, since the manager keeps
    // pointers to the tag texts in them.
    std::vector<uint8_t> m_image;
};

TEST_F(TagManagerTest, ChunkFillsBothMapsWithTextsInTheImage)
{
    ASSERT_TRUE(LoadTags({"enemy", "boss", "Enemy"},
                         {DataFileTagAsset{TagManager_AssetKey(3, kObject), {"enemy", "boss"}},
                          DataFileTagAsset{TagManager_AssetKey(7, kSprite), {"Enemy"}}}));
    const char* enemy = TagManager_FindTag("enemy");
    ASSERT_NE(enemy, nullptr);
    EXPECT_GE(enemy, reinterpret_cast<const char*>(m_image.data()));  // not copied
    EXPECT_NE(TagManager_FindTag("Enemy"), enemy);  // letter case makes another tag
    const TagList* list = TagManager_GetAssetTags(3, kObject);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->tags[0], enemy);  // the same interned address
    EXPECT_TRUE(Has(3, kObject, {"enemy", "boss"}, true));
    // The tag "enemy" is known, but asset 7 carries only "Enemy", so even the form that needs a
    // single match fails.
    EXPECT_FALSE(Has(7, kSprite, {"enemy"}, false));
    EXPECT_EQ(TagManager_GetAssetTags(3, kSprite), nullptr);
}

TEST_F(TagManagerTest, OtherVersionLeavesNoTagsAndTheGameLoads)
{
    // Version 2 is not an error: the load succeeds and the chunk is passed over, in contrast to
    // the damaged chunks below, which make the whole load fail.
    ASSERT_TRUE(LoadTags({"enemy"}, {DataFileTagAsset{TagManager_AssetKey(0, kObject), {"enemy"}}}, 2));
    EXPECT_EQ(TagManager_FindTag("enemy"), nullptr);
    EXPECT_EQ(TagManager_GetAssetTags(0, kObject), nullptr);
}

TEST_F(TagManagerTest, DamagedChunksAreRefused)
{
    // One broken chunk, written word by word: version, tag count, one reference per tag text,
    // asset count, one reference per asset record. A record holds its key, its tag count and then
    // its tags.
    struct Case {
        const char* name;
        std::function<void(DataFileWriter::Chunk&)> write;
    };
    // The counts are chosen to defeat careless size checks. 0x40000000 references of 4 bytes make
    // 2^32 bytes, which is 0 in 32 bits, and 0xFFFFFFFF is -1 when read as signed.
    const Case cases[] = {
        {"short", [](DataFileWriter::Chunk& c) { c.U32(1); }},
        {"huge tag count", [](DataFileWriter::Chunk& c) { c.U32(1).U32(0x40000000).U32(0); }},
        {"huge asset count", [](DataFileWriter::Chunk& c) { c.U32(1).U32(0).U32(0xFFFFFFFF); }},
        {"absent tag text", [](DataFileWriter::Chunk& c) { c.U32(1).U32(1).U32(0).U32(0); }},
        {"tag text outside the image", [](DataFileWriter::Chunk& c) { c.U32(1).U32(1).U32(0x7FFFFFF0).U32(0); }},
        {"record outside the image", [](DataFileWriter::Chunk& c) { c.U32(1).U32(0).U32(1).U32(0x7FFFFFF0); }},
        {"record's count beyond the image",
         [](DataFileWriter::Chunk& c) { c.U32(1).U32(0).U32(1).Ref("r").Label("r").U32(0).U32(0x10000000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadGame([&](DataFileWriter& w) { c.write(w.Add("TAGS")); }));
    }
}

TEST_F(TagManagerTest, AddRemoveClearAndHas)
{
    ASSERT_TRUE(LoadTags({"enemy"}, {}));
    // "fast" is not in the chunk, so adding it also makes it a known tag at run time. The result
    // is true when the asset gained at least one tag.
    EXPECT_TRUE(Add(1, kObject, {"enemy", "fast", "enemy"}));
    EXPECT_EQ(TagManager_GetAssetTags(1, kObject)->count, 2);  // the repeat is kept once
    EXPECT_FALSE(Add(1, kObject, {"fast"}));  // already there
    EXPECT_FALSE(Add(1, kObject, {""}));  // the empty text is no tag
    EXPECT_EQ(TagManager_FindTag(""), nullptr);
    EXPECT_FALSE(Add(-1, kObject, {"enemy"}));
    EXPECT_FALSE(Add(kTagAssetIndexLimit + 1, kObject, {"enemy"}));  // would share asset 0's key
    EXPECT_EQ(TagManager_GetAssetTags(0, kObject), nullptr);

    // An unknown text beside a known one fails the all form. A list without any known text is
    // another case, tried on the emptied asset further down.
    EXPECT_FALSE(Has(1, kObject, {"enemy", "unknown"}, true));
    EXPECT_TRUE(Has(1, kObject, {"enemy", "unknown"}, false));
    EXPECT_FALSE(Has(1, kObject, {"Enemy"}, false));
    EXPECT_FALSE(Has(2, kObject, {"enemy"}, false));  // no entry

    EXPECT_FALSE(Remove(1, kObject, {"unknown"}));
    EXPECT_TRUE(Remove(1, kObject, {"enemy"}));
    EXPECT_FALSE(Has(1, kObject, {"enemy"}, false));
    EXPECT_TRUE(Has(1, kObject, {"fast"}, true));

    // Clearing reports whether the asset has an entry, not whether tags were removed: asset 2
    // never got one.
    EXPECT_FALSE(TagManager_ClearTags(2, kObject));
    EXPECT_TRUE(TagManager_ClearTags(1, kObject));
    ASSERT_NE(TagManager_GetAssetTags(1, kObject), nullptr);  // the entry stays, empty
    EXPECT_EQ(TagManager_GetAssetTags(1, kObject)->count, 0);
    EXPECT_TRUE(Has(1, kObject, {"unknown"}, true));  // no known text: the value of all
    EXPECT_FALSE(Has(1, kObject, {"unknown"}, false));
    EXPECT_TRUE(Add(1, kObject, {"enemy"}));  // the kept array is reused
    EXPECT_TRUE(Has(1, kObject, {"enemy"}, true));
}

TEST_F(TagManagerTest, AssetLookUpsByTag)
{
    ASSERT_TRUE(LoadTags({"t", "u"}, {DataFileTagAsset{TagManager_AssetKey(0, kTagAssetTypeScript), {"t"}},
                                      DataFileTagAsset{TagManager_AssetKey(1, kTagAssetTypeScript), {"u"}},
                                      DataFileTagAsset{TagManager_AssetKey(4, kSprite), {"t"}}}));
    EXPECT_EQ(Ids({"t"}, kSprite), std::vector<int32_t>({4}));
    // Scripts answer the id their name resolves to, not the slot index, whatever type is asked.
    EXPECT_EQ(Ids({"t", "u"}, kTagAssetTypeScript), std::vector<int32_t>({100000, 100001}));
    EXPECT_EQ(Ids({"t", "u"}, -1), std::vector<int32_t>({4, 100000, 100001}));
    EXPECT_TRUE(Ids({"none"}, -1).empty());

    // The count starts at -1 and is 1 after the first call, so the final 0 shows that the manager
    // writes it even when it returns null. Only the array of names is freed, not the names.
    int32_t count = -1;
    std::vector<const char*> texts{"u", "none"};
    const char** names = TagManager_GetAssetNames(texts.data(), 2, &count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "scr_b");
    MEMORY_FREE(names);
    texts = {"none"};
    EXPECT_EQ(TagManager_GetAssetNames(texts.data(), 1, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(TagManagerTest, ReloadStartsAnew)
{
    ASSERT_TRUE(LoadTags({"a"}, {DataFileTagAsset{TagManager_AssetKey(0, kObject), {"a"}}}));
    EXPECT_TRUE(Add(0, kObject, {"runtime"}));
    // The second load holds neither "a" nor the tag added at run time, and asset 0 has lost its
    // entry: nothing is merged from one game into the next.
    ASSERT_TRUE(LoadTags({"b"}, {}));
    EXPECT_EQ(TagManager_FindTag("a"), nullptr);
    EXPECT_EQ(TagManager_FindTag("runtime"), nullptr);
    EXPECT_EQ(TagManager_GetAssetTags(0, kObject), nullptr);
}

}  // namespace
