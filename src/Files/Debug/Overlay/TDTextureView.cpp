// TDTextureView: the texture's figures, the image area with its state callbacks, checkerboard and alpha view, and the zoom tooltip.
#include "Files/Debug/Overlay/TDTextureView.h"

// The vector arithmetic of the library's internal header.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"

#include <algorithm>

namespace {

const ImVec2 kFirstSize(500.0f, 400.0f);
// Checkerboard cells of the image area and of the zoomed tooltip.
constexpr float kImageCell = 32.0f;
constexpr float kZoomCell = 16.0f;
// The tooltip shows a square of this many displayed pixels over 2 to the zoom, at 64 pixels per zoom
// step up to 256 pixels.
constexpr float kZoomSource = 128.0f;
constexpr float kZoomPixelsPerStep = 64.0f;
constexpr float kZoomLargest = 256.0f;
constexpr int32_t kZoomMin = 1;
constexpr int32_t kZoomMax = 5;
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
// Blend factors of the alpha view: colour zero plus source alpha, so the image's alpha shows as grey.
constexpr int kBlendStates[4] = {RS_SrcBlend, RS_SrcBlendAlpha, RS_DestBlend, RS_DestBlendAlpha};
// In the order of kBlendStates: the drawn colour becomes source x 0 + destination x source alpha.
// Over white, an alpha of 128 out of 255 leaves a grey of 128. The destination's alpha is
// multiplied by one and so stays as it was.
constexpr uint32_t kAlphaAsGrey[4] = {BF_Zero, BF_Zero, BF_SrcAlpha, BF_One};
constexpr int kFilterFields[2] = {SF_MagFilter, SF_MinFilter};
constexpr uint32_t kPointFilter = 0;

ImU32 Opaque(const float colour[3])
{
    return ImGui::GetColorU32(ImVec4(colour[0], colour[1], colour[2], 1.0f));
}

// The window a callback was added for.
TDTextureView& Owner(const ImDrawCmd* command)
{
    return *static_cast<TDTextureView*>(command->UserCallbackData);
}

}  // namespace

TDTextureView::TDTextureView() : TDDebugWindowBase("Texture", DEBUG_OVERLAY_TEXTURE_WINDOW) {}

// Gives the largest power of two below the whole pixels available: 500 gives 256, and so does 512,
// because the comparison is strict. Less than 2 pixels gives 0, which DrawImage takes as no room.
int32_t TDTextureView::DisplayedWidth(float available)
{
    const int32_t whole = static_cast<int32_t>(available);
    if (whole < 2) {
        return 0;
    }
    int32_t width = 1;
    while (width * 2 < whole) {
        width *= 2;
    }
    return width;
}

// The draw callbacks run when ImGui's draw lists are rendered, after Draw has returned, so the old
// states are kept in the window and it must live until then. The image and the tooltip can share
// these members because each restores them before the other's commands begin.
void TDTextureView::SaveBlend(const ImDrawList*, const ImDrawCmd* command)
{
    TDTextureView& view = Owner(command);
    for (int k = 0; k < 4; ++k) {
        view.m_blend[k] = g_RenderStateManager.GetRenderState(kBlendStates[k]);
    }
}

// Each filter is saved before it is overwritten. Point sampling shows enlarged pixels as sharp
// squares.
void TDTextureView::PointFilters(const ImDrawList*, const ImDrawCmd* command)
{
    TDTextureView& view = Owner(command);
    for (int k = 0; k < 2; ++k) {
        view.m_filters[k] = g_RenderStateManager.GetSamplerState(0, kFilterFields[k]);
        g_RenderStateManager.SetSamplerState(0, kFilterFields[k], kPointFilter);
    }
}

void TDTextureView::AlphaAsGrey(const ImDrawList*, const ImDrawCmd*)
{
    for (int k = 0; k < 4; ++k) {
        g_RenderStateManager.SetRenderState(kBlendStates[k], kAlphaAsGrey[k]);
    }
}

// Puts back what SaveBlend stored, whether or not AlphaAsGrey ran in between, so the interface
// drawn afterwards blends as before.
void TDTextureView::RestoreBlend(const ImDrawList*, const ImDrawCmd* command)
{
    const TDTextureView& view = Owner(command);
    for (int k = 0; k < 4; ++k) {
        g_RenderStateManager.SetRenderState(kBlendStates[k], view.m_blend[k]);
    }
}

void TDTextureView::RestoreFilters(const ImDrawList*, const ImDrawCmd* command)
{
    const TDTextureView& view = Owner(command);
    for (int k = 0; k < 2; ++k) {
        g_RenderStateManager.SetSamplerState(0, kFilterFields[k], view.m_filters[k]);
    }
}

// Queues the layers from back to front between the state callbacks: the checkerboard, the white
// base of the alpha view, then the image. The order of the commands matters, since the states
// change only when the list is rendered.
void TDTextureView::DrawLayers(ImDrawList* list, const CTexture& texture, const ImVec2& min, const ImVec2& max,
                               float cell, const ImVec2& uv0, const ImVec2& uv1)
{
    list->AddCallback(&SaveBlend, this);
    list->AddCallback(&PointFilters, this);
    if (grid) {
        const ImU32 colours[2] = {Opaque(light), Opaque(dark)};
        int row = 0;
        // The last row and column are cut off at the edge: an area 100 high with cells of 32 gets
        // four rows, the last from 96 to 100. The top left cell is light, as row + column is 0
        // there.
        for (float y = min.y; y < max.y; y += cell, ++row) {
            int column = 0;
            for (float x = min.x; x < max.x; x += cell, ++column) {
                list->AddRectFilled(ImVec2(x, y), ImVec2(std::min(x + cell, max.x), std::min(y + cell, max.y)),
                                    colours[(row + column) % 2]);
            }
        }
    }
    if (drawAlpha) {
        // White has to be drawn before AlphaAsGrey takes effect: the image's alpha then scales
        // this white down to grey.
        list->AddRectFilled(min, max, kWhite);
        list->AddCallback(&AlphaAsGrey, this);
    }
    list->AddImage(static_cast<ImTextureID>(texture.deviceTexture), min, max, uv0, uv1, kWhite);
    list->AddCallback(&RestoreBlend, this);
    list->AddCallback(&RestoreFilters, this);
}

// Shows a square around the mouse enlarged in a tooltip. Zoom 1 shows 64 displayed pixels at 128,
// twice the size; zoom 2 shows 32 at 256, eight times; zoom 5 shows 4 at 256, 64 times. The area
// must not be empty, as its sides are divided by.
void TDTextureView::DrawZoom(const CTexture& texture, const ImVec2& min, const ImVec2& max)
{
    const float steps = static_cast<float>(1 << zoom);
    const ImVec2 area = max - min;
    // Limiting the side to the area keeps max - side from falling below min, which std::clamp
    // needs. Near an edge the square stops there instead of leaving the image.
    const float side = std::min({kZoomSource / steps, area.x, area.y});
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float left = std::clamp(mouse.x - side * 0.5f, min.x, max.x - side);
    const float top = std::clamp(mouse.y - side * 0.5f, min.y, max.y - side);
    const float shown = std::min(kZoomPixelsPerStep * steps, kZoomLargest);
    ImGui::BeginTooltip();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The square as fractions of the image: 32 wide at offset 112 in a 256 wide area runs from
    // 0.4375 to 0.5625.
    const ImVec2 uv0((left - min.x) / area.x, (top - min.y) / area.y);
    const ImVec2 uv1((left + side - min.x) / area.x, (top + side - min.y) / area.y);
    DrawLayers(ImGui::GetWindowDrawList(), texture, at, at + ImVec2(shown, shown), kZoomCell, uv0, uv1);
    // Draw list commands take no layout space, so the dummy gives the tooltip its size.
    ImGui::Dummy(ImVec2(shown, shown));
    ImGui::EndTooltip();
}

void TDTextureView::DrawImage(const CTexture& texture)
{
    const int32_t width = DisplayedWidth(ImGui::GetContentRegionAvail().x);
    // A texture without pixels, or no room, shows its figures only.
    if (width == 0 || texture.width == 0 || texture.height == 0) {
        return;
    }
    // Keeps the texture's proportions: 512 x 256 shown 256 wide becomes 128 high.
    const float height = static_cast<float>(texture.height) * static_cast<float>(width) / static_cast<float>(texture.width);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max = min + ImVec2(static_cast<float>(width), height);
    DrawLayers(ImGui::GetWindowDrawList(), texture, min, max, kImageCell, ImVec2(0, 0), ImVec2(1, 1));
    ImGui::Dummy(max - min);
    // A very flat texture, such as 2048 x 1 shown 256 wide, is only 0.125 high; it gets no
    // tooltip, which keeps DrawZoom's divisions away from a height near zero.
    if (tooltipZoom && height >= 1.0f && ImGui::IsMouseHoveringRect(min, max)) {
        DrawZoom(texture, min, max);
    }
}

void TDTextureView::DrawContent()
{
    ImGui::Columns(2);
    ImGui::TextUnformatted("Texture Index");
    ImGui::NextColumn();
    // With no textures the range is 0 to 0 instead of ending at -1.
    ImGui::SliderInt("##1", &textureIndex, 0, std::max(GR_Texture_Count() - 1, 0));
    ImGui::NextColumn();
    const CTexture* texture = GR_Texture_Get(textureIndex, false, false, false, false);
    if (texture == nullptr) {
        // The two columns are ended on this early return too, or the message would stay in one of
        // them.
        ImGui::Columns(1);
        ImGui::TextUnformatted("texture is NULL");
        return;
    }
    const TextureGroupInfo* group = TextureGroup_Get(texture->group);
    // The name is shown only for a group that exists and is dynamic; the short circuit below keeps
    // a null group from being read.
    const bool named = group != nullptr && TextureGroup_IsDynamic(texture->group);
    const struct {
        const char* name;
        int value;
    } rows[] = {{"width", texture->width}, {"height", texture->height}};
    for (const auto& row : rows) {
        ImGui::TextUnformatted(row.name);
        ImGui::NextColumn();
        ImGui::Text("%d", row.value);
        ImGui::NextColumn();
    }
    ImGui::TextUnformatted("group");
    ImGui::NextColumn();
    ImGui::TextUnformatted(named ? group->name.c_str() : "<unknown>");
    ImGui::NextColumn();
    ImGui::TextUnformatted("index in group");
    ImGui::NextColumn();
    ImGui::Text("%d", static_cast<int>(texture->groupSlot));
    ImGui::NextColumn();
    ImGui::TextUnformatted("num mips");
    ImGui::NextColumn();
    ImGui::Text("%d", static_cast<int>(texture->mipLevels));
    ImGui::NextColumn();
    ImGui::Columns(1);
    ImGui::Checkbox("Grid Enable", &grid);
    ImGui::SameLine();
    ImGui::ColorEdit3("dark", dark, ImGuiColorEditFlags_NoInputs);
    ImGui::SameLine();
    ImGui::ColorEdit3("light", light, ImGuiColorEditFlags_NoInputs);
    ImGui::SameLine();
    ImGui::Checkbox("Draw Alpha Enable", &drawAlpha);
    ImGui::SameLine();
    ImGui::Checkbox("Tooltip Zoom Enable", &tooltipZoom);
    ImGui::TextUnformatted("zoom");
    ImGui::SameLine();
    ImGui::SliderInt("##2", &zoom, kZoomMin, kZoomMax);
    // ImGui lets a slider take a typed value outside its range, and DrawZoom shifts by this
    // number, so it is clamped before use.
    zoom = std::clamp(zoom, kZoomMin, kZoomMax);
    DrawImage(*texture);
}

// Automatic loading is off while the window looks textures up and gets its former value back after
// End. DrawContent's early return comes back here, so the setting is restored in that case too.
void TDTextureView::Draw()
{
    bool& autoload = TextureLoadManager_Settings().autoload;
    const bool saved = autoload;
    autoload = false;
    ImGui::SetNextWindowSize(kFirstSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Textures", &visible)) {
        DrawContent();
    }
    RecordCollapsed();
    ImGui::End();
    autoload = saved;
}
