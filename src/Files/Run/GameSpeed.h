// GameSpeed: the game's configured speed and the measured length of its frame steps.
#pragma once

#include <atomic>
#include <cstdint>

// The speed a paced game runs at until a speed is configured, and the unpaced answer before a step
// was measured.
constexpr double GAME_SPEED_DEFAULT_FPS = 30.0;

// The fields are atomic because the collector's thread reads the speed to pace itself.
class GameSpeed {
public:
    std::atomic<int64_t> lastTick{0};
    std::atomic<uint8_t> fixedSpeed{1};  // pace to the configured speed
    std::atomic<double> configuredSpeed{0.0};  // frames per second; 0 or less (or NaN) is none
    std::atomic<int64_t> lastStep{0};  // microseconds of the last frame step
};

// The process's speed object.
extern GameSpeed g_GameSpeed;

// With the fixed-speed flag: the configured speed, or 30 while none is configured. Without it: the
// rate of the measured steps (30 before a step was measured).
double GameSpeed_GetFPS(GameSpeed* speed);
// Stores the speed and restarts the measurement; NaN is stored as no speed.
void GameSpeed_SetFPS(GameSpeed* speed, double fps);
void GameSpeed_Reset(GameSpeed* speed);
// Once per main-loop iteration: with a fixed speed the tick advances by exactly one frame, otherwise
// it follows the clock; the difference is the last step.
void GameSpeed_Update(GameSpeed* speed);
// The fixed-speed flag (set by timing methods 0, 1 and 3, cleared by method 2).
void GameSpeed_SetFixed(GameSpeed* speed, bool fixed);
