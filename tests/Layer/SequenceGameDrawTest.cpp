// A game file with a sprite, a sequence moving it by a position track, and a room showing the sequence, run through the frame loop on a real device: the sprite's pixels move frame by frame as the keys say.
#include "Graphics/GameDrawFixture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DataFileWriterSequence.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Graphics/CameraViews.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/RoomDrawPass.h"
#include "Files/Layer/LayerViewSpace.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sequence/SequenceTable.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSpriteSize = 4;
constexpr uint32_t kRed = 0xFF0000FF;  // 0xAABBGGRR
// Where the room places the sequence element, and how far the position track moves the sprite.
constexpr int32_t kElementX = 4;
constexpr int32_t kElementY = 20;
constexpr float kLength = 20.0f;
constexpr float kEndX = 40.0f;  // x at the last key: two pixels per sequence frame
// Position parameter of a real track (its subType), channel 0 x and 1 y.
constexpr int32_t kParamPosition = 14;
constexpr int kFrames = 8;

uint32_t Bits(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// A "RAW " image: tag, width, height, a zero word, then the texels.
std::vector<uint8_t> RawImage(uint32_t width, uint32_t height, uint32_t texel)
{
    std::vector<uint8_t> raw(16 + width * height * 4);
    const uint32_t head[4] = {0x20574152u, width, height, 0};  // "RAW "
    std::memcpy(raw.data(), head, sizeof head);
    for (size_t at = 16; at < raw.size(); at += 4) {
        std::memcpy(raw.data() + at, &texel, 4);
    }
    return raw;
}

// The red columns of a row of a screen.
std::vector<int32_t> RedColumns(const std::vector<uint32_t>& screen, int32_t y)
{
    std::vector<int32_t> columns;
    for (int32_t x = 0; x < HeldDevice::Width(); ++x) {
        if (ColoursNear(screen[static_cast<size_t>(y * HeldDevice::Width() + x)], kRed, 8)) {
            columns.push_back(x);
        }
    }
    return columns;
}

// A key of the position track: x on channel 0, y on channel 1.
DataFileTrackKeyframe PositionKey(float frame, float x, float y = 0.0f)
{
    DataFileTrackKeyframe keyframe;
    keyframe.frame = frame;
    keyframe.length = 1.0f;
    keyframe.keys = {{0, DataFile_ParameterKey(DataFile_Real(x))}, {1, DataFile_ParameterKey(DataFile_Real(y))}};
    return keyframe;
}

// The red sprite moved from x 0 to kEndX at the row y over the length, one sequence frame per game frame.
DataFileSequence MovingSequence(const char* name, float y)
{
    DataFileTrack position;
    position.type = "__RealTrack";
    position.name = "position";
    position.subType = kParamPosition;
    position.interpolation = 1;
    position.keyframes = {PositionKey(0.0f, 0.0f, y), PositionKey(kLength, kEndX, y)};
    DataFileTrack graphic;
    graphic.type = "__GraphicTrack";
    graphic.name = "spr_red";
    graphic.subTracks = {position};
    graphic.keyframes = {DataFile_Keyframe(0.0f, kLength, {DataFile_Word(0)})};
    DataFileSequence sequence;
    sequence.name = name;
    sequence.length = kLength;
    sequence.playbackSpeed = 60.0f;
    sequence.tracks = {graphic};
    return sequence;
}

// The red sprite and its page.
void AddRedSprite(DataFileWriter& writer)
{
    DataFilePage page;
    page.width = page.height = kSpriteSize;
    page.data = RawImage(kSpriteSize, kSpriteSize, kRed);
    writer.AddTextures({page});
    DataFileSprite sprite;
    sprite.name = "spr_red";
    sprite.width = sprite.height = kSpriteSize;
    sprite.frames = {"tpag:0"};
    writer.AddSprites({sprite});
}

std::vector<uint8_t> MovingSpriteGame()
{
    DataFileWriter writer;
    writer.AddCodelessGame({0});
    DataFileTPageEntry entry;
    entry.values[2] = entry.values[3] = entry.values[6] = entry.values[7] = entry.values[8] = entry.values[9] = kSpriteSize;
    AddRedSprite(writer);
    // One sequence frame per game frame; the position moves x linearly from 0 to kEndX over the length.
    writer.AddSequences({DataFile_SequenceRecord(MovingSequence("seq_move", 0.0f))});

    DataFileLayer layer = DataFile_Layer("sequences", 1, 3, 0);
    layer.assets[2] = {DataFileLayerAsset{"element", {0, kElementX, kElementY, Bits(1.0f), Bits(1.0f), 0xFFFFFFFFu,
                                                      Bits(1.0f), 0, Bits(0.0f), Bits(0.0f)}, "", -1}};
    DataFileRoom room;
    room.name = "room_sequence";
    room.width = HeldDevice::Width();
    room.height = HeldDevice::Height();
    room.layers = {layer};
    writer.AddRooms({room});
    // Last: its 22-byte entries would leave the chunks after it off the 4-byte grid that keyframe
    // blocks are aligned to.
    writer.AddTexturePageEntries({entry});
    return writer.Finish();
}

// Two sequences a room record lists, and no layer of its own.
std::vector<uint8_t> ListedSequencesGame()
{
    DataFileWriter writer;
    writer.AddCodelessGame({0});
    AddRedSprite(writer);
    writer.AddSequences({DataFile_SequenceRecord(MovingSequence("seq_upper", 10.0f)),
                         DataFile_SequenceRecord(MovingSequence("seq_lower", 40.0f))});
    DataFileRoom room;
    room.name = "room_listed";
    room.width = HeldDevice::Width();
    room.height = HeldDevice::Height();
    room.sequences = {1, 0, 7};  // 7 names no sequence
    writer.AddRooms({room});
    DataFileTPageEntry entry;
    entry.values[2] = entry.values[3] = entry.values[6] = entry.values[7] = entry.values[8] = entry.values[9] = kSpriteSize;
    writer.AddTexturePageEntries({entry});
    return writer.Finish();
}

class SequenceGameDrawTest : public GameDrawFixture {
protected:
    // The program's own rows and entries for the frame, the room's elements, the sequence update and the
    // room drawing; the screen is read as each frame is finished. The look runs before the game ends.
    static void RunFramesThenEnd(int frames, const std::function<void()>& look = nullptr)
    {
        TestStages stages(TestStages::Subsystems::Left);
        KeepRoomDrawing(stages);
        RunFrames(stages, RunHooks{}, frames);
        if (look) {
            look();
        }
        Run_EndGame();
    }
};

TEST_F(SequenceGameDrawTest, ASequenceListOfARoomRecordPlaysOnALayerOfItsOwnThroughTheFrameLoop)
{
    const std::vector<uint8_t> image = ListedSequencesGame();
    ScriptErrorCapture errors;
    // The program's own rooms' sequence service.
    RoomServiceHooks services{};
    services.loadRoomSequences = SequenceManager_LoadRoomSequences;
    Room_SetServiceHooks(services);
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));
    std::vector<int32_t> played;
    std::vector<std::string> layers;
    int32_t depth = -1;
    RunFramesThenEnd(kFrames, [&] {
        for (const CLayer* layer = Run_CurrentRoom->firstLayer; layer != nullptr; layer = layer->next) {
            layers.emplace_back(layer->name != nullptr ? layer->name : "");
            depth = layer->depth;
            for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
                if (element->type == LAYER_ELEMENT_SEQUENCE) {
                    played.push_back(static_cast<const CLayerSequenceElement*>(element)->sequenceIndex);
                }
            }
        }
    });
    EXPECT_EQ(layers, std::vector<std::string>{"Sequence"}) << "the room has a layer for its listed sequences";
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(played, (std::vector<int32_t>{1, 0})) << "one element per listed sequence that exists, in list order";

    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
    ASSERT_EQ(Screens().size(), static_cast<size_t>(kFrames));
    for (int k = 0; k < kFrames; ++k) {
        const int32_t left = 2 * (k + 1);
        std::vector<int32_t> expected;
        for (int32_t x = left; x < left + kSpriteSize; ++x) {
            expected.push_back(x);
        }
        EXPECT_EQ(RedColumns(Screens()[k], 11), expected) << "the upper sequence, frame " << k + 1;
        EXPECT_EQ(RedColumns(Screens()[k], 41), expected) << "the lower sequence, frame " << k + 1;
        EXPECT_EQ(RedColumns(Screens()[k], 30), std::vector<int32_t>{}) << "frame " << k + 1;
    }
}

TEST_F(SequenceGameDrawTest, TheSpriteOfALoadedSequenceMovesFrameByFrameAsItsPositionKeysSay)
{
    const std::vector<uint8_t> image = MovingSpriteGame();
    ScriptErrorCapture errors;
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));
    ASSERT_NE(SequenceTable_Get(0), nullptr);
    RunFramesThenEnd(kFrames);

    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
    ASSERT_EQ(Screens().size(), static_cast<size_t>(kFrames));
    // Frame k shows the head at k: the sprite's left edge at the element's x plus two pixels a frame,
    // its rows from the element's y.
    for (int k = 0; k < kFrames; ++k) {
        const int32_t left = kElementX + 2 * (k + 1);
        std::vector<int32_t> expected;
        for (int32_t x = left; x < left + kSpriteSize; ++x) {
            expected.push_back(x);
        }
        EXPECT_EQ(RedColumns(Screens()[k], kElementY + 1), expected) << "frame " << k + 1;
        EXPECT_EQ(RedColumns(Screens()[k], kElementY - 1), std::vector<int32_t>{}) << "frame " << k + 1;
        EXPECT_EQ(RedColumns(Screens()[k], kElementY + kSpriteSize), std::vector<int32_t>{}) << "frame " << k + 1;
    }
}

}  // namespace
