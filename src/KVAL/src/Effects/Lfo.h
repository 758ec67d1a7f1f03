// A low-frequency oscillator reading one of five shared wavetables by its phase.
#pragma once

#include <cstdint>

class Lfo {
public:
    static constexpr int32_t kShapeCount = 5;
    static constexpr int32_t kTableSize = 512;

    // Builds the shared wavetables the first time; safe when two threads make the first LFO at once.
    Lfo();

    // Clamped to [0, 20] Hz; NaN keeps the frequency.
    void SetFrequency(double frequency);
    // A rate below 1 Hz (a format made while no device exists) counts as the device default.
    void SetSampleRate(int32_t rate);
    // Clamped to [0, 4] and truncated; NaN keeps the shape.
    void SetShape(double shape);
    double GetPhase() const { return m_Phase; }
    // The fractional part of phase (plus the offset when asked), in [0, 1).
    void SetPhase(double phase, bool addOffset);
    // Moves the phase by the change of offset, in cycles.
    void SetOffset(double offset);
    int32_t GetShape() const { return m_Shape; }
    double GetIncrement() const { return m_Increment; }

    // The table value at the phase, interpolated; then the phase advances by one frame.
    double Next();

private:
    int32_t m_SampleRate = 48000;
    int32_t m_Shape = 0;
    double m_Frequency = 1.0;
    double m_Phase = 0.0;
    double m_Increment = 0.0;
    double m_Offset = 0.0;
};
