// Media Foundation loaded at run time: probing its two DLLs once and binding the player's functions.
#include "Files/Video/VideoLibrary.h"

#include "Platform/Console.h"

#include <exception>

namespace {

// Loads the two Media Foundation DLLs on first demand, looks up the functions the player calls and
// remembers whether that worked. Everything lives in one g_library: Video_LoadLibraries runs Probe
// once, Probe loads the modules through the replaceable loader, and BindAll fills the call table
// that Video_MF hands out. Callers must see Video_LoadLibraries return true before they use that
// table. Video_ResetLibraries unloads the modules and allows a new attempt.
struct LibraryState {
    int32_t state = kVideoLibraryNotTried;
    HMODULE platform = nullptr;
    HMODULE readWrite = nullptr;
    VideoMFCalls calls;
    VideoLibraryLoader loader = [](const wchar_t* name) { return LoadLibraryW(name); };
};

LibraryState g_library;

// The function type is taken from the slot. A name the module does not export stores null, which
// BindAll checks for afterwards.
template <typename F>
void Bind(HMODULE module, const char* name, F* slot)
{
    *slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A function added to VideoMFCalls needs both a Bind from the right module and a term in the null
// check, or a missing export would pass as loaded.
bool BindAll()
{
    VideoMFCalls& c = g_library.calls;
    Bind(g_library.platform, "MFStartup", &c.startup);
    Bind(g_library.platform, "MFShutdown", &c.shutdown);
    Bind(g_library.platform, "MFCreateSourceResolver", &c.createSourceResolver);
    Bind(g_library.platform, "MFCreateAttributes", &c.createAttributes);
    Bind(g_library.platform, "MFCreateDXGIDeviceManager", &c.createDXGIDeviceManager);
    Bind(g_library.platform, "MFCreateMediaType", &c.createMediaType);
    Bind(g_library.platform, "MFGetStrideForBitmapInfoHeader", &c.getStrideForBitmapInfoHeader);
    Bind(g_library.readWrite, "MFCreateSourceReaderFromMediaSource", &c.createSourceReaderFromMediaSource);
    return c.startup != nullptr && c.shutdown != nullptr && c.createSourceResolver != nullptr &&
           c.createAttributes != nullptr && c.createDXGIDeviceManager != nullptr && c.createMediaType != nullptr &&
           c.getStrideForBitmapInfoHeader != nullptr && c.createSourceReaderFromMediaSource != nullptr;
}

void Probe()
{
    // Set before any step that can fail, so each early return leaves the library marked
    // unavailable and it is not probed again.
    g_library.state = kVideoLibraryUnavailable;
    g_library.platform = g_library.loader(L"mfplat.dll");
    if (g_library.platform == nullptr) {
        ErrorConsole->Output("Unable to load mfplat.dll, disabling video playback\n");
        return;
    }
    g_library.readWrite = g_library.loader(L"mfreadwrite.dll");
    if (g_library.readWrite == nullptr) {
        // A failed probe gives back the first DLL; the handle is then cleared so that
        // Video_ResetLibraries does not free it a second time.
        FreeLibrary(g_library.platform);
        g_library.platform = nullptr;
        ErrorConsole->Output("Unable to load mfreadwrite.dll, disabling video playback\n");
        return;
    }
    // A DLL without one of the functions is as good as missing: nothing is ever called unbound.
    if (BindAll()) {
        // If a function is missing the state stays unavailable, and both modules remain loaded
        // until Video_ResetLibraries.
        g_library.state = kVideoLibraryLoaded;
    }
}

}  // namespace

// Does not probe again: a new loader takes effect only before the first attempt or after
// Video_ResetLibraries.
void Video_SetLibraryLoader(VideoLibraryLoader loader)
{
    g_library.loader = loader;
}

// Success and failure are both remembered, so later calls only compare the state.
bool Video_LoadLibraries()
{
    if (g_library.state == kVideoLibraryNotTried) {
        try {
            Probe();
        } catch (const std::exception&) {
            ErrorConsole->Output("Exception thrown attempting to load video playback dlls\n");
            g_library.state = kVideoLibraryUnavailable;
        }
    }
    return g_library.state == kVideoLibraryLoaded;
}

// Reports without probing, so it can still answer kVideoLibraryNotTried.
int32_t Video_GetLibraryState()
{
    return g_library.state;
}

const VideoMFCalls& Video_MF()
{
    return g_library.calls;
}

// Function pointers copied from Video_MF must not be called after this, as their DLLs may be
// unloaded.
void Video_ResetLibraries()
{
    if (g_library.readWrite != nullptr) {
        FreeLibrary(g_library.readWrite);
    }
    if (g_library.platform != nullptr) {
        FreeLibrary(g_library.platform);
    }
    // The fresh state would bring back LoadLibraryW, so the installed loader is carried across.
    const VideoLibraryLoader loader = g_library.loader;
    g_library = LibraryState{};
    g_library.loader = loader;
}
