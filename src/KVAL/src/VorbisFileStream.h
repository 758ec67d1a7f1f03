// A Vorbis sound streamed from a file through the platform's file calls.
#pragma once

#include "KVAL/src/VorbisStream.h"

#include <string>

class VorbisFileStream : public VorbisStream {
public:
    explicit VorbisFileStream(const char* path);

    void Open() override;

    // Reads only the format and lengths; out stays as it was on a failure, which is logged.
    static void QueryInfo(const char* path, StreamInfo* out);
    // The decoder's callbacks over the platform's file calls (copied once, on first use).
    static ov_callbacks FileCallbacks();

private:
    static int Opened(void* file, void* user);
    static int OpenFailed(void* user);

    std::string m_Path;
};
