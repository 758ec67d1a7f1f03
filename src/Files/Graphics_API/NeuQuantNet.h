// NeuQuantNet: the neural-network colour quantiser that learns a 256-colour palette from a frame's pixels.
#pragma once

#include <cstdint>

// Palette entries, and the reserved ones: black, white and the background (the first sampled colour).
constexpr int32_t NEUQUANT_NET_SIZE = 256;
constexpr int32_t NEUQUANT_SPECIALS = 3;
constexpr int32_t NEUQUANT_BACKGROUND = 2;
// Frames smaller than this cannot be stepped through with the sampling primes.
constexpr int32_t NEUQUANT_MIN_PIXELS = 503;
// One pixel in this many is learnt from.
constexpr int32_t NEUQUANT_SAMPLE_FACTOR = 30;

class NeuQuantNet {
public:
    // pixels: count pixels of 4 bytes, red in the lowest byte; not copied (it must outlive Learn).
    NeuQuantNet(const uint8_t* pixels, int32_t count, int32_t sampleFactor);

    void Learn();
    // The network as integers sorted by green, with the green index for Search.
    void BuildIndex();
    // Sorted position of the closest palette colour.
    int32_t Search(int32_t blue, int32_t green, int32_t red) const;
    // Sorted entry i: red, green, blue (after BuildIndex).
    void GetColour(int32_t i, uint8_t* red, uint8_t* green, uint8_t* blue) const;

    // The winning entry of one sample (biased towards rarely chosen entries); exposed for tests.
    int32_t Contest(double blue, double green, double red);

private:
    void MoveWinner(int32_t winner, double alpha, double blue, double green, double red);
    void MoveNeighbours(int32_t rad, int32_t winner, double alpha, double blue, double green, double red);
    void ConvertToIntegers();

    const uint8_t* m_pixels;
    int32_t m_count;
    int32_t m_sampleFactor;
    double m_network[NEUQUANT_NET_SIZE][3];  // blue, green, red
    double m_bias[NEUQUANT_NET_SIZE];
    double m_frequency[NEUQUANT_NET_SIZE];
    int32_t m_sorted[NEUQUANT_NET_SIZE][4];  // blue, green, red, network index
    int32_t m_greenIndex[NEUQUANT_NET_SIZE];
};
