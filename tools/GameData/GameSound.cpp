// The game's music: a WAV synthesised at build time that loops without a seam.
#include "GameSound.h"

#include <cmath>
#include <string>

namespace {

// Low rate and one channel keep the file small; whole-hertz voices over whole seconds loop cleanly.
constexpr uint32_t SAMPLE_RATE = 22050;
constexpr uint16_t BITS = 16;
// A soft minor chord (A3, C4, E4 rounded to whole hertz), quiet enough to sit under play.
constexpr double VOICES_HZ[] = {220.0, 262.0, 330.0};
constexpr double LEVEL = 0.5;  // the mix never passes half of full scale
constexpr double PI = 3.14159265358979323846;

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<uint8_t>(value >> (8 * k)));
    }
}

void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::vector<uint8_t> GameSound_MakeMusic()
{
    const uint32_t samples = SAMPLE_RATE * GAME_MUSIC_SECONDS;
    const uint32_t dataBytes = samples * (BITS / 8);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, 1);  // mono
    PutU32(out, SAMPLE_RATE);
    PutU32(out, SAMPLE_RATE * (BITS / 8));
    PutU16(out, BITS / 8);
    PutU16(out, BITS);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (uint32_t n = 0; n < samples; ++n) {
        const double t = static_cast<double>(n) / SAMPLE_RATE;
        double value = 0.0;
        for (double hz : VOICES_HZ) {
            value += std::sin(2.0 * PI * hz * t);
        }
        const double scaled = value * LEVEL / std::size(VOICES_HZ) * 32767.0;
        PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(scaled))));
    }
    return out;
}
