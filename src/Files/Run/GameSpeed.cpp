// The game-speed object: configured speed, virtual tick and measured step.
#include "Files/Run/GameSpeed.h"

#include <cmath>

#include "Files/Support/Support_Time.h"

GameSpeed g_GameSpeed;

namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;
// Speeds below one frame per second are paced as one frame per second, so the virtual tick never
// advances by more than a second (and never by a length too large for the tick).
constexpr double kLongestFrameMicroseconds = kMicrosecondsPerSecond;

bool HasSpeed(const GameSpeed* speed)
{
    return speed->configuredSpeed.load() > 0.0;  // false for NaN too
}

}  // namespace

double GameSpeed_GetFPS(GameSpeed* speed)
{
    if (speed->fixedSpeed != 0) {
        // Without a configured speed the measured step would be the pacing's own last wait (a whole
        // second after the first long step), so the pace would never recover.
        return HasSpeed(speed) ? speed->configuredSpeed.load() : GAME_SPEED_DEFAULT_FPS;
    }
    const int64_t step = speed->lastStep.load();
    if (step < 1) {
        return GAME_SPEED_DEFAULT_FPS;
    }
    return kMicrosecondsPerSecond / static_cast<double>(step);
}

void GameSpeed_SetFPS(GameSpeed* speed, double fps)
{
    speed->configuredSpeed.exchange(std::isnan(fps) ? 0.0 : fps);
    GameSpeed_Reset(speed);
}

void GameSpeed_Reset(GameSpeed* speed)
{
    speed->lastTick.exchange(HasSpeed(speed) ? Time_GetMicroseconds() : 0);
    speed->lastStep.exchange(0);
}

void GameSpeed_Update(GameSpeed* speed)
{
    const int64_t last = speed->lastTick.load();
    int64_t tick = 0;
    if (HasSpeed(speed) && speed->fixedSpeed != 0) {
        const double frame = std::fmin(kMicrosecondsPerSecond / speed->configuredSpeed.load(), kLongestFrameMicroseconds);
        tick = last + static_cast<int64_t>(std::trunc(frame));
    } else {
        tick = Time_GetMicroseconds();
    }
    speed->lastStep.exchange(tick - last);
    speed->lastTick.exchange(tick);
}

void GameSpeed_SetFixed(GameSpeed* speed, bool fixed)
{
    speed->fixedSpeed.exchange(fixed ? 1 : 0);
}
