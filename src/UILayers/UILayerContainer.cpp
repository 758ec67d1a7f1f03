// UILayerContainer: element creation over a tree, element orders, measure callbacks, placement and visibility.
#include "UILayers/UILayerContainer.h"

#include <algorithm>
#include <limits>

#include "Files/Layer/LayerElements.h"
#include "UILayers/FlexPanelMeasure.h"
#include "UILayers/FlexPanelNodes.h"
#include "UILayers/UILayerSpriteGraphic.h"

namespace td::uilayer {

// The Yoga node is not freed here, so whoever made the node stays responsible for it.
UILayerContainer::~UILayerContainer()
{
    // Elements go in list order; each takes its room-layer counterpart with it.
    for (auto& element : m_elements) {
        // A vector's own destructor does not promise an order, so the explicit reset is what fixes
        // it as front to back.
        element.reset();
    }
}

UILayerContainer* UILayer_ContainerOfNode(YGNodeConstRef node)
{
    return FlexPanel_GetNodeContainer(node);
}

std::vector<UILayerContainer*> UILayerContainer::ChildPanels() const
{
    std::vector<UILayerContainer*> panels;
    ForEachChildPanel([&panels](UILayerContainer* child) { panels.push_back(child); });
    return panels;
}

void UILayerContainer::CreateElements(CLayer* layer, bool runEvents)
{
    ForEachChildPanel([&](UILayerContainer* child) { child->CreateElements(layer, runEvents); });
    for (auto& element : m_elements) {
        element->Create(layer, runEvents);
    }
}

int32_t UILayerContainer::GetMaxElementOrder() const
{
    int32_t largest = 0;
    for (const auto& element : m_elements) {
        largest = std::max(largest, element->GetOrder());
    }
    return largest;
}

void UILayerContainer::OffsetElementOrders(int32_t delta)
{
    for (auto& element : m_elements) {
        element->OffsetOrder(delta);
    }
}

void UILayerContainer::AssignMeasureFunctions()
{
    ForEachChildPanel([](UILayerContainer* child) { child->AssignMeasureFunctions(); });
    if (YGNodeGetChildCount(m_node) > 0) {
        // Yoga accepts a measure function only on a node without children. The elements of a panel
        // with child panels therefore take no part in its size.
        YGNodeSetMeasureFunc(m_node, nullptr);
        return;
    }
    YGNodeSetMeasureFunc(m_node, UILayer_MeasureNode);
    // Yoga reuses the cached layout of a clean leaf, so a leaf is marked only when its answer
    // could differ. The measure function must be set first, because Yoga refuses to mark a node
    // dirty without one.
    if (!MeasureHolds()) {
        YGNodeMarkDirty(m_node);
    }
}

// A leaf without elements holds too once it was measured without a script: its sprite list is
// empty, and all_of is true for an empty list.
bool UILayerContainer::MeasureHolds() const
{
    // A script measure function may answer differently at every call.
    if (!m_measured || FlexPanel_HasMeasureFunction(m_node)) {
        return false;
    }
    return std::all_of(m_measuredSprites.begin(), m_measuredSprites.end(),
                       [](const MeasuredSprite& read) { return UILayer_ReadSprite(read.spriteIndex) == read; });
}

void UILayerContainer::NoteMeasured(bool byScript)
{
    m_measured = !byScript;
    m_measuredSprites.clear();
    for (const auto& element : m_elements) {
        MeasuredSprite read;
        if (!element->LastMeasureRead(&read)) {
            // One element that read more than a sprite makes the leaf measure again on every
            // assignment. The partial list left behind is not consulted while m_measured is false.
            m_measured = false;
            return;
        }
        m_measuredSprites.push_back(read);
    }
}

// Yoga positions are relative to the parent, so each level adds its own to the origin it was given
// and hands its frame down as the next origin.
void UILayerContainer::ApplyLayout(const Rect& origin, const Rect& clip, bool clipped)
{
    Rect frame;
    frame.left = origin.left + YGNodeLayoutGetLeft(m_node);
    frame.top = origin.top + YGNodeLayoutGetTop(m_node);
    // Right and bottom are inclusive: left 10 with width 100 gives right 109. GridCoordinate adds
    // the 1 back when it halves a frame.
    frame.right = frame.left + YGNodeLayoutGetWidth(m_node) - 1.0f;
    frame.bottom = frame.top + YGNodeLayoutGetHeight(m_node) - 1.0f;
    Rect innerClip = clip;
    bool innerClipped = clipped;
    if (m_clipContent) {
        // Intersecting means a nested panel can only narrow the clip. The inherited rectangle
        // counts even when clipped is false, so callers must pass meaningful bounds then too.
        // Without overlap, left exceeds right or top exceeds bottom.
        innerClip = {std::max(frame.left, clip.left), std::max(frame.top, clip.top), std::min(frame.right, clip.right),
                     std::min(frame.bottom, clip.bottom)};
        innerClipped = true;
    }
    ForEachChildPanel([&](UILayerContainer* child) { child->ApplyLayout(frame, innerClip, innerClipped); });
    for (auto& element : m_elements) {
        element->ApplyLayout(frame, innerClip, innerClipped);
    }
}

void UILayerContainer::SetVisibleRecursive(bool visible)
{
    const bool shown = visible && YGNodeStyleGetDisplay(m_node) != YGDisplayNone;
    ForEachChildPanel([shown](UILayerContainer* child) { child->SetVisibleRecursive(shown); });
    for (const auto& element : m_elements) {
        if (CLayerElement* roomElement = element->FindRoomElement()) {
            roomElement->visible = shown ? 1 : 0;
        }
    }
}

namespace {

uint32_t g_LayoutPassCounter = 0;
// While this is 0, UILayer_MeasureNode neither reads nor writes a memo.
uint32_t g_CurrentPass = 0;

bool SameRequest(const UILayerContainer::MeasureMemo& memo, float width, YGMeasureMode widthMode, float height,
                 YGMeasureMode heightMode)
{
    // Yoga passes NaN for an undefined dimension, and NaN never equals itself, so a plain
    // comparison would miss the memo for each unbounded request.
    const auto same = [](float a, float b) { return a == b || (a != a && b != b); };  // NaN equals NaN here
    return memo.pass == g_CurrentPass && memo.widthMode == widthMode && memo.heightMode == heightMode &&
           same(memo.width, width) && same(memo.height, height);
}

// With 100 given and a largest element of 140, exactly and at-most both give 100 and undefined
// gives 140. With a largest element of 60, at-most gives 60.
float ModeSize(float given, YGMeasureMode mode, float largest)
{
    if (mode == YGMeasureModeUndefined) return largest;
    if (mode == YGMeasureModeExactly) return given;
    return std::min(given, largest);
}

}  // namespace

uint32_t UILayer_BeginLayoutPass()
{
    g_CurrentPass = ++g_LayoutPassCounter;
    // The counter wraps from 4294967295 to 0, and the second step makes that pass number 1.
    if (g_CurrentPass == 0) {
        g_CurrentPass = ++g_LayoutPassCounter;  // 0 stays "no pass"
    }
    return g_CurrentPass;
}

void UILayer_EndLayoutPass()
{
    g_CurrentPass = 0;
}

YGSize UILayer_MeasureNode(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                           YGMeasureMode heightMode)
{
    UILayerContainer* container = FlexPanel_GetNodeContainer(node);
    if (container != nullptr && g_CurrentPass != 0 && SameRequest(container->Memo(), width, widthMode, height, heightMode)) {
        return container->Memo().size;
    }
    const YGSize size = UILayer_MeasureElements(container, node, width, widthMode, height, heightMode);
    if (container != nullptr && g_CurrentPass != 0) {
        container->Memo() = {g_CurrentPass, width, height, widthMode, heightMode, size};
    }
    return size;
}

YGSize UILayer_MeasureElements(UILayerContainer* container, YGNodeConstRef node, float width, YGMeasureMode widthMode,
                               float height, YGMeasureMode heightMode)
{
    const bool byScript = FlexPanel_HasMeasureFunction(node);
    // The script's answer replaces the offered size before the elements are measured, and the
    // modes still apply to it: exactly returns it, at-most uses it as the cap, and undefined
    // ignores it on that axis.
    if (byScript) {
        const YGSize scripted = FlexPanel_MeasureCallback(node, width, widthMode, height, heightMode);
        width = scripted.width;
        height = scripted.height;
    }
    const float availableWidth = widthMode == YGMeasureModeUndefined ? std::numeric_limits<float>::max() : width;
    const float availableHeight = heightMode == YGMeasureModeUndefined ? std::numeric_limits<float>::max() : height;
    float maxW = 0.0f;
    float maxH = 0.0f;
    if (container != nullptr) {
        for (const auto& element : container->Elements()) {
            const YGSize size = element->Measure(node, availableWidth, availableHeight);
            maxW = std::max(maxW, size.width);
            maxH = std::max(maxH, size.height);
        }
        // This has to follow the loop, because LastMeasureRead reports on the measure each element
        // has just done.
        container->NoteMeasured(byScript);
    }
    return {ModeSize(width, widthMode, maxW), ModeSize(height, heightMode, maxH)};
}

}  // namespace td::uilayer
