// Turns captured packets (16-bit or float, mono or stereo, any rate) into 16-bit mono samples at 16000 Hz.
#pragma once

#include <cstdint>

// The rate recorded samples are delivered at.
constexpr uint32_t kCaptureOutputRate = 16000;
// Positions advance in 1/16384ths of an input frame.
constexpr uint32_t kCaptureFractionBits = 14;

class CaptureConverter {
public:
    // False for a layout it cannot convert (more than two channels, or bits other than 16 and 32).
    static bool Handles(uint32_t channels, uint32_t bits);

    CaptureConverter(uint32_t rate, uint32_t channels, uint32_t bits);
    // A new packet starts at its first frame.
    void StartPacket();
    // Converts the frames of one slice of a packet from the current position on into out; returns
    // the samples written. It stops when out is full (call again with the same slice) or when the
    // position passes the slice (the rest carries into the next slice of the packet).
    uint32_t Convert(const uint8_t* frames, uint32_t count, int16_t* out, uint32_t capacity);
    // Whether the last Convert used up its slice.
    bool SliceDone() const { return m_SliceDone; }
    uint32_t Step() const { return m_Step; }

private:
    int16_t Sample(const uint8_t* frames, uint32_t index) const;

    uint32_t m_Channels;
    uint32_t m_Bits;
    uint32_t m_Step;
    uint32_t m_Position = 0;
    uint32_t m_Fraction = 0;
    bool m_SliceDone = false;
};
