// CParticleSystem: a container of emitters stepped and drawn as one, placed in the room by a layer element.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/DirectX11/Matrix.h"

struct CParticleEmitter;

// The defaults are those of creation and reset.
struct CParticleSystem {
    int32_t id = -1;
    int32_t assetIndex = -1;
    CParticleEmitter** emitters = nullptr;  // an emitter's index here is its handle
    int32_t emitterCapacity = 0;
    int32_t emitterCount = 0;
    uint8_t oldToNew = 1;  // draw the oldest particles first
    float depth = 0.0f;    // of the layer the system gets when it needs one of its own
    float xorigin = 0.0f, yorigin = 0.0f;
    float x = 0.0f, y = 0.0f;
    uint8_t automaticUpdate = 1;
    uint8_t automaticDraw = 1;
    uint32_t colour = 0xFFFFFF;
    float alpha = 1.0f;
    float angle = 0.0f;  // degrees
    uint8_t globalSpace = 0;  // particles made in room space and drawn untransformed
    Matrix4 matrix = Matrix_Identity();  // rebuilt every update; row vectors, translation in the fourth row
    int32_t elementId = -1;  // its element (kind 6) on a room layer, -1 for none
    uint8_t destroyAtRoomEnd = 0;
};
