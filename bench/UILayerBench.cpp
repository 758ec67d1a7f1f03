// Benchmark of one frame's layout of a UI layer (200 panels, 1,000 sprite elements: measure callbacks and placement) against the bare flex layout of the same tree.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Flex/Flex.h"
#include "UILayers/FlexPanelNodes.h"
#include "UILayers/UILayer.h"
#include "UILayers/UILayerFlexPanel.h"
#include "UILayers/UILayerSpriteGraphic.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The layer: a wrapping row of panels, each holding a few sprites.
constexpr int kPanels = 200;
constexpr int kElementsPerPanel = 5;
constexpr float kMargin = 2.0f;
// The GUI rectangle laid out over (a 1280 x 720 window).
constexpr td::uilayer::Rect kViewport = {0.0f, 0.0f, 1280.0f, 720.0f};
// The sprite's size, which is also the anchor's measured size.
constexpr int32_t kSpriteWidth = 32;
constexpr int32_t kSpriteHeight = 16;

void StyleRoot(YGNodeRef root)
{
    YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
    YGNodeStyleSetFlexWrap(root, YGWrapWrap);
    YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
}

void StylePanel(YGNodeRef panel)
{
    YGNodeStyleSetMargin(panel, YGEdgeAll, kMargin);
}

// A UI layer in a room of its own, with its room layer and elements made; gone with the scope.
struct BenchLayer {
    CRoom room;
    CRoom* previousRoom = Run_CurrentRoom;
    int32_t sprite = -1;
    td::uilayer::UILayer* layer = nullptr;

    BenchLayer()
    {
        Layer_InitPools();
        Run_SetCurrentRoom(&room);
        sprite = Sprite_AddNew(nullptr);
        Sprite_Get(sprite)->width = kSpriteWidth;
        Sprite_Get(sprite)->height = kSpriteHeight;
        YGNodeRef root = FlexPanel_CreateNode(nullptr);
        layer = new td::uilayer::UILayer(root, "bench", td::uilayer::kUILayerTypeGUI, true);
        FlexPanel_SetNodeContainer(root, layer);
        StyleRoot(root);
        for (int p = 0; p < kPanels; ++p) {
            YGNodeRef node = FlexPanel_CreateNode(nullptr);
            auto* panel = new td::uilayer::UILayerFlexPanel(node, p % 2 == 0);
            FlexPanel_SetNodeContainer(node, panel);
            StylePanel(node);
            YGNodeInsertChild(root, node, YGNodeGetChildCount(root));
            for (int e = 0; e < kElementsPerPanel; ++e) {
                td::uilayer::SpriteGraphicData data;
                data.spriteIndex = sprite;
                data.flex.anchor = static_cast<uint32_t>(e % 9);
                data.flex.stretchWidth = e == 0;
                data.flex.keepAspect = e == 0;
                panel->AddElement(std::make_unique<td::uilayer::UILayerSpriteGraphic>(data));
            }
        }
        layer->CreateRoomLayer(1);
    }
    ~BenchLayer()
    {
        layer->DestroyRoomLayer();
        FlexPanel_DeleteNode(layer->GetNode(), true);
        Sprite_Delete(sprite);
        Layer_FreeAll(&room);
        Run_SetCurrentRoom(previousRoom);
    }
    BenchLayer(const BenchLayer&) = delete;
    BenchLayer& operator=(const BenchLayer&) = delete;
};

void BM_UILayerFrameLayout(benchmark::State& state)
{
    BenchLayer bench;
    for (auto _ : state) {
        bench.layer->Layout(kViewport, LAYER_KIND_GUI_UI);
        benchmark::ClobberMemory();
    }
    state.counters["elements"] = kPanels * kElementsPerPanel;
}
BENCHMARK(BM_UILayerFrameLayout)->Unit(benchmark::kMicrosecond);

// The anchor: the same tree of bare flex nodes, every leaf measured again each frame at the sprite's size.
int64_t g_AnchorMeasures = 0;

YGSize MeasureSprite(YGNodeConstRef, float, YGMeasureMode, float, YGMeasureMode)
{
    ++g_AnchorMeasures;
    return {static_cast<float>(kSpriteWidth), static_cast<float>(kSpriteHeight)};
}

void BM_UILayerFrameLayout_Anchor(benchmark::State& state)
{
    g_AnchorMeasures = 0;
    YGConfigRef config = YGConfigNew();
    YGNodeRef root = YGNodeNewWithConfig(config);
    StyleRoot(root);
    std::vector<YGNodeRef> leaves;
    for (int p = 0; p < kPanels; ++p) {
        YGNodeRef panel = YGNodeNewWithConfig(config);
        StylePanel(panel);
        YGNodeSetMeasureFunc(panel, MeasureSprite);
        YGNodeInsertChild(root, panel, YGNodeGetChildCount(root));
        leaves.push_back(panel);
    }
    for (auto _ : state) {
        for (YGNodeRef leaf : leaves) {
            YGNodeMarkDirty(leaf);
        }
        YGNodeCalculateLayout(root, kViewport.right, kViewport.bottom, YGDirectionLTR);
        benchmark::DoNotOptimize(YGNodeLayoutGetLeft(leaves.back()));
    }
    state.counters["measures_per_frame"] =
        static_cast<double>(g_AnchorMeasures) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    for (YGNodeRef leaf : leaves) {
        YGNodeFree(leaf);
    }
    YGNodeFree(root);
    YGConfigFree(config);
}
BENCHMARK(BM_UILayerFrameLayout_Anchor)->Unit(benchmark::kMicrosecond);

}  // namespace
