// GUIViewMatrices: the GUI settings, the GUI projection and its kept inverse, and the GUI view bounds.
#include "Files/Layer/GUIViewMatrices.h"

#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kMatrixFloats = 16;
constexpr float kIdentity[kMatrixFloats] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The GUI is drawn at this depth, in front of everything the room draws.
constexpr float kGUIDepth = 16000.0f;
// Rounded bounds must fit an int32; 2^31 as a float is the first value that does not.
constexpr float kInt32Limit = 2147483648.0f;

struct GUIViewMatricesState {
    float inverse[kMatrixFloats];
    GUISettings settings;
    float bounds[4] = {};
    bool ready = false;
};

GUIViewMatricesState& State()
{
    static GUIViewMatricesState state = [] {
        GUIViewMatricesState initial{};
        std::memcpy(initial.inverse, kIdentity, sizeof kIdentity);
        return initial;
    }();
    return state;
}

bool IsSet(float offset)
{
    return offset != kGUIOffsetNotSet;
}

// The GUI size: the set size, else the application surface's, else the window's client area.
float GUISize(int32_t set, bool width)
{
    if (set >= 0) return static_cast<float>(set);
    const int32_t app = GR_ApplicationSurface_Get()->id;
    if (app != kNoApplicationSurface) {
        return static_cast<float>(width ? GR_Surface_GetWidth(app) : GR_Surface_GetHeight(app));
    }
    return static_cast<float>(width ? Window_GetClientWidth() : Window_GetClientHeight());
}

// A quotient rounded through an int32; false when it is not finite or does not fit.
bool Rounded(float value, bool up, float* out)
{
    const float r = up ? std::ceil(value) : std::floor(value);
    if (!std::isfinite(r) || r >= kInt32Limit || r < -kInt32Limit) return false;
    *out = static_cast<float>(static_cast<int32_t>(r));
    return true;
}

}  // namespace

const GUISettings& GUI_GetSettings()
{
    return State().settings;
}

void GUI_SetSettings(const GUISettings& settings)
{
    State().settings = settings;
}

void GUI_ResetSettings()
{
    State().settings = GUISettings();
}

void GUI_ComputeProjection(Matrix4* m, Matrix4* n, float* sx, float* sy, float* tx, float* ty)
{
    const GUISettings& s = State().settings;
    const GraphicsDevice& device = GR_D3D_Device();
    const float windowW = static_cast<float>(device.backBufferWidth);
    const float windowH = static_cast<float>(device.backBufferHeight);
    if (s.maximise) {
        *tx = -std::floor(windowW * 0.5f) + (IsSet(s.guiOffsetX) ? s.guiOffsetX : 0.0f);
        *ty = -std::floor(windowH * 0.5f) + (IsSet(s.guiOffsetY) ? s.guiOffsetY : 0.0f);
        *sx = s.guiScaleX;
        *sy = s.guiScaleY;
    } else {
        int left = 0, top = 0, right = 0, bottom = 0;
        Window_GetApplicationSurfaceRect(&left, &top, &right, &bottom);
        const float aw = static_cast<float>(right - left);
        const float ah = static_cast<float>(bottom - top);
        const float gw = GUISize(s.guiWidth, true);
        const float gh = GUISize(s.guiHeight, false);
        // A GUI or surface of no size (GUI size 0, a minimised window) keeps a 1:1 projection.
        const bool usable = gw > 0.0f && gh > 0.0f && aw > 0.0f && ah > 0.0f && std::isfinite(gw) && std::isfinite(gh);
        *sx = usable ? aw / gw : 1.0f;
        *sy = usable ? ah / gh : 1.0f;
        *tx = -(aw * 0.5f);
        *ty = -(ah * 0.5f);
    }
    *m = Matrix_Identity();
    m->m[0] = *sx;
    m->m[5] = *sy;
    m->m[12] = *tx;
    m->m[13] = *ty;
    m->m[14] = kGUIDepth;
    *n = Matrix_Identity();
    n->m[0] = 1.0f / *sx;
    n->m[5] = 1.0f / *sy;
    n->m[12] = -(windowW * 0.5f + *tx) / *sx;
    n->m[13] = -(windowH * 0.5f + *ty) / *sy;
    n->m[14] = -1.0f;
}

bool GUI_GetVisibleRect(float* out, Matrix4* m, Matrix4* n)
{
    Matrix4 localM, localN;
    float sx, sy, tx, ty;
    GUI_ComputeProjection(m != nullptr ? m : &localM, n != nullptr ? n : &localN, &sx, &sy, &tx, &ty);
    // A zero, infinite or missing scale shows no GUI rectangle.
    if (sx == 0.0f || sy == 0.0f || !std::isfinite(sx) || !std::isfinite(sy)) return false;
    const GraphicsDevice& device = GR_D3D_Device();
    const float w = static_cast<float>(device.backBufferWidth) * 0.5f;
    const float h = static_cast<float>(device.backBufferHeight) * 0.5f;
    float rect[4];
    if (!Rounded((-w - tx) / sx, false, &rect[0]) || !Rounded((-h - ty) / sy, false, &rect[1]) ||
        !Rounded((w - tx) / sx, true, &rect[2]) || !Rounded((h - ty) / sy, true, &rect[3])) {
        return false;
    }
    std::memcpy(out, rect, sizeof rect);
    return true;
}

void GUI_UpdateViewBounds()
{
    Matrix4 view, inverse;
    float rect[4];
    if (!GUI_GetVisibleRect(rect, &view, &inverse)) return;
    GR_Matrix_Set(kMatrixView, view);
    GUI_SetInverseViewMatrix(inverse.m);
    std::memcpy(State().bounds, rect, sizeof rect);
    State().ready = true;
}

bool GUI_IsReady()
{
    return State().ready;
}

const float* GUI_GetViewBounds()
{
    return State().bounds;
}

const float* GUI_GetInverseViewMatrix()
{
    return State().inverse;
}

void GUI_SetInverseViewMatrix(const float* matrix)
{
    std::memcpy(State().inverse, matrix, sizeof(float) * kMatrixFloats);
}

void GUI_ResetViewMatricesForTest()
{
    GUI_SetInverseViewMatrix(kIdentity);
    GUI_ResetSettings();
    std::memset(State().bounds, 0, sizeof State().bounds);
    State().ready = false;
}
