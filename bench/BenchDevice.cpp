// The benchmarks' shared device: a hidden window, GR_D3D_Init on it and an event query to wait on.
#include "BenchDevice.h"

#include "BenchDeviceCalls.h"

#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Support/Support_MessageBox.h"

namespace {

// Keeps one window and graphics device for the whole process and brings the device back to a known
// state between benchmarks. Ensure makes them on its first call and runs Reset on each successful
// one; Renew replaces the device, but only if Ensure has handed it out since. Wait blocks until
// submitted work is done, and Reset relies on it before releasing buffers.
HWND g_window = nullptr;
// A benchmark asked for the device since it was last made.
bool g_used = false;

}  // namespace

HWND BenchDevice_Window()
{
    return g_window;
}

bool BenchDevice_Ensure()
{
    // The initializer runs once, so a failure is remembered too: later calls return false without
    // trying again.
    static bool ready = [] {
        Support_SetMessageBoxesEnabled(false);
        SharedRunnerBlock_Get()->backBufferWidth = kBenchTargetSide;
        SharedRunnerBlock_Get()->backBufferHeight = kBenchTargetSide;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TandrelGraphicsBench";
        RegisterClassW(&wc);
        HWND window = CreateWindowW(wc.lpszClassName, L"bench", WS_OVERLAPPEDWINDOW, 0, 0, kBenchTargetSide,
                                    kBenchTargetSide, nullptr, nullptr, wc.hInstance, nullptr);
        g_window = window;
        GR_D3D_Frame().showWindowPending = 0;
        // The steps stop at the first failure, so no frame is started on a device that was not
        // made.
        return window != nullptr && GR_Draw_Init(window, kBenchTargetSide, kBenchTargetSide, 0) && GR_D3D_StartFrame();
    }();
    if (ready) {
        g_used = true;
        BenchDevice_Reset();
    }
    return ready;
}

void BenchDevice_Reset()
{
    // Repeated on each reset because Renew may have brought a new context; on one already wrapped
    // it returns at once.
    BenchDeviceCalls::Install(GR_D3D_Device().context);
    GR_D3D_EndScene();
    // Comes after EndScene so that the batch it submits is covered by the wait.
    BenchDevice_Wait();
    VertexBuilder_ReleaseBuffers();
    while (GR_D3D_TargetStackIndex() > 0) {
        GR_D3D_PopRenderTargets();
    }
    GR_D3D_BeginScene();
}

void BenchDevice_Renew()
{
    if (!g_used) return;
    // Cleared so that a benchmark that never asks for the device does not cause another renewal.
    g_used = false;
    GR_D3D_EndScene();
    while (GR_D3D_TargetStackIndex() > 0) {
        GR_D3D_PopRenderTargets();
    }
    GR_D3D_RecreateDevice();
    GR_D3D_StartFrame();
}

void BenchDevice_Wait()
{
    ID3D11Device* device = GR_D3D_Device().device;
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    if (FAILED(device->CreateQuery(&desc, &query))) return;
    context->End(query);
    BOOL done = FALSE;
    // GetData returns S_FALSE until the device reaches the query. With flags 0 it also flushes, so
    // no separate Flush is needed.
    while (context->GetData(query, &done, sizeof(done), 0) != S_OK) {
    }
    query->Release();
}
