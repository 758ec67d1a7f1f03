// UILayer: one UI layer: the root container of its flex tree, its room layer and its layout over a viewport.
#pragma once

#include <cstdint>

#include "UILayers/UILayerContainer.h"

class CLayer;

namespace td::uilayer {

// UI layer types (the chunk's layer type word): GUI pass, per view, anything else ordinary.
constexpr uint32_t kUILayerTypeGUI = 1;
constexpr uint32_t kUILayerTypeView = 2;

class UILayerRoot : public UILayerBase {
public:
    virtual void CreateRoomLayer(int32_t depth) = 0;
    virtual void DestroyRoomLayer() = 0;
    virtual void Layout(const Rect& viewport, int32_t layerKind) = 0;
};

class UILayer : public UILayerRoot, public UILayerContainer, public ContainerFlexProperties {
public:
    UILayer(YGNodeRef node, const char* name, uint32_t type, bool visible);
    ~UILayer() override;

    void CreateRoomLayer(int32_t depth) override;
    void DestroyRoomLayer() override;
    void Layout(const Rect& viewport, int32_t layerKind) override;
    bool IsRoot() const override { return true; }

    const char* GetName() const { return m_name; }
    uint32_t GetType() const { return m_type; }
    CLayer* GetRoomLayer() const { return m_roomLayer; }
    bool IsLaidOut() const { return m_laidOut; }
    const Rect& GetCachedViewport() const { return m_cachedViewport; }
    int32_t GetCachedLayerKind() const { return m_cachedLayerKind; }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    void SetOffsetX(float offset) { m_offsetX = offset; }
    void SetOffsetY(float offset) { m_offsetY = offset; }
    // The room-layer kind of the type: 4 GUI, 2 view, 1 ordinary.
    int32_t RoomLayerKind() const;

private:
    char* m_name;
    uint32_t m_type;
    bool m_visible;
    bool m_laidOut = false;
    CLayer* m_roomLayer = nullptr;
    Rect m_cachedViewport;
    int32_t m_cachedLayerKind = 0;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
};

}  // namespace td::uilayer
