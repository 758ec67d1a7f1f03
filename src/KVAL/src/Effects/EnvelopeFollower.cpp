// An attack/release follower of a level.
#include "KVAL/src/Effects/EnvelopeFollower.h"

#include <cmath>

// Turns each time into a one-pole coefficient, exp(-1 / (rate * time)); a time of 0 gives
// exp(-infinity) = 0, so the follower then jumps straight to its input.
EnvelopeFollower::EnvelopeFollower(int32_t sampleRate, double attackTime, double releaseTime)
    : m_AttackRate(sampleRate), m_ReleaseRate(sampleRate)
{
    SetAttack(attackTime);
    SetRelease(releaseTime);
}

void EnvelopeFollower::SetAttack(double time)
{
    if (time != m_AttackTime) {
        m_AttackCoef = std::exp(-1.0 / (m_AttackRate * time));
        m_AttackTime = time;
    }
}

void EnvelopeFollower::SetRelease(double time)
{
    if (time != m_ReleaseTime) {
        m_ReleaseCoef = std::exp(-1.0 / (m_ReleaseRate * time));
        m_ReleaseTime = time;
    }
}
