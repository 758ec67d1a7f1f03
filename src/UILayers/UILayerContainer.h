// UILayerContainer: a node of a UI layer's tree (the layer's root or a panel) with its own elements; child panels are its node's children.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "UILayers/UILayerElement.h"

class CLayer;

namespace td::uilayer {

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
    void SetNode(YGNodeRef node) { m_node = node; }
    bool GetClipContent() const { return m_clipContent; }
    void SetClipContent(bool clip) { m_clipContent = clip; }
    void AddElement(std::unique_ptr<UILayerElement> element) { m_elements.push_back(std::move(element)); }
    const std::vector<std::unique_ptr<UILayerElement>>& Elements() const { return m_elements; }

    // Child panels first (depth first, child order), then the own elements in list order.
    void CreateElements(CLayer* layer, bool runEvents);
    // Largest order among the own elements; 0 without any (also when all are negative).
    int32_t GetMaxElementOrder() const;
    void OffsetElementOrders(int32_t delta);
    // Leaves measure their elements at every layout; a node with children measures none.
    void AssignMeasureFunctions();
    void ApplyLayout(const Rect& origin, const Rect& clip, bool clipped);

    // The containers of the node's children in child order (children without one are passed over).
    std::vector<UILayerContainer*> ChildPanels() const;

private:
    std::vector<std::unique_ptr<UILayerElement>> m_elements;
    YGNodeRef m_node;
    bool m_clipContent = false;
};

// The Yoga measure callback of UI-layer leaves: the largest element size under the mode rules.
YGSize UILayer_MeasureNode(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                           YGMeasureMode heightMode);

}  // namespace td::uilayer
