// TimingSeries: one line of the FPS window's plot: a ring of at most 2,000 (time, value) points, oldest first from its offset.
#pragma once

#include <cstdint>
#include <vector>

// Over thirty seconds at 60 frames a second: the longest history the plot can be asked to show.
constexpr int32_t TIMING_SERIES_CAPACITY = 2000;

struct TimingPoint {
    float x;
    float y;
};

class TimingSeries {
public:
    // Appends while fewer than the capacity are held; afterwards overwrites the oldest point.
    void Add(float x, float y);

    const std::vector<TimingPoint>& Points() const { return m_points; }
    // Where the oldest point is.
    int32_t Offset() const { return m_offset; }

private:
    int32_t m_offset = 0;
    std::vector<TimingPoint> m_points;
};
