// A linear parameter glide over a fixed number of frames that lands exactly on its target.
#pragma once

#include <cstdint>

class LinearRamp {
public:
    // 15 ms at 48 kHz: long enough that a delay-time or mix change makes no click.
    static constexpr int32_t kLength = 720;

    explicit LinearRamp(float initial = 0.0f) : m_Target(initial), m_Current(initial) {}

    void SetTarget(float target)
    {
        m_Remaining = kLength;
        m_Target = target;
        m_Step = (m_Target - m_Current) / float(kLength);
    }
    void SetValue(float value)
    {
        m_Target = m_Current = value;
        m_Step = 0.0f;
        m_Remaining = 0;
    }
    float GetTarget() const { return m_Target; }
    float GetCurrent() const { return m_Current; }

    float Next()
    {
        if (m_Remaining > 0) {
            --m_Remaining;
            m_Current += m_Step;
        } else {
            m_Current = m_Target;
            m_Step = 0.0f;
        }
        return m_Current;
    }

private:
    float m_Target;
    float m_Current;
    float m_Step = 0.0f;
    int32_t m_Remaining = 0;
};
