// Support_Sort: a stable merge sort that stays inside its buffer whatever its comparator answers.
#pragma once

#include <cstddef>
#include <algorithm>
#include <utility>
#include <vector>

// Sorts items[0 .. count) so that before(b, a) never holds for an a placed ahead of a later b
// when before is a strict weak order. With an inconsistent comparator (NaN keys, script
// comparators) the order is unspecified, but every read and write stays in the buffer and the
// items stay a permutation of the input. Equal items keep their order.
template <typename T, typename Before>
void Sort_InBounds(T* items, size_t count, Before before)
{
    if (count < 2) {
        return;
    }
    std::vector<T> scratch(items, items + count);
    T* from = items;
    T* to = scratch.data();
    // Bottom-up: runs of width 1, 2, 4 ... merged alternately between the two buffers.
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            const size_t middle = left + width < count ? left + width : count;
            const size_t right = middle + width < count ? middle + width : count;
            size_t i = left;
            size_t j = middle;
            for (size_t out = left; out < right; ++out) {
                const bool takeRight = j < right && (i >= middle || before(from[j], from[i]));
                to[out] = takeRight ? from[j++] : from[i++];
            }
        }
        std::swap(from, to);
    }
    if (from != items) {
        std::copy(from, from + count, items);
    }
}
