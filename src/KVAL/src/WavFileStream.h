// A streamed sound read from an uncompressed PCM WAV file through the platform file calls.
#pragma once

#include "KVAL/src/CompressedAudioStream.h"
#include "KVAL/src/WavHeader.h"

#include <string>

class WavFileStream : public CompressedAudioStream {
public:
    explicit WavFileStream(const char* path);
    ~WavFileStream() override;

    void Open() override;
    void Close() override;
    void Fail(const char* message) override;
    void Read(QueueBuffer* block) override;
    // Negative times land on the first frame, times past the end on the end.
    void Seek(double seconds) override;

    // Reads only the header: out gets duration, rate and channels, or stays as it was (a level-2 line).
    static void QueryInfo(const char* path, StreamInfo* out);

private:
    static int Opened(void* file, void* user);
    static int OpenFailed(void* user);
    // Closes the file when one is held and clears the header.
    void Release();
    // The frame the file position stands at, after a seek.
    int64_t FrameAtFilePosition();

    std::string m_Path;
    WavHeader m_Header;
    // Bytes of the data chunk before the file position.
    int64_t m_DataBytes = 0;
};
