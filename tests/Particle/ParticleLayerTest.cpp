// Particle systems on the running room's layers: where a new system's element goes, its removal, moves by depth and by layer, the clear back to depth 0, and the element's placement in the matrix.
#include "ParticleTestSupport.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerParticles.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Run/RunDeferred.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Harness/InstanceTestSupport.h"

#include <cmath>

namespace {

// Creates systems on the test's room and follows the two-way tie between a system and its layer
// element: the system keeps an element id, the element a system id. LayerOf and ElementOf look
// both up afresh from the system, because a move gives it a new element and can remove the layer
// it left. A depth change is listed and takes effect when the deferred work runs, while a change
// of layer acts at once. Teardown empties the shared queue of element destructions, so none is
// passed on to the next test.
class ParticleLayerTest : public ParticleRoomTest {
protected:
    void TearDown() override
    {
        ParticleRoomTest::TearDown();
        // Entry 0 is removed until the count reaches zero. It runs after the base teardown, so
        // anything queued there is dropped too.
        while (Run_GetElementDestructionCount() > 0) {
            Run_UnqueueElementDestruction(Run_GetElementDestruction(0));
        }
    }

    // The layer holding the system's element, and the element.
    CLayer* LayerOf(int32_t system)
    {
        return Layer_FindByID(m_room, ParticleSystem_GetLayer(system));
    }
    CLayerParticleElement* ElementOf(int32_t system)
    {
        // The system must exist, since its record is read without a check. The cast is right only
        // while a system's element id names a particle element.
        CLayerElement* element = Layer_FindElement(m_room, ParticleSystem_Get(system)->elementId, nullptr);
        return element != nullptr ? static_cast<CLayerParticleElement*>(element) : nullptr;
    }
};

TEST_F(ParticleLayerTest, ANewSystemGoesOnItsLayerOrOnADynamicLayerAtDepthZero)
{
    CLayer* effects = Layer_Create(m_room, 40, "Effects", LAYER_KIND_ROOM);
    const int32_t loose = ParticleSystem_CreateOnLayer(-1, true, -1);
    ASSERT_NE(loose, -1);
    CLayer* dynamic = LayerOf(loose);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->dynamic, 1);
    EXPECT_EQ(dynamic->depth, 0);
    EXPECT_EQ(ParticleSystem_Get(loose)->depth, 0.0f);
    EXPECT_EQ(ElementOf(loose)->systemId, loose) << "bound both ways";
    // The flag is stored the other way round: persistent true gives destroyAtRoomEnd 0, and false
    // gives 1.
    EXPECT_EQ(ParticleSystem_Get(loose)->destroyAtRoomEnd, 0);

    const int32_t onLayer = ParticleSystem_CreateOnLayer(effects->id, false, -1);
    EXPECT_EQ(LayerOf(onLayer), effects);
    EXPECT_EQ(ParticleSystem_Get(onLayer)->depth, 40.0f) << "the layer's depth";
    EXPECT_EQ(ParticleSystem_Get(onLayer)->destroyAtRoomEnd, 1);

    // Comparing the count after each refused creation shows that no half-made record stays behind.
    const int32_t count = ParticleSystem_Count();
    EXPECT_EQ(ParticleSystem_CreateOnLayer(effects->id + 100, true, -1), -1) << "no such layer";
    EXPECT_EQ(ParticleSystem_Count(), count);
    EXPECT_EQ(ParticleSystem_CreateFromAsset(5, -1, true, nullptr, -1), -1) << "no such asset";
    EXPECT_EQ(ParticleSystem_Count(), count);

    // Destroying the system takes its element and the dynamic layer it leaves empty.
    const int32_t dynamicId = dynamic->id;
    ParticleSystem_Destroy(loose);
    EXPECT_EQ(ParticleSystem_Get(loose), nullptr);
    EXPECT_EQ(Layer_FindByID(m_room, dynamicId), nullptr);
    ParticleSystem_Destroy(onLayer);
    EXPECT_NE(Layer_FindByID(m_room, effects->id), nullptr) << "an ordinary layer stays";
    EXPECT_EQ(effects->elements.count, 0);
}

TEST_F(ParticleLayerTest, ADepthChangeIsListedOnceAndMovesTheSystemBetweenPasses)
{
    // Starting from the saved hooks changes the depth hook and leaves the others as they were.
    RunHooks hooks = m_savedHooks;
    hooks.particleSystemDepthChanged = ParticleSystem_MoveToDepth;
    Run_SetHooks(hooks);
    const int32_t system = ParticleSystem_CreateOnLayer(-1, true, -1);
    const int32_t oldLayer = ParticleSystem_GetLayer(system);
    ParticleSystem_SetDepth(system, -30.7f);
    // The second call replaces the depth without a second entry. The layer then takes -30.2 as
    // -30; rounding down would give -31.
    ParticleSystem_SetDepth(system, -30.2f);
    EXPECT_EQ(Run_GetParticleDepthChangeCount(), 1);
    Run_ProcessDeferred();
    EXPECT_EQ(Run_GetParticleDepthChangeCount(), 0);
    ASSERT_NE(LayerOf(system), nullptr);
    EXPECT_EQ(LayerOf(system)->depth, -30) << "the integer depth";
    EXPECT_EQ(Layer_FindByID(m_room, oldLayer), nullptr) << "the emptied dynamic layer went";
}

TEST_F(ParticleLayerTest, SetLayerAndTheClearToDepthZeroGiveANewElement)
{
    CLayer* high = Layer_Create(m_room, 70, "high", LAYER_KIND_ROOM);
    const int32_t system = ParticleSystem_CreateOnLayer(-1, true, -1);
    ParticleSystem_SetLayer(system, high->id);
    EXPECT_EQ(LayerOf(system), high);
    EXPECT_EQ(ParticleSystem_Get(system)->depth, 70.0f);
    ParticleSystem_SetLayer(system, 12345);
    ASSERT_NE(LayerOf(system), nullptr);
    EXPECT_EQ(LayerOf(system)->depth, 70) << "no such layer: a layer at the system's depth";
    // The layer \"high\" also lies at 70, so the dynamic flag is what shows that a new layer was
    // made.
    EXPECT_EQ(LayerOf(system)->dynamic, 1);

    ParticleEmitter_Create(system);
    ParticleSystem_Reset(system, false);
    EXPECT_EQ(ParticleSystem_EmitterCount(system), 0);
    EXPECT_EQ(LayerOf(system)->depth, 70) << "a plain reset keeps the layer";
    ParticleSystem_Reset(system, true);
    EXPECT_EQ(LayerOf(system)->depth, 0);
    EXPECT_EQ(ElementOf(system)->systemId, system);
}

TEST_F(ParticleLayerTest, TheElementsPlacementEntersTheMatrix)
{
    const int32_t system = ParticleSystem_CreateOnLayer(-1, true, -1);
    CLayerParticleElement* element = ElementOf(system);
    element->x = 100;
    element->y = 40;
    element->xscale = 2;
    element->angle = 90;
    // The element's fields were written directly, and the update brings them into the matrix.
    ParticleSystem_Update(system);
    const float* m = ParticleSystem_Get(system)->matrix.m;
    // Local (1, 0) is scaled to (2, 0), turned to (0, -2) and moved by the element.
    EXPECT_NEAR(1 * m[0] + m[12], 100.0f, 1e-4);
    // For local (1, 0) the y terms drop out, leaving the first row plus the translation: 40 - 2 =
    // 38, as y grows downwards.
    EXPECT_NEAR(1 * m[1] + m[13], 38.0f, 1e-4);
    Matrix4 drawn{};
    EXPECT_TRUE(ParticleSystem_GetLayerDraw(system, &drawn));
    ParticleSystem_SetAutomaticDraw(system, false);
    EXPECT_FALSE(ParticleSystem_GetLayerDraw(system, &drawn)) << "the layer leaves it to whoever draws it";
}

}  // namespace
