// NeuQuantNet: learning by sampling the picture with a prime step, the biased contest, the green-sorted index and the search.
#include "Files/Graphics_API/NeuQuantNet.h"

#include "Files/Support/Support_Assert.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Learning schedule: 100 decay cycles; the neighbourhood radius starts at 32 entries, kept in fixed
// point with 6 fraction bits and shrunk by 1/30 per cycle; the learning rate starts at 1024 (1.0).
constexpr int32_t kCycles = 100;
constexpr int32_t kInitialRadius = 32;
constexpr int32_t kRadiusBiasShift = 6;
constexpr int32_t kInitialBiasRadius = kInitialRadius << kRadiusBiasShift;
// Example: the first cycle takes 2048 / 30 = 68 off the stored radius, leaving 1980, which is 30
// whole entries.
constexpr int32_t kRadiusDecrease = 30;
constexpr int32_t kInitialAlpha = 1024;
constexpr double kAlphaScale = 1024.0;
// Frequency and bias learning: beta 1/1024, gamma 1024.
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;
// Steps through the picture: primes, so that the samples spread over the whole frame.
constexpr int32_t kPrimes[] = {499, 491, 487, 503};
constexpr int32_t kMaxNetPosition = NEUQUANT_NET_SIZE - 1;
constexpr int32_t kGreyLevels = NEUQUANT_NET_SIZE - NEUQUANT_SPECIALS;
// Larger than any distance between colours.
constexpr int32_t kSearchStart = 1000;
// Starting value for both minima in Contest, so the first entry compared replaces it.
constexpr double kNoDistance = 3.4028234663852886e38;

// Picks a step that shares no factor with count, so the walk in Learn meets every pixel once
// before it repeats. For 998 = 2 * 499 pixels the first prime divides the count and 491 is taken.
// The last prime needs no test: a count divisible by all four would not fit in 32 bits.
int32_t StepFor(int32_t count)
{
    for (int32_t i = 0; i < 3; ++i) {
        if (count % kPrimes[i] != 0) return kPrimes[i];
    }
    return kPrimes[3];
}

// Drops the fraction bits. A radius of 1 becomes 0 because MoveNeighbours treats its bounds as
// exclusive and would find nothing to move: 2048 gives 32, 127 gives 0.
int32_t RadiusOf(int32_t biasRadius)
{
    const int32_t rad = biasRadius >> kRadiusBiasShift;
    return rad <= 1 ? 0 : rad;
}

}  // namespace

// Entry 0 stays black, entry 1 white, and entry 2 is black until Learn stores the background. The
// others start as an even grey ramp, from 0 at entry 3 to about 254 at entry 255. The sample
// factor is raised to at least 1 because Learn divides by it.
NeuQuantNet::NeuQuantNet(const uint8_t* pixels, int32_t count, int32_t sampleFactor)
    : m_pixels(pixels), m_count(count), m_sampleFactor(std::max(sampleFactor, 1))
{
    for (int32_t i = 0; i < NEUQUANT_NET_SIZE; ++i) {
        double level = 0.0;
        if (i == 1) level = 255.0;
        if (i >= NEUQUANT_SPECIALS) level = (i - NEUQUANT_SPECIALS) * 255.0 / kGreyLevels;
        m_network[i][0] = m_network[i][1] = m_network[i][2] = level;
        m_frequency[i] = 1.0 / NEUQUANT_NET_SIZE;
        m_bias[i] = 0.0;
    }
}

// Finds two winners in one pass: the entry nearest by plain distance, which is charged for
// winning, and the nearest after subtracting its bias, which is returned to be moved. From a fresh
// network, one contest leaves the plain winner with a bias near -0.996 and the others near +0.004,
// so entries that seldom win become easier to choose.
int32_t NeuQuantNet::Contest(double blue, double green, double red)
{
    double bestDistance = kNoDistance;
    double bestBiasDistance = kNoDistance;
    int32_t bestPosition = NEUQUANT_SPECIALS;
    int32_t bestBiasPosition = NEUQUANT_SPECIALS;
    for (int32_t i = NEUQUANT_SPECIALS; i < NEUQUANT_NET_SIZE; ++i) {
        const double distance = std::fabs(blue - m_network[i][0]) + std::fabs(green - m_network[i][1]) +
                                std::fabs(red - m_network[i][2]);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestPosition = i;
        }
        const double biasDistance = distance - m_bias[i];
        if (biasDistance < bestBiasDistance) {
            bestBiasDistance = biasDistance;
            bestBiasPosition = i;
        }
        // Runs after the comparison above, so this sample is judged by the bias that earlier
        // samples left.
        m_frequency[i] -= kBeta * m_frequency[i];
        m_bias[i] += kBetaGamma * m_frequency[i];
    }
    m_frequency[bestPosition] += kBeta;
    m_bias[bestPosition] -= kBetaGamma;
    return bestBiasPosition;
}

// Moves the entry by alpha / 1024 of the way to the sample: 1024 would replace it, 512 would halve
// the gap. As alpha never exceeds 1024, the entry cannot overshoot.
void NeuQuantNet::MoveWinner(int32_t winner, double alpha, double blue, double green, double red)
{
    const double factor = alpha / kAlphaScale;
    double* n = m_network[winner];
    n[0] -= (n[0] - blue) * factor;
    n[1] -= (n[1] - green) * factor;
    n[2] -= (n[2] - red) * factor;
}

// Pulls the entries on both sides of the winner towards the sample, less with distance. rad must
// not be 0, since its square is a divisor; Learn checks that.
void NeuQuantNet::MoveNeighbours(int32_t rad, int32_t winner, double alpha, double blue, double green, double red)
{
    // Both bounds are exclusive. The lower one is never below entry 2, so the reserved colours are
    // not moved.
    const int32_t low = std::max(winner - rad, NEUQUANT_SPECIALS - 1);
    const int32_t high = std::min(winner + rad, NEUQUANT_NET_SIZE);
    const double square = static_cast<double>(rad) * rad;
    int32_t up = winner + 1;
    int32_t down = winner - 1;
    for (int32_t k = 0; up < high || down > low; ++k) {
        // With rad 32 the adjacent entries (k = 0) move by the full rate, and those at k = 16 by
        // (1024 - 256) / 1024 = 0.75 of it.
        const double factor = (square - static_cast<double>(k) * k) * (alpha / kAlphaScale) / square;
        for (int32_t* position : {&up, &down}) {
            const bool inside = position == &up ? up < high : down > low;
            if (!inside) continue;
            double* n = m_network[*position];
            n[0] -= (n[0] - blue) * factor;
            n[1] -= (n[1] - green) * factor;
            n[2] -= (n[2] - red) * factor;
            *position += position == &up ? 1 : -1;
        }
    }
}

// Trains the network on count / sampleFactor pixels. Each sample either equals a reserved colour
// and changes nothing, or goes through Contest and pulls the winner and its neighbours. Rate and
// radius shrink after every delta samples, so early samples shape the network coarsely and later
// ones refine it.
void NeuQuantNet::Learn()
{
    if (m_count <= 0) return;
    const int32_t samples = m_count / m_sampleFactor;
    // A frame of fewer than 100 samples would decay every 0 samples: every sample decays instead.
    const int32_t delta = std::max(samples / kCycles, 1);
    // A sample factor of 30 gives 30 + 29 / 3 = 39, so the first decay takes 1024 / 39 = 26 off
    // alpha.
    const int32_t alphaDecrease = 30 + (m_sampleFactor - 1) / 3;
    const int32_t step = StepFor(m_count);
    int32_t alpha = kInitialAlpha;
    int32_t biasRadius = kInitialBiasRadius;
    int32_t rad = RadiusOf(biasRadius);
    int64_t position = 0;
    for (int32_t i = 0; i < samples;) {
        const uint8_t* pixel = m_pixels + position * 4;
        const double red = pixel[0];
        const double green = pixel[1];
        const double blue = pixel[2];
        // Stored before the reserved colours are compared, so the first sample always matches one
        // of them and trains nothing.
        if (i == 0) {
            m_network[NEUQUANT_BACKGROUND][0] = blue;
            m_network[NEUQUANT_BACKGROUND][1] = green;
            m_network[NEUQUANT_BACKGROUND][2] = red;
        }
        int32_t winner = -1;
        for (int32_t s = 0; s < NEUQUANT_SPECIALS && winner < 0; ++s) {
            if (m_network[s][0] == blue && m_network[s][1] == green && m_network[s][2] == red) winner = s;
        }
        if (winner < 0) winner = Contest(blue, green, red);
        if (winner >= NEUQUANT_SPECIALS) {
            MoveWinner(winner, alpha, blue, green, red);
            if (rad > 0) MoveNeighbours(rad, winner, alpha, blue, green, red);
        }
        position = (position + step) % m_count;
        ++i;
        if (i % delta == 0) {
            alpha -= alpha / alphaDecrease;
            biasRadius -= biasRadius / kRadiusDecrease;
            rad = RadiusOf(biasRadius);
        }
    }
}

// Rounds to the nearest integer and keeps the original index in the fourth column, since sorting
// moves the rows.
void NeuQuantNet::ConvertToIntegers()
{
    for (int32_t i = 0; i < NEUQUANT_NET_SIZE; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            m_sorted[i][c] = std::clamp(static_cast<int32_t>(m_network[i][c] + 0.5), 0, 255);
        }
        m_sorted[i][3] = i;
    }
}

// Selection sort by green, filling m_greenIndex on the way. A green level in use points to the
// middle of its run, an unused one to the first entry above it. With sorted greens 0, 0, 5, level
// 0 gets (0 + 2) >> 1 = 1 and levels 1 to 4 get 2.
void NeuQuantNet::BuildIndex()
{
    ConvertToIntegers();
    int32_t previous = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < NEUQUANT_NET_SIZE; ++i) {
        int32_t smallest = i;
        for (int32_t j = i + 1; j < NEUQUANT_NET_SIZE; ++j) {
            if (m_sorted[j][1] < m_sorted[smallest][1]) smallest = j;
        }
        if (smallest != i) {
            for (int32_t c = 0; c < 4; ++c) std::swap(m_sorted[i][c], m_sorted[smallest][c]);
        }
        const int32_t value = m_sorted[i][1];
        if (value != previous) {
            m_greenIndex[previous] = (start + i) >> 1;
            for (int32_t j = previous + 1; j < value; ++j) m_greenIndex[j] = i;
            previous = value;
            start = i;
        }
    }
    // The loop closes a run only when a larger green follows, so the last run and the levels above
    // it are filled here.
    m_greenIndex[previous] = (start + kMaxNetPosition) >> 1;
    for (int32_t j = previous + 1; j < NEUQUANT_NET_SIZE; ++j) m_greenIndex[j] = kMaxNetPosition;
}

// Walks outwards from the index entry for this green, up and down in turn. The rows are sorted by
// green, so a direction ends once its green difference alone reaches the best distance. Needs
// BuildIndex first; the result is a position for GetColour, not a network index.
int32_t NeuQuantNet::Search(int32_t blue, int32_t green, int32_t red) const
{
    int32_t bestDistance = kSearchStart;
    int32_t best = 0;
    int32_t up = m_greenIndex[std::clamp(green, 0, 255)];
    int32_t down = up - 1;
    auto consider = [&](int32_t position, int32_t greenDistance) {
        int32_t distance = std::abs(greenDistance) + std::abs(m_sorted[position][0] - blue);
        // Green and blue alone already rule the entry out, so red is not looked at.
        if (distance >= bestDistance) return;
        distance += std::abs(m_sorted[position][2] - red);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = position;
        }
    };
    while (up < NEUQUANT_NET_SIZE || down >= 0) {
        if (up < NEUQUANT_NET_SIZE) {
            const int32_t distance = m_sorted[up][1] - green;
            if (distance >= bestDistance) {
                up = NEUQUANT_NET_SIZE;
            } else {
                consider(up, distance);
                ++up;
            }
        }
        if (down >= 0) {
            const int32_t distance = green - m_sorted[down][1];
            if (distance >= bestDistance) {
                down = -1;
            } else {
                consider(down, distance);
                --down;
            }
        }
    }
    return best;
}

void NeuQuantNet::GetColour(int32_t i, uint8_t* red, uint8_t* green, uint8_t* blue) const
{
    SUPPORT_ASSERT(i >= 0 && i < NEUQUANT_NET_SIZE);
    *blue = static_cast<uint8_t>(m_sorted[i][0]);
    *green = static_cast<uint8_t>(m_sorted[i][1]);
    *red = static_cast<uint8_t>(m_sorted[i][2]);
}
