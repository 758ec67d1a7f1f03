// The splash image: read once, made into a texture once, drawn as one quad fitted into the back buffer.
#include "Win32/Splash.h"

#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Platform/PlatformPaths.h"
#include "Files/Support/WideText.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Looked for directly in the game's directory.
constexpr const char* SPLASH_FILE = "splash.png";
// The splash projection's depth range and the quad's depth.
constexpr float SPLASH_NEAR = 1.0f;
constexpr float SPLASH_FAR = 32000.0f;
// Equal to SPLASH_NEAR, so the quad lies on the near plane, at the front of the range.
constexpr float SPLASH_DEPTH = 1.0f;
constexpr uint32_t SPLASH_COLOUR = 0xFFFFFFFF;

// Filled in stages by Win32_DrawSplash: first the file's bytes, then the texture made from them. A
// negative frame resets all of it together.
struct SplashState {
    std::vector<uint8_t> image;
    // Kept apart from the bytes, so a missing or empty file is tried once and not again on every
    // frame.
    bool read = false;
    D3DTexture* texture = nullptr;
    TextureInfo info = {};
};

SplashState g_Splash;

// The two parts are joined as they are, so the directory must end with its separator.
std::string SplashPath()
{
    return std::string(Win32_GetGameDirectory()) + SPLASH_FILE;
}

bool ReadSplash()
{
    if (g_Splash.read) {
        return !g_Splash.image.empty();
    }
    g_Splash.read = true;
    FILE* file = _wfopen(WideText_FromUTF8(SplashPath().c_str()).c_str(), L"rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t chunk[4096];
    size_t got = 0;
    // Appends block by block until nothing more comes: a file of 10000 bytes arrives as 4096, 4096
    // and 1808.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        g_Splash.image.insert(g_Splash.image.end(), chunk, chunk + got);
    }
    std::fclose(file);
    return !g_Splash.image.empty();
}

void QueueQuad(const SplashRect& rect, float backWidth, float backHeight)
{
    // The projection is centred on the origin: pixel positions are moved by half the buffer.
    const float left = rect.left - backWidth / 2.0f;
    const float right = rect.right - backWidth / 2.0f;
    const float top = rect.top - backHeight / 2.0f;
    const float bottom = rect.bottom - backHeight / 2.0f;
    // Corners in order round the quad: top left, top right, bottom right, bottom left.
    const float points[8] = {left, top, right, top, right, bottom, left, bottom};
    const uint32_t colours[4] = {SPLASH_COLOUR, SPLASH_COLOUR, SPLASH_COLOUR, SPLASH_COLOUR};
    // The draw depth is shared state, so the old value is put back once the quad is emitted.
    const float depth = GR_GetDrawDepth();
    GR_SetDrawDepth(SPLASH_DEPTH);
    GR_EmitTexturedQuad(g_Splash.texture, points, 0.0f, 0.0f, 1.0f, 1.0f, colours);
    GR_SetDrawDepth(depth);
}

}  // namespace

// Tests only that the name exists. When the file then cannot be read or decoded, the splash frames
// show just the clear colour.
bool Win32_ShouldShowSplash()
{
    return GetFileAttributesW(WideText_FromUTF8(SplashPath().c_str()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Keeps the image's proportions and centres it, with bars on two sides when the ratios differ. All
// sizes must be above zero, since they are divided by.
SplashRect Win32_FitSplash(float backWidth, float backHeight, float imageWidth, float imageHeight)
{
    float backRatio = backWidth / backHeight;
    float imageRatio = imageWidth / imageHeight;
    // Buffer wider than the image: bars left and right. For 1920x1080 and an 800x600 image s is
    // 0.75, so the quad spans x from 240 to 1680 at full height.
    if (backRatio > imageRatio) {
        float s = imageRatio / backRatio;
        return {(1.0f - s) / 2.0f * backWidth, 0.0f, (1.0f - (1.0f - s) / 2.0f) * backWidth, backHeight};
    }
    // Buffer taller than the image: bars above and below. For 800x600 and a 1600x900 image s is
    // 0.75, so the quad spans y from 75 to 525.
    if (imageRatio > backRatio) {
        float s = backRatio / imageRatio;
        return {0.0f, (1.0f - s) / 2.0f * backHeight, backWidth, (1.0f - (1.0f - s) / 2.0f) * backHeight};
    }
    return {0.0f, 0.0f, backWidth, backHeight};
}

void Win32_DrawSplash(int frame)
{
    if (frame < 0) {
        if (g_Splash.texture != nullptr) {
            GR_D3D_FreeTexture(g_Splash.texture);
        }
        g_Splash = SplashState();
        return;
    }
    if (!ReadSplash()) {
        return;
    }
    if (g_Splash.texture == nullptr) {
        g_Splash.texture = GR_D3D_CreateTextureFromImage(g_Splash.image.data(),
                                                         static_cast<uint32_t>(g_Splash.image.size()),
                                                         &g_Splash.info, 0, false);
    }
    if (g_Splash.texture != nullptr && g_Splash.info.width > 0 && g_Splash.info.height > 0) {
        auto backWidth = static_cast<float>(GR_D3D_Device().backBufferWidth);
        auto backHeight = static_cast<float>(GR_D3D_Device().backBufferHeight);
        GR_Matrix_Set(kMatrixView, Matrix_Identity());
        // The negative height turns the y axis over, so y grows downwards as in pixel positions.
        GR_Matrix_Set(kMatrixProjection, Matrix_BuildOrtho(backWidth, -backHeight, SPLASH_NEAR, SPLASH_FAR));
        QueueQuad(Win32_FitSplash(backWidth, backHeight, static_cast<float>(g_Splash.info.width),
                                  static_cast<float>(g_Splash.info.height)),
                  backWidth, backHeight);
    }
    // The first frame skips the pause, so the picture appears without delay. Later ones wait here,
    // before the caller finishes the frame.
    if (frame > 0) {
        Sleep(SPLASH_FRAME_PAUSE_MS);
    }
}
