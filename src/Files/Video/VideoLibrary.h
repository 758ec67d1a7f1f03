// Media Foundation loaded at run time: the two DLLs probed once and the functions the player calls.
#pragma once

#include <cstdint>

#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

// The library state: not tried, unavailable, loaded.
constexpr int32_t kVideoLibraryNotTried = 0;
constexpr int32_t kVideoLibraryUnavailable = 1;
constexpr int32_t kVideoLibraryLoaded = 2;

// The Media Foundation functions the player calls, bound after the probe.
struct VideoMFCalls {
    HRESULT(WINAPI* startup)(ULONG version, DWORD flags) = nullptr;
    HRESULT(WINAPI* shutdown)() = nullptr;
    HRESULT(WINAPI* createSourceResolver)(IMFSourceResolver** out) = nullptr;
    HRESULT(WINAPI* createAttributes)(IMFAttributes** out, UINT32 size) = nullptr;
    HRESULT(WINAPI* createDXGIDeviceManager)(UINT* token, IMFDXGIDeviceManager** out) = nullptr;
    HRESULT(WINAPI* createMediaType)(IMFMediaType** out) = nullptr;
    HRESULT(WINAPI* getStrideForBitmapInfoHeader)(DWORD format, DWORD width, LONG* stride) = nullptr;
    HRESULT(WINAPI* createSourceReaderFromMediaSource)(IMFMediaSource* source, IMFAttributes* attributes,
                                                       IMFSourceReader** out) = nullptr;
};

// How the DLLs are loaded (LoadLibraryW at start; tests name a missing one through it).
using VideoLibraryLoader = HMODULE (*)(const wchar_t* name);
void Video_SetLibraryLoader(VideoLibraryLoader loader);

// The first call probes "mfplat.dll" then "mfreadwrite.dll" and binds the functions; true while loaded.
bool Video_LoadLibraries();
int32_t Video_GetLibraryState();
// The bound functions (empty until loaded).
const VideoMFCalls& Video_MF();
// Frees the DLLs and forgets the probe (tests).
void Video_ResetLibraries();
