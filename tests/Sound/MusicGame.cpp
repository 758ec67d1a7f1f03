// The music game: its sound chunks, its two events' byte code, the object and the room.
#include "MusicGame.h"

#include "DistanceFieldShaders.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"

#include <string>

namespace {

// Event types of an object record.
constexpr size_t kEventCreate = 0;
constexpr size_t kEventStep = 3;
constexpr int32_t kInstanceId = 100001;

// A game's pattern for its music: start sound 0 looping (priority 10) unless it already plays.
const char* const kPlayUnlessPlaying = R"(
    push.i.i 0
    conv.i.v
    call.i @audio_is_playing 1
    conv.v.b
    bt playing
    push.i.i 1
    conv.i.v
    push.i.i 10
    conv.i.v
    push.i.i 0
    conv.i.v
    call.i @audio_play_sound 3
    popz.v
playing:
)";

// Counts the frames in a global and prints the mark once, at the mark's frame.
std::string CountFrames()
{
    return R"(
    push.v global @frames
    push.i.i 1
    add.i.v
    pop.v.v global @frames
    push.v global @frames
    push.i.i )" +
           std::to_string(MUSIC_GAME_MARK_FRAME) + R"(
    set.i.v eq
    bf counted
    push.i )" + std::to_string(MUSIC_GAME_MARK) +
           R"(
    conv.i.v
    call.i @show_debug_message 1
    popz.v
counted:
)";
}

}  // namespace

std::vector<uint8_t> MusicGame_Build(const MusicGameOptions& options)
{
    DataFileWriter writer;
    DataFileHeader header;
    header.roomOrder = {0};
    header.gameSpeed = MUSIC_GAME_SPEED;
    writer.AddHeader(header);
    DataFileSound music;
    music.name = "snd_music";
    music.kind = options.kind;
    music.dataIndex = 0;
    writer.AddSounds({music});
    writer.AddAudioGroups({DataFileAudioGroup{true, "audiogroup_default", ""}});

    const std::string play = options.playMusic && options.createScript.empty() ? kPlayUnlessPlaying : "";
    const std::string create = "push.i.i 0\npop.v.i global @frames\n" + play + options.createScript + "exit.i\n";
    const std::string step = play + CountFrames() + "exit.i\n";
    writer.SetCode({Asm_DataFileCode("tdl_Object_obj_music_Create_0", create),
                    Asm_DataFileCode("tdl_Object_obj_music_Step_0", step)},
                   true);
    DataFileObject object;
    object.name = "obj_music";
    object.events.resize(kEventStep + 1);
    object.events[kEventCreate] = {DataFileEvent{0, 0}};
    object.events[kEventStep] = {DataFileEvent{0, 1}};
    writer.AddObjects({object}, header.version);
    DataFileRoom room;
    room.name = "rm_music";
    room.speed = static_cast<int32_t>(MUSIC_GAME_SPEED);
    DataFileRoomInstance instance;
    instance.id = kInstanceId;
    room.instances = {instance};
    room.creationOrder = {kInstanceId};
    writer.AddRooms({room});
    writer.AddShaders(DistanceField_Shaders());
    writer.AddCode();
    writer.AddVariables(1, 0, 0);
    writer.AddFunctions();
    writer.AddAudioData({options.music});
    return writer.Finish();
}
