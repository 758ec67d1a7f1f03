// What the WAV reader keeps of a RIFF/WAVE file's header, and its parse through the platform file calls.
#pragma once

#include <cstdint>
#include <string>

class WavHeader {
public:
    // Reads and checks the header from the file's current position (its start); on a failure the
    // first message is kept and File is cleared (the caller closes the file).
    void Parse(void* file);
    // All numbers 0, no file, no message.
    void Clear();

    uint32_t riffId = 0;
    uint32_t riffSize = 0;
    uint32_t waveId = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataSize = 0;
    uint32_t dataOffset = 0;
    void* file = nullptr;
    std::string errorMessage;

private:
    // Reads the 16 format bytes of a 'fmt ' chunk of chunkSize bytes and checks them; false on a message.
    bool ParseFormat(uint32_t chunkSize);
    // Moves past bytes of chunk content and the pad byte of an odd chunk; false when that passes the
    // file's end, which ends the walk.
    bool Skip(uint32_t bytes, uint32_t chunkSize);
    bool Refuse(const char* message);

    int64_t m_FileSize = 0;
};
