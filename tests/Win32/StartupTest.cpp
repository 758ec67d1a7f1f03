// The real program in a child process: start-up order, frames, closing the window, exit codes and restart.
#include "Harness/DemoGame.h"
#include "Harness/DataFileWriter.h"
#include "Win32/RunnerChild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The text the loop logs once the game runs, and the trace line of each demo script call.
const char kMainLoop[] = "Entering main loop.";
const std::string kScriptCall = std::string("script call = ") + DEMO_SCRIPT_NAME;

std::string Demo(const DemoGameOptions& options = DemoGameOptions())
{
    std::vector<uint8_t> image = DemoGame_Build(options);
    return std::string(image.begin(), image.end());
}

// The demo with its header cut before its room order (at 128): the rest of the header becomes a chunk
// the loader ignores, so every offset in the file stays.
std::string DemoWithShortHeader()
{
    constexpr uint32_t kKept = 120;
    std::vector<uint8_t> image = DemoGame_Build(DemoGameOptions());
    const uint32_t header = DataFile_FindChunk(image, "GEN8");
    const uint32_t length = DataFile_ReadU32(image, header + 4);
    DataFile_WriteU32(image, header + 4, kKept);
    std::memcpy(image.data() + header + 8 + kKept, "HELP", 4);
    DataFile_WriteU32(image, header + 8 + kKept + 4, length - kKept - 8);
    return std::string(image.begin(), image.end());
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

struct ExitCase {
    const char* name;
    bool writeGame;
    std::string game;
    const char* arguments;
    bool closeWindow;
    unsigned long exitCode;
    const char* says = nullptr;  // a part of the output, when one is expected
};

TEST(Startup, ExitCodes)
{
    DemoGameOptions failing;
    failing.failInCreate = true;
    DemoGameOptions unresolved;
    unresolved.unknownFunction = true;
    DemoGameOptions missingRoom;
    missingRoom.roomOrder = {7};
    DemoGameOptions noRooms;
    noRooms.roomOrder = {};
    DemoGameOptions ending;
    ending.endCode = 3;
    const ExitCase cases[] = {
        {"window closed", true, Demo(), "", true, 0},
        {"headless", true, Demo(), "-headless", false, 0},
        {"no game, headless", false, "", "-headless", false, 1},
        {"broken file", true, "FORM broken data file", "-headless", false, 1},
        {"header without its room order", true, DemoWithShortHeader(), "-headless", false, 1,
         "GEN8 header: the room order lies outside the chunk"},
        {"unknown function", true, Demo(unresolved), "-headless", false, 1},
        {"uncaught script error", true, Demo(failing), "-headless", false, 1},
        {"first room missing", true, Demo(missingRoom), "-headless", false, 1},
        {"first room missing, windowed", true, Demo(missingRoom), "", false, 1},
        {"empty room order", true, Demo(noRooms), "-headless", false, 1},
        {"game_end(3), headless", true, Demo(ending), "-headless", false, 3, "###game_end###3"},
        {"game_end(3), windowed: the game ends itself", true, Demo(ending), "", false, 3, "###game_end###3"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerChild child;
        if (c.writeGame) {
            ASSERT_TRUE(child.WriteGame(c.game));
        }
        RunnerChildResult result = child.Run(c.arguments, c.closeWindow, c.closeWindow ? kMainLoop : "");
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        if (c.says != nullptr) {
            EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        }
        if (c.closeWindow) {
            EXPECT_TRUE(result.sawWindow);
            EXPECT_NE(result.output.find("###game_end###254"), std::string::npos) << result.output;
        }
    }
}

TEST(Startup, StepsLogInOrderAndFramesRunUntilTheWindowCloses)
{
    RunnerChild child;
    ASSERT_TRUE(child.WriteGame(Demo()));
    // Closed once the step event has called the script at least once after the create event.
    RunnerChildResult result = child.Run("-trace -debugoutput debug.log", true, kMainLoop);
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    const char* steps[] = {"Get Resolution", "Create Window", "Init Graphics", "GR_D3D_Init()", "Tileset_InitTextures()",
                           "Sprite_InitTextures()", "IO Init",
                           "VM Init", "LoadGameData()", "Variable_Global_Init()", "PrepareGame()",
                           "Run_Start", kMainLoop, "###game_end###254"};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = result.output.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " after position " << at << "\n" << result.output;
        at = found;
    }
    // The create event and the step events of the frames that ran before the close.
    EXPECT_GE(Count(result.output, kScriptCall), 2u) << result.output;
}

TEST(Startup, SplashBesideTheGameIsShownBeforeTheMainLoop)
{
    RunnerChild child;
    ASSERT_TRUE(child.WriteGame(Demo()));
    // A PNG signature and nothing more: the splash path runs through, whatever the image holds.
    ASSERT_TRUE(child.Folder().WriteFile("splash.png", std::string("\x89PNG\r\n\x1a\n", 8)));
    RunnerChildResult result = child.Run("-debugoutput debug.log", true, kMainLoop);
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    size_t splash = result.output.find("Splash!");
    ASSERT_NE(splash, std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kMainLoop, splash), std::string::npos) << result.output;
}

TEST(Startup, HeadlessRunsTheFirstRoomsCreateEventOnly)
{
    RunnerChild child;
    ASSERT_TRUE(child.WriteGame(Demo()));
    RunnerChildResult result = child.Run("-headless -trace -debugoutput debug.log");
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    EXPECT_NE(result.output.find(kMainLoop), std::string::npos);
    EXPECT_EQ(Count(result.output, kScriptCall), 1u) << result.output;
}

TEST(Startup, ExitRunsTheSecondGameOnceWithItsBuiltIns)
{
    // Binds only when the restart registered the built-ins again after the first run freed them: the
    // families' rows and the camera rows registered ahead of them.
    for (const char* builtin : {"random_get_seed", "camera_get_active"}) {
        RunnerChild child;
        DemoGameOptions second;
        second.displayName = "Second game";
        second.builtin = builtin;
        ASSERT_TRUE(child.WriteGame(Demo()));
        ASSERT_TRUE(child.WriteGame(Demo(second), "second.win"));
        RunnerChildResult result = child.Run("-headless -exit \"" + child.Folder() / "second.win" + "\"");
        EXPECT_EQ(result.exitCode, 0u) << builtin << result.output;
        EXPECT_EQ(Count(result.output, kMainLoop), 2u) << builtin << result.output;
    }
}

// A game without a sprite chunk that makes a sprite of frame bitmaps and textures at run time and
// deletes it: the release of what the sprite code made is there from the program's start, not only
// once a sprite chunk or a default sprite installed it.
TEST(Startup, AGameWithoutSpritesDeletesASpriteItMade)
{
    DemoGameOptions options;
    // sprite_delete(sprite_create_from_surface(surface_create(16, 16), 0, 0, 16, 16, false, false, 0, 0)),
    // then game_end(5): the arguments go on the stack last first.
    options.createAssembly = R"(
    push.i.i 0
    conv.i.v
    push.i.i 0
    conv.i.v
    push.i.i 0
    conv.i.v
    push.i.i 0
    conv.i.v
    push.i.i 16
    conv.i.v
    push.i.i 16
    conv.i.v
    push.i.i 0
    conv.i.v
    push.i.i 0
    conv.i.v
    push.i.i 16
    conv.i.v
    push.i.i 16
    conv.i.v
    call.i @surface_create 2
    call.i @sprite_create_from_surface 9
    call.i @sprite_delete 1
    popz.v
    push.i.i 5
    conv.i.v
    call.i @game_end 1
    popz.v
    exit.i
)";
    RunnerChild child;
    ASSERT_TRUE(child.WriteGame(Demo(options)));
    RunnerChildResult result = child.Run("-headless");
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitCode, 5u) << result.output;
}

}  // namespace
