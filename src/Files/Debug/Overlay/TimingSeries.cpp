// TimingSeries: appending until full, then overwriting at the offset.
#include "Files/Debug/Overlay/TimingSeries.h"

#include "Files/Support/Support_Assert.h"

void TimingSeries::Add(float x, float y)
{
    if (m_points.size() < static_cast<size_t>(TIMING_SERIES_CAPACITY)) {
        m_points.push_back(TimingPoint{x, y});
        return;
    }
    SUPPORT_ASSERT(m_offset >= 0 && m_offset < TIMING_SERIES_CAPACITY);
    m_points[static_cast<size_t>(m_offset)] = TimingPoint{x, y};
    // The slot just overwritten held the oldest point, so its neighbour is now the oldest; after
    // slot 1999 the offset returns to 0.
    m_offset = (m_offset + 1) % TIMING_SERIES_CAPACITY;
}
