// OverlayRender: the command walk over the draw lists, clip rectangles as scissors, and the vertices written per index in pieces the batch accepts.
#include "Files/Debug/Overlay/OverlayRender.h"

#include <imgui.h>

#include "Files/Graphics/Device/DebugDraw2D.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Support/Support_Assert.h"

#include <algorithm>

namespace {

// The largest piece of a command one batch request takes: whole triangles only.
constexpr int32_t kVerticesPerPiece = kMaxVertsPerRequest - kMaxVertsPerRequest % 3;

// The command's vertices, one per index, written in pieces; position scaled to the framebuffer.
void WriteCommand(const ImDrawList& list, const ImDrawCmd& command, const ImVec2& scale)
{
    D3DTexture* texture = static_cast<D3DTexture*>(command.GetTexID());
    const ImDrawIdx* indices = list.IdxBuffer.Data + command.IdxOffset;
    const ImDrawVert* vertices = list.VtxBuffer.Data + command.VtxOffset;
    const int32_t total = static_cast<int32_t>(command.ElemCount);
    for (int32_t done = 0; done < total;) {
        const int32_t count = std::min(kVerticesPerPiece, total - done);
        auto* out = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, texture, kStrideTextured, count));
        if (out == nullptr) {
            return;
        }
        for (int32_t k = 0; k < count; ++k) {
            const ImDrawVert& v = vertices[indices[done + k]];
            out[k] = VertexTextured{v.uv.x, v.uv.y, v.col, v.pos.x * scale.x, v.pos.y * scale.y, 0.0f};
        }
        done += count;
    }
}

}  // namespace

void DebugView_RenderDrawData(const ImDrawData* data)
{
    if (data == nullptr) {
        return;
    }
    const ImVec2 scale = data->FramebufferScale;
    const float width = data->DisplaySize.x * scale.x;
    const float height = data->DisplaySize.y * scale.y;
    if (!(width > 0.0f) || !(height > 0.0f)) {
        return;
    }
    DebugView_BeginDraw2D();
    const ImVec2 origin = data->DisplayPos;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList& list = *data->CmdLists[n];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            if (command.UserCallback != nullptr) {
                if (command.UserCallback == ImDrawCallback_ResetRenderState) {
                    DebugView_SetupRenderState();
                } else {
                    command.UserCallback(&list, &command);
                }
                continue;
            }
            const float left = (command.ClipRect.x - origin.x) * scale.x;
            const float top = (command.ClipRect.y - origin.y) * scale.y;
            const float right = (command.ClipRect.z - origin.x) * scale.x;
            const float bottom = (command.ClipRect.w - origin.y) * scale.y;
            if (right <= left || bottom <= top) {
                continue;
            }
            // The scissor goes to the device at once: what is batched must be drawn under the last one.
            VertexBuilder_Flush();
            GR_D3D_SetScissor(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                              static_cast<int32_t>(bottom - top));
            WriteCommand(list, command, scale);
        }
    }
    DebugView_EndDraw2D();
    const GraphicsDevice& device = GR_D3D_Device();
    GR_D3D_SetScissor(0, 0, device.backBufferWidth, device.backBufferHeight);
}
