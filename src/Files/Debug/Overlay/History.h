// History: the memory window's last values in a fixed array, oldest first, the oldest dropped once it holds one less than its capacity.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// A thousand frames: over fifteen seconds at 60 frames a second, about one value per pixel of a wide plot.
constexpr int32_t HISTORY_CAPACITY = 1000;

template <typename T>
class History {
public:
    // Drops the oldest value first when HISTORY_CAPACITY - 1 or more are held (moving 999 values a
    // frame costs less than any plot of them).
    void Add(T value)
    {
        if (m_count >= HISTORY_CAPACITY - 1) {
            std::copy(m_values.begin() + 1, m_values.begin() + m_count, m_values.begin());
            --m_count;
        }
        m_values[static_cast<size_t>(m_count++)] = value;
    }

    int32_t Count() const { return m_count; }
    const T* Data() const { return m_values.data(); }

private:
    std::array<T, HISTORY_CAPACITY> m_values{};
    int32_t m_count = 0;
};
