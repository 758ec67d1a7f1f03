// A one-pole parameter smoother: each frame moves the current value a fixed share toward the target.
#pragma once

class OnePoleSmoother {
public:
    // The pole is exp(-2 pi x 200 / 48000) with the exponent in single precision; it stays the same at
    // every device rate, so a change settles in about a millisecond at 48 kHz.
    static constexpr double kPole = 0.9741597840043463;

    explicit OnePoleSmoother(double initial = 0.0) : m_Target(initial), m_Current(initial) {}

    void SetTarget(double target) { m_Target = target; }
    // Jumps there at once, with no glide.
    void SetValue(double value) { m_Target = m_Current = value; }
    double GetTarget() const { return m_Target; }
    double GetCurrent() const { return m_Current; }

    double Next()
    {
        m_Current = kPole * m_Current + (1.0 - kPole) * m_Target;
        return m_Current;
    }

private:
    double m_Target;
    double m_Current;
};
