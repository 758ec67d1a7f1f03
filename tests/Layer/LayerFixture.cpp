// Shared set-up of the layer tests.
#include "LayerFixture.h"

#include "Files/Run/RunInstances.h"

// Gives the layer tests filled pools and reset layer ids on top of the instance set-up, with
// helpers that make elements and list ids. TearDown also empties the element destruction queue, so
// nothing queued by one test reaches the next.
void LayerTest::SetUp()
{
    InstanceTest::SetUp();
    Layer_InitPools();
    Layer_ResetIds();
}

void LayerTest::TearDown()
{
    InstanceTest::TearDown();
    Layer_DropHeldUILayers();
    while (Run_GetElementDestructionCount() > 0) {
        Run_UnqueueElementDestruction(Run_GetElementDestruction(0));
    }
}

CInstance* LayerTest::LooseInstance(float depth)
{
    CInstance* instance = MakeInstance(0.0f, 0.0f, -1, true);
    // Taken off whatever layer MakeInstance chose. The depth is set afterwards, so it does not
    // bring the instance onto a layer.
    Layer_RemoveInstance(m_room, instance);
    instance->depth = depth;
    return instance;
}

std::vector<int32_t> LayerTest::LayerIds(CRoom* room) const
{
    std::vector<int32_t> ids;
    for (const CLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) {
        ids.push_back(layer->id);
    }
    return ids;
}

std::vector<int32_t> LayerTest::ElementIds(const CLayer* layer)
{
    std::vector<int32_t> ids;
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        ids.push_back(element->id);
    }
    return ids;
}

int32_t LayerTest::AddSprite(CLayer* layer)
{
    return Layer_AddElement(m_room, layer, Layer_NewSpriteElement(), true);
}
