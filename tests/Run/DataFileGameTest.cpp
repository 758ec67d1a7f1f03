// A game written as a data file by the test writer, loaded in-process and run frame by frame: objects with byte-code handlers, two rooms (the first persistent), a persistent instance, creation codes, a room change and the end.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/CCode.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/GC/GCState.h"
#include "Files/IO/InputPasses.h"
#include "Files/Object/CEvent.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "DataFileGameFixture.h"
#include "Harness/Assembler.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"
#include "RunTestClock.h"

namespace {

// Each test builds a complete game image in memory, loads it with GameFile_PreLoad and then
// GameFile_LoadChunks, and ends it through the runner's own functions. Byte-code handlers call
// back into C++ actions registered with Act, and those append to g_story, which is compared with
// the expected order. Tests that play frames call Game_Prepare, choose the sleep timing method and
// enter the main loop before iterating it, then call Run_EndGame. Code blocks are referred to by
// their position in the code list, so inserting one means renumbering the handlers, room codes and
// instance codes that point past it.
constexpr int32_t kManager = 0;  // persistent; its alarm changes the room
constexpr int32_t kExit = 1;     // ends the game after a few steps
constexpr int32_t kAlarmFrames = 3;
constexpr int32_t kExitSteps = 4;
// Bounds the frame loops, so a game that fails to end makes the test fail instead of hanging.
constexpr int kFrameLimit = 100;
// Written where a room or an instance has no creation code.
constexpr uint32_t kNoCode = 0xFFFFFFFF;
// Event types the object records list (0 .. 14).
constexpr uint32_t kEventTypes = 15;

// What the game's actions record, in order.
std::vector<std::string> g_story;
int g_exitSteps = 0;

// Byte code that notes the event and runs action k (none for -1).
std::string Program(int32_t action)
{
    // Each call leaves a result on the stack, and popz.v drops it so the stack is level again at
    // exit.i.
    std::string text = "call.i @ev_note 0\npopz.v\n";
    if (action >= 0) {
        // For action 2 this adds push.i 2, conv.i.v and a one-argument call to ev_act; the
        // conversion turns the integer into the variable type the call takes.
        text += "push.i " + std::to_string(action) + "\nconv.i.v\ncall.i @ev_act 1\npopz.v\n";
    }
    return text + "exit.i\n";
}

// One event handler of an object; code is the position of its block in the game's code list.
struct Handler {
    int32_t object;
    uint32_t type;
    int32_t subtype;
    uint32_t code;
};

class DataFileGameTest : public DataFileGameFixture {
protected:
    void SetUp() override
    {
        DataFileGameFixture::SetUp();
        // The story and the step count are globals that the actions write to, so they would
        // otherwise carry over from the previous test.
        g_story.clear();
        g_exitSteps = 0;
    }

    // The returned index is what Program writes into the byte code, which ties a handler to its
    // C++ action.
    int32_t Act(std::function<void(CInstance*, CInstance*)> action) { return AddAction(std::move(action)); }

    // Writes both object records, even for a game whose handlers use only the manager. Records
    // point at each other by label, so a Ref may name a label that is placed further on.
    static void WriteObjects(DataFileWriter& writer, const std::vector<Handler>& handlers)
    {
        DataFileWriter::Chunk& c = writer.Add("OBJT");
        const char* names[] = {"obj_manager", "obj_exit"};
        c.U32(2).Ref("obj0").Ref("obj1");
        for (int32_t object = 0; object < 2; ++object) {
            c.Align(4).Label("obj" + std::to_string(object));
            c.Str(names[object]).I32(-1).U32(1).U32(0).U32(0).I32(0).U32(object == kManager ? 1 : 0).I32(-1).I32(-1);
            // Physics block of a version-15 file: no physics, no points.
            c.U32(0).U32(0).I32(0).F32(0).F32(0).I32(0).F32(0).F32(0).I32(0).F32(0).U32(0).U32(0);
            c.U32(kEventTypes);
            // Each object gets a pointer for every event type, including types without handlers,
            // whose lists are written below with a count of 0.
            for (uint32_t type = 0; type < kEventTypes; ++type) {
                c.Ref("obj" + std::to_string(object) + "type" + std::to_string(type));
            }
            for (uint32_t type = 0; type < kEventTypes; ++type) {
                // Holds positions in handlers and not copies, because the event and action labels
                // are numbered by that position and so stay unique across both objects.
                std::vector<size_t> mine;
                for (size_t h = 0; h < handlers.size(); ++h) {
                    if (handlers[h].object == object && handlers[h].type == type) {
                        mine.push_back(h);
                    }
                }
                c.Label("obj" + std::to_string(object) + "type" + std::to_string(type)).U32(static_cast<uint32_t>(mine.size()));
                for (size_t h : mine) {
                    c.Ref("event" + std::to_string(h));
                }
            }
        }
        for (size_t h = 0; h < handlers.size(); ++h) {
            // The event: subtype, one action; the action's code index at 0x20.
            c.Label("event" + std::to_string(h)).I32(handlers[h].subtype).U32(1).Ref("action" + std::to_string(h));
            // Every handler gets an action record of its own: 32 zero bytes, the 4-byte code index
            // and 16 more zero bytes, 52 in all.
            c.Label("action" + std::to_string(h)).Zeros(0x20).U32(handlers[h].code).Zeros(0x10);
        }
    }

    struct RoomSpec {
        const char* name;
        bool persistent;
        uint32_t creationCode;
        std::vector<std::pair<int32_t, uint32_t>> instances;  // object, creation code
    };

    // Records below version 4 carry no creation order: the writer still fills the field, which is not read.
    static void WriteRooms(DataFileWriter& writer, const std::vector<RoomSpec>& rooms, int16_t recordVersion)
    {
        DataFileWriter::Chunk& c = writer.Add("ROOM");
        c.U32(static_cast<uint32_t>(rooms.size()));
        for (size_t r = 0; r < rooms.size(); ++r) {
            c.Ref("room" + std::to_string(r));
        }
        // Runs on across the rooms, so ids are unique in the whole game: with one instance per
        // room the first gets base + 1 and the second base + 2.
        int32_t id = INSTANCE_ID_BASE + 1;
        for (size_t r = 0; r < rooms.size(); ++r) {
            const std::string n = std::to_string(r);
            const RoomSpec& room = rooms[r];
            c.Align(4).Label("room" + n);
            c.Str(room.name).Str("").I32(640).I32(480).I32(60).U32(room.persistent ? 1 : 0).U32(0).U32(0);
            c.U32(room.creationCode).U16(0).I16(recordVersion);
            // Three of the five lists point to one shared zero count, written once after the last
            // room.
            c.Ref("empty").Ref("empty").Ref("inst" + n).Ref("empty").Ref("order" + n);
            c.U32(0).Zeros(16).F32(0).F32(0).F32(0.1f).U32(0).U32(0);
            c.Label("inst" + n).U32(static_cast<uint32_t>(room.instances.size()));
            for (size_t i = 0; i < room.instances.size(); ++i) {
                c.Ref("rec" + n + "_" + std::to_string(i));
            }
            c.Label("order" + n).U32(static_cast<uint32_t>(room.instances.size()));
            for (size_t i = 0; i < room.instances.size(); ++i) {
                // Adds i without advancing id, because the records written next take the same ids
                // with id++; changing one loop without the other would make the order name the
                // wrong instances.
                c.U32(static_cast<uint32_t>(id + static_cast<int32_t>(i)));
            }
            for (size_t i = 0; i < room.instances.size(); ++i) {
                c.Align(4).Label("rec" + n + "_" + std::to_string(i));
                // Instances stand in a row at y 32, with x at 32, 64, 96 and so on.
                c.I32(32 * static_cast<int32_t>(i + 1)).I32(32).I32(room.instances[i].first).I32(id++);
                c.U32(room.instances[i].second).F32(1).F32(1).F32(1).I32(0).U32(0xFFFFFFFF).F32(0).U32(kNoCode);
            }
        }
        c.Align(4).Label("empty").U32(0);
    }

    // The story game: a persistent manager in the first room sets an alarm in its create event that
    // changes the room; the second room's instance ends the game after a few steps.
    void RunStoryGame(int16_t recordVersion);
};

void DataFileGameTest::RunStoryGame(int16_t recordVersion)
{
    // Set during creation, an alarm of 3 goes off in the third iteration, which is therefore the
    // last one to begin in the first room.
    const int32_t setAlarm = Act([](CInstance* self, CInstance*) { self->SetAlarm(0, kAlarmFrames); });
    const int32_t gotoSecond = Act([](CInstance*, CInstance*) {
        g_story.push_back("room_goto");
        // This only requests the change; the main loop carries it out.
        Run_SetPendingRoom(1);
    });
    const int32_t step = Act([](CInstance*, CInstance*) {
        // Testing for equality makes the end fire on the fourth step only, so game_end could not
        // enter the story twice.
        if (++g_exitSteps == kExitSteps) {
            g_story.push_back("game_end");
            Run_SetPendingRoom(ROOM_PENDING_END_GAME);
        }
    });
    const int32_t roomCode = Act([](CInstance*, CInstance*) { g_story.push_back("room code"); });
    const int32_t instanceCode = Act([](CInstance* self, CInstance*) {
        // For the exit object this gives "creation code 1", which also shows that self is the new
        // instance.
        g_story.push_back("creation code " + std::to_string(self->objectIndex));
    });
    // Code entries: index = position.
    std::vector<DataFileCode> code = {
        Asm_DataFileCode("tdl_Object_obj_manager_Create_0", Program(setAlarm)),
        Asm_DataFileCode("tdl_Object_obj_manager_Alarm_0", Program(gotoSecond)),
        Asm_DataFileCode("tdl_Object_obj_manager_Other_4", Program(-1)),
        Asm_DataFileCode("tdl_Object_obj_manager_Other_2", Program(-1)),
        Asm_DataFileCode("tdl_Object_obj_manager_Other_3", Program(-1)),
        Asm_DataFileCode("tdl_Object_obj_exit_Create_0", Program(-1)),
        Asm_DataFileCode("tdl_Object_obj_exit_Step_0", Program(step)),
        Asm_DataFileCode("tdl_Object_obj_exit_Other_3", Program(-1)),
        Asm_DataFileCode("tdl_RoomCreate_room_first", Program(roomCode)),
        Asm_DataFileCode("tdl_InstanceCreate_room_second_100002", Program(instanceCode)),
    };
    // The last number of each row is a position in code: the alarm uses 1, for instance, and the
    // exit object's step uses 6.
    const std::vector<Handler> handlers = {
        {kManager, EVENT_CREATE, 0, 0}, {kManager, EVENT_ALARM, 0, 1}, {kManager, EVENT_OTHER, EVENT_OTHER_ROOM_START, 2},
        {kManager, EVENT_OTHER, EVENT_OTHER_GAME_START, 3}, {kManager, EVENT_OTHER, EVENT_OTHER_GAME_END, 4},
        {kExit, EVENT_CREATE, 0, 5}, {kExit, EVENT_STEP, EVENT_STEP_NORMAL, 6},
        {kExit, EVENT_OTHER, EVENT_OTHER_GAME_END, 7}};

    DataFileWriter writer;
    DataFileHeader header;
    header.version = 15;
    header.roomOrder = {0, 1};
    header.gameSpeed = 60.0f;
    writer.AddCodedGame(header, code);
    WriteObjects(writer, handlers);
    // The first room runs block 8 as its own creation code; the second has none, but its exit
    // instance runs block 9.
    WriteRooms(writer, {{"room_first", true, 8, {{kManager, kNoCode}}}, {"room_second", false, kNoCode, {{kExit, 9}}}},
               recordVersion);
    std::vector<uint8_t> image = writer.Finish();

    // Installed before loading, so errors raised while the chunks are read are captured as well as
    // those from the run.
    ScriptErrorCapture errors;
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));
    ASSERT_EQ(Room_First(), 0);
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;

    Run_EnterMainLoop();
    int frames = 0;
    std::vector<int32_t> rooms;
    while (Run_IsRunning() && frames < kFrameLimit) {
        Run_MainLoopIteration();
        ++frames;
        // Recorded after the iteration, so a room change made during frame n already shows at
        // index n - 1.
        rooms.push_back(Run_GetCurrentRoomIndex());
    }
    // Ending the game sends the game-end events, so it has to come before the event notes are
    // counted.
    Run_EndGame();

    // The header registers the built-in families, which this test program registered already.
    std::vector<std::string> unexpected;
    for (const std::string& error : errors.Errors()) {
        // rfind with position 0 matches only at the start of the string, which makes this a prefix
        // test.
        if (error.rfind("Function_Add being called twice", 0) != 0) {
            unexpected.push_back(error);
        }
    }
    EXPECT_EQ(unexpected, std::vector<std::string>{});
    // Shows that the loop stopped because the game ended and not because it hit the limit.
    ASSERT_LT(frames, kFrameLimit);
    // Three frames up to the alarm plus four steps of the exit object make 7.
    EXPECT_EQ(frames, kAlarmFrames + kExitSteps);
    EXPECT_EQ(rooms.at(kAlarmFrames - 2), 0);
    // Index 2 is the third frame: the alarm's request took effect before that iteration returned.
    EXPECT_EQ(rooms.at(kAlarmFrames - 1), 1);
    const std::vector<std::string> story = {"room code", "room_goto", "creation code 1", "game_end"};
    EXPECT_EQ(g_story, story);
    // Seven frames at 60 per second are about 116667 microseconds of test clock; one frame either
    // way is allowed.
    EXPECT_NEAR(static_cast<double>(TestClock::now), frames * 1000000.0 / 60.0, 1000000.0 / 60.0);
    // The persistent manager went along into the second room and saw both room starts.
    int roomStarts = 0;
    int gameEnds = 0;
    for (const EventNote& note : g_eventNotes) {
        // Each comparison adds 0 or 1, so the sums count the matching notes.
        roomStarts += note.event.type == EVENT_OTHER && note.event.subtype == EVENT_OTHER_ROOM_START;
        gameEnds += note.event.type == EVENT_OTHER && note.event.subtype == EVENT_OTHER_GAME_END;
    }
    // Only the manager handles room start, so two notes mean it was there for both rooms.
    EXPECT_EQ(roomStarts, 2);
    // The manager and the exit instance each handle game end once.
    EXPECT_EQ(gameEnds, 2);
}

TEST_F(DataFileGameTest, ALoadedGameRunsFromItsFirstRoomThroughARoomChangeToItsEnd)
{
    // Record version 4 is the one that carries a creation order.
    RunStoryGame(4);
}

// Without a creation order the first room creates its instances in record order: the manager's
// create event still sets the alarm that moves the story on.
TEST_F(DataFileGameTest, AFirstRoomWithoutACreationOrderStillRunsItsCreateEvents)
{
    RunStoryGame(3);
}

TEST_F(DataFileGameTest, AGameWithoutASpeedRunsAtThirtyFramesPerSecond)
{
    // A real clock is far from 0 when the game starts.
    constexpr int64_t kProcessAge = 5000000000;
    struct Case {
        const char* name;
        uint8_t version;
        float speed;  // written from version 14
    };
    // The version 13 row asks for 60, but a header that old does not store a speed, so the default
    // must still apply.
    const Case cases[] = {{"version 13", 13, 60.0f}, {"speed 0", 14, 0.0f}, {"negative speed", 14, -20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one process, so the previous game and its clock are cleared before the
        // next image is loaded.
        Unload();
        RunTest_ResetAll();
        DataFileWriter writer;
        DataFileHeader header;
        header.version = c.version;
        header.roomOrder = {0};
        header.gameSpeed = c.speed;
        writer.AddHeader(header);
        WriteRooms(writer, {{"room_still", false, kNoCode, {}}}, 4);
        std::vector<uint8_t> image = writer.Finish();
        ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
        ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));

        // The clock jumps 5000 seconds before the game is prepared, so frame timing has to start
        // from the present time and not from 0.
        TestClock::Advance(kProcessAge);
        Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
        Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
        Run_EnterMainLoop();
        int frames = 0;
        // Plays one second of test clock, counted from the jump; the frame limit guards against a
        // clock that does not advance.
        while (Run_IsRunning() && TestClock::now < kProcessAge + 1000000 && frames < kFrameLimit) {
            Run_MainLoopIteration();
            ++frames;
        }
        Run_EndGame();
        // The tolerance of 1 covers a frame that straddles the end of the second.
        EXPECT_NEAR(frames, 30, 1);
        EXPECT_EQ(Run_GetClock().targetFPS, 30);
    }
}

// The game-end list runs its code blocks once, in order, skipping an index that names none; a block
// that throws still leaves the game ending and the list spent.
TEST_F(DataFileGameTest, TheGameEndListRunsOnceAlsoWhenOneOfItsBlocksThrows)
{
    const int32_t first = Act([](CInstance*, CInstance*) { g_story.push_back("end first"); });
    const int32_t thrower = Act([](CInstance*, CInstance*) {
        g_story.push_back("end throws");
        throw KVTDLException(RValue_MakeReal(7));
    });
    DataFileWriter writer;
    DataFileHeader header;
    header.version = 15;
    writer.AddCodedGame(header, {Asm_DataFileCode("tdl_GlobalScript_end_first", Program(first)),
                                 Asm_DataFileCode("tdl_GlobalScript_end_throws", Program(thrower))});
    // Block 0 runs, 99 is reported and skipped because only two blocks exist, and block 1 throws,
    // so the final 0 is not reached and "end first" appears once.
    writer.AddGameEndCodes({0, 99, 1, 0});
    std::vector<uint8_t> image = writer.Finish();
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));
    ASSERT_EQ(GameFile_GetGameEndCount(), 4);

    ConsoleCapture debug(&DebugConsole);
    EXPECT_THROW(Command_GameEnd(), KVTDLException);
    EXPECT_EQ(g_story, (std::vector<std::string>{"end first", "end throws"}));
    EXPECT_TRUE(debug.Contains("Game end code 99 names no code block")) << debug.Text();
    // A spent list reports -1, where the loaded one reported 4.
    EXPECT_EQ(GameFile_GetGameEndCount(), -1);
    EXPECT_EQ(Run_GetPendingRoom(), ROOM_PENDING_END_GAME);
    // Spent: a second end runs nothing again.
    Command_GameEnd();
    EXPECT_EQ(g_story.size(), 2u);
    // Takes back the end request, which is shared state and would otherwise outlast this test.
    Run_SetPendingRoom(ROOM_PENDING_NONE);
}

TEST_F(DataFileGameTest, KeysAndClicksBetweenFramesReachTheInputEventsOfALoadedGame)
{
    static int s_frame = 0;
    // The initialiser of a static runs only once per process, so a repeated run needs this reset.
    s_frame = 0;
    const int32_t keyPressed = Act([](CInstance*, CInstance*) { g_story.push_back("A pressed " + std::to_string(s_frame)); });
    const int32_t keyHeld = Act([](CInstance*, CInstance*) { g_story.push_back("A held " + std::to_string(s_frame)); });
    const int32_t clicked = Act([](CInstance*, CInstance*) { g_story.push_back("clicked " + std::to_string(s_frame)); });
    const int32_t noKey = Act([](CInstance*, CInstance*) { g_story.push_back("no key " + std::to_string(s_frame)); });
    std::vector<DataFileCode> code = {
        Asm_DataFileCode("tdl_Object_obj_manager_KeyPress_65", Program(keyPressed)),
        Asm_DataFileCode("tdl_Object_obj_manager_Keyboard_65", Program(keyHeld)),
        Asm_DataFileCode("tdl_Object_obj_manager_Mouse_53", Program(clicked)),
        Asm_DataFileCode("tdl_Object_obj_manager_Keyboard_0", Program(noKey)),
    };
    const std::vector<Handler> handlers = {{kManager, EVENT_KEY_PRESS, 'A', 0},
                                           {kManager, EVENT_KEYBOARD, 'A', 1},
                                           {kManager, EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED, 2},
                                           {kManager, EVENT_KEYBOARD, 0, 3}};
    DataFileWriter writer;
    DataFileHeader header;
    header.version = 15;
    header.roomOrder = {0};
    header.gameSpeed = 60.0f;
    writer.AddCodedGame(header, code);
    WriteObjects(writer, handlers);
    WriteRooms(writer, {{"room_input", false, kNoCode, {{kManager, kNoCode}}}}, 4);
    std::vector<uint8_t> image = writer.Finish();

    ScriptErrorCapture errors;
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
    Run_GetFrameWait().timingMethod = TIMING_METHOD_SLEEP;
    // The frame's input rows, as the program's table holds them.
    TestStages stages(TestStages::Subsystems::Left);
    // Keeps the input update and the keyboard and mouse passes among the frame's stages; the
    // handlers above depend on them to receive events.
    stages.Keep(IO_Update).Keep(IO_KeyboardEventPass).Keep(IO_MouseEventPass).Install();
    IO_ResetForTest();
    IO_Init();

    // Input arrives between frames, as the window procedure records it.
    const std::vector<void (*)()> between = {
        [] {},
        [] { IO_OnKeyDown('A', 0, false); },
        [] { IO_OnKeyDown('A', 0, true); },
        [] {
            // The release and the click fall in the same gap, so frame 4 has to report both the
            // absence of keys and the click.
            IO_OnKeyUp('A', 0);
            IO_OnMouseButtonDown(1, 10, 10);
        },
    };
    Run_EnterMainLoop();
    for (void (*input)() : between) {
        input();
        // Counted after the input and before the iteration, so events carry the number of the
        // frame that handles them, starting from 1.
        ++s_frame;
        Run_MainLoopIteration();
    }
    Run_EndGame();
    IO_End();
    // Clears the input state again, so the button still held down here does not reach a later
    // test.
    IO_ResetForTest();

    // The repeated key-down before frame 3 gives another held event but no second press, and in
    // frame 2 the held event comes ahead of the pressed one.
    const std::vector<std::string> story = {"no key 1", "A held 2", "A pressed 2", "A held 3", "no key 4", "clicked 4"};
    EXPECT_EQ(g_story, story);
}

}  // namespace
