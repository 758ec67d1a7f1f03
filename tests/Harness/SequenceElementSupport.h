// SequenceElementSupport: sequence elements placed on a room's layer for tests, and the game speed held fixed while a test plays them.
#pragma once

#include <cstdint>

class CLayer;
class CRoom;
struct CLayerSequenceElement;
struct CSequenceInstance;

// An element playing the sequence of the index on the layer, built at once with its instance.
CLayerSequenceElement* SequenceTest_AddElement(CRoom* room, CLayer* layer, int32_t sequenceIndex);
// The instance the element plays; null when it has none.
CSequenceInstance* SequenceTest_InstanceOf(const CLayerSequenceElement* element);

// Holds the game speed fixed at a rate for its life and puts the earlier setting back.
class FixedGameSpeed {
public:
    explicit FixedGameSpeed(double framesPerSecond);
    ~FixedGameSpeed();
    FixedGameSpeed(const FixedGameSpeed&) = delete;
    FixedGameSpeed& operator=(const FixedGameSpeed&) = delete;

private:
    double m_savedSpeed;
    bool m_savedFixed;
};
