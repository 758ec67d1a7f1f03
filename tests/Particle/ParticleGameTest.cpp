// Rooms of a data file run through the frame loop on a real device: a room's particle element and a sequence's particle track draw the data file's particle asset, a persistent system keeps the name of its layer from room to room, and a room start clears the shared effects.
#include "Graphics/GameDrawFixture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DataFileWriterSequence.h"
#include "Harness/ScriptErrorCapture.h"
#include "ParticleTestSupport.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Layer/LayerParticleEffects.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Particle/EmbeddedTextureTable.h"
#include "Files/Particle/EmbeddedTextures.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Room/Room.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/GameFile.h"

#include <cstring>
#include <vector>

namespace {

// Builds a three-room data file in memory, runs it through the frame loop and checks pixels of the
// last frame, then switches rooms by hand and looks at which particle systems survive. The
// constants are shared between the file's builder and the checks, so a position or depth written
// into a room is the one looked up later. The fixture installs the layer hooks and particle
// textures before the test loads the file and undoes both afterwards. The stages of the test build
// on each other: load, draw, then room 1 and room 2.
constexpr uint32_t kRed = 0xFF0000FF;  // 0xAABBGGRR
constexpr int32_t kElementX = 16;
constexpr int32_t kSequenceX = 48;
constexpr int32_t kRowY = 24;
constexpr int32_t kEffectsRoomDepth = 50;
constexpr int32_t kNextRoomDepth = 70;
constexpr int32_t kSystemId = 0x800000;

// Copies the float's bytes instead of converting its value, because a layer asset's properties are
// 32-bit words: 1.0f becomes 0x3F800000, where a cast would store 1.
uint32_t Bits(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// The screen is one row after another, so the caller must pass a point inside the device's width
// and height. Alpha is forced to 0xFF on the screen's side, which leaves the colour channels to
// decide.
bool Red(const std::vector<uint32_t>& screen, int32_t x, int32_t y)
{
    return ColoursNear(screen[static_cast<size_t>(y * HeldDevice::Width() + x)] | 0xFF000000u, kRed, 8);
}

// Room 0: an "Effects" layer holding a particle element of the data file's asset 0 and a sequence element whose
// sequence has a particle track of asset 0; room 1: an empty "Effects" layer at another depth; room 2:
// no layer of that name.
std::vector<uint8_t> ParticleGame()
{
    DataFileWriter writer;
    writer.AddCodelessGame({0, 1, 2});
    DataFileTrack track;
    track.type = "__ParticleTrack";
    track.name = "sparks";
    track.keyframes = {DataFile_Keyframe(0.0f, 20.0f, {DataFile_Word(0)})};
    DataFileSequence sequence;
    sequence.name = "seq_sparks";
    sequence.length = 20.0f;
    sequence.tracks = {track};
    writer.AddSequences({DataFile_SequenceRecord(sequence)});

    DataFileLayer effects = DataFile_Layer("Effects", 1, 3, kEffectsRoomDepth);
    effects.assets[3] = {DataFileLayerAsset{"ps_element", {kSystemId, 0, kElementX, kRowY, Bits(1.0f), Bits(1.0f),
                                                           0xFFFFFFFFu, Bits(0.0f)}, "", -1}};
    // The sequence element goes into list 2, not 3, and its words have another order: the
    // sequence's index comes first and the position follows at once, with no system id in front.
    DataFileLayer sequences = DataFile_Layer("sequences", 2, 3, 10);
    sequences.assets[2] = {DataFileLayerAsset{"element", {0, kSequenceX, kRowY, Bits(1.0f), Bits(1.0f), 0xFFFFFFFFu,
                                                          Bits(1.0f), 0, Bits(0.0f), Bits(0.0f)}, "", -1}};
    std::vector<DataFileRoom> rooms(3);
    // Rooms as large as the device let the checks use room coordinates as screen pixels.
    for (DataFileRoom& room : rooms) {
        room.width = HeldDevice::Width();
        room.height = HeldDevice::Height();
    }
    rooms[0].name = "room_effects";
    rooms[0].layers = {effects, sequences};
    rooms[1].name = "room_next";
    // The name matches room 0's layer but the depth is 70 instead of 50, so the test can tell a
    // match by name from a match by depth.
    rooms[1].layers = {DataFile_Layer("Effects", 3, 3, kNextRoomDepth)};
    rooms[2].name = "room_last";
    rooms[2].layers = {DataFile_Layer("Background", 4, 3, 100)};
    writer.AddRooms(rooms);
    // Asset 0: one burst emitter that makes one still red square of an 8 x 8 quad at its origin.
    DataFileParticleEmitter square;
    square.name = "square";
    square.mode = 1;
    square.number = 1;
    square.particleShape = 2;
    // The shape's image is 64 texels wide, and 64 * 0.125 = 8 pixels.
    square.sizeXMin = square.sizeXMax = square.sizeYMin = square.sizeYMax = 0.125f;
    square.lifeMin = square.lifeMax = 100000;
    // Three equal colours keep the square red at whatever age the frame catches it.
    square.colour[0] = square.colour[1] = square.colour[2] = kRed;
    writer.AddParticleEmitters({square});
    writer.AddParticleSystems({DataFileParticleSystem{true, "ps_square", 0, 0, 0, false, {0}}});
    return writer.Finish();
}

class ParticleGameTest : public GameDrawFixture {
protected:
    void SetUp() override
    {
        GameDrawFixture::SetUp();
        m_savedLayerHooks = Room_GetLayerHooks();
        Room_SetLayerHooks(Layer_RoomHooks());
        ParticleTest_Reset();
        // The table must be set before the shape textures are made, since they come from its
        // entries.
        EmbeddedTextures_Init(kEmbeddedTextureTable);
        ParticleShapes_CreateTextures();
    }
    void TearDown() override
    {
        // The run is reset while the layer hooks and textures are still in place, and the textures
        // are freed before their table is taken away.
        Run_ResetForTests();
        ParticleTest_Reset();
        ParticleShapes_FreeTextures();
        EmbeddedTextures_Init(nullptr);
        Room_SetLayerHooks(m_savedLayerHooks);
        GameDrawFixture::TearDown();
    }

    RoomLayerHooks m_savedLayerHooks{};
};

TEST_F(ParticleGameTest, ElementsAndSequenceTracksDrawParticlesAndASystemKeepsItsLayerNameAcrossRooms)
{
    const std::vector<uint8_t> image = ParticleGame();
    // Capturing starts before the load, so the check at the end covers errors from loading,
    // running and ending the game.
    ScriptErrorCapture errors;
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));

    TestStages stages(TestStages::Subsystems::Left);
    KeepRoomDrawing(stages);
    // The later checks rest on these stages: the room end and start carry the persistent system
    // over, and Effect_Clear empties the shared effects.
    stages.Keep(ParticleSystem_UpdateAll).Keep(ParticleSystem_RoomStart).Keep(ParticleSystem_RoomEnd);
    stages.Keep(Effect_Clear);
    RunHooks hooks{};
    hooks.particleSystemDepthChanged = ParticleSystem_MoveToDepth;
    RunFrames(stages, hooks, 3);
    ASSERT_EQ(Screens().size(), 3u);
    const std::vector<uint32_t>& screen = Screens().back();
    EXPECT_TRUE(Red(screen, kElementX, kRowY)) << "the room's particle element";
    EXPECT_TRUE(Red(screen, kSequenceX, kRowY)) << "the sequence's particle track";
    // The midpoint is x = 32, 16 pixels from either square's position, so red here would mean a
    // wrong size or a red background.
    EXPECT_FALSE(Red(screen, (kElementX + kSequenceX) / 2, kRowY));
    EXPECT_FALSE(Red(screen, kElementX, kRowY + 8));
    ASSERT_NE(ParticleSystem_Get(kSystemId), nullptr) << "the element's system under the room data's id";
    EXPECT_EQ(ParticleSystem_Get(kSystemId)->depth, static_cast<float>(kEffectsRoomDepth));

    // A persistent and a room-only system on "Effects", then the next rooms.
    CLayer* effects = Layer_FindByName(Run_CurrentRoom, "Effects");
    ASSERT_NE(effects, nullptr);
    const int32_t kept = ParticleSystem_CreateOnLayer(effects->id, true, -1);
    const int32_t dropped = ParticleSystem_CreateOnLayer(effects->id, false, -1);
    ASSERT_NE(kept, -1);
    ASSERT_NE(dropped, -1);
    // The shared effect systems are kept across rooms, and a room start clears their particles.
    Effect_FireShared(true, 6, 10, 10, 0, 0xFFFFFF);
    Effect_FireShared(false, 6, 10, 10, 0, 0xFFFFFF);
    const int32_t above = Effect_SharedSystem(true);
    const int32_t below = Effect_SharedSystem(false);
    // Both effects must exist before the switch, or the count of 0 after it would prove nothing.
    ASSERT_EQ(ParticleSystem_CountParticles(above) + ParticleSystem_CountParticles(below), 2);
    Run_SwitchRoom(1);
    EXPECT_EQ(Effect_SharedSystem(true), above);
    EXPECT_EQ(Effect_SharedSystem(false), below);
    EXPECT_EQ(ParticleSystem_CountParticles(above) + ParticleSystem_CountParticles(below), 0);
    EXPECT_EQ(ParticleSystem_Get(dropped), nullptr) << "not persistent: gone with the room";
    EXPECT_EQ(ParticleSystem_Get(kSystemId), nullptr) << "a room's element system is not persistent";
    // The layer is looked up again by the system's id, because the pointer taken in room 0 belongs
    // to a room that has been left.
    CLayer* next = Layer_FindByID(Run_CurrentRoom, ParticleSystem_GetLayer(kept));
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next->name, "Effects");
    EXPECT_EQ(next->depth, kNextRoomDepth) << "the next room's own layer of that name";
    Run_SwitchRoom(2);
    CLayer* made = Layer_FindByID(Run_CurrentRoom, ParticleSystem_GetLayer(kept));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "Effects");
    // Sitting on room 1's layer at 70 did not change the system's own depth: it is still the 50 it
    // was created with, and that is where the new layer goes.
    EXPECT_EQ(made->depth, kEffectsRoomDepth) << "a new layer of that name at the system's depth";
    EXPECT_EQ(ParticleSystem_CarriedCount(), 0);
    Run_EndGame();
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{});
}

}  // namespace
