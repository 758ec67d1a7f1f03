// The Ogg Vorbis stream over Tremor shared by the memory and file readers: info, reads, loops and seeks.
#pragma once

#include "KVAL/src/CompressedAudioStream.h"

#include <tremor/ivorbisfile.h>

// The text of a vorbisfile result code.
const char* Vorbis_ErrorText(int code);

class VorbisStream : public CompressedAudioStream {
public:
    ~VorbisStream() override;

    void Close() override;
    void Fail(const char* message) override;
    // Ends the Read in Ready when less than one frame is free, and in Ended where a later link of a
    // chained file changes the rate or the channels.
    void Read(QueueBuffer* block) override;
    void Seek(double seconds) override;

    // Format and lengths of an opened decoder into info; a problem fails the stream, or is logged
    // without one. False on a problem.
    static bool ReadInfo(OggVorbis_File* decoder, StreamInfo* info, VorbisStream* stream);
    static void ReportError(VorbisStream* stream, const char* text);

protected:
    // After a successful ov_open_callbacks: Ready, then the info.
    void OpenedDecoder();

    OggVorbis_File m_Decoder{};
};
