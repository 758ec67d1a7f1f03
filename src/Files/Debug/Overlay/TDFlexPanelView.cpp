// TDFlexPanelView: the default tree's text, applying edited text through JSON and the flex-panel structs, and the scaled boxes of the laid-out tree.
#include "Files/Debug/Overlay/TDFlexPanelView.h"

#include <imgui.h>

#include "Files/Code/Script.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/IO/Json/JsonText.h"
#include "Files/Support/ScopedHook.h"
#include "UILayers/FlexPanelNodes.h"
#include "UILayers/FlexPanelStructs.h"

#include <algorithm>
#include <cstring>

// A column with four rows (a header, two panes, and a row of four buttons at the bottom).
const char kFlexPanelDefaultText[] =
    "{\r\n"
    "  \"width\" : 250,\r\n"
    "  \"height\" : 475,\r\n"
    "  \"padding\" : 10,\r\n"
    "  \"nodes\" : [\r\n"
    "    {\r\n"
    "      \"flex\" : 1,\r\n"
    "      \"rowGap\" : 10,\r\n"
    "      \"nodes\" : [\r\n"
    "        {\"height\" : 60},\r\n"
    "        {\"flex\" : 1, \"marginInline\" : 10},\r\n"
    "        {\"flex\" : 2, \"marginInline\" : 10},\r\n"
    "        {\r\n"
    "          \"position\" : \"absolute\",\r\n"
    "          \"width\" : \"100%\",\r\n"
    "          \"bottom\" : 0,\r\n"
    "          \"height\" : 64,\r\n"
    "          \"flexDirection\" : \"row\",\r\n"
    "          \"alignItems\" : \"center\",\r\n"
    "          \"justifyContent\" : \"space-around\",\r\n"
    "          \"nodes\" : [\r\n"
    "            {\"width\" : 40, \"height\" : 40},\r\n"
    "            {\"width\" : 40, \"height\" : 40},\r\n"
    "            {\"width\" : 40, \"height\" : 40},\r\n"
    "            {\"width\" : 40, \"height\" : 40}\r\n"
    "          ]\r\n"
    "        }\r\n"
    "      ]\r\n"
    "    }\r\n"
    "  ]\r\n"
    "}";

namespace {

const ImVec2 kFirstSize(500.0f, 400.0f);
// The tree is laid out for a 1920 x 1080 screen, then scaled down into the column when it is larger.
constexpr float kLayoutWidth = 1920.0f;
constexpr float kLayoutHeight = 1080.0f;
// ImGui's default packing puts alpha in the top byte, then blue, green and red, so 0xFF000080 is
// an opaque dark red.
constexpr ImU32 kPalette[] = {0xFF808080, 0xFF000080, 0xFF008000, 0xFF800000, 0xFF008080, 0xFF808000, 0xFF800080,
                              0xFFC0C0C0, 0xFF0000C0, 0xFF00C000, 0xFFC00000, 0xFF00C0C0, 0xFFC0C000, 0xFFC000C0};
// Counted from the array, so adding a colour needs no other change; with these 14 entries the
// fifteenth box starts again at the first colour.
constexpr int kPaletteSize = static_cast<int>(sizeof kPalette / sizeof kPalette[0]);
constexpr ImU32 kOutline = 0xFF000000;

// What the flex code raises while the text is applied becomes the window's message (not a script error).
std::string g_Raised;

// Installed as the error handler while Apply converts the parsed value. Only the first error is
// kept, since the later ones often follow from it, and other message kinds are dropped.
void NoteRaised(VMMessageKind kind, const char* text)
{
    if (kind == VM_MESSAGE_ERROR && g_Raised.empty() && text != nullptr) {
        g_Raised = text;
    }
}

// Yoga gives each node's position relative to its parent, so the parent's absolute corner is
// passed down and added. The extent only grows: the caller starts it at zero. In the default tree
// the padding of 10 and a pane's marginInline of 10 put that pane's left edge at 20.
void Extent(YGNodeRef node, float left, float top, ImVec2* extent)
{
    const float x = left + YGNodeLayoutGetLeft(node);
    const float y = top + YGNodeLayoutGetTop(node);
    extent->x = std::max(extent->x, x + YGNodeLayoutGetWidth(node));
    extent->y = std::max(extent->y, y + YGNodeLayoutGetHeight(node));
    // The children are visited too because an absolute or oversized child can reach beyond its
    // parent's box.
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i) {
        Extent(YGNodeGetChild(node, i), x, y, extent);
    }
}

// Parents before children; k counts the boxes drawn.
void DrawBoxes(ImDrawList* list, YGNodeRef node, const ImVec2& origin, float left, float top, float scale, int* k)
{
    // Positions add up in unscaled layout units. Scale and screen origin are applied only to the
    // corners, so the recursion passes x and y on unscaled.
    const float x = left + YGNodeLayoutGetLeft(node);
    const float y = top + YGNodeLayoutGetTop(node);
    const ImVec2 min(origin.x + x * scale, origin.y + y * scale);
    const ImVec2 max(min.x + YGNodeLayoutGetWidth(node) * scale, min.y + YGNodeLayoutGetHeight(node) * scale);
    // The counter is shared by the whole recursion, so consecutive boxes get consecutive colours
    // whatever their depth.
    list->AddRectFilled(min, max, kPalette[(*k)++ % kPaletteSize]);
    list->AddRect(min, max, kOutline, 0.0f, ImDrawFlags_None, 1.0f);
    for (uint32_t i = 0; i < YGNodeGetChildCount(node); ++i) {
        DrawBoxes(list, YGNodeGetChild(node, i), origin, x, y, scale, k);
    }
}

}  // namespace

// The text lives in a heap buffer of fixed capacity which ImGui edits in place. The copy includes
// the terminating zero because sizeof counts it, and the assert stops the build if the default
// text outgrows the buffer.
TDFlexPanelView::TDFlexPanelView()
    : TDDebugWindowBase("FlexPanel", DEBUG_OVERLAY_FLEX_PANEL_WINDOW), m_text(new char[FLEX_PANEL_TEXT_CAPACITY])
{
    static_assert(sizeof kFlexPanelDefaultText <= FLEX_PANEL_TEXT_CAPACITY);
    std::memcpy(m_text.get(), kFlexPanelDefaultText, sizeof kFlexPanelDefaultText);
}

// Parses the buffer, replaces the tree and leaves the outcome in m_message. The parsed value is
// freed on each way out, including both early returns.
void TDFlexPanelView::Apply()
{
    RValue value = RValue_MakeUndefined();
    std::string error;
    // Parsing comes before the old tree is touched, so half-typed text only changes the message
    // and DrawTree goes on showing the previous boxes.
    if (!JSON_ParseToRValue(&value, m_text.get(), kJsonTokenerDepth, &error)) {
        m_message = error;
        RValue_Free(&value);
        return;
    }
    // Each text describes the whole tree: the last one goes with every node it made.
    FlexPanel_DeleteNode(m_root, true);
    // Assigned straight after the delete, so m_root does not keep pointing at freed nodes. If
    // creation fails it is null, which Draw checks before it draws the tree.
    m_root = FlexPanel_CreateNode(nullptr);
    if (m_root == nullptr) {
        m_message = "no flex node";
        RValue_Free(&value);
        return;
    }
    // g_Raised outlives a call and NoteRaised fills it only when empty, so an old message would
    // hide the new one without this.
    g_Raised.clear();
    bool applied = false;
    {
        // The inner braces limit the hook to the conversion, so errors raised elsewhere do not end
        // up in this window.
        ScopedHook<VMMessageHandler> errors(&VM_SetErrorHandler, &NoteRaised);
        applied = FlexPanel_StructToNode(m_root, &value);
    }
    // A raised error wins even if the conversion reported success. Without one, success gives an
    // empty message, which Draw shows as "ok", and failure gives the flex code's own last error.
    m_message = !g_Raised.empty() ? g_Raised : applied ? std::string() : std::string(FlexPanel_LastError());
    RValue_Free(&value);
}

// Needs a non-null root. The layout is computed anew on each draw, then measured, then drawn at a
// scale that never exceeds 1. The default 250 x 475 tree in a 400 x 380 column fits in width but
// not in height, so it is scaled by 380 / 475 = 0.8 to 200 x 380.
void TDFlexPanelView::DrawTree()
{
    YGNodeCalculateLayout(m_root, kLayoutWidth, kLayoutHeight, YGDirectionLTR);
    ImVec2 extent(0.0f, 0.0f);
    Extent(m_root, 0.0f, 0.0f, &extent);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    float scale = 1.0f;
    // The test against zero matters when the column has no room left: an empty tree would
    // otherwise be divided by.
    if (extent.x > available.x && extent.x > 0.0f) {
        scale *= available.x / extent.x;
    }
    if (extent.y > available.y && extent.y > 0.0f) {
        scale *= available.y / extent.y;
    }
    int drawn = 0;
    DrawBoxes(ImGui::GetWindowDrawList(), m_root, ImGui::GetCursorScreenPos(), 0.0f, 0.0f, scale, &drawn);
}

void TDFlexPanelView::Draw()
{
    ImGui::SetNextWindowSize(kFirstSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin(name.c_str(), &visible)) {
        ImGui::Columns(2);
        ImGui::BeginGroup();
        bool edited = false;
        // An active ImGui text field works on its own copy of the text. After MarkDirty the field
        // is left out for one frame, so that text written through Text() is applied and the field
        // picks it up afterwards.
        if (!m_dirty) {
            // One line of text is kept free below the field for the message.
            const float height = ImGui::GetContentRegionAvail().y - ImGui::GetTextLineHeightWithSpacing();
            edited = ImGui::InputTextMultiline("##flexpanelsource", m_text.get(), static_cast<size_t>(m_capacity),
                                               ImVec2(-1.0f, height));
        }
        // m_dirty starts true, so the default text is applied the first time the window is drawn
        // open.
        if (m_dirty || edited) {
            Apply();
            m_dirty = false;
        }
        ImGui::Text("%s", m_message.empty() ? "ok" : m_message.c_str());
        ImGui::EndGroup();
        ImGui::NextColumn();
        if (m_root != nullptr) {
            DrawTree();
        }
        ImGui::Columns(1);
    }
    // Runs between Begin and End, also when Begin returned false; ImGui requires End in both
    // cases.
    RecordCollapsed();
    ImGui::End();
}
