// CSequenceManager: the room's sequence stage and the per-frame update of one sequence element (gate, head, loop mode, transform, evaluation, events, end of play).
#include "Files/Sequence/Play/CSequenceManager.h"

#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerElements.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunInstances.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/SequenceEventQueues.h"
#include "Files/Sequence/SequenceInstances.h"
#include "Files/Sequence/SequenceMatrix.h"
#include "Files/Sequence/SequencePath.h"
#include "Files/Sequence/SequenceTable.h"

#include <vector>

// Keeps the room's sequence elements up to date and builds the layer that holds the sequences a
// room lists. The room update clears the event queues, walks the element list, then delivers what
// the updates queued, so delivery comes after the heads have moved. Drawing enters the element
// update too, in draw mode, where a changed element is evaluated again without its head advancing.
// Elements name their instance by id and instances their sequence by table index; both are looked
// up afresh on each update and may be absent.
CSequenceManager g_SequenceManager;

namespace {


// The layer that holds the sequences a room record lists.
constexpr const char* kRoomSequenceLayerName = "Sequence";


// The first update's set-up: the instances of the instance tracks and the audio emitters.
void PrepareFirstUpdate(CSequenceInstance* instance, CSequence* sequence, const CLayerSequenceElement* element)
{
    if (sequence != nullptr) {
        const SequenceInstanceHooks& hooks = SequenceInstance_GetHooks();
        // The hooks need a path scope here because UpdateElement opens its own only after this
        // function has returned.
        SequencePathScope path(sequence);
        if (hooks.prepareTrackInstances != nullptr) {
            hooks.prepareTrackInstances(instance, element->layer != nullptr ? element->layer->id : -1);
        }
        if (hooks.prepareAudioEmitters != nullptr) {
            hooks.prepareAudioEmitters(instance);
        }
    }
    // Set even when the sequence is missing, so the hooks are not tried again on a later update.
    instance->prepared = 1;
}

// The head moves by the sequence's speed (per second: divided by the game speed), scaled and turned
// by the instance, all in single precision in this order.
void Advance(CSequenceInstance* instance, const CSequence* sequence, double gameSpeed)
{
    float step = sequence->playbackSpeed;
    if (sequence->playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) {
        // The division runs in double and is rounded to float once; regrouping it with the product
        // below could change the head's last bits.
        step = static_cast<float>(static_cast<double>(sequence->playbackSpeed) / gameSpeed);
    }
    // A speed of 30 per second at 60 frames per second gives a step of 0.5; with speedScale 2 and
    // direction -1, a head at 10 moves to 9. Range is not checked here: UpdateElement calls
    // WrapHeadPosition next.
    instance->headPosition = (instance->speedScale * instance->headDirection) * step + instance->headPosition;
}

// The end of play: the track instances are let go and the voices stopped.
void Finish(CSequenceInstance* instance)
{
    const SequenceInstanceHooks& hooks = SequenceInstance_GetHooks();
    if (hooks.releaseTrackInstances != nullptr) {
        hooks.releaseTrackInstances(instance);
    }
    if (hooks.stopSounds != nullptr) {
        hooks.stopSounds(instance);
    }
}

}  // namespace

void CSequenceManager::ElementMatrix(const CLayerSequenceElement* element, const CSequence* sequence, Matrix4* out)
{
    const float layerX = element->layer != nullptr ? element->layer->x : 0.0f;
    const float layerY = element->layer != nullptr ? element->layer->y : 0.0f;
    // The layer's offset counts too: an element at (0, 0) on a layer shifted by 5 must not take
    // the identity shortcut.
    const bool moved = sequence->xorigin != 0.0f || sequence->yorigin != 0.0f || element->x != 0.0f ||
                       element->y != 0.0f || element->angle != 0.0f || element->xscale != 1.0f ||
                       element->yscale != 1.0f || layerX != 0.0f || layerY != 0.0f;
    if (!moved) {
        *out = Matrix_Identity();
        return;
    }
    *out = Matrix_Identity();
    // Element x 10 on a layer at 5 is placed at 15. The drawing's own ElementMatrix leaves out
    // layer offset and origin, so the two are not interchangeable.
    SequenceMatrix_Compose(out, element->x + layerX, element->y + layerY, element->xscale, element->yscale,
                           element->angle, sequence->xorigin, sequence->yorigin);
}

void CSequenceManager::UpdateRoom(CRoom* room)
{
    if (room == nullptr) {
        return;
    }
    const SequenceInstanceHooks& hooks = SequenceInstance_GetHooks();
    if (hooks.clearEventQueues != nullptr) {
        hooks.clearEventQueues();
    }
    // The count is read on every pass: an update may run script that adds or removes elements.
    for (int32_t i = 0; i < room->sequenceElementCount; ++i) {
        // The list holds ids, so an element that is no longer found is skipped.
        CLayerElement* element = Layer_FindElement(room, static_cast<int32_t>(room->sequenceElements[i]), nullptr);
        if (element != nullptr && element->type == LAYER_ELEMENT_SEQUENCE) {
            UpdateElement(static_cast<CLayerSequenceElement*>(element), false);
        }
    }
    if (hooks.deliverEvents != nullptr) {
        hooks.deliverEvents();
    }
}

void CSequenceManager::UpdateElement(CLayerSequenceElement* element, bool drawMode)
{
    CSequenceInstance* instance = SequenceInstance_Get(element->instanceId);
    if (instance == nullptr) {
        return;
    }
    // An unchanged element is skipped when drawing, finished or paused. A paused instance still
    // passes once while unprepared, which gives it its set-up and first evaluation with the head
    // standing still.
    if (element->changedMask == 0 && (drawMode || instance->finished != 0 || (instance->paused != 0 && instance->prepared != 0))) {
        return;
    }
    const double gameSpeed = GameSpeed_GetFPS(&g_GameSpeed);
    instance->wrapped = 0;
    CSequence* sequence = SequenceTable_Get(instance->sequence);
    if (instance->prepared == 0) {
        PrepareFirstUpdate(instance, sequence, element);
    }
    if (sequence == nullptr) {
        return;
    }
    SequencePathScope path(sequence);
    // Must precede Advance: the pair of last and current head tells evaluation and events which
    // stretch was passed.
    instance->lastHeadPosition = instance->headPosition;
    // Decided once, so advancing and queuing events go together: a paused or drawn element queues
    // nothing.
    const bool playing = !drawMode && instance->paused == 0 && instance->finished == 0;
    if (playing) {
        Advance(instance, sequence, gameSpeed);
    }
    bool finished = false;
    bool wrapped = false;
    // May change head and direction through the pointers, so the calls below read them from the
    // instance again.
    CSequence::WrapHeadPosition(sequence, &instance->headPosition, &instance->headDirection, &finished, &wrapped);
    instance->wrapped = wrapped ? 1 : 0;
    Matrix4 matrix;
    ElementMatrix(element, sequence, &matrix);
    // The slot is the address of activeTracks, the tree Layer_DrawSequence later walks.
    EvaluateTracks(element, sequence, instance, &instance->activeTracks, SequenceInstance_ScriptObject(instance), &matrix,
                   nullptr, sequence->firstTrack, instance->headPosition, instance->lastHeadPosition,
                   instance->headDirection, false);
    const SequenceInstanceHooks& hooks = SequenceInstance_GetHooks();
    if (playing && hooks.queueEvents != nullptr) {
        hooks.queueEvents(instance, element->id, instance->headPosition, instance->lastHeadPosition, instance->headDirection,
                          gameSpeed);
    }
    // Comes after evaluation and event queuing, so both still run before the track instances are
    // released.
    if (finished) {
        Finish(instance);
    }
    // Assigned rather than accumulated: a finished instance whose element changed runs again if
    // the wrap no longer reports an end.
    instance->finished = finished ? 1 : 0;
    // Until something changes the element again, draw-mode calls now return at the early test.
    element->changedMask = 0;
}

void CSequenceManager::Clear()
{
    SequenceTable_Clear();
    SequenceInstance_Clear();
    SequenceEvents_FreeQueues();
}

void Room_AddSequenceLayer(CRoom* room, const int32_t* sequenceIndexes, int32_t count)
{
    if (room == nullptr || count < 1) {
        return;
    }
    CLayer* layer = Layer_Create(room, 0, kRoomSequenceLayerName, LAYER_KIND_ROOM);
    // The floor only rises: a layer id of 12 lifts a floor of 10 to 12 but leaves one of 20 alone.
    if (layer->id > Layer_GetIDFloor()) {
        Layer_SetIDFloor(layer->id);
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = sequenceIndexes[i];
        // A bad index drops just its own entry, and a repeated index gets an element each time. If
        // none is valid, the layer stays empty.
        if (index >= SequenceTable_Count() || index >= SequenceTable_Capacity() || SequenceTable_Get(index) == nullptr) {
            continue;
        }
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->sequenceIndex = index;
        element->instanceId = -1;
        element->x = 0.0f;
        element->y = 0.0f;
        Layer_AddElement(room, layer, element, false);
    }
}

void SequenceManager_LoadRoomSequences(CRoom* room, const DataWords& sequenceList)
{
    DataReader reader("Room_Load");
    std::vector<int32_t> indexes;
    indexes.reserve(sequenceList.count);
    for (uint32_t i = 0; i < sequenceList.count; ++i) {
        indexes.push_back(reader.I32(sequenceList[i], "a sequence entry"));
    }
    // Tested once after the loop, so one failed read drops the whole list and no layer is made.
    if (reader.Ok()) {
        Room_AddSequenceLayer(room, indexes.data(), static_cast<int32_t>(indexes.size()));
    }
}

void SequenceManager_UpdateCurrentRoom()
{
    // With no current room the pointer is null and UpdateRoom returns before touching the queues.
    g_SequenceManager.UpdateRoom(Run_CurrentRoom);
}
