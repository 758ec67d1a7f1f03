// The debug overlay's screen-space drawing state: the render states and matrices it sets, keeps and puts back.
#include "Files/Graphics/Device/DebugDraw2D.h"

#include <cstdint>

#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Support/Support_Assert.h"

namespace {

// The states the drawing turns off, kept and put back one by one (the stack keeps the rest).
constexpr int kKeptStates[] = {RS_CullMode, RS_DepthTest, RS_Lighting, RS_FogEnable};
constexpr int kKeptCount = static_cast<int>(sizeof(kKeptStates) / sizeof(kKeptStates[0]));
// The view pushes z this far from the eye, inside the projection's planes, so depths near 0 stay visible.
constexpr float kEyeDistance = 16000.0f;
// The projection's planes: wide enough that any z a caller writes stays between them.
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 32000.0f;

struct Draw2DState {
    bool begun = false;
    uint32_t kept[kKeptCount] = {};
    Matrix4 view{};
    Matrix4 projection{};
    D3DTexture* overlayTexture = nullptr;
};

Draw2DState g_Draw2D;

// Back-buffer pixels to the screen: the centre moved to the origin, nudged by a pixel fraction so that
// pixel edges fall on whole numbers, and y turned downwards by the projection's negative height.
void SetPixelMatrices()
{
    const GraphicsDevice& device = GR_D3D_Device();
    const float w = static_cast<float>(device.backBufferWidth);
    const float h = static_cast<float>(device.backBufferHeight);
    Matrix4 view = Matrix_Identity();
    view.m[12] = -w / 2.0f - 1.0f / w;
    view.m[13] = -h / 2.0f + 1.0f / h;
    view.m[14] = kEyeDistance;
    GR_Matrix_Set(kMatrixView, view);
    GR_Matrix_Set(kMatrixProjection, Matrix_BuildOrtho(w, -h, kNearPlane, kFarPlane));
}

}  // namespace

void DebugView_BeginDraw2D()
{
    SUPPORT_ASSERT(!g_Draw2D.begun);
    g_RenderStateManager.PushState();
    for (int k = 0; k < kKeptCount; ++k) {
        g_Draw2D.kept[k] = g_RenderStateManager.GetRenderState(kKeptStates[k]);
    }
    GR_Matrix_Get(kMatrixView, &g_Draw2D.view);
    GR_Matrix_Get(kMatrixProjection, &g_Draw2D.projection);
    g_Draw2D.begun = true;
    DebugView_SetupRenderState();
    g_RenderStateManager.SetTexture(0, g_Draw2D.overlayTexture);
}

void DebugView_SetupRenderState()
{
    SUPPORT_ASSERT(g_Draw2D.begun);
    SetPixelMatrices();
    for (int id : kKeptStates) {
        g_RenderStateManager.SetRenderState(id, 0);
    }
    g_RenderStateManager.SetRenderState(RS_BlendEnable, 1);
}

void DebugView_EndDraw2D()
{
    SUPPORT_ASSERT(g_Draw2D.begun);
    // The batch holds vertices written for this state: they are drawn before anything is put back.
    VertexBuilder_Flush();
    g_RenderStateManager.SetTexture(0, nullptr);
    for (int k = 0; k < kKeptCount; ++k) {
        g_RenderStateManager.SetRenderState(kKeptStates[k], g_Draw2D.kept[k]);
    }
    g_RenderStateManager.SetRenderState(RS_BlendEnable, 1);
    GR_Matrix_Set(kMatrixView, g_Draw2D.view);
    GR_Matrix_Set(kMatrixProjection, g_Draw2D.projection);
    g_RenderStateManager.PopState(false);
    g_Draw2D.begun = false;
}

bool DebugView_InDraw2D()
{
    return g_Draw2D.begun;
}

void DebugView_SetOverlayTexture(D3DTexture* texture)
{
    g_Draw2D.overlayTexture = texture;
}

D3DTexture* DebugView_GetOverlayTexture()
{
    return g_Draw2D.overlayTexture;
}
