// UILayerInstance: an instance placed by a UI layer's layout, on its room layer.
#pragma once

#include "UILayers/UILayerElement.h"

namespace td::uilayer {

// Ties one record of instance data to a live instance in the room: Create makes it and notes its
// ids, Measure and ApplyLayout size and place it from the record, and MoveOffset edits the record
// for the next layout.
class UILayerInstance : public UILayerElement {
public:
    explicit UILayerInstance(const InstanceData& data) : UILayerElement(data.order), m_data(data) {}
    ~UILayerInstance() override;

    void Create(CLayer* layer, bool runEvents) override;
    YGSize Measure(YGNodeConstRef node, float availableWidth, float availableHeight) override;
    void ApplyLayout(const Rect& frame, const Rect& clip, bool clipped) override;
    void MoveOffset(float dx, float dy) override;
    void ToStruct(RValue* out) const override;
    const ElementFlexProperties& Flex() const override { return m_data.flex; }
    int32_t GetCreatedInstanceId() const { return m_createdInstanceId; }
    const InstanceData& GetData() const { return m_data; }

private:
    InstanceData m_data;
    // Stays -1 until Create; ApplyLayout uses it to find the element again when the element id no
    // longer matches.
    int32_t m_createdInstanceId = -1;
};

}  // namespace td::uilayer
