// Tests the per-frame update of sequence elements: the head's speed, the gate, the play steps' order, the room's stage and the element's transform.
#include "LayerFixture.h"

#include <string>
#include <vector>

#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/Play/CSequenceManager.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceTable.h"
#include "Harness/SequenceElementSupport.h"

#include <gtest/gtest.h>

namespace {

// The game speed of these tests: a 30-per-second sequence moves half a frame per update.
constexpr double kGameSpeed = 60.0;

std::vector<std::string> g_trace;

void Note(const std::string& call)
{
    g_trace.push_back(call);
}

// Every play step the update reaches, noted with what it was given.
SequenceInstanceHooks TracingHooks()
{
    SequenceInstanceHooks hooks{};
    hooks.prepareTrackInstances = [](CSequenceInstance* instance, int32_t layerId) {
        Note("prepare " + std::to_string(instance->id) + " layer " + std::to_string(layerId));
    };
    hooks.prepareAudioEmitters = [](CSequenceInstance* instance) { Note("emitters " + std::to_string(instance->id)); };
    hooks.releaseTrackInstances = [](CSequenceInstance* instance) { Note("release " + std::to_string(instance->id)); };
    hooks.stopSounds = [](CSequenceInstance* instance) { Note("stop " + std::to_string(instance->id)); };
    hooks.queueEvents = [](CSequenceInstance* instance, int32_t elementId, float head, float lastHead, float, double speed) {
        Note("queue " + std::to_string(instance->id) + " element " + std::to_string(elementId) + " " +
             std::to_string(lastHead) + ".." + std::to_string(head) + " at " + std::to_string(static_cast<int>(speed)));
    };
    hooks.clearEventQueues = [] { Note("clear"); };
    hooks.deliverEvents = [] { Note("deliver"); };
    return hooks;
}

class SequenceUpdateTest : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        g_trace.clear();
        m_savedHooks = SequenceInstance_SetHooks(TracingHooks());
        m_sequence = SequenceTable_Create();
        m_sequence->length = 10.0f;
        m_layer = Layer_Create(m_room, 0, "seqs", LAYER_KIND_ROOM);
    }
    void TearDown() override
    {
        Layer_Destroy(m_room, m_layer->id);
        SequenceInstance_Clear();
        SequenceTable_Clear();
        SequenceInstance_SetHooks(m_savedHooks);
        LayerTest::TearDown();
    }

    // A built element of the sequence on the test layer (its instance made, in the room's list).
    CLayerSequenceElement* AddElement(const CSequence* sequence)
    {
        return SequenceTest_AddElement(m_room, m_layer, sequence != nullptr ? sequence->index : 7);
    }
    static CSequenceInstance* InstanceOf(const CLayerSequenceElement* element)
    {
        return SequenceTest_InstanceOf(element);
    }
    // An element whose instance has had its first update's set-up, with the trace emptied.
    CLayerSequenceElement* PreparedElement()
    {
        CLayerSequenceElement* element = AddElement(m_sequence);
        InstanceOf(element)->prepared = 1;
        return element;
    }

    CSequence* m_sequence = nullptr;
    CLayer* m_layer = nullptr;
    SequenceInstanceHooks m_savedHooks{};
    FixedGameSpeed m_speed{kGameSpeed};
};

TEST_F(SequenceUpdateTest, TheHeadMovesByTheSpeedPerSecondOrPerFrameScaledAndTurnedByTheInstance)
{
    struct Case {
        const char* what;
        int32_t speedType;
        float speed, speedScale, direction, head;
        float expected;
    };
    const Case cases[] = {
        {"30 per second at game speed 60", 0, 30.0f, 1.0f, 1.0f, 2.0f, 2.5f},
        {"per game frame, whatever the game speed", 1, 3.0f, 1.0f, 1.0f, 2.0f, 5.0f},
        {"scaled and backwards", 0, 30.0f, 2.0f, -1.0f, 5.0f, 4.0f},
        {"a negative scale runs the head down", 1, 1.0f, -0.5f, 1.0f, 5.0f, 4.5f},
    };
    m_sequence->loopmode = 3;  // no loop mode: the head shows the bare step
    for (const Case& c : cases) {
        m_sequence->playbackSpeedType = c.speedType;
        m_sequence->playbackSpeed = c.speed;
        CLayerSequenceElement* element = PreparedElement();
        CSequenceInstance* instance = InstanceOf(element);
        instance->speedScale = c.speedScale;
        instance->headDirection = c.direction;
        instance->headPosition = c.head;
        g_SequenceManager.UpdateElement(element, false);
        EXPECT_FLOAT_EQ(instance->headPosition, c.expected) << c.what;
        EXPECT_EQ(instance->lastHeadPosition, c.head) << c.what;
    }
}

TEST_F(SequenceUpdateTest, AFirstUpdatePreparesOnceAndAPlayOnceEndStopsItsSoundsAfterTheEvents)
{
    m_sequence->playbackSpeedType = 1;
    m_sequence->playbackSpeed = 6.0f;
    CLayerSequenceElement* element = AddElement(m_sequence);
    CSequenceInstance* instance = InstanceOf(element);
    const std::string id = std::to_string(instance->id);
    const std::string elementId = std::to_string(element->id);

    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"prepare " + id + " layer " + std::to_string(m_layer->id),
                                                 "emitters " + id,
                                                 "queue " + id + " element " + elementId + " 0.000000..6.000000 at 60"}));
    EXPECT_EQ(instance->prepared, 1);
    EXPECT_EQ(instance->finished, 0);

    // The head is clamped to the end, the events passed on the way are queued, then play stops.
    g_trace.clear();
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"queue " + id + " element " + elementId + " 6.000000..10.000000 at 60",
                                                 "release " + id, "stop " + id}));
    EXPECT_EQ(instance->headPosition, 10.0f);
    EXPECT_EQ(instance->finished, 1);
    EXPECT_EQ(instance->wrapped, 1);

    // A finished instance is skipped until a script changes the element.
    g_trace.clear();
    instance->lastHeadPosition = -1.0f;
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(g_trace, std::vector<std::string>{});
    EXPECT_EQ(instance->lastHeadPosition, -1.0f);

    // A new head gives one update without an advance that finds the instance playing again.
    instance->headPosition = 3.0f;
    element->changedMask = SEQUENCE_CHANGED_HEAD;
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(g_trace, std::vector<std::string>{});
    EXPECT_EQ(instance->headPosition, 3.0f);
    EXPECT_EQ(instance->finished, 0);
    EXPECT_EQ(instance->wrapped, 0);
    EXPECT_EQ(element->changedMask, 0u);
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(instance->headPosition, 9.0f);
}

TEST_F(SequenceUpdateTest, PausedAndDrawModeUpdatesNeitherAdvanceNorQueueEvents)
{
    m_sequence->playbackSpeedType = 1;
    m_sequence->playbackSpeed = 1.0f;

    // Paused before its first update: prepared once, the head stays.
    CLayerSequenceElement* paused = AddElement(m_sequence);
    CSequenceInstance* pausedInstance = InstanceOf(paused);
    pausedInstance->paused = 1;
    pausedInstance->headPosition = 2.0f;
    g_SequenceManager.UpdateElement(paused, false);
    g_SequenceManager.UpdateElement(paused, false);
    const std::string id = std::to_string(pausedInstance->id);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"prepare " + id + " layer " + std::to_string(m_layer->id), "emitters " + id}));
    EXPECT_EQ(pausedInstance->headPosition, 2.0f);

    // Script changes reach a paused instance and the drawing without moving the head.
    struct Case {
        const char* what;
        bool paused;
        bool drawMode;
        uint64_t changedMask;
        float expectedLastHead;  // -1: the update did not run
    };
    const Case cases[] = {
        {"draw mode without changes", false, true, 0, -1.0f},
        {"draw mode with a change", false, true, SEQUENCE_CHANGED_POSITION, 4.0f},
        {"paused with a change", true, false, SEQUENCE_CHANGED_ANGLE, 4.0f},
        {"paused without changes", true, false, 0, -1.0f},
    };
    for (const Case& c : cases) {
        CLayerSequenceElement* element = PreparedElement();
        CSequenceInstance* instance = InstanceOf(element);
        instance->paused = c.paused ? 1 : 0;
        instance->headPosition = 4.0f;
        instance->lastHeadPosition = -1.0f;
        element->changedMask = c.changedMask;
        g_trace.clear();
        g_SequenceManager.UpdateElement(element, c.drawMode);
        EXPECT_EQ(g_trace, std::vector<std::string>{}) << c.what;
        EXPECT_EQ(instance->headPosition, 4.0f) << c.what;
        EXPECT_EQ(instance->lastHeadPosition, c.expectedLastHead) << c.what;
        EXPECT_EQ(element->changedMask, 0u) << c.what;
    }
}

TEST_F(SequenceUpdateTest, AMissingSequenceOrInstanceIsPreparedOnceAndNeverPlayed)
{
    CLayerSequenceElement* element = AddElement(nullptr);
    CSequenceInstance* instance = InstanceOf(element);
    ASSERT_NE(instance, nullptr);
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(instance->prepared, 1);
    EXPECT_EQ(instance->lastHeadPosition, 0.0f);
    EXPECT_EQ(g_trace, std::vector<std::string>{});

    element->instanceId = 99;
    g_SequenceManager.UpdateElement(element, false);
    element->instanceId = -1;
    g_SequenceManager.UpdateElement(element, false);
    EXPECT_EQ(g_trace, std::vector<std::string>{});
    element->instanceId = instance->id;
}

TEST_F(SequenceUpdateTest, TheRoomStageEmptiesTheQueuesUpdatesItsElementsInListOrderAndDeliversThem)
{
    m_sequence->playbackSpeedType = 1;
    m_sequence->playbackSpeed = 1.0f;
    CLayerSequenceElement* first = PreparedElement();
    CLayerSequenceElement* second = PreparedElement();
    CLayerSequenceElement* gone = PreparedElement();
    // The room's list decides the order; an id whose element is gone is passed over.
    const int32_t goneId = gone->id;
    Layer_RemoveElement(m_room, goneId, false, false, false);
    m_room->RemoveSequenceElement(static_cast<uint32_t>(first->id));
    m_room->AddSequenceElement(static_cast<uint32_t>(first->id));
    m_room->AddSequenceElement(static_cast<uint32_t>(goneId));
    ASSERT_EQ(m_room->sequenceElementCount, 3);
    ASSERT_EQ(m_room->sequenceElements[0], static_cast<uint32_t>(second->id));
    g_trace.clear();

    g_SequenceManager.UpdateRoom(m_room);
    const auto queued = [](const CLayerSequenceElement* element) {
        return "queue " + std::to_string(element->instanceId) + " element " + std::to_string(element->id) +
               " 0.000000..1.000000 at 60";
    };
    EXPECT_EQ(g_trace, (std::vector<std::string>{"clear", queued(second), queued(first), "deliver"}));

    g_trace.clear();
    g_SequenceManager.UpdateRoom(nullptr);
    EXPECT_EQ(g_trace, std::vector<std::string>{});
}

TEST_F(SequenceUpdateTest, ARoomRecordsSequencesGoOnALayerOfTheirOwnUnbuilt)
{
    CSequence* second = SequenceTable_Create();
    SequenceTable_Create();
    SequenceTable_Remove(second);  // slots 0 and 2 used of 4
    const std::vector<int32_t> before = LayerIds(m_room);
    Room_AddSequenceLayer(m_room, nullptr, 0);
    EXPECT_EQ(LayerIds(m_room), before);

    // An empty slot, indexes out of the table and indexes not below the used count make no element.
    const int32_t listed[] = {0, 1, 2, 3, -1, 9, 0};
    Room_AddSequenceLayer(m_room, listed, 7);
    CLayer* layer = Layer_FindByName(m_room, "Sequence");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 0);
    EXPECT_EQ(layer->kind, LAYER_KIND_ROOM);
    EXPECT_EQ(Layer_GetIDFloor(), layer->id);
    std::vector<int32_t> sequences;
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        const auto* sequenceElement = static_cast<const CLayerSequenceElement*>(element);
        ASSERT_EQ(element->type, LAYER_ELEMENT_SEQUENCE);
        EXPECT_EQ(element->runtimeBuilt, 0);
        EXPECT_EQ(sequenceElement->instanceId, -1);
        EXPECT_EQ(sequenceElement->x, 0.0f);
        sequences.push_back(sequenceElement->sequenceIndex);
    }
    EXPECT_EQ(sequences, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(m_room->sequenceElementCount, 0);
    Layer_Destroy(m_room, layer->id);
}

// Where the element's transform takes a point (row vector times the matrix).
void Transform(const Matrix4& m, float x, float y, float out[2])
{
    out[0] = x * m.m[0] + y * m.m[4] + m.m[12];
    out[1] = x * m.m[1] + y * m.m[5] + m.m[13];
}

TEST_F(SequenceUpdateTest, TheElementTransformTakesTheOriginOffThenScalesTurnsAndPlaces)
{
    CLayerSequenceElement* element = AddElement(m_sequence);
    const Matrix4 identity = Matrix_Identity();
    Matrix4 m;
    CSequenceManager::ElementMatrix(element, m_sequence, &m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m[i], identity.m[i]) << i;
    }

    m_sequence->xorigin = 2.0f;
    m_sequence->yorigin = 3.0f;
    element->xscale = 2.0f;
    element->yscale = 0.5f;
    element->angle = 90.0f;
    element->x = 10.0f;
    element->y = 20.0f;
    m_layer->x = 1.0f;
    m_layer->y = -1.0f;
    CSequenceManager::ElementMatrix(element, m_sequence, &m);
    struct Case {
        float x, y;
        float expectedX, expectedY;
    };
    // A quarter turn counter-clockwise on a screen whose y points down: right becomes up.
    const Case cases[] = {
        {2.0f, 3.0f, 11.0f, 19.0f},  // the origin lands on the position plus the layer's offset
        {3.0f, 3.0f, 11.0f, 17.0f},  // one unit right, scaled by 2, turned up
        {2.0f, 5.0f, 12.0f, 19.0f},  // two units down, scaled by 0.5, turned right
    };
    for (const Case& c : cases) {
        float out[2];
        Transform(m, c.x, c.y, out);
        EXPECT_NEAR(out[0], c.expectedX, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(out[1], c.expectedY, 1e-5) << c.x << "," << c.y;
    }

    // The layer's offset alone moves the element.
    m_sequence->xorigin = m_sequence->yorigin = 0.0f;
    element->xscale = element->yscale = 1.0f;
    element->angle = element->x = element->y = 0.0f;
    CSequenceManager::ElementMatrix(element, m_sequence, &m);
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[13], -1.0f);
}

}  // namespace
