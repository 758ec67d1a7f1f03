// The program and the data.win the build wrote, played from a recorded input file in a normal window: a wrong path shows no message, the winning path shows it in red; the wrong path's frame is the README's picture.
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/GraphicsTestReset.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/ImageKinds.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "GameWinningPath.h"
#include "Harness/DataFileWriter.h"
#include "Harness/WindowCapture.h"
#include "Platform/MemoryManager.h"
#include "Win32/RunnerChild.h"
#include "game/KVCGame.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The room's side and its exit bands: the player passes an edge beyond 16 pixels from it and a
// slide leaves it 20 pixels inside; it walks 2 pixels a frame and a slide lasts 256 / 4 frames.
constexpr int kRoom = 256;
constexpr int kBand = 16;
constexpr int kHeld = 20;
constexpr int kWalkSpeed = 2;
constexpr int kSlideFrames = kRoom / 4;
// Frames without keys before the walk (the room starts) and after each slide (its end and a margin).
constexpr int kLeadInFrames = 30;
constexpr int kSlideMargin = 16;
// How often the window is read while its frame is awaited, and for how long at most: a loaded
// machine may present the frames after the input's end late.
constexpr DWORD kCapturePollMs = 100;
constexpr DWORD kCaptureWaitMs = 60000;
// A run of about 4,500 frames at 60 a second, with room for a slow machine.
constexpr unsigned kRunTimeoutMs = 600000;
// The line the program logs when the input file has no frame left.
const char kPlaybackEnd[] = "Input playback finished after";

enum Code : uint8_t { kRight = 0, kTop = 1, kLeft = 2, kBottom = 3 };
constexpr int kKeys[4] = {39, 38, 37, 40};

std::string ReadFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One input frame with the key held (0: none), as the recorder writes it.
std::string InputFrame(int key)
{
    IoKeyboardRecord keyboard{};
    IO_SetKeyboardRecord(keyboard);
    if (key != 0) {
        IO_SetGameKeyFlags(key, true, false, false);
    }
    std::string frame(IO_FRAME_BYTES, '\0');
    IO_WriteFrame(reinterpret_cast<uint8_t*>(frame.data()));
    return frame;
}

// Steps of 2 pixels from p until the player is past the edge of the code.
int StepsToPass(Code code, int x, int y)
{
    switch (code) {
    case kRight: return (kRoom - kBand - x) / kWalkSpeed + 1;
    case kTop: return (y - kBand) / kWalkSpeed + 1;
    case kLeft: return (x - kBand) / kWalkSpeed + 1;
    case kBottom: return (kRoom - kBand - y) / kWalkSpeed + 1;
    }
    return 0;
}

// The input file of a walk along the codes: per code the key held until the player is past the edge
// plus half a slide (the slide holds the player), then no key for the rest of the slide and a margin.
std::string InputFile(const std::vector<uint8_t>& codes)
{
    const std::string idle = InputFrame(0);
    std::string file;
    for (int k = 0; k < kLeadInFrames; ++k) {
        file += idle;
    }
    int x = kRoom / 2;
    int y = kRoom / 2;
    for (uint8_t c : codes) {
        const Code code = static_cast<Code>(c);
        const std::string held = InputFrame(kKeys[code]);
        const int holdFrames = StepsToPass(code, x, y) + 1 + kSlideFrames / 2;
        for (int k = 0; k < holdFrames; ++k) {
            file += held;
        }
        for (int k = 0; k < kSlideFrames / 2 + kSlideMargin; ++k) {
            file += idle;
        }
        // The slide leaves the player 20 pixels inside the opposite edge.
        x = code == kRight ? kHeld : code == kLeft ? kRoom - kHeld : x;
        y = code == kTop ? kRoom - kHeld : code == kBottom ? kHeld : y;
    }
    IO_SetKeyboardRecord(IoKeyboardRecord{});
    return file;
}

bool PureRed(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) >= 250 && ((pixel >> 8) & 0xFF) <= 5 && (pixel & 0xFF) <= 5;
}

// Pure-red pixels within the box of half-sides (hw, hh) around the client centre.
size_t RedAroundCentre(const Capture& c, int hw, int hh)
{
    size_t count = 0;
    for (int y = std::max(0, c.height / 2 - hh); y < std::min(c.height, c.height / 2 + hh); ++y) {
        for (int x = std::max(0, c.width / 2 - hw); x < std::min(c.width, c.width / 2 + hw); ++x) {
            count += PureRed(c.pixels[static_cast<size_t>(y) * c.width + x]) ? 1 : 0;
        }
    }
    return count;
}

// The message's glyphs as the game's hard-edged font sheet holds them: their opaque texels, their
// total advance and the line height.
struct MessageGlyphs {
    size_t opaqueTexels = 0;
    int width = 0;
    int height = 0;
};

MessageGlyphs ReadMessageGlyphs(const std::vector<uint8_t>& image, const char* message)
{
    MessageGlyphs glyphs;
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    Run_ResetForTests();
    Function_FreeAll();
    InitTDLFunctions();
    // Engine texture ids start over, so the font's page id is its page in the file.
    Graphics_ResetForTests();
    GameDescriptor_SetFiller(&KVC_FillGameDescriptor);
    GameDescriptor_Fill();
    const bool loaded = GameFile_PreLoad(image.data(), image.size()) && GameFile_LoadChunks(image.data(), image.size());
    EXPECT_TRUE(loaded);
    if (loaded) {
        CFontTD* font = Font_Get(0);
        const TPageEntry* entry = font != nullptr ? font->texture : nullptr;
        const uint32_t chunk = DataFile_FindChunk(image, "TXTR");
        EXPECT_NE(entry, nullptr) << "the message font and its page entry";
        if (entry != nullptr && chunk != 0 && entry->texture >= 0 &&
            static_cast<uint32_t>(entry->texture) < DataFile_ReadU32(image, chunk + 8)) {
            const uint32_t record = DataFile_ReadU32(image, chunk + 12 + 4 * static_cast<uint32_t>(entry->texture));
            int32_t width = 0;
            int32_t height = 0;
            uint8_t* page = Image_DecodeByKind(image.data() + DataFile_ReadU32(image, record + 24),
                                               DataFile_ReadU32(image, record + 8), &width, &height, false);
            for (const char* ch = message; page != nullptr && *ch != 0; ++ch) {
                const FontGlyph* glyph = font->GetGlyph(static_cast<uint8_t>(*ch), false);
                glyphs.width += glyph->shift;
                for (int gy = 0; gy < glyph->h; ++gy) {
                    for (int gx = 0; gx < glyph->w; ++gx) {
                        const int px = entry->x + glyph->x + gx;
                        const int py = entry->y + glyph->y + gy;
                        if (px < width && py < height) {
                            glyphs.opaqueTexels += page[4 * (static_cast<size_t>(py) * width + px) + 3] == 255 ? 1 : 0;
                        }
                    }
                }
            }
            glyphs.height = font->GetLineHeight();
            Image_FreePixels(page);
        }
    }
    Run_ResetForTests();
    Function_FreeAll();
    GameDescriptor_SetFiller(nullptr);
    return glyphs;
}

struct PlayResult {
    RunnerChildResult run;
    Capture capture;
};

// The program run in a normal window on the build's data.win, playing the input file; once the input
// has ended the window is read until its frame shows what the test waits for (or the wait runs out).
PlayResult Play(const std::vector<uint8_t>& codes, const std::function<bool(const Capture&)>& shown)
{
    PlayResult result;
    RunnerChild child;
    const std::string game = ReadFile(TANDREL_GAME_DATA_FILE);
    EXPECT_FALSE(game.empty());
    EXPECT_TRUE(child.WriteGame(game));
    EXPECT_TRUE(child.Folder().WriteFile("walk.rec", InputFile(codes)));
    result.run = child.Run("-playback walk.rec -debugoutput debug.log", true, kPlaybackEnd, kRunTimeoutMs,
                           [&](HWND window) {
                               for (DWORD waited = 0; waited < kCaptureWaitMs; waited += kCapturePollMs) {
                                   result.capture = CaptureClient(window);
                                   if (shown(result.capture)) break;
                                   Sleep(kCapturePollMs);
                               }
                           });
    return result;
}

// The environment variable that names where the wrong path's frame is written as a PNG
// (scripts/make-screenshot.sh sets it to make the README's picture); unset, nothing is written.
const char kScreenshotVariable[] = "TANDREL_SCREENSHOT_FILE";

// The capture as an opaque RGBA PNG in the file; false when it cannot be encoded or written.
bool WritePng(const Capture& capture, const char* path)
{
    std::vector<uint8_t> rgba;
    rgba.reserve(capture.pixels.size() * 4);
    for (uint32_t pixel : capture.pixels) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                                 static_cast<uint8_t>(pixel), 0xFF});
    }
    uint32_t size = 0;
    uint8_t* png = PNG_EncodeToMemory(rgba.data(), capture.width, capture.height, &size);
    if (png == nullptr) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png), size);
    MEMORY_FREE(png);
    return static_cast<bool>(out);
}

std::vector<uint8_t> WinningPath()
{
    return std::vector<uint8_t>(std::begin(kGameWinningPath), std::end(kGameWinningPath));
}

TEST(GameEndToEnd, AWrongPathShowsNoMessageAndTheWinningPathShowsItInRed)
{
    const std::string file = ReadFile(TANDREL_GAME_DATA_FILE);
    const MessageGlyphs glyphs =
        ReadMessageGlyphs(std::vector<uint8_t>(file.begin(), file.end()), kGameMessage);
    ASSERT_GT(glyphs.opaqueTexels, 0u);

    std::vector<uint8_t> wrong = WinningPath();
    wrong[20] = static_cast<uint8_t>((wrong[20] + 2) % 4);
    // The wrong path's frame: the scene is drawn (most of the window lit).
    const auto lit = [](const Capture& c) {
        size_t count = 0;
        for (uint32_t pixel : c.pixels) count += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
        return !c.pixels.empty() && count > c.pixels.size() / 2;
    };
    const PlayResult failed = Play(wrong, lit);
    ASSERT_FALSE(failed.run.timedOut) << failed.run.output;
    EXPECT_EQ(failed.run.exitCode, 0u) << failed.run.output;
    ASSERT_FALSE(failed.capture.pixels.empty());
    size_t red = 0;
    for (uint32_t pixel : failed.capture.pixels) {
        red += PureRed(pixel) ? 1 : 0;
    }
    EXPECT_EQ(red, 0u);
    EXPECT_TRUE(lit(failed.capture)) << "the read-back shows the presented frame";
    if (const char* screenshot = std::getenv(kScreenshotVariable); screenshot != nullptr && *screenshot != 0) {
        EXPECT_TRUE(WritePng(failed.capture, screenshot)) << screenshot;
    }

    // The solved path's frame: the message is shown.
    const auto message = [&glyphs](const Capture& c) {
        return RedAroundCentre(c, glyphs.width / 2 + kBand, glyphs.height) * 2 >= glyphs.opaqueTexels;
    };
    const PlayResult solved = Play(WinningPath(), message);
    ASSERT_FALSE(solved.run.timedOut) << solved.run.output;
    EXPECT_EQ(solved.run.exitCode, 0u) << solved.run.output;
    const size_t shown = RedAroundCentre(solved.capture, glyphs.width / 2 + kBand, glyphs.height);
    EXPECT_GE(shown * 2, glyphs.opaqueTexels) << "of " << glyphs.opaqueTexels << " glyph texels";
}

}  // namespace
