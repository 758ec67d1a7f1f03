// PathState: an instance's path-following and time-line state, made on first use.
#pragma once

#include <cstdint>

struct PathState {
    int32_t pathIndex = -1;
    float position = 0.0f;          // path_position, 0..1
    float positionPrevious = 0.0f;  // path_positionprevious, 0..1
    float speed = 0.0f;             // path_speed
    float scale = 0.0f;             // path_scale (1 after path_start)
    float orientation = 0.0f;       // path_orientation, degrees
    int32_t endAction = 0;          // path_endaction
    float originX = 0.0f;
    float originY = 0.0f;
    int32_t timelineIndex = -1;
    float timelinePrevious = 0.0f;
    float timelinePosition = 0.0f;  // timeline_position
    float timelineSpeed = 1.0f;     // timeline_speed
};

// Path end actions.
constexpr int32_t PATH_END_STOP = 0;
constexpr int32_t PATH_END_RESTART = 1;
constexpr int32_t PATH_END_CONTINUE = 2;
constexpr int32_t PATH_END_REVERSE = 3;
