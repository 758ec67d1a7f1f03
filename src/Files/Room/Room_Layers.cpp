// Room_Layers: rooms have no layers yet, so instances stay off layers and there is nothing to copy or animate.
#include "Files/Room/Room_Layers.h"

#include <cmath>

#include "Files/Room/CRoom.h"

void Layer_AddInstance(CRoom* /*room*/, CInstance* /*instance*/) {}

void Layer_AddInstanceToLayer(CRoom* /*room*/, CLayer* /*layer*/, CInstance* /*instance*/, int32_t /*order*/) {}

void Layer_RemoveInstance(CRoom* /*room*/, CInstance* /*instance*/) {}

void Layer_UpdateInstanceActivation(CRoom* /*room*/, CInstance* /*instance*/) {}

int32_t Layer_GetInstanceLayerID(CRoom* /*room*/, int32_t /*instanceId*/)
{
    return -1;
}

CLayer* Layer_FindByID(CRoom* /*room*/, int32_t /*layerId*/)
{
    return nullptr;
}

int32_t Layer_GetDepth(const CLayer* /*layer*/)
{
    return 0;
}

void Layer_CopyRoomLayers(CRoom* /*destination*/, CRoom* /*source*/) {}

void Layer_BuildFromRoomData(CRoom* /*room*/, const DataWords& /*layerList*/) {}

void Layer_DeleteRoomLayers(CRoom* room)
{
    room->firstLayer = nullptr;
    room->lastLayer = nullptr;
    room->layerCount = 0;
}

void Layer_UpdateRoomLayers(CRoom* /*room*/) {}

namespace {

// Microseconds per second: tile-set frame times are kept in microseconds.
constexpr double kMicrosecondsPerSecond = 1000000.0;
// Playback speed type counted per game frame rather than per second.
constexpr int32_t kSpeedPerGameFrame = 1;

// One correction per frame, as an element never runs more than a loop ahead.
float WrapOnce(float imageIndex, int32_t frameCount)
{
    const auto frames = static_cast<float>(frameCount);
    if (imageIndex >= frames) {
        return imageIndex - frames;
    }
    return imageIndex < 0.0f ? imageIndex + frames : imageIndex;
}

}  // namespace

float Layer_AdvanceBackgroundImage(float imageIndex, float imageSpeed, int32_t speedType, double fps, int32_t frameCount)
{
    if (speedType == kSpeedPerGameFrame) {
        imageIndex += imageSpeed;
    } else if (fps != 0.0) {
        imageIndex += static_cast<float>(imageSpeed / fps);
    }
    return WrapOnce(imageIndex, frameCount);
}

float Layer_AdvanceSpriteImage(float imageIndex, float playbackSpeed, int32_t speedType, float elementSpeed, double fps,
                               int32_t frameCount)
{
    if (fps == 0.0) {
        return imageIndex;
    }
    const double per = speedType == kSpeedPerGameFrame ? 1.0 : fps;
    imageIndex += static_cast<float>(playbackSpeed / per * elementSpeed);
    return WrapOnce(imageIndex, frameCount);
}

double Layer_AdvanceTilemapFrame(double position, int64_t frameTimeMicroseconds, double fps, int32_t frameCount)
{
    if (frameCount < 1 || frameTimeMicroseconds <= 0 || fps == 0.0) {
        return position;
    }
    position += kMicrosecondsPerSecond / static_cast<double>(frameTimeMicroseconds) / fps;
    return std::fmod(position, static_cast<double>(frameCount));
}
