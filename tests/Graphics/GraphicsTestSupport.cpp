// Graphics test fixtures: hidden window and device, staging read-back, console capture, state resets.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/GraphicsFamily.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/DrawingDevice.h"
#include "Files/Graphics/EmbeddedImage.h"
#include "Files/Graphics/GraphicsTestReset.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TextureLoadManager.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/RunInstances.h"
#include "Files/Sprite/SpriteDefault.h"
#include "Platform/Console.h"

#include <cstdlib>
#include <cstring>

namespace {

// Gives tests a real Direct3D 11 device on a window that is never shown, and the means to check
// what was drawn. A device test resets the graphics state, makes the window and then the device;
// vertices wait in the builder until a flush, after which the target is copied to CPU memory and
// compared. Console texts go through a hook into one list that all captures share. The sprite and
// room helpers lend objects to global tables, so they must be taken back before those objects go
// away.
std::vector<std::string> g_Texts;

// The hook is a plain function and cannot carry an object, so the texts go to the shared list.
// Null becomes an empty string, since a std::string cannot be built from null.
void Record(const char* text)
{
    g_Texts.emplace_back(text != nullptr ? text : "");
}

const wchar_t kWindowClass[] = L"TandrelGraphicsTest";

// A class name can be registered only once per process, so the static flag skips later calls.
void RegisterClassOnce()
{
    static bool done = false;
    if (done) return;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
    done = true;
}

}  // namespace

GraphicsConsoleCapture::GraphicsConsoleCapture() : m_hook(&Console_SetTextHook, &Record)
{
    g_Texts.clear();
}

std::string GraphicsConsoleCapture::Text() const
{
    std::string all;
    for (const std::string& t : g_Texts) all += t;
    return all;
}

void GraphicsConsoleCapture::Clear()
{
    g_Texts.clear();
}

std::vector<uint32_t> GraphicsTest_ReadTexture(ID3D11Texture2D* texture, UINT level, uint32_t* width, uint32_t* height)
{
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    // Each level halves the size but stops at 1: a 64 x 48 texture at level 6 is 1 x 1, where 48
    // >> 6 gives 0 and is raised.
    const uint32_t w = desc.Width >> level > 0 ? desc.Width >> level : 1;
    const uint32_t h = desc.Height >> level > 0 ? desc.Height >> level : 1;
    D3D11_TEXTURE2D_DESC staging = desc;
    staging.Width = w;
    staging.Height = h;
    staging.MipLevels = 1;
    staging.SampleDesc = {1, 0};
    // A staging texture may have no bind flags, and mapping it needs CPU read access, so the flags
    // taken from the source are replaced or creation would fail.
    staging.Usage = D3D11_USAGE_STAGING;
    staging.BindFlags = 0;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    staging.MiscFlags = 0;
    ID3D11Device* device = GR_D3D_Device().device;
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    ID3D11Texture2D* copy = nullptr;
    std::vector<uint32_t> pixels;
    if (FAILED(device->CreateTexture2D(&staging, nullptr, &copy))) return pixels;
    context->CopySubresourceRegion(copy, 0, 0, 0, 0, texture, level, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(context->Map(copy, 0, D3D11_MAP_READ, 0, &mapped))) {
        pixels.resize(static_cast<size_t>(w) * h);
        for (uint32_t y = 0; y < h; ++y) {
            // Mapped rows are RowPitch bytes apart, which can exceed w * 4, so each row is copied
            // alone to leave the result packed.
            memcpy(&pixels[y * w], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch, w * 4);
        }
        context->Unmap(copy, 0);
    }
    copy->Release();
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return pixels;
}

// Compares channel by channel, alpha included, so a difference in one byte cannot carry into the
// next. With tolerance 3, 0xFF000003 matches 0xFF000000 and 0xFF000004 does not.
bool ColoursNear(uint32_t a, uint32_t b, int tolerance)
{
    for (int i = 0; i < 4; ++i) {
        const int ca = static_cast<int>((a >> (8 * i)) & 0xFF);
        const int cb = static_cast<int>((b >> (8 * i)) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

void DeviceTest::SetUp()
{
    Graphics_ResetForTests();
    SharedRunnerBlock_Get()->backBufferWidth = kWidth;
    SharedRunnerBlock_Get()->backBufferHeight = kHeight;
    RegisterClassOnce();
    RECT r = {0, 0, kWidth, kHeight};
    // Grows the rectangle so that the client area is 64 x 48; left and top turn negative, hence
    // the differences passed as the window's size.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    m_window = CreateWindowW(kWindowClass, L"graphics test", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(m_window, nullptr);
    InitWith(kScreenFlagVSync);
}

void DeviceTest::InitWith(uint32_t screenFlags)
{
    // Lets a test call this again in mid-run: the old device goes first, while the window is kept.
    if (GR_D3D_Device().device != nullptr) GR_D3D_Shutdown();
    // A test never shows its window.
    GR_D3D_Frame().showWindowPending = 0;
    ASSERT_TRUE(GR_Draw_Init(m_window, kWidth, kHeight, screenFlags));
}

void DeviceTest::TearDown()
{
    GR_D3D_Shutdown();
    if (m_window != nullptr) DestroyWindow(m_window);
    Graphics_ResetForTests();
}

std::vector<uint32_t> DeviceTest::ScreenPixels()
{
    VertexBuilder_Flush();
    D3DTexture* screen = GR_D3D_GetScreenTarget();
    if (screen == nullptr || screen->device == nullptr) return {};
    return GraphicsTest_ReadTexture(screen->device->texture, 0, nullptr, nullptr);
}

// Reads the whole target for one pixel, at y * 64 + x; x and y must lie inside it. 0xDEADBEEF
// means the read-back failed.
uint32_t DeviceTest::ScreenPixel(int32_t x, int32_t y)
{
    const std::vector<uint32_t> pixels = ScreenPixels();
    return pixels.empty() ? 0xDEADBEEF : pixels[static_cast<size_t>(y) * kWidth + x];
}

// The two triangles share the diagonal from (x1, y0) to (x0, y1) and wind the same way, so culling
// treats both alike.
void DeviceTest::DrawRect(float x0, float y0, float x1, float y1, uint32_t colour, float z)
{
    auto* v = static_cast<VertexColour*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kStrideColour, 6));
    ASSERT_NE(v, nullptr);
    v[0] = {x0, y0, z, colour};
    v[1] = {x1, y0, z, colour};
    v[2] = {x0, y1, z, colour};
    v[3] = {x1, y0, z, colour};
    v[4] = {x1, y1, z, colour};
    v[5] = {x0, y1, z, colour};
}

// Takes ownership of the arguments and frees them after the call, so a caller that still needs a
// value must pass a copy. The caller owns the result, which stays undefined when no record is
// found.
RValue GraphicsTest_CallBuiltin(const char* name, std::vector<RValue> args)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result = RValue_MakeUndefined();
    const FunctionRecord* record = Function_GetRecord(id);
    if (record != nullptr) {
        record->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    }
    for (RValue& a : args) {
        RValue_Free(&a);
    }
    return result;
}

void GraphicsRowsTest::SetUp()
{
    DeviceTest::SetUp();
    Function_FreeAll();
    Function_Graphics_Init();
    ASSERT_TRUE(GR_D3D_StartFrame());
    Sprite_Init();
    Sprite_ListenForDeletes();
}

bool TwoFrameSprite::Make(const char* name, const uint32_t (&texels)[8])
{
    page = GR_Texture_Create(4, 2, reinterpret_cast<const uint8_t*>(texels), sizeof texels, 6, 0);
    if (page < 0) {
        return false;
    }
    const auto texture = static_cast<int16_t>(page);
    entries[0] = TPageEntry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, texture};
    entries[1] = TPageEntry{2, 0, 2, 2, 0, 0, 2, 2, 2, 2, texture};
    list[0] = &entries[0];
    list[1] = &entries[1];
    sprite = Sprite_Get(Sprite_AddNew(name));
    // The sprite now points into this struct, which must therefore stay in place until Release.
    sprite->tpes = list;
    sprite->frameCount = 2;
    sprite->width = 2;
    sprite->height = 2;
    return true;
}

void TwoFrameSprite::Release()
{
    if (sprite != nullptr) {
        sprite->tpes = nullptr;
    }
}

CRoom* CurrentTestRoom::Enter(int32_t width, int32_t height)
{
    room = new CRoom();
    room->width = width;
    room->height = height;
    saved = Run_CurrentRoom;
    Run_CurrentRoom = room;
    return room;
}

void CurrentTestRoom::Leave()
{
    // The previous room goes back before the delete, so the global never points to a freed room.
    Run_CurrentRoom = saved;
    delete room;
    room = nullptr;
}
