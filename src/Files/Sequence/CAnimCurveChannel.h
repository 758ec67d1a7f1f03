// CAnimCurveChannel: a curve channel y = f(x) from its points, evaluated through a sample table rebuilt when the points change.
#pragma once

#include <cstdint>
#include <vector>

#include "Files/Sequence/CSequenceBaseClass.h"

class CCurvePoint;

// Interpolation types; any other number builds as linear.
constexpr int32_t ANIMCURVE_LINEAR = 0;
constexpr int32_t ANIMCURVE_CATMULL_ROM = 1;
constexpr int32_t ANIMCURVE_BEZIER = 2;

struct CurveSample {
    float x;
    float y;
};

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    // Unnamed, linear, 16 iterations, no points and no samples, of the script class "AnimationCurveChannel"
    // with its properties name, type, iterations and points.
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;

    // The name copied (none for null).
    void SetName(const char* text);
    // Appends a point (write barrier applied) and empties the samples.
    void AddPoint(CCurvePoint* point);

    // The value at x: samples rebuilt when stale, x clamped to [0, 1], then linear between the two
    // samples around x (the end segments extended). One sample gives its y; none gives 0.
    float Evaluate(float x);
    // No samples, or (once per change of the counter) a point changed after the channel.
    bool NeedsRebuild();
    // Refills the samples by the type; the modified stamp takes the newest point stamp.
    void RebuildSamples();
    // Rebuilds the samples when the rebuild rule says so, stamping the channel anew.
    void EnsureSamples();
    const std::vector<CurveSample>& Samples() const { return m_samples; }
    // Empties the samples: the next use rebuilds them (type, iterations or points changed).
    void ClearSamples() { m_samples.clear(); }

    void RefreshModified() override;
    bool Mark(uint32_t* markBits, int32_t bitCount) override;

    char* name = nullptr;
    int32_t type = ANIMCURVE_LINEAR;
    // Steps per segment (Catmull-Rom), half the steps (Bezier).
    int32_t iterations = 16;
    std::vector<CCurvePoint*> points;

private:
    void BuildBezierSamples();
    void BuildCatmullRomSamples();
    void AddSample(float x, float y) { m_samples.push_back(CurveSample{x, y}); }
    bool AnyPointModified();

    std::vector<CurveSample> m_samples;
};
