// Shared pieces of the effect tests.
#include "EffectTestSupport.h"

#include <algorithm>
#include <cmath>

// Works in place and shortens the last block: 1000 frames in blocks of 480 run as 480, 480 and 40.
// blockFrames must be above 0 for the loop to advance.
void Effect_RunBlocks(AudioEffect& effect, std::vector<float>& samples, int32_t channels, int32_t blockFrames)
{
    const int32_t frames = int32_t(samples.size()) / channels;
    for (int32_t first = 0; first < frames; first += blockFrames) {
        effect.Process(samples.data() + size_t(first) * channels, channels, std::min(blockFrames, frames - first));
    }
}

std::vector<float> Signal_Constant(int32_t frames, int32_t channels, float value)
{
    return std::vector<float>(size_t(frames) * channels, value);
}

std::vector<float> Signal_Impulse(int32_t frames, int32_t channels)
{
    std::vector<float> samples(size_t(frames) * channels, 0.0f);
    // Writes the whole first frame, so frames must be at least 1.
    std::fill(samples.begin(), samples.begin() + channels, 1.0f);
    return samples;
}

std::vector<float> Signal_Sine(int32_t frames, int32_t channels, double frequency, double rate, double amplitude)
{
    std::vector<float> samples(size_t(frames) * channels);
    for (int32_t f = 0; f < frames; ++f) {
        const float v = float(amplitude * std::sin(2.0 * kTestPi * frequency * f / rate));
        std::fill_n(samples.begin() + size_t(f) * channels, channels, v);
    }
    return samples;
}

// Correlates the channel with a sine and a cosine, so the tone's phase does not matter. The result
// is exact when the window holds whole periods, such as 480 frames of 400 Hz at 48000 Hz (4
// periods); count must not be 0.
double Signal_Amplitude(const std::vector<float>& samples, int32_t channels, int32_t c, int32_t first,
                        int32_t count, double frequency, double rate)
{
    double s = 0.0, k = 0.0;
    for (int32_t f = first; f < first + count; ++f) {
        const double phase = 2.0 * kTestPi * frequency * f / rate;
        s += samples[size_t(f) * channels + c] * std::sin(phase);
        k += samples[size_t(f) * channels + c] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, k) / count;
}

bool Signal_AllFinite(const std::vector<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v); });
}

double TestBiquad::Gain(double frequency, double rate) const
{
    // z1 is a delay of one sample at this frequency. At frequency 0 it is 1, and the gain becomes
    // |B0 + B1 + B2| / |1 + A1 + A2|.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kTestPi * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((B0 + B1 * z1 + B2 * z2) / (1.0 + A1 * z1 + A2 * z2));
}

std::vector<double> TestBiquad::Run(const std::vector<double>& input) const
{
    std::vector<double> out;
    // The history starts at zero on each call, so a run does not depend on an earlier one.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double x : input) {
        const double y = B0 * x + B1 * x1 + B2 * x2 - A1 * y1 - A2 * y2;
        // The older values move first; the other order would overwrite x1 and y1 before they reach
        // x2 and y2.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out.push_back(y);
    }
    return out;
}

TestBiquad TestBiquad_Design(TestFilter filter, double frequency, double q, double gain, double rate)
{
    // Pi is rounded to float here, while Gain uses it in double, so the designed corner lies a
    // tiny fraction above the nominal frequency.
    const double w0 = 2.0 * double(float(kTestPi)) * frequency / rate;
    // A is the square root of the linear gain because the peak and the shelves apply it twice: at
    // gain 4, A is 2, and the peak's centre gives (alpha * A) / (alpha / A) = 4. The low and high
    // pass leave it out.
    const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q), A = std::sqrt(gain);
    const double sa = 2.0 * std::sqrt(A) * alpha;
    double b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0;
    switch (filter) {
    case TestFilter::LowPass:
        b0 = b2 = (1 - cw) / 2, b1 = 1 - cw, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case TestFilter::HighPass:
        b0 = b2 = (1 + cw) / 2, b1 = -(1 + cw), a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case TestFilter::Peak:
        b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A, a0 = 1 + alpha / A, a1 = -2 * cw, a2 = 1 - alpha / A;
        break;
    case TestFilter::LowShelf:
        b0 = A * ((A + 1) - (A - 1) * cw + sa), b1 = 2 * A * ((A - 1) - (A + 1) * cw),
        b2 = A * ((A + 1) - (A - 1) * cw - sa), a0 = (A + 1) + (A - 1) * cw + sa,
        a1 = -2 * ((A - 1) + (A + 1) * cw), a2 = (A + 1) + (A - 1) * cw - sa;
        break;
    case TestFilter::HighShelf:
        b0 = A * ((A + 1) + (A - 1) * cw + sa), b1 = -2 * A * ((A - 1) + (A + 1) * cw),
        b2 = A * ((A + 1) + (A - 1) * cw - sa), a0 = (A + 1) - (A - 1) * cw + sa,
        a1 = 2 * ((A - 1) - (A + 1) * cw), a2 = (A + 1) - (A - 1) * cw - sa;
        break;
    }
    // Dividing by a0 makes the leading feedback coefficient 1, which Gain and Run take for
    // granted.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}
