// Shared set-up of the layer tests: a current room with instances, the pools filled and the layer ids reset.
#pragma once

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Harness/InstanceTestSupport.h"

class LayerTest : public InstanceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An instance in the room's active list and the id table, on no layer yet.
    CInstance* LooseInstance(float depth);
    // The ids of the room's layers in order.
    std::vector<int32_t> LayerIds(CRoom* room) const;
    // The ids of a layer's elements in order.
    static std::vector<int32_t> ElementIds(const CLayer* layer);
    // A sprite element added to the layer (next id, linked, built).
    int32_t AddSprite(CLayer* layer);
};
