// The game's data file as the build wrote it: it loads through the real loader, binds the game's descriptor, and holds the objects, room, layers and art the game needs.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/CCode.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/ImageKinds.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Object/CEvent.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Harness/DataFileWriter.h"
#include "GameRunFixture.h"
#include "game/KVCGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads the built game through the real loader before every test and compares the resulting
// objects, room, sprites and font with what the native game code relies on. SetUp empties the
// function table and registers the built-ins before loading, and the loader also hands back the
// raw file bytes. The music and texture tests walk those bytes themselves, following offsets
// counted from the start of the file. TearDown undoes the registrations and removes the descriptor
// filler, so that no later test binds this game.
class GameDataFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the garbage collector off its own thread, so the tests run on one thread only.
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
        Run_ResetForTests();
        Function_FreeAll();
        InitTDLFunctions();
        GameTest_LoadBuiltGame(&m_image);
    }
    void TearDown() override
    {
        Run_ResetForTests();
        Function_FreeAll();
        GameDescriptor_SetFiller(nullptr);
    }

    std::vector<uint8_t> m_image;
};

// The script-table row an event runs, found through the native table the binding installed.
int32_t EventRow(int32_t object, int32_t type, int32_t subtype)
{
    const CObject* definition = Object_Find(object);
    if (definition == nullptr) {
        // -2 stands for a missing object and -1 for an event that is absent or has no code, so a
        // failure shows which of the two it was.
        return -2;
    }
    const CEvent* event = definition->GetEvent(type, subtype);
    return event == nullptr || event->code == nullptr ? -1 : event->code->index;
}

TEST_F(GameDataFileTest, TheFileBindsTheDescriptorNatively)
{
    EXPECT_EQ(Code_GetGameMode(), CodeGameMode::Native);
    // The global scripts are the two rows the game runs once before its first room.
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("rc4", &id));
    // The native row and the function table must agree on the id, which shows that the row was
    // linked to the registered script.
    EXPECT_EQ(KVC_GetScriptTable()[KVC_ROW_RC4].idRecord->id, id);
}

TEST_F(GameDataFileTest, ObjectsCarryTheirEventsSpritesAndParents)
{
    struct Case {
        int32_t object, type, subtype, row;
    };
    // The rows with -1 matter as much as the others: the manager draws in subtype 64 only, and the
    // scenery and the tree must run no code in these events.
    const Case events[] = {
        {1, 0, 0, KVC_ROW_MANAGER_CREATE}, {1, 3, 0, KVC_ROW_MANAGER_STEP}, {1, 8, 64, KVC_ROW_MANAGER_DRAW_GUI},
        {2, 0, 0, KVC_ROW_PLAYER_CREATE},  {2, 3, 0, KVC_ROW_PLAYER_STEP},  {1, 8, 0, -1},
        {3, 0, 0, -1},                      {3, 3, 0, -1},                   {0, 3, 0, -1},
    };
    for (const Case& c : events) {
        EXPECT_EQ(EventRow(c.object, c.type, c.subtype), c.row) << c.object << " " << c.type << " " << c.subtype;
    }
    struct Definition {
        int32_t object;
        const char* name;
        int32_t sprite;
        int32_t parent;
    };
    // Here -1 means no sprite or no parent. Tree and rock both descend from object 3, the scenery.
    const Definition definitions[] = {{0, "obj_Tree", 0, 3}, {1, "obj_GameManager", -1, -1},
                                      {2, "obj_Player", 2, -1}, {3, "obj_Scenery", -1, -1},
                                      {4, "obj_Rock", 1, 3}};
    for (const Definition& d : definitions) {
        const CObject* object = Object_Find(d.object);
        ASSERT_NE(object, nullptr) << d.name;
        EXPECT_STREQ(object->name, d.name);
        EXPECT_EQ(object->spriteIndex, d.sprite) << d.name;
        EXPECT_EQ(object->parent == nullptr ? -1 : object->parent->objectIndex, d.parent) << d.name;
    }
}

TEST_F(GameDataFileTest, TheRoomHoldsTheManagerAndThreeTiledBackgrounds)
{
    CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->width, 256);
    EXPECT_EQ(room->height, 256);
    const CLayer* instances = Layer_FindByName(room, "Instances");
    ASSERT_NE(instances, nullptr);
    // Exactly one element is required before the cast below, which does not check the element's
    // kind.
    ASSERT_EQ(instances->elements.count, 1);
    EXPECT_EQ(static_cast<const CLayerInstanceElement*>(instances->elements.first)->instanceId, 100001);
    struct Background {
        const char* name;
        int32_t sprite;
    };
    for (const Background& b : {Background{"Ground", 6}, Background{"ForestBorder", 7}, Background{"Trees", 8}}) {
        const CLayer* layer = Layer_FindByName(room, b.name);
        ASSERT_NE(layer, nullptr) << b.name;
        ASSERT_EQ(layer->elements.count, 1) << b.name;
        const CLayerBackgroundData* data = static_cast<const CLayerBackgroundElement*>(layer->elements.first)->data;
        EXPECT_EQ(data->spriteIndex, b.sprite) << b.name;
        EXPECT_TRUE(data->htiled && data->vtiled) << b.name;
        // A period dividing the room keeps the slide between rooms seamless.
        const CSprite* sprite = Sprite_Get(b.sprite);
        ASSERT_NE(sprite, nullptr) << b.name;
        // A 64-pixel tile repeats four times in 256 and passes; a 96-pixel tile leaves 64 over and
        // would show a seam.
        EXPECT_EQ(256 % sprite->width, 0) << b.name;
        EXPECT_EQ(256 % sprite->height, 0) << b.name;
    }
    EXPECT_GT(Layer_FindByName(room, "Ground")->depth, Layer_FindByName(room, "Instances")->depth);
}

TEST_F(GameDataFileTest, ThePlayerWalksInFourDirectionsOfTwoFramesOrMore)
{
    // Sprites 2 to 5 are the four walking directions; with a single frame a direction would not
    // animate.
    for (int32_t sprite = 2; sprite <= 5; ++sprite) {
        ASSERT_TRUE(Sprite_Exists(sprite));
        EXPECT_GE(Sprite_Get(sprite)->frameCount, 2) << Sprite_GetName(sprite);
    }
}

// The music: sound 0 of group 0, a 16-bit WAV whose last sample runs into its first no more steeply
// than any two neighbours do, so it loops without a click.
TEST_F(GameDataFileTest, TheMusicIsAWavOfGroupZeroThatLoopsSeamlessly)
{
    const uint32_t sounds = DataFile_FindChunk(m_image, "SOND");
    ASSERT_NE(sounds, 0u);
    // A chunk starts with a 4-byte tag, a 4-byte length and an entry count, so the first entry's
    // offset stands at +12. FindChunk gives 0 when the chunk is absent.
    const uint32_t sound = DataFile_ReadU32(m_image, sounds + 12);
    EXPECT_EQ(DataFile_ReadU32(m_image, sound + 28), 0u) << "group";
    EXPECT_EQ(DataFile_ReadU32(m_image, sound + 32), 0u) << "data index";
    const uint32_t audio = DataFile_FindChunk(m_image, "AUDO");
    ASSERT_NE(audio, 0u);
    const uint32_t entry = DataFile_ReadU32(m_image, audio + 12);
    const uint32_t size = DataFile_ReadU32(m_image, entry);
    // An audio entry is its size in 4 bytes and then the data. Summing in size_t keeps a huge size
    // from wrapping around and passing.
    ASSERT_LE(size_t{entry} + 4 + size, m_image.size());
    const uint8_t* wav = m_image.data() + entry + 4;
    ASSERT_EQ(std::memcmp(wav, "RIFF", 4), 0);
    ASSERT_EQ(std::memcmp(wav + 8, "WAVE", 4), 0);
    const uint8_t* tag = std::search(wav, wav + size, "data", "data" + 4);
    ASSERT_NE(tag, wav + size);
    // The 4 bytes after the tag hold the length of the sample data; the pointer is turned back
    // into a file offset to read them.
    const uint32_t bytes = DataFile_ReadU32(m_image, static_cast<size_t>(tag - m_image.data()) + 4);
    std::vector<int16_t> samples(bytes / 2);
    // Needed before the loop and before front() and back(), which must not be called on an empty
    // vector.
    ASSERT_GT(samples.size(), 2u);
    std::memcpy(samples.data(), tag + 8, samples.size() * 2);
    int32_t steepest = 0;
    for (size_t k = 1; k < samples.size(); ++k) {
        // The samples are widened to int before subtracting, so even the largest step, 65535, does
        // not overflow.
        steepest = std::max(steepest, std::abs(samples[k] - samples[k - 1]));
    }
    EXPECT_GT(steepest, 0) << "the music is not silent";
    // For samples 0, 5, 9, 4 the steepest step is 5 and the jump from last to first is 4, which
    // passes. Ending on 9 instead would be a jump of 9 and an audible click.
    EXPECT_LE(std::abs(samples.front() - samples.back()), steepest);
}

// The message font: every printable ASCII character has a glyph that advances the pen.
TEST_F(GameDataFileTest, TheMessageFontCoversPrintableAscii)
{
    CFontTD* font = Font_Get(0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFirst(), 32u);
    EXPECT_EQ(font->GetLast(), 126u);
    EXPECT_GT(font->GetLineHeight(), 0);
    for (uint32_t ch = 32; ch <= 126; ++ch) {
        const FontGlyph* glyph = font->GetGlyph(ch, false);
        ASSERT_NE(glyph, nullptr) << ch;
        EXPECT_EQ(glyph->ch, ch);
        EXPECT_GT(glyph->shift, 0) << ch;
        // The space has nothing to draw but must still move the pen.
        if (ch != ' ') {
            EXPECT_GT(glyph->w, 0) << ch;
        }
    }
    EXPECT_NE(font->GetGlyph('i', false)->shift, font->GetGlyph('W', false)->shift) << "a proportional font";
}

// Every page decodes with the runner's decoder, holds no texel within 96 of pure red in every channel,
// and is hard-edged (the font's glyphs among them): every alpha is 0 or 255.
TEST_F(GameDataFileTest, PagesDecodeAndHoldNoNearRedTexel)
{
    const uint32_t chunk = DataFile_FindChunk(m_image, "TXTR");
    ASSERT_NE(chunk, 0u);
    const uint32_t count = DataFile_ReadU32(m_image, chunk + 8);
    ASSERT_EQ(count, 3u) << "sprites, backgrounds, the font";
    for (uint32_t page = 0; page < count; ++page) {
        // The page offsets follow the count, 4 bytes each: the one for page 2 stands at chunk +
        // 20.
        const uint32_t record = DataFile_ReadU32(m_image, chunk + 12 + 4 * page);
        const uint32_t size = DataFile_ReadU32(m_image, record + 8);
        const uint32_t at = DataFile_ReadU32(m_image, record + 24);
        // Checked before decoding, so a wrong offset or size fails the test here and the decoder
        // does not read past the image.
        ASSERT_LE(static_cast<size_t>(at) + size, m_image.size());
        int32_t width = 0;
        int32_t height = 0;
        uint8_t* pixels = Image_DecodeByKind(m_image.data() + at, size, &width, &height, false);
        ASSERT_NE(pixels, nullptr) << "page " << page;
        // The width in the page record has to match the width the decoder found.
        EXPECT_EQ(static_cast<uint32_t>(width), DataFile_ReadU32(m_image, record + 12));
        size_t near = 0;
        size_t opaque = 0;
        size_t partial = 0;
        for (size_t k = 0; k < static_cast<size_t>(width) * static_cast<size_t>(height); ++k) {
            const uint8_t* p = pixels + 4 * k;
            // True when red is at least 159 and green and blue are at most 96: (200, 50, 50)
            // counts, (150, 50, 50) does not. Alpha is not looked at, so the colour under
            // transparent texels matters too.
            near += (255 - p[0] <= 96 && p[1] <= 96 && p[2] <= 96) ? 1 : 0;
            opaque += p[3] == 255 ? 1 : 0;
            partial += p[3] != 0 && p[3] != 255 ? 1 : 0;
        }
        // The caller owns the decoded pixels. They are freed once the counts are taken, before the
        // checks that use only those counts.
        Image_FreePixels(pixels);
        EXPECT_EQ(near, 0u) << "page " << page;
        EXPECT_GT(opaque, 0u) << "page " << page << " is drawn";
        EXPECT_EQ(partial, 0u) << "page " << page;
    }
}

}  // namespace
