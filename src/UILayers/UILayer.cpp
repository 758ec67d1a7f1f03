// UILayer: the room layer a UI layer owns in the running room and the layout of its tree.
#include "UILayers/UILayer.h"

#include "Files/Code/Script.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/GUIViewMatrices.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace td::uilayer {

// Ties a flex tree to a layer in the running room. The object keeps its own copy of the name;
// CreateRoomLayer makes the room layer and its elements, Layout computes the tree and places it,
// and DestroyRoomLayer takes the room layer away again. Layout can also run while there is no room
// layer.
UILayer::UILayer(YGNodeRef node, const char* name, uint32_t type, bool visible)
    : UILayerContainer(node), m_name(String_Duplicate(name)), m_type(type), m_visible(visible)
{
}

UILayer::~UILayer()
{
    MEMORY_FREE(m_name);
}

int32_t UILayer::RoomLayerKind() const
{
    if (m_type == kUILayerTypeGUI) return LAYER_KIND_GUI_UI;
    if (m_type == kUILayerTypeView) return LAYER_KIND_VIEW_UI;
    return LAYER_KIND_ROOM;
}

void UILayer::CreateRoomLayer(int32_t depth)
{
    // The chunk reader never keeps a type 0 layer.
    SUPPORT_ASSERT(m_type != 0);
    m_roomLayer = Layer_Create(Run_CurrentRoom, depth, m_name, RoomLayerKind());
    m_roomLayer->visible = m_visible ? 1 : 0;
    CreateElements(m_roomLayer, false);
}

void UILayer::DestroyRoomLayer()
{
    if (m_roomLayer == nullptr) {
        return;
    }
    // Between rooms the layer waits in the held list; either way it goes with its elements.
    if (Run_CurrentRoom != nullptr && Layer_FindByID(Run_CurrentRoom, m_roomLayer->id) == m_roomLayer) {
        // Comparing the pointer as well as the id keeps a different layer that has the same id in
        // the current room from being destroyed.
        Layer_Destroy(Run_CurrentRoom, m_roomLayer->id);
    } else {
        Layer_DropHeldUILayer(m_roomLayer);
    }
    m_roomLayer = nullptr;
}

void UILayer::Layout(const Rect& viewport, int32_t layerKind)
{
    // A hidden layer is still laid out once and skipped after that. A call for another layer kind
    // is skipped even the first time.
    if (m_roomLayer != nullptr &&
        ((m_roomLayer->visible == 0 && m_laidOut) || m_roomLayer->kind != layerKind)) {
        return;
    }
    m_cachedLayerKind = layerKind;
    m_cachedViewport = viewport;
    AssignMeasureFunctions();
    UILayer_BeginLayoutPass();
    YGNodeCalculateLayout(GetNode(), viewport.right - viewport.left, viewport.bottom - viewport.top,
                          static_cast<YGDirection>(direction));
    UILayer_EndLayoutPass();
    // Offsets move both edges, so the size stays as computed: edges 0 and 640 with a GUI offset of
    // 20 and a layer offset of 5 become 25 and 665. The cached viewport stays without them.
    Rect origin = viewport;
    const GUISettings& gui = GUI_GetSettings();
    if (gui.guiOffsetX != kGUIOffsetNotSet) {
        origin.left += gui.guiOffsetX;
        origin.right += gui.guiOffsetX;
    }
    if (gui.guiOffsetY != kGUIOffsetNotSet) {
        origin.top += gui.guiOffsetY;
        origin.bottom += gui.guiOffsetY;
    }
    origin.left += m_offsetX;
    origin.right += m_offsetX;
    origin.top += m_offsetY;
    origin.bottom += m_offsetY;
    ApplyLayout(origin, origin, false);
    m_laidOut = true;
}

}  // namespace td::uilayer
