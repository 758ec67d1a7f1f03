// Vorbis from a file: adapters from the decoder's 64-bit callbacks to the platform's 32-bit ones, open and info.
#include "KVAL/src/VorbisFileStream.h"
#include "KVAL/src/KVALPlatform.h"

#include <cstdint>

namespace {

// The platform's file calls as the first file stream found them.
const KVALFilesystemFunctions& StreamFiles()
{
    static const KVALFilesystemFunctions files = KVAL_Files();
    return files;
}

size_t AdaptRead(void* buffer, size_t size, size_t count, void* file)
{
    return StreamFiles().Read(buffer, size, count, file);
}

// An offset the platform's 32-bit seek cannot express fails instead of wrapping.
int AdaptSeek(void* file, ogg_int64_t offset, int origin)
{
    if (offset < INT32_MIN || offset > INT32_MAX) {
        return -1;
    }
    return StreamFiles().Seek(file, int32_t(offset), origin);
}

int AdaptClose(void* file) { return StreamFiles().Close(file); }

long AdaptTell(void* file) { return long(StreamFiles().Tell(file)); }

int QueryOpened(void* file, void* user)
{
    OggVorbis_File decoder{};
    const int result = ov_open_callbacks(file, &decoder, nullptr, 0, VorbisFileStream::FileCallbacks());
    if (result != 0) {
        StreamFiles().Close(file);
        KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to open file stream: %s\n", Vorbis_ErrorText(result));
        return 0;
    }
    VorbisStream::ReadInfo(&decoder, static_cast<StreamInfo*>(user), nullptr);
    ov_clear(&decoder);
    return 0;
}

int QueryFailed(void*)
{
    KVAL_Log(KVAL_LOG_ERROR, "Error: Failed to open file stream\n");
    return 0;
}

}  // namespace

ov_callbacks VorbisFileStream::FileCallbacks() { return {AdaptRead, AdaptSeek, AdaptClose, AdaptTell}; }

VorbisFileStream::VorbisFileStream(const char* path) : m_Path(path ? path : "") {}

void VorbisFileStream::Open()
{
    m_State = StreamState::Opening;
    StreamFiles().Open(m_Path.c_str(), this, Opened, OpenFailed);
}

int VorbisFileStream::Opened(void* file, void* user)
{
    auto* stream = static_cast<VorbisFileStream*>(user);
    const int result = ov_open_callbacks(file, &stream->m_Decoder, nullptr, 0, FileCallbacks());
    if (result != 0) {
        // The failed open cleared the decoder; the handle is still ours.
        StreamFiles().Close(file);
        stream->Fail(Vorbis_ErrorText(result));
        return 0;
    }
    stream->m_Source = reinterpret_cast<uintptr_t>(file);
    stream->OpenedDecoder();
    return 0;
}

int VorbisFileStream::OpenFailed(void* user)
{
    static_cast<VorbisFileStream*>(user)->Fail("Failed to open file stream\n");
    return 0;
}

void VorbisFileStream::QueryInfo(const char* path, StreamInfo* out)
{
    StreamFiles().Open(path, out, QueryOpened, QueryFailed);
}
