// The video tests' source reader over scripted samples.
#include "FakeSourceReader.h"

#include <mferror.h>

#include <cstring>

namespace {

using CreateSampleFn = HRESULT(WINAPI*)(IMFSample**);
using CreateBufferFn = HRESULT(WINAPI*)(DWORD, IMFMediaBuffer**);
using CreateTypeFn = HRESULT(WINAPI*)(IMFMediaType**);

// The three pointers are null until FakeReader_BindPlatform succeeds. The type and sample makers
// below call them without a check, so binding must come before the first sample or type is asked
// for.
CreateSampleFn g_createSample = nullptr;
CreateBufferFn g_createBuffer = nullptr;
CreateTypeFn g_createType = nullptr;

constexpr DWORD kVideoIndex = 0;
constexpr DWORD kAudioIndex = 1;

// Makes a new type on each call, and the caller owns its one reference. The player reads the
// picture's size and row length from here, so a test changes them through the setup alone.
IMFMediaType* VideoType(const FakeReaderSetup& setup)
{
    IMFMediaType* type = nullptr;
    g_createType(&type);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
    // Width goes in the upper 32 bits and height in the lower: 4 x 2 becomes 0x0000000400000002.
    // The cast comes before the shift because shifting a 32-bit width by 32 is undefined.
    type->SetUINT64(MF_MT_FRAME_SIZE, (static_cast<UINT64>(setup.width) << 32) | setup.height);
    // The attribute is unsigned but carries a signed stride; the cast keeps the bits, so a
    // negative stride for bottom-up rows survives.
    type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(setup.stride));
    return type;
}

IMFMediaType* AudioType(const FakeReaderSetup& setup)
{
    IMFMediaType* type = nullptr;
    g_createType(&type);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, setup.channels);
    type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, setup.rate);
    type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    return type;
}

}  // namespace

bool FakeReader_BindPlatform()
{
    // Only looks the module up: it neither loads it nor holds a reference. The result is false
    // until something else has loaded mfplat.dll.
    HMODULE platform = GetModuleHandleW(L"mfplat.dll");
    if (platform == nullptr) {
        return false;
    }
    g_createSample = reinterpret_cast<CreateSampleFn>(reinterpret_cast<void*>(GetProcAddress(platform, "MFCreateSample")));
    g_createBuffer =
        reinterpret_cast<CreateBufferFn>(reinterpret_cast<void*>(GetProcAddress(platform, "MFCreateMemoryBuffer")));
    g_createType = reinterpret_cast<CreateTypeFn>(reinterpret_cast<void*>(GetProcAddress(platform, "MFCreateMediaType")));
    return g_createSample != nullptr && g_createBuffer != nullptr && g_createType != nullptr;
}

// Returns a sample with one reference, which passes to whoever receives it from ReadSample.
IMFSample* FakeReader_MakeSample(const FakeSample& s)
{
    IMFSample* sample = nullptr;
    IMFMediaBuffer* buffer = nullptr;
    g_createSample(&sample);
    g_createBuffer(static_cast<DWORD>(s.bytes.size()), &buffer);
    BYTE* bytes = nullptr;
    buffer->Lock(&bytes, nullptr, nullptr);
    std::memcpy(bytes, s.bytes.data(), s.bytes.size());
    buffer->Unlock();
    // A new memory buffer has a current length of 0 whatever was copied into it; without this the
    // reader of the sample would see no data.
    buffer->SetCurrentLength(static_cast<DWORD>(s.bytes.size()));
    sample->AddBuffer(buffer);
    // The sample holds its own reference to the buffer, so the local one is given up here.
    buffer->Release();
    sample->SetSampleTime(s.time);
    sample->SetSampleDuration(s.duration);
    return sample;
}

FakeSourceReader::FakeSourceReader(const FakeReaderSetup& s) : setup(s) {}

HRESULT FakeSourceReader::QueryInterface(REFIID riid, void** out)
{
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IMFSourceReader)) {
        *out = this;
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG FakeSourceReader::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&refs));
}

// The test owns the object: the count only shows what the player still holds.
ULONG FakeSourceReader::Release()
{
    // Nothing is deleted at 0, so a reader can live on a test's stack. The count starts at 1, and
    // being back at 1 means that every reference taken since has been returned.
    return static_cast<ULONG>(InterlockedDecrement(&refs));
}

HRESULT FakeSourceReader::GetStreamSelection(DWORD, BOOL*)
{
    return E_NOTIMPL;
}

HRESULT FakeSourceReader::SetStreamSelection(DWORD, BOOL)
{
    return E_NOTIMPL;
}

// Each stream offers exactly one type, so a caller that counts up ends on the error codes: index 1
// has no more types, and stream 1 without sound, or stream 2 with it, does not exist.
HRESULT FakeSourceReader::GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type)
{
    const DWORD streams = setup.withSound ? 2 : 1;
    if (stream >= streams) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    if (index > 0) {
        return MF_E_NO_MORE_TYPES;
    }
    *type = stream == kVideoIndex ? VideoType(setup) : AudioType(setup);
    return S_OK;
}

HRESULT FakeSourceReader::GetCurrentMediaType(DWORD stream, IMFMediaType** type)
{
    // A stream can be named by its index or by the "first video" and "first audio" constants; both
    // lead to the same type.
    if (stream == kVideoIndex || stream == static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM)) {
        *type = VideoType(setup);
        return S_OK;
    }
    if (setup.withSound && (stream == kAudioIndex || stream == static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM))) {
        *type = AudioType(setup);
        return S_OK;
    }
    return MF_E_INVALIDSTREAMNUMBER;
}

HRESULT FakeSourceReader::SetCurrentMediaType(DWORD, DWORD*, IMFMediaType*)
{
    // Accepts whatever is asked for and ignores it: the current type continues to come from the
    // setup.
    return S_OK;
}

HRESULT FakeSourceReader::SetCurrentPosition(REFGUID, REFPROPVARIANT position)
{
    seeks.push_back(position.hVal.QuadPart);
    // Searches from the start, so seeking back works too. With samples at 0, 160000 and 320000 a
    // seek to 200000 goes on with the third; a seek past them all leaves next at the end, and the
    // following read reports end of stream.
    next = 0;
    while (next < script.size() && script[next].time < position.hVal.QuadPart) {
        ++next;
    }
    return S_OK;
}

HRESULT FakeSourceReader::ReadSample(DWORD, DWORD, DWORD* actual, DWORD* flags, LONGLONG* time, IMFSample** sample)
{
    *sample = nullptr;
    *flags = 0;
    *time = 0;
    *actual = 0;
    if (repeat != nullptr) {
        // The caller releases each sample it gets, so the shared one needs a new reference per
        // read. *actual stays 0, the video stream.
        repeat->AddRef();
        *sample = repeat;
        *time = repeatTime;
        repeatTime += 1;
        return S_OK;
    }
    // The end is reported again on each further read until a seek moves next back.
    if (next >= script.size()) {
        *flags = MF_SOURCE_READERF_ENDOFSTREAM;
        return S_OK;
    }
    // The script alone decides which stream answers; the stream asked for is ignored. next
    // therefore also tells a test how many samples were taken.
    const FakeSample& s = script[next++];
    *actual = s.stream;
    *flags = s.flags;
    *time = s.time;
    // An entry without bytes hands out its flags and time only, as a stream's end does.
    if (!s.bytes.empty()) {
        *sample = FakeReader_MakeSample(s);
    }
    return S_OK;
}

HRESULT FakeSourceReader::Flush(DWORD)
{
    return S_OK;
}

HRESULT FakeSourceReader::GetServiceForStream(DWORD, REFGUID, REFIID, LPVOID* object)
{
    *object = nullptr;
    return E_NOTIMPL;
}

HRESULT FakeSourceReader::GetPresentationAttribute(DWORD, REFGUID attribute, PROPVARIANT* value)
{
    if (attribute == MF_PD_DURATION) {
        value->vt = VT_UI8;
        // In 100-ns units: the default of 10000000 is one second.
        value->uhVal.QuadPart = static_cast<ULONGLONG>(setup.duration);
        return S_OK;
    }
    if (attribute == MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS) {
        value->vt = VT_UI4;
        value->ulVal = setup.canSeek ? 0x4u : 0u;
        return S_OK;
    }
    return MF_E_ATTRIBUTENOTFOUND;
}
