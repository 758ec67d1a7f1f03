// The precise tests of both modes against slow references: each sample mapped on its own, in double precision, to its bit.
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Sprite/PreciseTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The script comparison epsilon: angles and unit scales are compared with it.
constexpr double kEpsilon = 0.00001;
// Below this angle the point, line, rectangle and ellipse tests skip the rotation.
constexpr double kUnturned = 0.0001;
// Room distance within which a sample of inexact single-precision arithmetic may land either side of an edge.
constexpr double kHair = 1e-3;
// TearDown demands more than 300 of these rounds to be decided, so lowering the count also lowers
// that bar.
constexpr int kRounds = 400;
// Integer-mode boxes reach a pixel past the sprite, where samples map to just below 0.
constexpr float kPad = 1.0f;

// Rounds toward zero rather than down: 94.75 gives 94 and -0.7 gives 0.
int64_t Trunc(double v)
{
    return static_cast<int64_t>(std::trunc(v));
}

// The low and high edges of the overlap of two spans.
double Low(double a, double b)
{
    // The overlap starts where the later span starts. Spans 90 to 98 and 94 to 101 give Low(90,
    // 94) = 94 and High(98, 101) = 98; spans that are apart give a low edge above the high one,
    // and a loop between the two then has nothing to do.
    return std::max(a, b);
}

double High(double a, double b)
{
    return std::min(a, b);
}

// Where a room point falls in a tile's collision sprite, and the tile box: the quads' corners are
// top-left, top-right, bottom-right, bottom-left.
struct Tile {
    // Both quads hold x, y pairs in the same corner order, so corner i of the room quad shows
    // corner i of the mask quad. Index 4 and 5 are the bottom-right corner, which is why the room
    // size is taken from there.
    float room[8];
    float mask[8];
    void Map(double px, double py, double& tu, double& tv) const
    {
        // Corner 0 to corner 1 gives the change per room pixel in x, corner 0 to corner 3 the
        // change in y, so turned and flipped quads need no case of their own. With a room tile
        // from (10, 10) to (14, 14) and mask corners (4, 0), (4, 4), (0, 4), (0, 0), the point
        // (11, 10) maps to (4, 1). The tile must have a width and a height, as both are divided
        // by.
        const double w = room[4] - room[0], h = room[5] - room[1];
        tu = mask[0] + (px - room[0]) * (mask[2] - mask[0]) / w + (py - room[1]) * (mask[6] - mask[0]) / h;
        tv = mask[1] + (px - room[0]) * (mask[3] - mask[1]) / w + (py - room[1]) * (mask[7] - mask[1]) / h;
    }
    // Three corners are enough: corners 0 and 2 are opposite, and in a quad turned by quarters
    // they already span the whole box.
    double MinU() const { return std::min({mask[0], mask[2], mask[4]}); }
    double MaxU() const { return std::max({mask[0], mask[2], mask[4]}); }
    double MinV() const { return std::min({mask[1], mask[3], mask[5]}); }
    double MaxV() const { return std::max({mask[1], mask[3], mask[5]}); }
};

// Whether the sprites' boxes cover their whole frames or only part of them (pixels outside the box are
// painted solid but must never count).
enum class Boxes { WholeFrame, Cropped };

// GoogleTest builds a new fixture for each test and parameter, so the sprites, the seeded
// generator and the two counters start afresh. A test draws a case, works out the expected answer
// sample by sample, and passes it with the real answer to Check; TearDown then judges the counts.
class PreciseReferenceTest : public testing::TestWithParam<Boxes> {
protected:
    void SetUp() override
    {
        if (GetParam() == Boxes::WholeFrame) {
            Paint(a, {"##......", "###.....", ".####...", "..####..", "...####.", "....####", ".....###", "......##"},
                  4, 4);
            Paint(b, {"..##..", ".####.", "######", "######", ".####.", "..##.."}, 3, 3);
        } else {
            // Box edges are inclusive pixel indices. Columns 1 to 8 and rows 2 to 7 of this 10 by
            // 9 frame count, so the solid border in columns 0 and 9 and in rows 0 and 8 lies
            // outside, and a test that ignored the box would hit it.
            const float boxA[4] = {1, 2, 8, 7};
            Paint(a, {"##########", "#........#", "#.##......", "#.###....#", "#..####..#", "#...####.#", "#....####.",
                      "#.....###.", "##########"},
                  5, 4, boxA);
            // This box also cuts into the shape: row 5 has solid pixels but lies below the last
            // counted row, 4.
            const float boxB[4] = {1, 1, 5, 4};
            Paint(b, {"#######", "#..##.#", "#.####.", "#######", "#.####.", "#..##..", "#######"}, 3, 3, boxB);
        }
        // Four 4 x 4 tiles: a tile box that let a sample through on its far edge would read the next tile.
        const std::vector<std::string> fourTiles = {"#..##..#", ".##..##.", ".#....#.", "##.##.##",
                                                    "#.#..#.#", "....####", ".##.##..", "#..#.#.#"};
        if (GetParam() == Boxes::WholeFrame) {
            Paint(tiles, fourTiles);
        } else {
            // The same tiles one pixel in from the frame's edges, inside a solid border the box leaves out.
            std::vector<std::string> framed(1, std::string(10, '#'));
            for (const std::string& row : fourTiles) {
                framed.push_back("#" + row + "#");
            }
            framed.push_back(std::string(10, '#'));
            const float box[4] = {1, 1, 8, 8};
            Paint(tiles, framed, 0, 0, box);
            // MakeTile adds this to its mask corners. The cells then start at 1 and 5 instead of 0
            // and 4, and the last one ends at 9, which is the solid border column, so reading its
            // far edge shows up as a false hit.
            tileOffset = 1.0f;
        }
    }
    void TearDown() override
    {
        // The seeded cases must mostly be decided, and both ways.
        EXPECT_GT(compared, kRounds * 3 / 4);
        // With all 400 rounds decided, there must be more than 40 hits and more than 40 misses.
        // Without both limits a test could pass although its shapes never, or always, met.
        EXPECT_GT(hits, compared / 10);
        EXPECT_GT(compared - hits, compared / 10);
    }

    float Uniform(float from, float to) { return std::uniform_real_distribution<float>(from, to)(random); }
    // Rounds down to a multiple of 0.25, for instance 91.6 to 91.5. Such values and their sums
    // near 100 are exact in single precision, which the rounds without a margin rely on.
    float Quarter(float from, float to) { return std::floor(Uniform(from, to) * 4.0f) / 4.0f; }
    float Whole(float from, float to) { return std::floor(Uniform(from, to)); }
    template <typename T, size_t N>
    T Pick(const T (&choices)[N])
    {
        return choices[random() % N];
    }

    // A placement near (100, 100). Odd rounds turn it by any angle; even rounds stay on dyadic values,
    // where single precision is exact and the reference needs no margin.
    Pose Place(int round)
    {
        // Each scale is a power of two apart from its sign, so multiplying or dividing a quarter
        // by it stays exact. A value such as 1.5 would bring rounding into the even rounds, which
        // have no margin.
        static constexpr float kScales[] = {1.0f, 2.0f, -1.0f, 0.5f, -2.0f};
        // The draws stand in a braced list, which C++ evaluates from left to right. As plain
        // function arguments their order would be open, and the same seed could give other cases
        // with another compiler.
        Pose p{Quarter(90.0f, 110.0f), Quarter(90.0f, 110.0f), Pick(kScales), Pick(kScales), 0.0f};
        if (round % 2 == 1) {
            p.angle = Uniform(0.0f, 360.0f);
        }
        return p;
    }
    // Must follow the same odd and even split as Place: a turned pose with no margin would report
    // rounding differences as failures.
    static double HairOf(int round) { return round % 2 == 1 ? kHair : 0.0; }

    // A tile of 2, 4 or 8 pixels a side near (100, 100) over one of the four tiles of the tile mask in
    // one of its eight turns and flips.
    Tile MakeTile()
    {
        const float cellU = tileOffset + static_cast<float>(4 * (random() % 2));
        const float cellV = tileOffset + static_cast<float>(4 * (random() % 2));
        // Over a cell of 4 mask pixels these sides step 2, 1 or 0.5 mask pixels per room pixel,
        // all exact, which lets the tile tests use a margin of 0 for coordinates that are not
        // interpolated.
        static constexpr float kSides[] = {2.0f, 4.0f, 8.0f};
        static constexpr float kCorners[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        const float x = Quarter(94.0f, 104.0f), y = Quarter(94.0f, 104.0f), w = Pick(kSides), h = Pick(kSides);
        Tile t{{x, y, x + w, y, x + w, y + h, x, y + h}, {}};
        const auto turn = static_cast<int>(random() % 4);
        const bool flip = random() % 2 == 0;
        for (int i = 0; i < 4; ++i) {
            // Unflipped quads walk the cell's corners forwards from the chosen one, flipped quads
            // backwards. Turn 1 gives corners 1, 2, 3, 0 unflipped and 1, 0, 3, 2 flipped, the
            // latter a left-right mirror. Adding 4 keeps the left side of the remainder positive;
            // 0 - 3 would otherwise give a negative index.
            const int corner = flip ? (turn + 4 - i) % 4 : (turn + i) % 4;
            t.mask[2 * i] = cellU + kCorners[corner][0];
            t.mask[2 * i + 1] = cellV + kCorners[corner][1];
        }
        return t;
    }
    // The tile set's lookup of a room point in the half-open tile box.
    bool TileSolid(const Tile& t, double px, double py) const
    {
        double tu, tv;
        t.Map(px, py, tu, tv);
        // The excluded edge is the larger mask coordinate, wherever it lies in the room. In a tile
        // mirrored left to right it is the room's left edge that maps to MaxU and is refused.
        return tu >= t.MinU() && tu < t.MaxU() && tv >= t.MinV() && tv < t.MaxV() && MaskLookup(tiles, tu, tv, false);
    }

    void Check(const Verdict& expected, bool actual, int round)
    {
        // A round that hinges on a sample too close to an edge is dropped without being counted,
        // so too many of them make the check on compared in TearDown fail.
        if (!expected.Sure()) {
            return;
        }
        ++compared;
        hits += expected.hit ? 1 : 0;
        EXPECT_EQ(actual, expected.hit) << "round " << round;
    }

    // The integer-mode rectangle test: whole-numbered samples of the overlap, columns and rows inclusive.
    Verdict RectIntReference(const CSprite& s, const float* box, const Pose& p, const float* rect, double hair) const
    {
        Verdict verdict;
        const bool unit = p.xs == 1.0f && p.ys == 1.0f && std::fabs(p.angle) < kUnturned;
        // Moving the instance back by half a pixel is the same as sampling pixel centres. At unit
        // scale with p.x = 100 and an origin of 4, column 97 maps to 97 - 99.5 + 4 = 1.5, the
        // middle of sprite column 1.
        const Pose shifted{p.x - 0.5f, p.y - 0.5f, p.xs, p.ys, p.angle};
        auto solid = [&](double x, double y) {
            if (unit) {
                return MaskLookup(s, x - shifted.x + s.xorigin, y - shifted.y + s.yorigin, false);
            }
            double u, v;
            // Scaled instances take the rotated mapping even at angle 0; only the unit case above
            // goes without it.
            MapToFrame(s, shifted, true, x, y, u, v);
            return MaskLookup(s, u, v, true);
        };
        // Truncating can join spans that are apart by less than a pixel: edges at 94.75 and 94.25
        // both become 94, so column 94 is still sampled and the mask has to decide.
        const int64_t left = Trunc(Low(box[BOX_LEFT], rect[BOX_LEFT])), right = Trunc(High(box[BOX_RIGHT], rect[BOX_RIGHT]));
        const int64_t top = Trunc(Low(box[BOX_TOP], rect[BOX_TOP])), bottom = Trunc(High(box[BOX_BOTTOM], rect[BOX_BOTTOM]));
        for (int64_t col = left; col <= right; ++col) {
            for (int64_t row = top; row <= bottom; ++row) {
                verdict.Add(Probe(solid, static_cast<double>(col), static_cast<double>(row), hair, hair));
            }
        }
        return verdict;
    }

    CSprite a;
    CSprite b;
    CSprite tiles;
    float tileOffset = 0.0f;  // where the tiles start in the tile sprite's frame
    // A fixed seed makes a reported round number repeatable. One more or one fewer draw in a test
    // changes the cases of its later rounds.
    std::mt19937 random{58};
    int compared = 0;
    int hits = 0;
};

TEST_P(PreciseReferenceTest, SpriteAgainstSpriteInIntegerMode)
{
    for (int round = 0; round < kRounds; ++round) {
        Pose pa = Place(round);
        Pose pb = Place(round);
        // Replaces the position Place drew, keeping only its scales and angle, so that B stays
        // within 8 pixels of A and the two meet often enough.
        pb.x = pa.x + Quarter(-8.0f, 8.0f);
        pb.y = pa.y + Quarter(-8.0f, 8.0f);
        // Rounds fall into four groups: 0 is unit scale and unturned, 1 has both turned, 2 is
        // scaled but unturned, and 3 turns only B.
        if (round % 4 == 0) {
            pa.xs = pa.ys = pb.xs = pb.ys = 1.0f;  // the unit path, positions rounded half to even
        } else if (round % 4 == 3) {
            pa.angle = 0.0f;  // only one of the two turned
        }
        float boxA[4], boxB[4];
        WholeBoxOf(a, pa, boxA, kPad);
        WholeBoxOf(b, pb, boxB, kPad);
        // The limits are narrowed to float before the comparison, so that the scales are compared
        // in single precision.
        const float lo = static_cast<float>(1.0 - kEpsilon), hi = static_cast<float>(1.0 + kEpsilon);
        bool unit = true;
        for (float s : {pa.xs, pa.ys, pb.xs, pb.ys}) {
            unit = unit && s >= lo && s <= hi;
        }
        // One flag for the pair: as soon as either instance is turned, both are mapped by the
        // rotated path, including the one whose angle is 0.
        const bool rotated = std::fabs(pa.angle) > kEpsilon || std::fabs(pb.angle) > kEpsilon;
        auto solidIn = [&](const CSprite& s, Pose p, double px, double py) {
            if (unit && !rotated) {
                // nearbyint rounds ties to even in the default rounding mode, so 100.5 becomes 100
                // and 101.5 becomes 102. There is no half-pixel shift on this path.
                return MaskLookup(s, px - std::nearbyint(p.x) + s.xorigin, py - std::nearbyint(p.y) + s.yorigin, false);
            }
            // Mirrored instances line up one pixel over.
            p.x -= p.xs < 0.0f ? 1.0f : 0.0f;
            p.y -= p.ys < 0.0f ? 1.0f : 0.0f;
            double u, v;
            MapToFrame(s, p, rotated, px, py, u, v);
            // Only the rotated path also holds samples to the frame. Written as a negated range
            // test, it refuses NaN coordinates as well, since any comparison with NaN is false.
            if (rotated && !(u >= 0 && u < s.width && v >= 0 && v < s.height)) {
                return false;
            }
            return MaskLookup(s, u, v, false);
        };
        // Both sprites are asked at the same room point, and Probe tests the pair as a whole, so
        // its margin covers the edges of either.
        auto both = [&](double px, double py) { return solidIn(a, pa, px, py) && solidIn(b, pb, px, py); };
        Verdict expected;
        const int64_t left = Trunc(Low(boxA[BOX_LEFT], boxB[BOX_LEFT])), right = Trunc(High(boxA[BOX_RIGHT], boxB[BOX_RIGHT]));
        const int64_t top = Trunc(Low(boxA[BOX_TOP], boxB[BOX_TOP])), bottom = Trunc(High(boxA[BOX_BOTTOM], boxB[BOX_BOTTOM]));
        for (int64_t py = top; py <= bottom; ++py) {
            for (int64_t px = left; px <= right; ++px) {
                const double hair = HairOf(round);
                expected.Add(Probe(both, static_cast<double>(px), static_cast<double>(py), hair, hair));
            }
        }
        const bool actual = a.PreciseSpriteInt(0, boxA, pa.x, pa.y, pa.xs, pa.ys, pa.angle, &b, 0, boxB, pb.x, pb.y, pb.xs,
                                               pb.ys, pb.angle);
        Check(expected, actual, round);
    }
}

TEST_P(PreciseReferenceTest, PointInIntegerMode)
{
    for (int round = 0; round < kRounds; ++round) {
        Pose p = Place(round);
        // The position is made whole so that the shifted one ends in exactly .5, and a whole
        // sample meets a pixel centre at unit scale.
        p.x = std::nearbyint(p.x);
        p.y = std::nearbyint(p.y);
        // Scales the search area with the instance, 10 pixels at scale 2 or -2 but 2.5 at 0.5, so
        // that the points neither mostly miss a small sprite nor stay inside a large one.
        const float reach = 5.0f * std::max(std::fabs(p.xs), std::fabs(p.ys));
        const float px = Whole(p.x - reach, p.x + reach), py = Whole(p.y - reach, p.y + reach);
        const bool turned = std::fabs(p.angle) >= kUnturned;
        const Pose shifted{p.x - 0.5f, p.y - 0.5f, p.xs, p.ys, p.angle};
        auto solid = [&](double x, double y) { return SolidAt(a, shifted, x, y, turned); };
        Verdict expected;
        expected.Add(Probe(solid, px, py, HairOf(round), HairOf(round)));
        Check(expected, a.PrecisePointInt(0, p.x, p.y, p.xs, p.ys, p.angle, px, py), round);
    }
}

TEST_P(PreciseReferenceTest, PointInFloatMode)
{
    for (int round = 0; round < kRounds; ++round) {
        Pose p = Place(round);
        // Float mode differs from the integer test above in two ways: there is no half-pixel shift
        // in the reference, and points may be fractional. The position is made whole here;
        // LineInFloatMode has the case of a single point against a fractional one.
        p.x = std::trunc(p.x);
        p.y = std::trunc(p.y);
        const float reach = 5.0f * std::max(std::fabs(p.xs), std::fabs(p.ys));
        const bool turned = std::fabs(p.angle) >= kUnturned;
        // Unturned rounds have no margin and therefore keep to exact quarters; turned ones have
        // one and may take any value.
        const float px = turned ? Uniform(p.x - reach, p.x + reach) : Quarter(p.x - reach, p.x + reach);
        const float py = turned ? Uniform(p.y - reach, p.y + reach) : Quarter(p.y - reach, p.y + reach);
        auto solid = [&](double x, double y) { return SolidAt(a, p, x, y, turned); };
        Verdict expected;
        expected.Add(Probe(solid, px, py, HairOf(round), HairOf(round)));
        Check(expected, a.PrecisePoint(0, p.x, p.y, p.xs, p.ys, p.angle, px, py), round);
    }
}

TEST_P(PreciseReferenceTest, RectangleInIntegerMode)
{
    for (int round = 0; round < kRounds; ++round) {
        Pose p = Place(round);
        if (round % 4 == 0) {
            p.xs = p.ys = 1.0f;  // the unit path
        }
        p.x = std::nearbyint(p.x);
        p.y = std::nearbyint(p.y);
        float box[4];
        WholeBoxOf(a, p, box, kPad);
        const float x1 = Quarter(p.x - 12.0f, p.x + 10.0f), y1 = Quarter(p.y - 12.0f, p.y + 10.0f);
        // Sizes run from 0 to 4.75. A rectangle without width is still sampled, in the column its
        // edge truncates to.
        const float rect[4] = {x1, y1, x1 + Quarter(0.0f, 5.0f), y1 + Quarter(0.0f, 5.0f)};
        const Verdict expected = RectIntReference(a, box, p, rect, HairOf(round));
        Check(expected, a.PreciseRectInt(0, box, p.x, p.y, p.xs, p.ys, p.angle, rect), round);
    }
}

TEST_P(PreciseReferenceTest, LineInIntegerMode)
{
    for (int round = 0; round < kRounds; ++round) {
        Pose p = Place(round);
        p.x = std::nearbyint(p.x);
        p.y = std::nearbyint(p.y);
        float box[4];
        WholeBoxOf(a, p, box, kPad);
        float x1 = Whole(p.x - 14.0f, p.x + 14.0f), y1 = Whole(p.y - 14.0f, p.y + 14.0f);
        float x2 = Whole(p.x - 14.0f, p.x + 14.0f), y2 = Whole(p.y - 14.0f, p.y + 14.0f);
        // Both remainders belong to even rounds, so these horizontal and vertical lines meet
        // unturned instances and need no margin.
        if (round % 6 == 0) {
            y2 = y1;
        } else if (round % 6 == 2) {
            x2 = x1;
        }
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        Verdict expected;
        if (x1 == x2 || y1 == y2) {
            const float rect[4] = {x1, std::min(y1, y2), x2, std::max(y1, y2)};
            expected = RectIntReference(a, box, p, rect, HairOf(round));
        } else {
            // A line is walked in steps of one pixel along its longer side, with the other
            // coordinate interpolated. Lines of equal width and height step in x.
            const bool steep = std::fabs(x2 - x1) < std::fabs(y2 - y1);
            // The A values run along the walk and the B values across it. For the line from (95,
            // 90) to (98, 102) the walk is in y, and at k = 94 the x is 4 * 3 / 12 + 95 = 96.
            double lowA = steep ? y1 : x1, lowB = steep ? x1 : y1, highA = steep ? y2 : x2, highB = steep ? x2 : y2;
            // The ends were sorted by x only, so a steep line that climbs still has its larger y
            // first. Unsorted, the range from first to last would be wrong.
            if (lowA > highA) {
                std::swap(lowA, highA);
                std::swap(lowB, highB);
            }
            const Pose shifted{p.x - 0.5f, p.y - 0.5f, p.xs, p.ys, p.angle};
            auto solid = [&](double x, double y) { return SolidAt(a, shifted, x, y, true); };
            const int64_t first = Trunc(Low(steep ? box[BOX_TOP] : box[BOX_LEFT], lowA));
            const int64_t last = Trunc(High(steep ? box[BOX_BOTTOM] : box[BOX_RIGHT], highA));
            // The along coordinate is exact; the interpolated one is not.
            const double along = HairOf(round);
            for (int64_t k = first; k <= last; ++k) {
                const double across = (static_cast<double>(k) - lowA) * (highB - lowB) / (highA - lowA) + lowB;
                // The two margins are for x and then y. The interpolated coordinate gets one even
                // in the exact rounds, because the division in it can round.
                expected.Add(steep ? Probe(solid, across, static_cast<double>(k), kHair, along)
                                   : Probe(solid, static_cast<double>(k), across, along, kHair));
            }
        }
        Check(expected, a.PreciseLineInt(0, box, p.x, p.y, p.xs, p.ys, p.angle, x1, y1, x2, y2), round);
    }
}

TEST_P(PreciseReferenceTest, LineInFloatMode)
{
    for (int round = 0; round < kRounds; ++round) {
        const Pose p = Place(round);
        float box[4];
        BoxOf(a, p, box);
        float x1 = Quarter(p.x - 14.0f, p.x + 14.0f), y1 = Quarter(p.y - 14.0f, p.y + 14.0f);
        float x2 = Quarter(p.x - 14.0f, p.x + 14.0f), y2 = Quarter(p.y - 14.0f, p.y + 14.0f);
        if (round % 8 == 0) {
            // A single point is drawn closer to the instance than the line ends are, since it
            // would otherwise seldom land on the sprite.
            x2 = x1 = Quarter(p.x - 5.0f, p.x + 5.0f);
            y2 = y1 = Quarter(p.y - 5.0f, p.y + 5.0f);
        }
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        Verdict expected;
        if (x1 == x2 && y1 == y2) {
            // One point, against the truncated position.
            const bool turned = std::fabs(p.angle) >= kUnturned;
            // Only the one-point case drops the fraction of the position: an instance at 100.75 is
            // tested as if at 100, while a real line below is mapped from 100.75.
            const Pose whole{std::trunc(p.x), std::trunc(p.y), p.xs, p.ys, p.angle};
            auto solid = [&](double x, double y) { return SolidAt(a, whole, x, y, turned); };
            expected.Add(Probe(solid, x1, y1, HairOf(round), HairOf(round)));
        } else {
            const bool steep = std::fabs(x2 - x1) < std::fabs(y2 - y1);
            double lowA = steep ? y1 : x1, lowB = steep ? x1 : y1, highA = steep ? y2 : x2, highB = steep ? x2 : y2;
            if (lowA > highA) {
                std::swap(lowA, highA);
                std::swap(lowB, highB);
            }
            auto solid = [&](double x, double y) { return SolidAt(a, p, x, y, true); };
            const double start = Low(steep ? box[BOX_TOP] : box[BOX_LEFT], lowA);
            const double end = High(steep ? box[BOX_BOTTOM] : box[BOX_RIGHT], highA);
            const double along = HairOf(round);
            // The walk starts on the overlap's edge itself and keeps its fraction: from 94.25 it
            // samples 94.25, 95.25 and so on, where the integer-mode walk would sample 94, 95. The
            // end is inclusive.
            for (double s = start; s <= end; ++s) {
                const double across = (s - lowA) * (highB - lowB) / (highA - lowA) + lowB;
                expected.Add(steep ? Probe(solid, across, s, kHair, along) : Probe(solid, s, across, along, kHair));
            }
        }
        Check(expected, a.PreciseLine(0, box, p.x, p.y, p.xs, p.ys, p.angle, x1, y1, x2, y2), round);
    }
}

TEST_P(PreciseReferenceTest, EllipseInBothModes)
{
    for (int round = 0; round < kRounds; ++round) {
        Pose p = Place(round);
        if (round % 4 == 0) {
            p.xs = p.ys = 1.0f;  // the unit path
        }
        p.x = std::nearbyint(p.x);
        p.y = std::nearbyint(p.y);
        float box[4];
        WholeBoxOf(a, p, box, kPad);
        const float x1 = Whole(p.x - 14.0f, p.x + 8.0f), y1 = Whole(p.y - 14.0f, p.y + 8.0f);
        // Every fifth ellipse has no width: only its centre column, when whole, lies inside.
        const float x2 = round % 5 == 0 ? x1 : x1 + Whole(0.0f, 10.0f), y2 = y1 + Whole(0.0f, 10.0f);
        const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0, rx = (x2 - x1) / 2.0, ry = (y2 - y1) / 2.0;
        const bool unit = p.xs == 1.0f && p.ys == 1.0f && std::fabs(p.angle) < kUnturned;
        const Pose shifted{p.x - 0.5f, p.y - 0.5f, p.xs, p.ys, p.angle};
        auto solid = [&](double x, double y) {
            if (unit) {
                // The position is whole, so this gives whole mask coordinates: with p.x = 100 and
                // origin 4, column 97 maps to 1. RectIntReference gets 1.5 there, which is the
                // same pixel.
                return MaskLookup(a, x - p.x + a.xorigin, y - p.y + a.yorigin, false);
            }
            double u, v;
            MapToFrame(a, shifted, true, x, y, u, v);
            return MaskLookup(a, u, v, true);
        };
        const float ellipse[4] = {x1, y1, x2, y2};
        Verdict expected;
        for (int64_t col = Trunc(Low(box[BOX_LEFT], x1)); col <= Trunc(High(box[BOX_RIGHT], x2)); ++col) {
            for (int64_t row = Trunc(Low(box[BOX_TOP], y1)); row <= Trunc(High(box[BOX_BOTTOM], y2)); ++row) {
                const auto fc = static_cast<double>(col), fr = static_cast<double>(row);
                expected.Add(InEllipse(fc, fr, cx, cy, rx, ry), Probe(solid, fc, fr, HairOf(round), HairOf(round)));
            }
        }
        Check(expected, a.PreciseEllipse(0, box, p.x, p.y, p.xs, p.ys, p.angle, ellipse), round);
    }
}

TEST_P(PreciseReferenceTest, InstanceAgainstATile)
{
    for (int round = 0; round < kRounds; ++round) {
        const Pose p = Place(round);
        const Tile tile = MakeTile();
        float box[4];
        BoxOf(a, p, box);
        // Compared with the script epsilon, unlike the point, line, rectangle and ellipse tests,
        // which use kUnturned.
        const bool turned = std::fabs(p.angle) > kEpsilon;
        auto solid = [&](double x, double y) {
            double u, v;
            MapToFrame(a, p, turned, x, y, u, v);
            // The box's last pixel counts in full, hence the + 1: a right edge of 8 admits
            // coordinates up to but not including 9. The frame is checked too, so a sample has to
            // pass both.
            const bool accepted = u >= a.bbox[BOX_LEFT] && u < a.bbox[BOX_RIGHT] + 1 && v >= a.bbox[BOX_TOP] &&
                                  v < a.bbox[BOX_BOTTOM] + 1 && u >= 0 && u < a.width && v >= 0 && v < a.height;
            return accepted && MaskLookup(a, u, v, false) && TileSolid(tile, x, y);
        };
        Verdict expected;
        // Pixel centres from the floor of the overlap's low edge while below the ceiling of its high edge.
        const double left = std::floor(Low(box[BOX_LEFT], tile.room[0])), right = std::ceil(High(box[BOX_RIGHT], tile.room[4]));
        const double top = std::floor(Low(box[BOX_TOP], tile.room[1])), bottom = std::ceil(High(box[BOX_BOTTOM], tile.room[5]));
        for (double py = top + 0.5; py < bottom; ++py) {
            for (double px = left + 0.5; px < right; ++px) {
                expected.Add(Probe(solid, px, py, HairOf(round), HairOf(round)));
            }
        }
        const uint8_t* mask = tiles.GetCollisionMask(0);
        Check(expected, a.PreciseTile(0, box, p.x, p.y, p.xs, p.ys, p.angle, tile.room, tile.mask, mask, &tiles), round);
    }
}

TEST_P(PreciseReferenceTest, EllipseAndRectangleAgainstATile)
{
    for (int round = 0; round < kRounds; ++round) {
        const Tile tile = MakeTile();
        const float x1 = tile.room[0] + Quarter(-6.0f, 4.0f), y1 = tile.room[1] + Quarter(-6.0f, 4.0f);
        // Every fifth shape has no width.
        const float x2 = round % 5 == 0 ? x1 : x1 + Quarter(0.0f, 8.0f), y2 = y1 + Quarter(0.0f, 8.0f);
        const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0, rx = (x2 - x1) / 2.0, ry = (y2 - y1) / 2.0;
        // No instance and no angle are involved, and all coordinates are quarters, so the samples
        // need no margin.
        auto solid = [&](double x, double y) { return TileSolid(tile, x, y); };
        // The ellipse takes the centre that equals the ceiling of its far edge; the rectangle stops before it.
        Verdict ellipse, rect;
        for (double px = std::floor(Low(x1, tile.room[0])) + 0.5; px <= std::ceil(High(x2, tile.room[4])); ++px) {
            for (double py = std::floor(Low(y1, tile.room[1])) + 0.5; py <= std::ceil(High(y2, tile.room[5])); ++py) {
                ellipse.Add(InEllipse(px, py, cx, cy, rx, ry), Probe(solid, px, py, 0.0, 0.0));
                if (px < std::ceil(std::min(x2, tile.room[4])) && py < std::ceil(std::min(y2, tile.room[5]))) {
                    rect.Add(Probe(solid, px, py, 0.0, 0.0));
                }
            }
        }
        const uint8_t* mask = tiles.GetCollisionMask(0);
        Check(ellipse, tiles.TileEllipse(mask, tile.room, tile.mask, x1, y1, x2, y2), round);
        // With margins of 0 the rectangle's answer has to be certain, so doubt here is a failure
        // rather than a skipped round. Rectangles do not go through Check, and the counts in
        // TearDown are those of the ellipses alone.
        ASSERT_TRUE(rect.Sure());
        EXPECT_EQ(tiles.TileRect(mask, tile.room, tile.mask, x1, y1, x2, y2), rect.hit) << "round " << round;
    }
}

TEST_P(PreciseReferenceTest, LineAgainstATile)
{
    for (int round = 0; round < kRounds; ++round) {
        const Tile tile = MakeTile();
        float x1 = Quarter(90.0f, 110.0f), y1 = Quarter(90.0f, 110.0f);
        float x2 = Quarter(90.0f, 110.0f), y2 = Quarter(90.0f, 110.0f);
        if (round % 8 == 0) {
            x2 = x1;
            y2 = y1;
        }
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // The tile box is closed here; a point on its far edge is read one pixel in.
        auto solid = [&](double x, double y) {
            double tu, tv;
            tile.Map(x, y, tu, tv);
            if (!(tu >= tile.MinU() && tu <= tile.MaxU() && tv >= tile.MinV() && tv <= tile.MaxV())) {
                return false;
            }
            // In a cell from 0 to 4 a coordinate of exactly 4 is read from pixel 3; unchanged, it
            // would read the first column of the neighbouring tile. TileSolid refuses that same
            // point.
            const double wu = std::trunc(tu) == std::trunc(tile.MaxU()) ? std::trunc(tile.MaxU() - 1) : std::trunc(tu);
            const double wv = std::trunc(tv) == std::trunc(tile.MaxV()) ? std::trunc(tile.MaxV() - 1) : std::trunc(tv);
            return MaskLookup(tiles, wu, wv, false);
        };
        Verdict expected;
        if (x1 == x2 && y1 == y2) {
            expected.Add(Probe(solid, x2, y2, 0.0, 0.0));
        } else if (std::fabs(x2 - x1) < std::fabs(y2 - y1)) {
            const bool down = y1 <= y2;
            // Walks from the upper end to the lower whichever way the line was given, and x goes
            // with its own end.
            const double yMin = down ? y1 : y2, yMax = down ? y2 : y1, xAtMin = down ? x1 : x2, xAtMax = down ? x2 : x1;
            for (double sy = Low(tile.room[1], yMin); sy <= High(tile.room[5], yMax); ++sy) {
                expected.Add(Probe(solid, xAtMin + (sy - yMin) * (xAtMax - xAtMin) / (yMax - yMin), sy, kHair, 0.0));
            }
        } else {
            // The columns are whole, so the first may lie up to a pixel before the line's start,
            // where y is continued backwards. From (94.75, 95) to (98.75, 97), column 94 gives
            // -0.75 / 4 * 2 + 95 = 94.625. The steep walk above starts on the exact edge instead.
            for (int64_t col = Trunc(Low(tile.room[0], x1)); col <= Trunc(High(tile.room[4], x2)); ++col) {
                const auto sx = static_cast<double>(col);
                expected.Add(Probe(solid, sx, (sx - x1) / (x2 - x1) * (y2 - y1) + y1, 0.0, kHair));
            }
        }
        Check(expected, tiles.TileLine(tiles.GetCollisionMask(0), tile.room, tile.mask, x1, y1, x2, y2), round);
    }
}

// Each test runs once per value. Both runs start from the same seed and so see the same
// placements, which leaves the sprites and the tile offset as the only difference.
INSTANTIATE_TEST_SUITE_P(Boxes, PreciseReferenceTest, testing::Values(Boxes::WholeFrame, Boxes::Cropped));

}  // namespace
