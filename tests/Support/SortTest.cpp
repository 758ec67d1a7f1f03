// Sort_InBounds: sorts and keeps equal items in order; inconsistent comparators stay in the buffer.
#include "Files/Support/Support_Sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Runs Sort_InBounds on a pointer and a count, first with a valid ordering and then with
// comparators that break the ordering rules. The valid case checks order and stability. The broken
// ones have no defined sorted result, so they check only that the same values remain and, for the
// NaN case, that the cells around the range are untouched.
TEST(SortTest, SortsStablyForEverySmallLength)
{
    for (size_t count = 0; count < 40; ++count) {
        std::vector<std::pair<int, size_t>> items;
        for (size_t i = 0; i < count; ++i) {
            // The keys run 0, 4, 3, 2, 1 and repeat, so ties appear from six items on; the index
            // records the original order.
            items.emplace_back(static_cast<int>((i * 7919) % 5), i);
        }
        Sort_InBounds(items.data(), items.size(), [](const auto& a, const auto& b) { return a.first < b.first; });
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end())) << count;  // keys, then original order
    }
}

TEST(SortTest, InconsistentComparatorsKeepAPermutationInsideTheBuffer)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Guard cells on both sides catch a write past either end.
    std::vector<double> buffer = {-1e300, 3, kNaN, 1, kNaN, 2, 0, kNaN, 5, 4, -1e300};
    const auto sortedValues = [](std::vector<double> v) {
        // Placing NaN before every number gives std::sort the strict weak ordering it requires.
        std::sort(v.begin(), v.end(), [](double a, double b) { return std::isnan(a) ? !std::isnan(b) : a < b; });
        return v;
    };
    const std::vector<double> before = sortedValues({buffer.begin() + 1, buffer.end() - 1});
    // With a NaN on either side this is true both ways round: NaN is below 1 and 1 is below NaN.
    Sort_InBounds(buffer.data() + 1, buffer.size() - 2, [](double a, double b) { return !(a >= b); });
    EXPECT_EQ(buffer.front(), -1e300);
    EXPECT_EQ(buffer.back(), -1e300);
    const std::vector<double> after = sortedValues({buffer.begin() + 1, buffer.end() - 1});
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(before[i] == after[i] || (std::isnan(before[i]) && std::isnan(after[i])));
    }
    int calls = 0;
    std::vector<int> random = {5, 1, 4, 2, 3, 9, 0, 8, 7, 6, 5, 5};
    Sort_InBounds(random.data(), random.size(), [&calls](int, int) { return (++calls % 3) == 0; });
    std::sort(random.begin(), random.end());
    EXPECT_EQ(random, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9}));
}

}  // namespace
