// Gain ramps of voices, sounds, emitters and groups, and the list of those still moving.
#include "KVAL/src/GainRamp.h"

#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/KVALState.h"

#include <algorithm>

namespace {

// Moves gains linearly against a nanosecond clock and keeps the moving ones in an intrusive singly
// linked list whose head lives in KVAL_State. SetTargetAt enters a ramp in the list, UpdateAllAt
// advances the entries and drops those that have ended, and the destructor takes a ramp out, so
// the list keeps no pointer to a destroyed one.
constexpr int64_t kNanosecondsPerMillisecond = 1000000;

GainRamp*& Head() { return KVAL_State().ActiveRamps; }

}  // namespace

GainRamp::~GainRamp() { Unlink(); }

void GainRamp::Init(float value)
{
    Unlink();
    m_Current = m_Start = m_Target = value;
    m_Delta = 0.0f;
    m_StartTime = m_EndTime = 0;
    m_InverseDuration = 0.0f;
}

void GainRamp::SetTarget(float value, double milliseconds)
{
    SetTargetAt(value, milliseconds, KVAL_NowNanoseconds());
}

void GainRamp::SetTargetAt(float value, double milliseconds, int64_t nowNanoseconds)
{
    Unlink();
    m_Target = value;
    // Written negated so that NaN, like a time under 1 ms, jumps straight to the value and leaves
    // the ramp unlisted.
    if (!(milliseconds >= 1.0)) {
        m_Current = value;
        m_EndTime = nowNanoseconds;
        return;
    }
    // In 64 bits: a 32-bit product overflows after 2.1 seconds.
    const int64_t duration = int64_t(milliseconds * double(kNanosecondsPerMillisecond));
    // Starts from the last updated value, so retargeting midway makes no jump.
    m_Start = m_Current;
    m_Delta = value - m_Current;
    m_StartTime = nowNanoseconds;
    m_EndTime = nowNanoseconds + duration;
    m_InverseDuration = float(1.0 / double(duration));
    Link();
}

bool GainRamp::Update() { return UpdateAt(KVAL_NowNanoseconds()); }

bool GainRamp::UpdateAt(int64_t nowNanoseconds)
{
    if (nowNanoseconds < m_EndTime) {
        // Halfway through a 500 ms ramp from 1 to 0, t is 0.5 and so is the gain; a time before
        // the start clamps to 0.
        const float t = std::clamp(float(nowNanoseconds - m_StartTime) * m_InverseDuration, 0.0f, 1.0f);
        m_Current = m_Start + t * m_Delta;
        return true;
    }
    m_Current = m_Target;
    return false;
}

void GainRamp::Link()
{
    KVAL_ASSERT(!m_Listed);
    m_Next = Head();
    Head() = this;
    m_Listed = true;
}

void GainRamp::Unlink()
{
    if (!m_Listed) {
        return;
    }
    for (GainRamp** link = &Head(); *link; link = &(*link)->m_Next) {
        if (*link == this) {
            *link = m_Next;
            break;
        }
    }
    m_Next = nullptr;
    m_Listed = false;
}

void GainRamp::UpdateAll() { UpdateAllAt(KVAL_NowNanoseconds()); }

void GainRamp::UpdateAllAt(int64_t nowNanoseconds)
{
    // Holding the address of the link lets an ended ramp be removed without tracking its
    // predecessor.
    GainRamp** link = &Head();
    while (*link) {
        GainRamp* ramp = *link;
        if (ramp->UpdateAt(nowNanoseconds)) {
            link = &ramp->m_Next;
        } else {
            *link = ramp->m_Next;
            ramp->m_Next = nullptr;
            ramp->m_Listed = false;
        }
    }
}

int32_t GainRamp::CountMoving()
{
    int32_t count = 0;
    for (GainRamp* ramp = Head(); ramp; ramp = ramp->m_Next) {
        ++count;
    }
    return count;
}
