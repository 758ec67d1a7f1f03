// A source reader for the video tests: scripted samples made by Wine's Media Foundation, handed out in order, with the types and attributes the player asks for.
#pragma once

#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <cstdint>
#include <vector>

// One ReadSample answer: a sample of the stream (bytes empty: no sample) with its flags.
struct FakeSample {
    DWORD stream = 0;
    LONGLONG time = 0;
    LONGLONG duration = 0;
    std::vector<uint8_t> bytes;
    DWORD flags = 0;
};

struct FakeReaderSetup {
    uint32_t width = 4;
    uint32_t height = 2;
    int32_t stride = 16;
    bool withSound = false;
    uint32_t channels = 2;
    uint32_t rate = 48000;
    bool canSeek = true;
    LONGLONG duration = 10000000;
};

// Bound from Wine's mfplat once the player's probe loaded it.
bool FakeReader_BindPlatform();
// A sample's bytes as a real IMFSample.
IMFSample* FakeReader_MakeSample(const FakeSample& s);

class FakeSourceReader : public IMFSourceReader {
public:
    explicit FakeSourceReader(const FakeReaderSetup& setup);

    // Samples handed out in order; after the last, end of stream.
    std::vector<FakeSample> script;
    size_t next = 0;
    // When set, every read hands out this video sample again, one frame later each time (benchmarks).
    IMFSample* repeat = nullptr;
    LONGLONG repeatTime = 0;
    // The positions asked for by SetCurrentPosition (100-ns units).
    std::vector<LONGLONG> seeks;
    LONG refs = 1;
    FakeReaderSetup setup;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetStreamSelection(DWORD stream, BOOL* selected) override;
    HRESULT STDMETHODCALLTYPE SetStreamSelection(DWORD stream, BOOL selected) override;
    HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD stream, DWORD index, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD stream, IMFMediaType** type) override;
    HRESULT STDMETHODCALLTYPE SetCurrentMediaType(DWORD stream, DWORD* reserved, IMFMediaType* type) override;
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(REFGUID format, REFPROPVARIANT position) override;
    HRESULT STDMETHODCALLTYPE ReadSample(DWORD stream, DWORD control, DWORD* actual, DWORD* flags, LONGLONG* time,
                                         IMFSample** sample) override;
    HRESULT STDMETHODCALLTYPE Flush(DWORD stream) override;
    HRESULT STDMETHODCALLTYPE GetServiceForStream(DWORD stream, REFGUID service, REFIID riid, LPVOID* object) override;
    HRESULT STDMETHODCALLTYPE GetPresentationAttribute(DWORD stream, REFGUID attribute, PROPVARIANT* value) override;
};
