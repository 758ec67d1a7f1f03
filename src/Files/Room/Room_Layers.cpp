// Room_Layers: forwarding to the installed layer code, and the element animation steps.
#include "Files/Room/Room_Layers.h"

#include <cmath>

#include "Files/Room/CRoom.h"

namespace {

// Forwards the layer operations of rooms through one shared hook table, and computes the per-frame
// animation positions of layer elements. The forwarding half depends on what was installed last;
// with a null hook a call does nothing or returns a neutral value. The animation half keeps no
// state: the caller passes in the old position and stores the result.
RoomLayerHooks g_LayerHooks;

}  // namespace

void Room_SetLayerHooks(const RoomLayerHooks& hooks)
{
    g_LayerHooks = hooks;
}

const RoomLayerHooks& Room_GetLayerHooks()
{
    return g_LayerHooks;
}

void RoomLayers_AddInstance(CRoom* room, CInstance* instance)
{
    if (g_LayerHooks.addInstance != nullptr) {
        g_LayerHooks.addInstance(room, instance);
    }
}

void RoomLayers_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order)
{
    if (g_LayerHooks.addInstanceToLayer != nullptr) {
        g_LayerHooks.addInstanceToLayer(room, layer, instance, order);
    }
}

void RoomLayers_RemoveInstance(CRoom* room, CInstance* instance)
{
    if (g_LayerHooks.removeInstance != nullptr) {
        g_LayerHooks.removeInstance(room, instance);
    }
}

void RoomLayers_ReorderInstanceElement(CRoom* room, CInstance* instance)
{
    if (g_LayerHooks.reorderInstanceElement != nullptr) {
        g_LayerHooks.reorderInstanceElement(room, instance);
    }
}

int32_t RoomLayers_GetInstanceLayerID(CRoom* room, int32_t instanceId)
{
    return g_LayerHooks.instanceLayerId != nullptr ? g_LayerHooks.instanceLayerId(room, instanceId) : -1;
}

CLayer* RoomLayers_FindByID(CRoom* room, int32_t layerId)
{
    return g_LayerHooks.findById != nullptr ? g_LayerHooks.findById(room, layerId) : nullptr;
}

CLayer* RoomLayers_FindByName(CRoom* room, const char* name)
{
    return g_LayerHooks.findByName != nullptr ? g_LayerHooks.findByName(room, name) : nullptr;
}

int32_t RoomLayers_GetDepth(const CLayer* layer)
{
    return g_LayerHooks.layerDepth != nullptr ? g_LayerHooks.layerDepth(layer) : 0;
}

void RoomLayers_Copy(CRoom* destination, CRoom* source)
{
    if (g_LayerHooks.copyRoomLayers != nullptr) {
        g_LayerHooks.copyRoomLayers(destination, source);
    }
}

bool RoomLayers_BuildFromRoomData(CRoom* room, const DataWords& layerList)
{
    // A missing hook counts as success, because false would fail the room.
    return g_LayerHooks.buildFromRoomData == nullptr || g_LayerHooks.buildFromRoomData(room, layerList);
}

void RoomLayers_FreeAll(CRoom* room)
{
    if (g_LayerHooks.freeAll != nullptr) {
        g_LayerHooks.freeAll(room);
        return;
    }
    // With no layer code installed the room's list is merely emptied; no layer is freed here.
    room->firstLayer = nullptr;
    room->lastLayer = nullptr;
    room->layerCount = 0;
}

void RoomLayers_Update(CRoom* room)
{
    if (g_LayerHooks.updateRoomLayers != nullptr) {
        g_LayerHooks.updateRoomLayers(room);
    }
}

namespace {

// Microseconds per second: tile-set frame times are kept in microseconds.
constexpr double kMicrosecondsPerSecond = 1000000.0;
// Playback speed type counted per game frame rather than per second.
constexpr int32_t kSpeedPerGameFrame = 1;

// One correction per frame, as an element never runs more than a loop ahead.
float WrapOnce(float imageIndex, int32_t frameCount)
{
    // With 4 frames, 4.5 becomes 0.5 and -0.5 becomes 3.5, but 9 becomes 5 and is still out of
    // range until later calls. A frame count of 0 leaves the index as it is.
    const auto frames = static_cast<float>(frameCount);
    if (imageIndex >= frames) {
        return imageIndex - frames;
    }
    return imageIndex < 0.0f ? imageIndex + frames : imageIndex;
}

}  // namespace

float Layer_AdvanceBackgroundImage(float imageIndex, float imageSpeed, int32_t speedType, double fps, int32_t frameCount)
{
    // This branch does not use fps, so a per-frame background keeps moving even at fps 0.
    if (speedType == kSpeedPerGameFrame) {
        imageIndex += imageSpeed;
    } else if (fps != 0.0) {
        // A speed of 15 at 60 fps adds 0.25 each frame.
        imageIndex += static_cast<float>(imageSpeed / fps);
    }
    return WrapOnce(imageIndex, frameCount);
}

float Layer_AdvanceSpriteImage(float imageIndex, float playbackSpeed, int32_t speedType, float elementSpeed, double fps,
                               int32_t frameCount)
{
    // Unlike the background step, fps 0 also stops the per-frame speed type, and the index comes
    // back without a wrap.
    if (fps == 0.0) {
        return imageIndex;
    }
    // A per-second speed of 30 at 60 fps with an element speed of 2 adds 30 / 60 * 2 = 1 frame;
    // with speed type 1 the same values add 60.
    const double per = speedType == kSpeedPerGameFrame ? 1.0 : fps;
    imageIndex += static_cast<float>(playbackSpeed / per * elementSpeed);
    return WrapOnce(imageIndex, frameCount);
}

double Layer_AdvanceTilemapFrame(double position, int64_t frameTimeMicroseconds, double fps, int32_t frameCount)
{
    // These tests keep zero out of both divisions and out of the fmod below.
    if (frameCount < 1 || frameTimeMicroseconds <= 0 || fps == 0.0) {
        return position;
    }
    // A frame time of 100000 gives 10 tile frames per second, so at 60 fps each call adds one
    // sixth of a frame.
    position += kMicrosecondsPerSecond / static_cast<double>(frameTimeMicroseconds) / fps;
    // One step may cover several loops, so a single subtraction would not do: with 4 frames, 9.5
    // becomes 1.5. fmod keeps the sign, so a negative position stays negative.
    return std::fmod(position, static_cast<double>(frameCount));
}
