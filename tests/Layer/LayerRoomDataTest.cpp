// Tests of rooms' layers built from written game data, copied into running rooms, saved and restored, and the family table.
#include "LayerFixture.h"

#include <bit>
#include <cstring>
#include <functional>

#include "Files/Buffer/BufferFields.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Layer/LayerRoomData.h"
#include "Files/Layer/LayerSave.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/Run/RunInstances.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Support/GameData.h"
#include "Harness/DataFileWriter.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

namespace {

// The stored words are 32-bit integers, so a float has to go in as its bit pattern: 2.0f becomes
// 0x40000000, where a plain conversion would store 2.
uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Five layers of every type that holds elements, and an effect layer.
std::vector<DataFileLayer> StoredLayers()
{
    // After the name come the id, the type and the depth. Ids 5 and 7 share depth 100, so the
    // built order also shows that equal depths keep the stored order.
    DataFileLayer background = DataFile_Layer("bg", 5, 1, 100);
    background.background = {1, 0, 3, 1, 0, 0, 0x80112233, Bits(2.0f), Bits(0.5f), 1};
    DataFileLayer instances = DataFile_Layer("inst", 6, 2, -50);
    instances.instanceIds = {100001, 100002, 100003};
    DataFileLayer assets = DataFile_Layer("assets", 7, 3, 100);
    // The index into assets picks the element kind: the tests find a tile from list 0, a sprite
    // from list 1 and a text from list 4.
    assets.assets[0] = {DataFileLayerAsset{"", {16, 32, 1, 0, 0, 8, 8, 0, 0, Bits(1.0f), Bits(1.0f), 0xFF00FF00}, "", -1}};
    assets.assets[1] = {DataFileLayerAsset{"spr", {2, 10, 20, Bits(1.0f), Bits(2.0f), 0x40FFFFFF, Bits(1.0f), 0,
                                                   Bits(3.0f), Bits(45.0f)}, "", -1}};
    DataFileLayerAsset text{"txt", std::vector<uint32_t>(19, 0), "hello", 9};
    text.words[2] = 4;  // font
    assets.assets[4] = {text};
    DataFileLayer tilemap = DataFile_Layer("tiles", 8, 4, 200);
    tilemap.tileset = 2;
    tilemap.tilemapWidth = 3;
    tilemap.tilemapHeight = 2;
    tilemap.cells = {0x84, 7, 0, 0, 0, 0x01, 9, 0, 0, 0};
    DataFileLayer effect = DataFile_Layer("fx", 9, 6, 300);
    effect.effectType = "_filter_test";
    // Chosen to exercise the grouping of entries into parameters: a name repeated with the same
    // kind, a name repeated with another kind, and entries that yield no parameter.
    effect.properties = {{0, "A", "0.5"}, {1, "B", "#FF0000FF"}, {2, "C", "pic.png"}, {0, "N", "1"}, {0, "N", "2"},
                         {5, "Z", "3"}, {0, "D", "4"}, {2, "D", "word"}};
    // A type the loader does not know, but with an effect, so the tests can see that the effect is
    // kept while no elements are made.
    DataFileLayer odd = DataFile_Layer("odd", 11, 5, 400);
    odd.effectType = "_other";
    odd.properties = {{0, "A", "1"}};
    return {background, instances, assets, tilemap, effect, odd};
}

class LayerRoomDataTest : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        // Set before VM_Init, so that the script machinery starts with the collector's threaded
        // mode off.
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
    }
    // The rooms go before the game file is unloaded, because the texts of loaded elements point
    // into the game data. The base class is torn down last, the reverse of SetUp.
    void TearDown() override
    {
        Room_Free();
        Script_Free();
        Code_FreeList();
        GameFile_Unload();
        CodeChunks_ForgetPatchedImage();
        LayerTest::TearDown();
    }

    // Loads a game of one room with the layers; the image stays for the test.
    bool Load(const std::vector<DataFileLayer>& layers, const std::function<void(DataFileWriter&)>& damage = {},
              const std::vector<std::pair<std::string, std::string>>& effects = {})
    {
        DataFileWriter writer;
        writer.AddCodelessGame({0});
        // Left out when there are none, so the other tests load a game without effect definitions.
        if (!effects.empty()) {
            writer.AddFilterEffects(effects);
        }
        DataFileRoom room;
        room.name = "rm";
        room.layers = layers;
        writer.AddRooms({room});
        m_image = writer.Finish();
        // Damage is done to the finished image, after the offsets are fixed and before anything
        // reads it.
        if (damage) {
            m_writer = &writer;
            damage(writer);
        }
        // The chunks are loaded only if the first pass succeeded; a failure in either makes the
        // load fail.
        return GameFile_PreLoad(m_image.data(), m_image.size()) && GameFile_LoadChunks(m_image.data(), m_image.size());
    }

    // Overwrites four bytes of the finished image in place. The size does not change, so every
    // other offset stays right and a test damages just the one field. The copy by memcpy also
    // works at unaligned offsets.
    void Poke(DataFileWriter& writer, const std::string& label, uint32_t offset, uint32_t value)
    {
        std::memcpy(m_image.data() + writer.LabelOffset(label) + offset, &value, sizeof value);
    }

    // Replaced at each Load, so a test that loads more than once has to free the rooms and unload
    // the game in between.
    std::vector<uint8_t> m_image;
    DataFileWriter* m_writer = nullptr;
};

// Gives the ids in list order, which the tests compare. The cast holds only for a layer whose
// elements are all instances.
std::vector<int32_t> InstanceIds(const CLayer* layer)
{
    std::vector<int32_t> ids;
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        ids.push_back(static_cast<const CLayerInstanceElement*>(element)->instanceId);
    }
    return ids;
}

TEST_F(LayerRoomDataTest, StoredRoomsBuildEveryLayerTypeInOrderAndRaiseTheFloor)
{
    ASSERT_TRUE(Load(StoredLayers()));
    CRoom* stored = Room_Get(0);
    ASSERT_NE(stored, nullptr);
    // Sorted by depth: id 6 at -50 comes first although it is stored second, and 11 at 400 comes
    // last.
    EXPECT_EQ(LayerIds(stored), (std::vector<int32_t>{6, 5, 7, 8, 9, 11}));
    // The floor is the highest stored id. The next layer made takes 12, so layers made while
    // running cannot collide with stored ones.
    EXPECT_EQ(Layer_GetIDFloor(), 11);
    EXPECT_EQ(Layer_Create(nullptr, 0, nullptr, LAYER_KIND_ROOM)->id, 12);
    const CLayer* odd = Layer_FindByID(stored, 11);
    EXPECT_EQ(odd->elements.count, 0) << "an unknown type holds nothing";
    ASSERT_NE(odd->effectInfo, nullptr);
    EXPECT_EQ(odd->effectInfo->flag, 1) << "only effect layers clear the flag";

    // The file lists 100001 to 100003. The stored room holds them backwards, and the copy into a
    // running room turns them round again.
    EXPECT_EQ(InstanceIds(Layer_FindByID(stored, 6)), (std::vector<int32_t>{100003, 100002, 100001}));
    const auto* background = static_cast<const CLayerBackgroundElement*>(Layer_FindByID(stored, 5)->elements.first);
    ASSERT_EQ(background->type, LAYER_ELEMENT_BACKGROUND);
    EXPECT_EQ(background->data->spriteIndex, 3);
    // The stored word 0x80112233 is split: the low 24 bits are the blend colour, and the top byte,
    // 0x80 or 128, becomes the alpha as 128 / 255.
    EXPECT_EQ(background->data->blend, 0x112233u);
    EXPECT_FLOAT_EQ(background->data->alpha, 128.0f / 255.0f);
    EXPECT_STREQ(background->name, "bg");

    const CLayer* assets = Layer_FindByID(stored, 7);
    ASSERT_EQ(assets->elements.count, 3);
    // Each new element goes in front of the elements other than instances: the stored list runs backwards.
    const auto* text = static_cast<const CLayerTextElement*>(assets->elements.first);
    ASSERT_EQ(text->type, LAYER_ELEMENT_TEXT);
    EXPECT_STREQ(text->text, "hello");
    EXPECT_EQ(text->font, 4);
    const auto* sprite = static_cast<const CLayerSpriteElement*>(text->next);
    EXPECT_STREQ(sprite->name, "spr");
    EXPECT_EQ(sprite->headPosition, 3.0f);
    const auto* tile = static_cast<const CLayerTileElement*>(sprite->next);
    EXPECT_EQ(tile->type, LAYER_ELEMENT_TILE);
    EXPECT_EQ(tile->x, 16.0f);
    // The stored 0xFF00FF00 without its top byte.
    EXPECT_EQ(tile->blend, 0x00FF00u);
    EXPECT_TRUE(GameData_Contains(text->text)) << "texts stay in the game data";

    const auto* tilemap = static_cast<const CLayerTilemapElement*>(Layer_FindByID(stored, 8)->elements.first);
    // The stored room keeps the cells packed; they are unpacked when the room is copied into a
    // running one.
    EXPECT_TRUE(Tilemap_CellsEncoded(tilemap));

    const LayerEffectInfo* effect = Layer_FindByID(stored, 9)->effectInfo;
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->flag, 0) << "an effect layer";
    // Eight stored entries make five parameters: A, B, N with two values, D as a number and D as a
    // text. C and Z leave none.
    ASSERT_EQ(effect->paramCount, 5);
    EXPECT_STREQ(effect->params[0].name, "A");
    EXPECT_EQ(static_cast<float*>(effect->params[0].values)[0], 0.5f);
    // One colour text makes four floats: in "#FF0000FF" each FF becomes 1.0 and each 00 becomes
    // 0.0.
    ASSERT_EQ(effect->params[1].count, 4);
    const float* colour = static_cast<float*>(effect->params[1].values);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(effect->params[2].count, 2) << "one name in a row is one parameter";
    EXPECT_EQ(effect->params[3].kind, LAYER_EFFECT_FLOAT);
    EXPECT_EQ(effect->params[4].kind, LAYER_EFFECT_STRING) << "a kind unlike its run's starts a parameter";
    EXPECT_STREQ(static_cast<char**>(effect->params[4].values)[0], "word");
}

TEST_F(LayerRoomDataTest, TheGameStartLooksUpTheEffectsOfTheLoadedRoomsLayers)
{
    // This layer has no effect type, so its name is what the lookup has to go by. The other layer
    // names a definition that the game data supplies.
    DataFileLayer named = DataFile_Layer("filter_glow", 20, 6, 10);
    DataFileLayer stored = DataFile_Layer("fx", 21, 6, 20);
    stored.effectType = "fx_stored";
    ASSERT_TRUE(Load({named, stored}, {}, {{"fx_stored", R"({"name":"fx_stored","type":"filter"})"}}));
    // The data file's definitions came in through its FEDS chunk.
    ASSERT_EQ(g_EffectsManager.InfoCount(), 1);
    EXPECT_EQ(g_EffectsManager.GetInfo("fx_stored")->program, "fx_stored_shader");
    // Init walks the loaded rooms' layers. "filter_glow" has no definition yet, so one is made
    // under the name "_filter_glow", with a shader name derived from it.
    g_EffectsManager.Init();
    // The named layer's default definition was made; neither shader exists, so no layer has an effect.
    EXPECT_EQ(g_EffectsManager.InfoCount(), 2);
    EXPECT_EQ(g_EffectsManager.GetInfo("_filter_glow")->program, "_filter_glow_shader");
    CRoom* room = Room_Get(0);
    // A definition alone is not enough: without its shader neither layer counts as having an
    // effect, and the layer's effect value stays undefined.
    EXPECT_EQ(room->effectLayerCount, 0);
    EXPECT_EQ(Layer_FindByID(room, 20)->effect.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    // The manager is global, so its definitions must be dropped here or they would be counted in
    // the next test.
    g_EffectsManager.Shutdown();
    g_EffectsManager.FreeInfos();
}

TEST_F(LayerRoomDataTest, CopiesKeepIdsDecodeCellsAndRestoreTheInstanceOrder)
{
    ASSERT_TRUE(Load(StoredLayers()));
    CRoom* stored = Room_Get(0);
    // Noted after loading, as the stored elements already have their ids.
    const int32_t counter = Layer_GetElementIDCounter();
    CRoom live;
    std::vector<int32_t> firstIds;
    // Copied twice into the same room. If the second copy added to the first instead of replacing
    // it, the list of ids would be twice as long and the comparison would fail.
    for (int copy = 0; copy < 2; ++copy) {
        Layer_CopyRoomLayers(&live, stored);
        std::vector<int32_t> ids;
        for (const CLayer* layer = live.firstLayer; layer != nullptr; layer = layer->next) {
            for (int32_t id : ElementIds(layer)) {
                ids.push_back(id);
            }
        }
        if (copy == 0) {
            firstIds = ids;
        }
        EXPECT_EQ(ids, firstIds) << "copy " << copy;
    }
    EXPECT_EQ(Layer_GetElementIDCounter(), counter) << "copying takes no ids";
    EXPECT_EQ(LayerIds(&live), LayerIds(stored));
    EXPECT_EQ(InstanceIds(Layer_FindByID(&live, 6)), (std::vector<int32_t>{100001, 100002, 100003}));
    const auto* tilemap = static_cast<const CLayerTilemapElement*>(Layer_FindByID(&live, 8)->elements.first);
    ASSERT_FALSE(Tilemap_CellsEncoded(tilemap));
    // The packed bytes unpack to 3 x 2 = 6 cells, five sevens and a nine, and the original stays
    // packed.
    EXPECT_EQ(std::vector<uint32_t>(tilemap->cells, tilemap->cells + 6), (std::vector<uint32_t>{7, 7, 7, 7, 7, 9}));
    const LayerEffectInfo* effect = Layer_FindByID(&live, 9)->effectInfo;
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect, Layer_FindByID(stored, 9)->effectInfo) << "a deep copy";
    // The parameter values must be reachable through the copy too, not just the record that holds
    // them.
    EXPECT_STREQ(static_cast<char**>(effect->params[4].values)[0], "word");
}

TEST_F(LayerRoomDataTest, DamagedLayerDataFailsTheRoom)
{
    struct Case {
        const char* what;
        const char* label;
        uint32_t offset;
        uint32_t value;
    };
    // Offsets count from the label. The layer number is the place in StoredLayers, so layer 3 is
    // the tilemap and layer 4 the effect. Within an entry the property count is at 44, and the
    // data of the layer's type starts at 48: an instance count, or for a tilemap its size from the
    // second word on.
    const Case cases[] = {
        {"layer entry past the image", "room:0:layers", 4, 0x7FFFFFF0},
        {"name past the image", "room:0:layer:0", 0, 0x7FFFFFF0},
        {"property count past the data", "room:0:layer:4", 44, 0x10000000},
        {"negative property count", "room:0:layer:4", 44, 0xFFFFFFFF},
        {"instance count past the data", "room:0:layer:1", 48, 0x40000000},
        {"asset list past the image", "room:0:layer:2", 48 + 4, 0x7FFFFFF0},
        {"negative tilemap width", "room:0:layer:3", 48 + 4, 0xFFFFFFFF},
        {"tilemap larger than any count", "room:0:layer:3", 48 + 4, 0x10000},
    };
    for (const Case& c : cases) {
        // Catches the errors that a failed load raises, afresh for each case.
        ScriptErrorCapture errors;
        const bool loaded = Load(StoredLayers(), [&](DataFileWriter& writer) {
            // This case needs the height too: 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32
            // bits, so a check on a 32-bit product would let it through.
            if (std::string(c.what).starts_with("tilemap larger")) {
                Poke(writer, c.label, c.offset + 4, 0x10000);
            }
            Poke(writer, c.label, c.offset, c.value);
        });
        EXPECT_FALSE(loaded) << c.what;
        // A failed load may have built something already, so both are cleared, rooms first, before
        // the next image replaces this one.
        Room_Free();
        GameFile_Unload();
    }
}

// A buffer of the saved layers of a room.
class SavedLayers {
public:
    // A small buffer that grows as layers are written. It is deleted with this object, so it also
    // goes when an ASSERT leaves the test early.
    SavedLayers() : m_index(Buffer_Create(256, buffer_grow, 1)) {}
    ~SavedLayers() { Buffer_Delete(m_index); }
    IBuffer* Buffer() const { return Buffer_Get(m_index); }

private:
    int32_t m_index;
};

// One layer with four kinds of element and one UI layer are saved and read into another room. The
// UI layer is also held aside, as when rooms change, and must then take the place of its saved
// copy.
TEST_F(LayerRoomDataTest, SavedLayersComeBackWithEveryKindAndHeldUILayersWin)
{
    CLayer* plain = Layer_Create(m_room, 10, "plain", LAYER_KIND_ROOM);
    plain->hspeed = 2.0f;
    CLayerBackgroundElement* background = Layer_NewBackgroundElement();
    // Zeroed, so the fields not set here are saved as 0 and not as leftover memory.
    background->data = static_cast<CLayerBackgroundData*>(MEMORY_ALLOC_CLEAR(sizeof(CLayerBackgroundData)));
    background->data->spriteIndex = 4;
    Layer_AddElement(m_room, plain, background, true);
    CLayerTilemapElement* tilemap = Layer_NewTilemapElement();
    Tilemap_Resize(tilemap, 2, 2);
    // The last of the 2 x 2 cells, so it comes back only if the whole grid was saved.
    tilemap->cells[3] = 0x55;
    // An element without a name must be saved and read as well.
    tilemap->name = nullptr;
    Layer_AddElement(m_room, plain, tilemap, true);
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->spriteIndex = 6;
    Layer_AddElement(m_room, plain, sprite, true);
    CLayerTileElement* tile = Layer_NewTileElement();
    tile->left = 12;
    Layer_AddElement(m_room, plain, tile, true);
    CLayer* ui = Layer_Create(m_room, -5, "hud", LAYER_KIND_GUI_UI);
    AddSprite(ui);

    SavedLayers saved;
    // The order counts: the room is saved while the UI layer is still in it, the UI layer is then
    // taken out and held, and the buffer is wound back for reading.
    Layer_SerialiseRoom(m_room, saved.Buffer());
    Layer_StashUILayers(m_room);
    saved.Buffer()->Seek(BUFFER_SEEK_START, 0);
    CRoom restored;
    BufferFieldReader in(saved.Buffer());
    // The layer count stands in front of the layers. The reader moves the buffer's own position,
    // so Layer_Deserialise goes on right behind it.
    const int32_t count = in.S32();
    ASSERT_EQ(count, 2);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_TRUE(Layer_Deserialise(&restored, saved.Buffer()));
    }
    const CLayer* back = Layer_FindByID(&restored, plain->id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->hspeed, 2.0f);
    EXPECT_EQ(back->elements.count, 4);
    std::vector<int32_t> kinds;
    for (const CLayerElement* element = back->elements.first; element != nullptr; element = element->next) {
        kinds.push_back(element->type);
        EXPECT_EQ(element->runtimeBuilt, 0) << "a room that is not current stays unbuilt";
        if (element->type == LAYER_ELEMENT_TILEMAP) {
            EXPECT_EQ(static_cast<const CLayerTilemapElement*>(element)->cells[3], 0x55u);
        }
    }
    EXPECT_EQ(kinds.size(), 4u);

    CLayer* savedUi = Layer_FindByID(&restored, ui->id);
    ASSERT_NE(savedUi, nullptr);
    EXPECT_EQ(savedUi->kind, LAYER_KIND_ROOM) << "the saved copy of a UI layer comes back as kind 1";
    // Swaps by id: afterwards the room must hold the very layer made above, found by pointer, and
    // not the one read from the buffer.
    Layer_RestoreUILayers(&restored);
    EXPECT_EQ(Layer_FindByID(&restored, ui->id), ui) << "the held UI layer replaces its saved copy";
    // Finding the held layer is not proof enough, as the saved copy could still be in the list
    // beside it; that would make 2 here.
    int32_t withId = 0;
    for (const CLayer* layer = restored.firstLayer; layer != nullptr; layer = layer->next) {
        withId += layer->id == ui->id ? 1 : 0;
    }
    EXPECT_EQ(withId, 1);
    // Layers made after a restore must not reuse a restored id.
    EXPECT_GT(Layer_Create(nullptr, 0, nullptr, LAYER_KIND_ROOM)->id, ui->id);
}

TEST_F(LayerRoomDataTest, HostileSavedLayersFailWithoutReadingPastTheBuffer)
{
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
    };
    // 0x10000 x 0x10000 wraps to 0 in 32 bits, -4 x 2 is negative, and 64 x 64 asks for 4096 cells
    // of four bytes when none follow in the buffer.
    const Case cases[] = {{"huge", 0x10000, 0x10000}, {"negative", -4, 2}, {"more than left", 64, 64}};
    for (const Case& c : cases) {
        SavedLayers saved;
        IBuffer* buffer = saved.Buffer();
        BufferField_WriteS32(buffer, 1);
        BufferField_WriteText(buffer, "l");
        // The rest of the layer's head, all zero. The number of words must match what
        // Layer_Deserialise reads; otherwise it would fail on a misread field before it reached
        // the tilemap size under test.
        for (int i = 0; i < 11; ++i) {
            BufferField_WriteS32(buffer, 0);
        }
        BufferField_WriteS32(buffer, 0);  // backgrounds
        BufferField_WriteS32(buffer, 1);  // one tilemap
        BufferField_WriteS32(buffer, 0);
        BufferField_WriteText(buffer, "t");
        BufferField_WriteF32(buffer, 0.0f);
        BufferField_WriteF32(buffer, 0.0f);
        BufferField_WriteS32(buffer, c.width);
        BufferField_WriteS32(buffer, c.height);
        BufferField_WriteF32(buffer, 0.0f);
        BufferField_WriteU32(buffer, 0);
        // The buffer ends right after the tilemap's head, so a reader that trusts the size would
        // run past the written data.
        buffer->Seek(BUFFER_SEEK_START, 0);
        CRoom room;
        EXPECT_FALSE(Layer_Deserialise(&room, buffer)) << c.what;
    }
}

TEST_F(LayerRoomDataTest, TheFamilyHoldsItsRowsInOrderWithTheirCounts)
{
    // The table is emptied first, so that it holds the rows of this family alone.
    Function_FreeAll();
    InitTDLFunctions();
    int32_t first = -1;
    int32_t last = -1;
    int32_t width = -1;
    ASSERT_TRUE(Function_Find("layer_get_id", &first));
    ASSERT_TRUE(Function_Find("layer_text_get_wrapmode", &last));
    ASSERT_TRUE(Function_Find("tilemap_set_width", &width));
    // Both ends are rows, so a distance of 250 means 251 rows. A row added or dropped between them
    // changes the distance.
    EXPECT_EQ(last - first, 250);
    EXPECT_EQ(Function_GetRecord(width)->argumentCount, 1);
    int32_t tile = -1;
    ASSERT_TRUE(Function_Find("draw_tile", &tile));
    EXPECT_EQ(Function_GetRecord(tile)->argumentCount, 5);
}

TEST_F(LayerRoomDataTest, TheTargetRoomFollowsTheChoice)
{
    ASSERT_TRUE(Load(StoredLayers()));
    // Needed because -1 and an index without a room both resolve to the current room.
    Run_SetCurrentRoom(m_room);
    Layer_SetTargetRoomIndex(-1);
    EXPECT_EQ(Layer_GetTargetRoom(), m_room);
    // Room 0 has only its stored record in this test, so the lookup must return that.
    Layer_SetTargetRoomIndex(0);
    EXPECT_EQ(Layer_GetTargetRoom(), Room_Get(0)) << "a room never visited: its stored record";
    Layer_SetTargetRoomIndex(7);
    EXPECT_EQ(Layer_GetTargetRoom(), m_room) << "no such room: the current room";
    // The choice is global and would otherwise carry over into the next test.
    Layer_SetTargetRoomIndex(-1);
}

}  // namespace
