// The one video player: opening a file through Media Foundation's source reader, reading due frames as RGBA, its clock and the Video_ calls.
#include "Files/Video/VideoPlayer.h"

#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Networking/AsyncRequestList.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/WideText.h"
#include "Files/Video/VideoAudioOutput.h"
#include "Files/Video/VideoLibrary.h"
#include "Platform/Console.h"

#include <d3d10.h>
#include <d3d11.h>
#include <mferror.h>
#include <propvarutil.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// MFStartup's version word and flags (full start).
constexpr ULONG kMFVersion = 0x20070;
constexpr DWORD kMFStartFull = 0;
// Media time is in 100-ns units: per millisecond, per microsecond.
constexpr double kTicksPerMillisecond = 10000.0;
// The frame clock's deltaTime is scaled by this into ticks: a 16667 microsecond frame moves the
// video clock on by 166670.
constexpr int64_t kTicksPerMicrosecond = 10;
// Characteristics bit of a source that can seek (MFMEDIASOURCE_CAN_SEEK).
constexpr uint32_t kCanSeek = 0x4;
// Bytes per decoded pixel (RGB32) and the row alignment the copy keeps.
constexpr uint32_t kPixelBytes = 4;
constexpr uint32_t kRowAlignment = 4;
// The reader's "first video / first audio stream" and "whole source" indices.
constexpr DWORD kFirstVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr DWORD kFirstAudio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
constexpr DWORD kMediaSource = static_cast<DWORD>(MF_SOURCE_READER_MEDIASOURCE);
constexpr DWORD kAnyStream = static_cast<DWORD>(MF_SOURCE_READER_ANY_STREAM);

// Built by the first open and kept after a video closes, so the next open uses it again. A failed
// open or Video_Shutdown destroys it.
std::unique_ptr<VideoPlayer> g_player;
// Exists only once ScanStreams has met an audio type, so null means there is no sound to queue or
// to set a gain on. It is dropped when a video ends, while the player object stays.
std::unique_ptr<VideoAudioOutput> g_audio;

// Clears the pointer after releasing it, so a second call on the same variable does nothing and
// cleanup code can run over pointers that were never filled.
template <typename T>
void Release(T*& p)
{
    if (p != nullptr) {
        p->Release();
        p = nullptr;
    }
}

// A failed open step: its text and the result code.
bool Fail(const char* text, HRESULT hr)
{
    ErrorConsole->Output("%s Error: %.2X.\n", text, static_cast<unsigned>(hr));
    // The constant false lets an open step log and leave in one statement, as in return Fail(...).
    return false;
}

void PostVideoEvent(const char* type)
{
    Async_PostEvent(CreateDsMap(1, "type", 0.0, type), kVideoEvent);
}

// The stride of a video type, stored on the type when it had to be computed.
uint32_t StrideOf(IMFMediaType* type, uint32_t width)
{
    UINT32 stored = 0;
    if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stored))) {
        // The attribute is stored unsigned but carries a signed stride, negative for bottom-up
        // rows. Only its size is kept: 0xFFFFEC00 is -5120 and gives 5120. Widening to 64 bits
        // before negating keeps the lowest 32-bit value from overflowing.
        const auto signedStride = static_cast<int32_t>(stored);
        return static_cast<uint32_t>(signedStride < 0 ? -static_cast<int64_t>(signedStride) : signedStride);
    }
    GUID subtype{};
    LONG computed = 0;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        FAILED(Video_MF().getStrideForBitmapInfoHeader(subtype.Data1, width, &computed))) {
        // Zero stands for an unknown stride: CopyFrame refuses it for every real width, and
        // ReadDueSamples asks for the type again at the next video sample.
        return 0;
    }
    type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(computed));
    return static_cast<uint32_t>(computed < 0 ? -static_cast<int64_t>(computed) : computed);
}

// Width and height from a type's frame size; false when missing or beyond the texture limit.
bool FrameSizeOf(IMFMediaType* type, int32_t* width, int32_t* height)
{
    UINT64 packed = 0;
    if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &packed))) {
        return false;
    }
    // The attribute packs the width in the high 32 bits and the height in the low 32:
    // 0x0000078000000438 is 1920 by 1080.
    const auto w = static_cast<uint32_t>(packed >> 32);
    const auto h = static_cast<uint32_t>(packed & 0xFFFFFFFFu);
    // The outputs are written only after this test, so a refused size leaves the caller's old
    // values in place.
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(kVideoMaxSide) || h > static_cast<uint32_t>(kVideoMaxSide)) {
        return false;
    }
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

// The current video type read again after the decoder changed it: stride and size.
void ReadCurrentVideoType(VideoPlayer* player)
{
    IMFMediaType* type = nullptr;
    if (FAILED(player->reader->GetCurrentMediaType(kFirstVideo, &type))) {
        return;
    }
    int32_t w = 0;
    int32_t h = 0;
    // A size that is refused keeps the previous width and height, and the stride below is then
    // worked out for that previous width.
    if (FrameSizeOf(type, &w, &h)) {
        player->width = w;
        player->height = h;
    }
    player->stride = StrideOf(type, static_cast<uint32_t>(player->width));
    type->Release();
}

// Asks the reader for RGB32 at the native size, which makes it put the decoder and colour
// conversion in place. FrameSizeOf must have filled the player's width and height first, because
// they go into the requested type.
bool SetVideoOutput(VideoPlayer* player, IMFMediaType* native)
{
    IMFMediaType* out = nullptr;
    HRESULT hr = Video_MF().createMediaType(&out);
    if (FAILED(hr)) {
        return Fail("Failed to create video output media type.", hr);
    }
    bool ok = false;
    if (FAILED(hr = out->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video))) {
        Fail("Failed to set video output media major type.", hr);
    } else if (FAILED(hr = out->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32))) {
        Fail("Failed to set video sub-type attribute on media type.", hr);
    } else if (FAILED(hr = MFSetAttributeSize(out, MF_MT_FRAME_SIZE, static_cast<UINT32>(player->width),
                                              static_cast<UINT32>(player->height)))) {
        Fail("Failed to copy video frame size attribute to media type.", hr);
    } else {
        UINT64 rate = 0;
        // The frame rate is optional: a native type without one goes straight on to
        // SetCurrentMediaType, and only a rate that was read but could not be stored stops the
        // open.
        if (SUCCEEDED(native->GetUINT64(MF_MT_FRAME_RATE, &rate)) && FAILED(hr = out->SetUINT64(MF_MT_FRAME_RATE, rate))) {
            Fail("Failed to copy video frame rate attribute to media type.", hr);
        } else if (FAILED(hr = player->reader->SetCurrentMediaType(kFirstVideo, nullptr, out))) {
            Fail("Failed to set output media type on source reader.", hr);
        } else {
            ok = true;
        }
    }
    out->Release();
    return ok;
}

// The sound track as 16-bit PCM; a file without sound passes.
bool SetAudioOutput(VideoPlayer* player)
{
    // Fetched only to learn whether an audio stream exists, so it is released at once without
    // being looked at.
    IMFMediaType* current = nullptr;
    if (FAILED(player->reader->GetCurrentMediaType(kFirstAudio, &current))) {
        return true;
    }
    current->Release();
    IMFMediaType* out = nullptr;
    HRESULT hr = Video_MF().createMediaType(&out);
    if (FAILED(hr)) {
        return Fail("Failed to set audio output media major type.", hr);
    }
    bool ok = false;
    if (FAILED(hr = out->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio))) {
        Fail("Failed to set audio output media major type.", hr);
    } else if (FAILED(hr = out->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM))) {
        Fail("Failed to set audio sub-type attribute on media type.", hr);
    } else if (FAILED(hr = player->reader->SetCurrentMediaType(kFirstAudio, nullptr, out))) {
        Fail("Failed to set output media type on source reader.", hr);
    } else {
        ok = true;
    }
    out->Release();
    if (!ok) {
        return false;
    }
    // The type requested above names only PCM and leaves channels, rate and sample size to the
    // reader. The complete type is read back here to learn what it settled on.
    IMFMediaType* chosen = nullptr;
    if (FAILED(hr = player->reader->GetCurrentMediaType(kFirstAudio, &chosen))) {
        return Fail("Failed to get audio media type", hr);
    }
    player->audioFormat.wFormatTag = WAVE_FORMAT_PCM;
    player->audioFormat.nChannels = static_cast<WORD>(MFGetAttributeUINT32(chosen, MF_MT_AUDIO_NUM_CHANNELS, 2));
    player->audioFormat.nSamplesPerSec = MFGetAttributeUINT32(chosen, MF_MT_AUDIO_SAMPLES_PER_SECOND, 44100);
    player->audioFormat.wBitsPerSample = static_cast<WORD>(MFGetAttributeUINT32(chosen, MF_MT_AUDIO_BITS_PER_SAMPLE, 16));
    // Bytes for one sample across all channels: 2 channels of 16 bits give 4, and at 44100 samples
    // a second the next line gives 176400 bytes a second.
    player->audioFormat.nBlockAlign = static_cast<WORD>(player->audioFormat.nChannels * player->audioFormat.wBitsPerSample / 8);
    player->audioFormat.nAvgBytesPerSec = player->audioFormat.nSamplesPerSec * player->audioFormat.nBlockAlign;
    chosen->Release();
    return true;
}

// The streams' major types: the last audio and video stream found become the player's.
HRESULT ScanStreams(VideoPlayer* player)
{
    // Neither loop has a bound of its own. MF_E_NO_MORE_TYPES ends the types of one stream, and
    // MF_E_INVALIDSTREAMNUMBER, returned for the first index past the last stream, ends the scan
    // with success.
    for (DWORD stream = 0;; ++stream) {
        for (DWORD index = 0;; ++index) {
            IMFMediaType* type = nullptr;
            HRESULT hr = player->reader->GetNativeMediaType(stream, index, &type);
            if (hr == MF_E_NO_MORE_TYPES) {
                break;
            }
            if (hr == MF_E_INVALIDSTREAMNUMBER) {
                return S_OK;
            }
            if (FAILED(hr)) {
                return hr;
            }
            GUID major{};
            hr = type->GetMajorType(&major);
            // Released before the result is tested, so the error return below cannot leak the
            // type.
            type->Release();
            if (FAILED(hr)) {
                return hr;
            }
            if (major == MFMediaType_Audio) {
                player->audioStream = static_cast<int32_t>(stream);
                // A stream can offer several audio types and a file several audio streams; the
                // test keeps the one output instead of rebuilding it for each.
                if (!g_audio) {
                    g_audio = std::make_unique<VideoAudioOutput>();
                }
            } else if (major == MFMediaType_Video) {
                player->videoStream = static_cast<int32_t>(stream);
            }
        }
    }
}

// Both values are optional. The variant's type is checked before its union is read, and a value
// that is missing or of another type leaves the player's field as it was.
void ReadPresentation(VideoPlayer* player)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    if (SUCCEEDED(player->reader->GetPresentationAttribute(kMediaSource, MF_PD_DURATION, &value)) &&
        value.vt == VT_UI8) {
        player->duration = static_cast<int64_t>(value.uhVal.QuadPart);
    }
    // Clearing also resets the variant to empty, which makes it fit for the second query.
    PropVariantClear(&value);
    if (SUCCEEDED(player->reader->GetPresentationAttribute(kMediaSource, MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS,
                                                          &value)) &&
        value.vt == VT_UI4) {
        player->characteristics = value.ulVal;
    }
    PropVariantClear(&value);
}

// The steps depend on their order: the native size feeds the output type, and the output types are
// set before the streams are scanned. A false result leaves the cleanup to OpenReader, which frees
// the whole player.
bool OpenSteps(VideoPlayer* player)
{
    IMFMediaType* native = nullptr;
    // This fails for a file without a video stream, so a file with sound alone is refused here.
    HRESULT hr = player->reader->GetCurrentMediaType(kFirstVideo, &native);
    if (FAILED(hr)) {
        return Fail("Error retrieving current media type from first video stream.", hr);
    }
    bool ok = FrameSizeOf(native, &player->width, &player->height);
    if (!ok) {
        Fail("Unable to retrieve frame size from video", E_FAIL);
    }
    ok = ok && SetVideoOutput(player, native);
    native->Release();
    if (!ok || !SetAudioOutput(player)) {
        return false;
    }
    player->SetState(kVideoOpened);
    ReadPresentation(player);
    // The player may have served an earlier file, so the old sound stream index is cleared before
    // the scan; it stays -1 for a file without sound.
    player->audioStream = -1;
    // Zero makes the first video sample read the current type again, so stride and size come from
    // what the reader really delivers.
    player->stride = 0;
    hr = ScanStreams(player);
    if (FAILED(hr)) {
        return Fail("Failed to read the video's streams.", hr);
    }
    return true;
}

// Everything a failed open made, freed: the sound track, the reader, Media Foundation, the player.
void FreeFailedPlayer()
{
    ErrorConsole->Output("Video player being freed\n");
    g_audio.reset();
    // MFShutdown has to match a successful MFStartup, so it is skipped when startup failed.
    if (g_player->mfStarted) {
        Video_MF().shutdown();
    }
    g_player.reset();
}

// A new player (MFStartup) or the closed one again; false when one is still open.
bool PreparePlayer()
{
    // An ending video still counts as open: a new one is accepted only after Video_Update has
    // moved the state to closed.
    if (g_player && g_player->state.load() != kVideoClosed) {
        ErrorConsole->Output("Please close video player before attempting to play a new one\n");
        return false;
    }
    if (!g_player) {
        // Media Foundation is started once per player object, not once per file. A reused player
        // skips this, which keeps one startup matched by one shutdown.
        g_player = std::make_unique<VideoPlayer>();
        g_player->mfStarted = SUCCEEDED(Video_MF().startup(kMFVersion, kMFStartFull));
    }
    g_player->ReleaseReader();
    // The value -1 differs from the starting volume of 1.0, so Video_Update passes the gain on to
    // a newly made sound output.
    g_player->appliedVolume = -1.0;
    g_player->volume = 1.0;
    return true;
}

// The source reader of a file, with hardware transforms and the renderer's device.
HRESULT CreateReader(const wchar_t* path, IMFSourceReader** out)
{
    // One chain of steps in which hr carries the first failure past all the later ones to the
    // shared cleanup below. The pointers start null so that cleanup can tell what was made.
    const VideoMFCalls& mf = Video_MF();
    IMFSourceResolver* resolver = nullptr;
    IUnknown* object = nullptr;
    IMFMediaSource* source = nullptr;
    IMFAttributes* attributes = nullptr;
    IMFDXGIDeviceManager* manager = nullptr;
    HRESULT hr = mf.createSourceResolver(&resolver);
    MF_OBJECT_TYPE kind = MF_OBJECT_INVALID;
    UINT token = 0;
    // Without a device the reader is still created, just with no D3D manager among its attributes.
    ID3D11Device* device = GR_D3D_Device().device;
    if (FAILED(hr)) {
        Fail("MFCreateSourceResolver failed.", hr);
    } else if (FAILED(hr = resolver->CreateObjectFromURL(path, MF_RESOLUTION_MEDIASOURCE, nullptr, &kind, &object))) {
        Fail("Failed to create media source resolver for file.", hr);
    } else if (FAILED(hr = object->QueryInterface(IID_PPV_ARGS(&source)))) {
        Fail("Failed to create media file source.", hr);
    } else if (FAILED(hr = mf.createAttributes(&attributes, 3))) {
        Fail("Failed to create attributes object for video reader.", hr);
    } else if (FAILED(hr = attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1))) {
        Fail("Failed to set hardware transforms attribute type for reader config.", hr);
    } else if (FAILED(hr = attributes->SetUINT32(MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING, 1))) {
        Fail("Failed to set enable advanced video processing attribute type for reader config.", hr);
    } else if (FAILED(hr = mf.createDXGIDeviceManager(&token, &manager))) {
        Fail("MFCreateDXGIDeviceManager Failed ", hr);
    } else if (device != nullptr && FAILED(hr = manager->ResetDevice(device, token))) {
        Fail("MFCreateDXGIDeviceManager Failed to reset device", hr);
    } else if (device != nullptr && FAILED(hr = attributes->SetUnknown(MF_SOURCE_READER_D3D_MANAGER, manager))) {
        Fail("Failed to set D3D Manager for Video", hr);
    } else if (FAILED(hr = mf.createSourceReaderFromMediaSource(source, attributes, out))) {
        Fail("Error creating media source reader.", hr);
    } else if (device != nullptr) {
        // The reader may use the device from its own threads while the renderer draws with it, so
        // the device's multithread protection is turned on. If that cannot be done the open fails,
        // although the reader already exists.
        ID3D10Multithread* multithread = nullptr;
        if (FAILED(hr = device->QueryInterface(IID_PPV_ARGS(&multithread)))) {
            Fail("Failed to query for d3d10 device.", hr);
        } else {
            multithread->SetMultithreadProtected(TRUE);
            multithread->Release();
        }
    }
    if (FAILED(hr)) {
        // The caller must pass in a null pointer, because a failure before the reader is made
        // still comes through here.
        Release(*out);
    }
    Release(manager);
    Release(attributes);
    // A media source must be shut down explicitly, releasing it is not enough. After a success the
    // reader takes care of that, so it is done here only on failure.
    if (source != nullptr && FAILED(hr)) {
        source->Shutdown();
    }
    Release(source);
    Release(object);
    Release(resolver);
    return hr;
}

// The sample's bytes locked as one buffer for the call.
template <typename F>
bool WithLockedBytes(IMFSample* sample, F use)
{
    // Returns what the callback returned, or false when the sample could not be joined or locked.
    // The byte pointer is valid only inside the callback, since the buffer is unlocked straight
    // after it.
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) {
        return false;
    }
    BYTE* bytes = nullptr;
    DWORD length = 0;
    bool ok = false;
    if (SUCCEEDED(buffer->Lock(&bytes, nullptr, &length))) {
        ok = use(bytes, length);
        buffer->Unlock();
    }
    buffer->Release();
    return ok;
}

// The result of the lock is ignored: a sound sample that cannot be read is dropped and the video
// plays on. The rate and channel count are those SetAudioOutput read back from the reader.
void QueueSound(VideoPlayer* player, IMFSample* sample)
{
    if (!g_audio) {
        return;
    }
    WithLockedBytes(sample, [player](const BYTE* bytes, DWORD length) {
        if (length > 0) {
            g_audio->Queue(bytes, static_cast<int32_t>(length), static_cast<int32_t>(player->audioFormat.nSamplesPerSec),
                           player->audioFormat.nChannels);
        }
        return true;
    });
}

void RestartFromTop(VideoPlayer* player)
{
    PROPVARIANT at;
    InitPropVariantFromInt64(0, &at);
    const HRESULT hr = player->reader->SetCurrentPosition(GUID_NULL, at);
    PropVariantClear(&at);
    if (FAILED(hr)) {
        Fail("Failed to reset source reader position.", hr);
    }
    // The clock goes back together with the reader. After a 10 second clip the target is near
    // 100000000 ticks, and if it stayed there the next pass would rush through the whole clip to
    // catch up.
    player->position = 0;
    player->target = 0;
}

// Only a changed current type has an effect beyond the log. It is looked up on the first video
// stream, whichever stream raised the flag.
void NoteFlags(VideoPlayer* player, DWORD flags, DWORD stream)
{
    if ((flags & MF_SOURCE_READERF_NEWSTREAM) != 0) {
        ErrorConsole->Output("New stream detected in VideoPlayer index:%d\n", static_cast<int>(stream));
    }
    if ((flags & MF_SOURCE_READERF_NATIVEMEDIATYPECHANGED) != 0) {
        ErrorConsole->Output("Native type changed in VideoPlayer index:%d\n", static_cast<int>(stream));
    }
    if ((flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) != 0) {
        ErrorConsole->Output("Current type changed in VideoPlayer index:%d\n", static_cast<int>(stream));
        ReadCurrentVideoType(player);
    }
}

// Reads samples until the clock's frame is held (or the stream ends or fails).
void ReadDueSamples(VideoPlayer* player)
{
    // With frames of 400000 ticks and a target of 1000000, the frames ending at 400000 and 800000
    // are replaced in turn and the one ending at 1200000 is kept. Late frames are skipped this
    // way, while the sound met on the way is still queued.
    for (;;) {
        DWORD stream = 0;
        DWORD flags = 0;
        LONGLONG timestamp = 0;
        IMFSample* sample = nullptr;
        if (FAILED(player->reader->ReadSample(kAnyStream, 0, &stream, &flags, &timestamp, &sample))) {
            return;
        }
        bool stop = false;
        // Only the picture's end ends or loops the video: a shorter sound track ends first.
        if ((flags & MF_SOURCE_READERF_ENDOFSTREAM) != 0 && static_cast<int32_t>(stream) == player->videoStream) {
            if (player->loop) {
                RestartFromTop(player);
            } else {
                // Only marks the end. Video_Update does the teardown, so the held last frame can
                // still be copied in this pass.
                player->SetState(kVideoEnding);
                stop = true;
            }
        }
        NoteFlags(player, flags, stream);
        // A read may succeed without a sample, for example at the end of a stream or at a gap. The
        // loop leaves here and the next Video_ReadFrame goes on reading.
        if (sample == nullptr) {
            return;
        }
        // Video_Update moves the clock only once this is set, so the time before the first sample
        // does not count as playing time.
        player->started = true;
        if (static_cast<int32_t>(stream) == player->videoStream) {
            LONGLONG length = 0;
            sample->GetSampleDuration(&length);
            if (player->stride == 0) {
                ReadCurrentVideoType(player);
            }
            // Position is the end of the held frame, not its start, so the frame stays current
            // until the target reaches that end.
            player->position = timestamp + length;
            Release(player->heldSample);
            // The player takes over the sample's reference here, so this branch must not release
            // it; the other branch does.
            player->heldSample = sample;
            stop = stop || player->position > player->target;
        } else {
            if (static_cast<int32_t>(stream) == player->audioStream) {
                QueueSound(player, sample);
            }
            sample->Release();
        }
        if (stop) {
            return;
        }
    }
}

// One row of B, G, R, X pixels as R, G, B, 255, a 32-bit word at a time (the compiler vectorises it).
void SwizzleRow(const BYTE* in, uint8_t* out, int32_t width)
{
    // Bytes 10 20 30 00 (hex) load as 0x00302010 and become 0xFF102030, stored as 30 20 10 FF. The
    // copies through memcpy need no alignment of either buffer.
    for (int32_t x = 0; x < width; ++x) {
        uint32_t p = 0;
        std::memcpy(&p, in + static_cast<size_t>(x) * kPixelBytes, sizeof(p));
        const uint32_t rgba = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
        std::memcpy(out + static_cast<size_t>(x) * kPixelBytes, &rgba, sizeof(rgba));
    }
}

// BGRX rows into RGBA; only when every row the size asks for lies inside the locked bytes.
bool CopyFrame(const VideoPlayer* player, const BYTE* bytes, DWORD length, uint8_t* pixels, int32_t width, int32_t height)
{
    // Rounds down to whole pixels, so a stride of 5122 steps by 5120. The output rows have no
    // padding, so pixels must hold width * height * 4 bytes.
    const uint64_t rowStep = player->stride / kRowAlignment * kRowAlignment;
    const uint64_t rowBytes = static_cast<uint64_t>(width) * kPixelBytes;
    // The last row needs only its pixels, not a full stride: 2 rows of 1270 pixels at a stride of
    // 5120 need 5120 + 5080 = 10200 bytes. Testing the height first keeps height - 1 from going
    // below zero.
    if (width <= 0 || height <= 0 || rowStep < rowBytes ||
        static_cast<uint64_t>(length) < static_cast<uint64_t>(height - 1) * rowStep + rowBytes) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        SwizzleRow(bytes + static_cast<uint64_t>(y) * rowStep, pixels + static_cast<uint64_t>(y) * rowBytes, width);
    }
    return true;
}

// The open steps on the prepared player, which takes the reader; a failure frees the player.
bool OpenReader(IMFSourceReader* reader);

}  // namespace

VideoPlayer::~VideoPlayer()
{
    ReleaseReader();
}

void VideoPlayer::ReleaseReader()
{
    Release(heldSample);
    Release(reader);
}

void VideoPlayer_Open(const char* path)
{
    // The libraries must be loaded first, because PreparePlayer calls startup through the bound
    // function pointers, which are null until then.
    if (!Video_LoadLibraries() || !PreparePlayer()) {
        return;
    }
    const std::wstring wide = WideText_FromUTF8(path);
    IMFSourceReader* reader = nullptr;
    if (FAILED(CreateReader(wide.c_str(), &reader))) {
        ErrorConsole->Output("Failed to get file video source.\n");
        FreeFailedPlayer();
        return;
    }
    OpenReader(reader);
}

bool VideoPlayer_OpenWithReader(IMFSourceReader* reader)
{
    SUPPORT_ASSERT(reader != nullptr);
    if (!Video_LoadLibraries() || !PreparePlayer()) {
        reader->Release();
        return false;
    }
    return OpenReader(reader);
}

namespace {

bool OpenReader(IMFSourceReader* reader)
{
    // From here the player owns the reader, so freeing the player on a failed step releases it
    // too.
    g_player->reader = reader;
    if (!OpenSteps(g_player.get())) {
        FreeFailedPlayer();
        return false;
    }
    // Only an open that succeeded announces a start: a failed one never plays nor ends.
    PostVideoEvent("video_start");
    g_player->position = 0;
    g_player->target = 0;
    g_player->started = false;
    // Set last, after the clock is back at zero. Position and target being equal makes the first
    // Video_ReadFrame fetch a frame at once.
    g_player->SetState(kVideoPlaying);
    return true;
}

}  // namespace

int32_t Video_ReadFrame(uint8_t* pixels, int32_t width, int32_t height)
{
    VideoPlayer* player = g_player.get();
    if (player == nullptr || player->reader == nullptr) {
        return kVideoFrameFailed;
    }
    // A position beyond the target means the held frame is still showing, so the caller keeps its
    // pixels. While paused nothing is read, not even after a seek.
    if (player->state.load() == kVideoPaused || player->position > player->target) {
        return kVideoFrameSame;
    }
    ReadDueSamples(player);
    // Nothing is held until the first video sample arrives. Later, if no newer frame came, the
    // held one is copied again and reported as new.
    if (player->heldSample == nullptr) {
        return kVideoFrameSame;
    }
    const bool copied = WithLockedBytes(player->heldSample, [&](const BYTE* bytes, DWORD length) {
        return CopyFrame(player, bytes, length, pixels, width, height);
    });
    return copied ? kVideoFrameNew : kVideoFrameFailed;
}

void Video_Update()
{
    VideoPlayer* player = g_player.get();
    if (player == nullptr) {
        return;
    }
    if (player->volume != player->appliedVolume && g_audio) {
        g_audio->SetGain(player->volume);
    }
    if (player->state.load() == kVideoPlaying && player->started) {
        // The clock runs only while playing, so a pause holds it still and resuming goes on from
        // the same point.
        player->target += Run_GetClock().deltaTime * kTicksPerMicrosecond;
    }
    // Both the natural end and Video_Close arrive here. Moving to closed first makes this run once
    // per video, so video_end is posted once; Media Foundation stays started for the next open.
    if (player->state.load() == kVideoEnding) {
        player->SetState(kVideoClosed);
        g_audio.reset();
        player->ReleaseReader();
        PostVideoEvent("video_end");
    }
}

void Video_Close()
{
    // Only asks for the end: the reader and sound stay until the next Video_Update. The test keeps
    // a closed video from ending a second time.
    if (g_player && g_player->state.load() != kVideoClosed) {
        g_player->SetState(kVideoEnding);
    }
}

void Video_Pause()
{
    if (g_player) {
        // The exchange succeeds only from playing, so a pause cannot overwrite an ending or closed
        // state and bring a finished video back.
        uint32_t expected = kVideoPlaying;
        g_player->state.compare_exchange_strong(expected, kVideoPaused);
    }
}

void Video_Resume()
{
    if (g_player) {
        uint32_t expected = kVideoPaused;
        g_player->state.compare_exchange_strong(expected, kVideoPlaying);
    }
}

void Video_SetLoop(double value)
{
    if (g_player) {
        g_player->loop = value > 0.5;
    }
}

void Video_SeekTo(double milliseconds)
{
    VideoPlayer* player = g_player.get();
    if (player == nullptr || player->reader == nullptr || (player->characteristics & kCanSeek) == 0) {
        ErrorConsole->Output("Error seeking video (No capability)\n");
        return;
    }
    // 1500 milliseconds become 15000000 ticks. A number the conversion cannot represent is
    // reported and leaves the playback position alone.
    int64_t ticks = Real_ToInt64Truncated(milliseconds * kTicksPerMillisecond);
    if (ticks == INT64_TRUNCATION_INVALID) {
        ErrorConsole->Output("Error seeking video Error: %.2X.\n", static_cast<unsigned>(E_INVALIDARG));
        return;
    }
    ticks = ticks < 0 ? 0 : ticks;
    PROPVARIANT at;
    InitPropVariantFromInt64(ticks, &at);
    const HRESULT hr = player->reader->SetCurrentPosition(GUID_NULL, at);
    PropVariantClear(&at);
    if (FAILED(hr)) {
        ErrorConsole->Output("Error seeking video Error: %.2X.\n", static_cast<unsigned>(hr));
        return;
    }
    // Setting both to the same point makes the next read due at once and lets the clock run on
    // from there. After a failed seek neither changes.
    player->position = ticks;
    player->target = ticks;
}

void Video_SetVolume(double value)
{
    if (!g_player || value == g_player->appliedVolume) {
        return;
    }
    // Remembered even without a sound output, so that Video_Update can apply it when there is one.
    g_player->volume = value;
    if (g_audio) {
        g_audio->SetGain(value);
    }
}

double Video_GetDuration()
{
    return g_player ? static_cast<double>(g_player->duration) / kTicksPerMillisecond : 0.0;
}

double Video_GetPosition()
{
    // This is the end time of the held frame, or the point of the last seek or restart, so it
    // moves in steps of a frame.
    return g_player ? static_cast<double>(g_player->position) / kTicksPerMillisecond : 0.0;
}

double Video_GetStatus()
{
    if (!g_player) {
        return 0.0;
    }
    // Scripts get their own numbering: the paused state 5 is reported as 3, and new, ending and
    // closed all read as 0.
    switch (g_player->state.load()) {
    case kVideoOpened:
        return 1.0;
    case kVideoPlaying:
        return 2.0;
    case kVideoPaused:
        return 3.0;
    default:
        return 0.0;
    }
}

double Video_GetFormat()
{
    return 0.0;
}

double Video_IsLooping()
{
    return g_player && g_player->loop ? 1.0 : 0.0;
}

double Video_GetVolume()
{
    if (!g_player || !g_audio) {
        return 1.0;
    }
    // The gain is reported only while the voice plays; a silent voice reads as 0, and a missing
    // output as 1.
    return g_audio->VoicePlaying() ? g_audio->gain : 0.0;
}

double Video_GetErrorState()
{
    // An ending video still gives 0; -1 starts when Video_Update has closed it, or when there is
    // no player.
    return !g_player || g_player->state.load() == kVideoClosed ? -1.0 : 0.0;
}

double Video_GetWidth()
{
    // The size outlives the video: a closed player keeps the last one until another open.
    return g_player ? g_player->width : 0.0;
}

double Video_GetHeight()
{
    return g_player ? g_player->height : 0.0;
}

void Video_Shutdown()
{
    if (!g_player) {
        return;
    }
    // The sound output, the reader and the held sample go while Media Foundation is still running,
    // and only then is it shut down. No video_end is posted on this path.
    g_audio.reset();
    g_player->ReleaseReader();
    if (g_player->mfStarted) {
        Video_MF().shutdown();
    }
    g_player.reset();
}

VideoPlayer* Video_GetPlayer()
{
    // The pointer stays owned here and dies with a failed open or Video_Shutdown, so callers
    // should fetch it afresh instead of keeping it.
    return g_player.get();
}

VideoAudioOutput* Video_GetAudioOutput()
{
    return g_audio.get();
}
