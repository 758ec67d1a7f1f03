// SequenceElementSupport: placing sequence elements and holding the game speed.
#include "Harness/SequenceElementSupport.h"

#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Sequence/SequenceInstances.h"

// Puts a sequence element on a room's layer, finds its playing instance through the id stored in
// it, and pins the game speed in a scope object that restores the earlier setting.
CLayerSequenceElement* SequenceTest_AddElement(CRoom* room, CLayer* layer, int32_t sequenceIndex)
{
    CLayerSequenceElement* element = Layer_NewSequenceElement();
    element->sequenceIndex = sequenceIndex;
    Layer_AddElement(room, layer, element, true);
    return element;
}

CSequenceInstance* SequenceTest_InstanceOf(const CLayerSequenceElement* element)
{
    return SequenceInstance_Get(element->instanceId);
}

// The initialisers read both old settings before the body changes them, so the destructor can
// write back what was configured earlier.
FixedGameSpeed::FixedGameSpeed(double framesPerSecond)
    : m_savedSpeed(g_GameSpeed.configuredSpeed.load()), m_savedFixed(g_GameSpeed.fixedSpeed.load() != 0)
{
    GameSpeed_SetFixed(&g_GameSpeed, true);
    GameSpeed_SetFPS(&g_GameSpeed, framesPerSecond);
}

FixedGameSpeed::~FixedGameSpeed()
{
    GameSpeed_SetFPS(&g_GameSpeed, m_savedSpeed);
    GameSpeed_SetFixed(&g_GameSpeed, m_savedFixed);
}
