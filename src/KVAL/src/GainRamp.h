// A gain that moves in a straight line to its target over a time, and the list of those still moving.
#pragma once

#include <cstdint>

class GainRamp {
public:
    GainRamp() { Init(1.0f); }
    // A destroyed ramp leaves the moving list first.
    ~GainRamp();
    GainRamp(const GainRamp&) = delete;
    GainRamp& operator=(const GainRamp&) = delete;

    // current, start and target = value; the rest zero; off the moving list.
    void Init(float value);
    // Below 1 ms the value jumps and the ramp leaves the moving list; otherwise it moves from the
    // current value and heads the list.
    void SetTarget(float value, double milliseconds);
    void SetTargetAt(float value, double milliseconds, int64_t nowNanoseconds);
    // Still moving (true) or at its target (false).
    bool Update();
    bool UpdateAt(int64_t nowNanoseconds);
    float Get() const { return m_Current; }
    float GetTarget() const { return m_Target; }
    bool IsListed() const { return m_Listed; }
    void Unlink();

    // The tick's pass: updates every moving ramp and unlinks those at their target.
    static void UpdateAll();
    static void UpdateAllAt(int64_t nowNanoseconds);
    static int32_t CountMoving();

private:
    void Link();

    float m_Current = 1.0f;
    float m_Start = 1.0f;
    float m_Target = 1.0f;
    float m_Delta = 0.0f;
    int64_t m_StartTime = 0;
    int64_t m_EndTime = 0;
    float m_InverseDuration = 0.0f;
    GainRamp* m_Next = nullptr;
    bool m_Listed = false;
};
