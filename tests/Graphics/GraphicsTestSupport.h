// Graphics test fixtures: a real device on a hidden window, pixel read-back and console capture.
#pragma once

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"

#include <gtest/gtest.h>

#include "Files/Code/Script.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics/GraphicsTestReset.h"
#include "Files/Support/ScopedHook.h"
#include "Platform/Console.h"

#include <cstdint>
#include <string>
#include <vector>

// Calls a registered built-in by name with the arguments (which it frees); its result.
RValue GraphicsTest_CallBuiltin(const char* name, std::vector<RValue> args);

// Collects every console text while it lives.
class GraphicsConsoleCapture {
public:
    GraphicsConsoleCapture();
    std::string Text() const;
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
    void Clear();

private:
    ScopedHook<ConsoleTextHook> m_hook;
};

// The pixels of subresource level of a texture, copied through the test's own staging texture,
// as 32-bit words (rows packed); the width and height of that level come back too.
std::vector<uint32_t> GraphicsTest_ReadTexture(ID3D11Texture2D* texture, UINT level, uint32_t* width, uint32_t* height);

// A hidden window with a device, swap chain and screen target made by GR_D3D_Init.
class DeviceTest : public testing::Test {
protected:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    void SetUp() override;
    void TearDown() override;
    // Re-initialises with other screen flags.
    void InitWith(uint32_t screenFlags);

    // Flushes and reads one pixel of the screen target (0xAABBGGRR).
    uint32_t ScreenPixel(int32_t x, int32_t y);
    // Flushes and reads the whole screen target.
    std::vector<uint32_t> ScreenPixels();
    // Draws an axis-aligned rectangle of two triangles at depth z in room coordinates.
    void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f);

    HWND m_window = nullptr;
};

// A device fixture held by another fixture: its set-up, read-back and window.
class HeldDevice : public DeviceTest {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    std::vector<uint32_t> Pixels() { return ScreenPixels(); }
    HWND Window() const { return m_window; }
    void TestBody() override {}
    static constexpr int32_t Width() { return kWidth; }
    static constexpr int32_t Height() { return kHeight; }
};

// A device test whose frame has started with the graphics family's rows registered and the sprite
// table empty and listening for deletions: the start of every built-in drawing test.
class GraphicsRowsTest : public DeviceTest {
protected:
    void SetUp() override;
};

class CRoom;
class CSprite;

// A sprite of two 2 x 2 frames over one 4 x 2 page of these texels: frame 0 the page's left half,
// frame 1 its right half (a test may change entries[1]; the sprite reads them through list). The
// sprite table holds the sprite; Release takes the frames back before the table goes.
struct TwoFrameSprite {
    // The page and the sprite of that name; false when the page cannot be made.
    bool Make(const char* name, const uint32_t (&texels)[8]);
    void Release();

    int32_t page = -1;
    TPageEntry entries[2]{};
    TPageEntry* list[2]{};
    CSprite* sprite = nullptr;
};

// A room of the device's size as the current room, until Leave puts the previous one back and
// deletes it.
struct CurrentTestRoom {
    CRoom* Enter(int32_t width, int32_t height);
    void Leave();

    CRoom* room = nullptr;
    CRoom* saved = nullptr;
};

// Colour words and their channels, with a tolerance for rounding in the pipeline.
bool ColoursNear(uint32_t a, uint32_t b, int tolerance);
