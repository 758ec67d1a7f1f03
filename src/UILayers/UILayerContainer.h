// UILayerContainer: a node of a UI layer's tree (the layer's root or a panel) with its own elements; child panels are its node's children.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "UILayers/UILayerElement.h"

class CLayer;

namespace td::uilayer {

class UILayerContainer;
// The container a node's record names, or null (the node table's lookup).
UILayerContainer* UILayer_ContainerOfNode(YGNodeConstRef node);

class UILayerBase {
public:
    virtual ~UILayerBase() = default;
};

class UILayerContainer : public UILayerBase {
public:
    // Takes the node (made by the caller or the chunk reader; its context names this container).
    explicit UILayerContainer(YGNodeRef node) : m_node(node) {}
    ~UILayerContainer() override;
    virtual bool IsRoot() const = 0;

    YGNodeRef GetNode() const { return m_node; }
    void SetNode(YGNodeRef node)
    {
        m_node = node;
        m_measured = false;
    }
    bool GetClipContent() const { return m_clipContent; }
    void SetClipContent(bool clip) { m_clipContent = clip; }
    void AddElement(std::unique_ptr<UILayerElement> element)
    {
        m_elements.push_back(std::move(element));
        m_measured = false;
    }
    const std::vector<std::unique_ptr<UILayerElement>>& Elements() const { return m_elements; }

    // Child panels first (depth first, child order), then the own elements in list order.
    void CreateElements(CLayer* layer, bool runEvents);
    // Largest order among the own elements; 0 without any (also when all are negative).
    int32_t GetMaxElementOrder() const;
    void OffsetElementOrders(int32_t delta);
    // Leaves are marked for measuring unless their elements keep their last measure; a node with
    // children measures none.
    void AssignMeasureFunctions();
    void ApplyLayout(const Rect& origin, const Rect& clip, bool clipped);
    // Shows or hides the room elements of this container and every panel below it; a panel whose
    // display is none hides its part of the tree whatever it is given.
    void SetVisibleRecursive(bool visible);

    // The containers of the node's children in child order (children without one are passed over).
    std::vector<UILayerContainer*> ChildPanels() const;
    // Calls visit on each child panel in child order, without building a list (the per-frame walks).
    template <class Visit>
    void ForEachChildPanel(Visit&& visit) const;

    // The last measurement within one layout pass: the flex layout asks a leaf more than once with
    // the same sizes, and the elements do not change inside a pass.
    struct MeasureMemo {
        uint32_t pass = 0;
        float width = 0.0f, height = 0.0f;
        YGMeasureMode widthMode = YGMeasureModeUndefined, heightMode = YGMeasureModeUndefined;
        YGSize size{};
    };
    MeasureMemo& Memo() { return m_memo; }
    // The elements were measured, with or without the node's script measure function: keeps what
    // they read, for the next frames' test whether measuring again could answer differently.
    void NoteMeasured(bool byScript);

private:
    // Measuring the leaf again would give what its last measuring gave for the same request.
    bool MeasureHolds() const;

    MeasureMemo m_memo;
    bool m_measured = false;  // the elements were measured, each reading a sprite only, without a script
    std::vector<MeasuredSprite> m_measuredSprites;  // what they read, in element order
    std::vector<std::unique_ptr<UILayerElement>> m_elements;
    YGNodeRef m_node;
    bool m_clipContent = false;
};

template <class Visit>
void UILayerContainer::ForEachChildPanel(Visit&& visit) const
{
    const uint32_t count = YGNodeGetChildCount(m_node);
    for (uint32_t i = 0; i < count; ++i) {
        if (UILayerContainer* child = UILayer_ContainerOfNode(YGNodeGetChild(m_node, i))) {
            visit(child);
        }
    }
}

// The layout pass running now (0 outside UILayer::Layout); a pass starts a new number.
uint32_t UILayer_BeginLayoutPass();
void UILayer_EndLayoutPass();

// The Yoga measure callback of UI-layer leaves: the largest element size under the mode rules
// (remembered for the rest of the pass).
YGSize UILayer_MeasureNode(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                           YGMeasureMode heightMode);
// The measurement itself: the script function first, then every own element.
YGSize UILayer_MeasureElements(UILayerContainer* container, YGNodeConstRef node, float width, YGMeasureMode widthMode,
                               float height, YGMeasureMode heightMode);

}  // namespace td::uilayer
