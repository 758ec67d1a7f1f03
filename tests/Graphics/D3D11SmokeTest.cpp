// Checks the graphics stack under the test display: a Direct3D 11 device clears a target and reads it back.
#include <d3d11.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Owns one COM reference and gives it back on leaving the test, also when an ASSERT returns early.
// Locals go in reverse order, so views and textures are released before the device.
template <class T>
struct ComRelease {
    T* p = nullptr;
    ~ComRelease()
    {
        if (p) p->Release();
    }
    // Lets a holder be passed as the out parameter of a create call. It does not release what is
    // already held, so it is meant for an empty holder.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

}  // namespace

TEST(D3D11Smoke, ClearedPixelReadsBack)
{
    ComRelease<ID3D11Device> device;
    ComRelease<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL level = {};
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                   D3D11_SDK_VERSION, &device, &level, &context);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    EXPECT_GE(level, D3D_FEATURE_LEVEL_10_0);

    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = 4;
    desc.Height = 4;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ComRelease<ID3D11Texture2D> target;
    ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &target)));
    ComRelease<ID3D11RenderTargetView> view;
    ASSERT_TRUE(SUCCEEDED(device->CreateRenderTargetView(target.p, nullptr, &view)));

    const float colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    context->ClearRenderTargetView(view.p, colour);

    // The CPU cannot map the default-usage target, so its pixels go through a staging copy.
    // Reusing desc keeps size and format equal, as CopyResource requires; a staging texture may
    // have no bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComRelease<ID3D11Texture2D> staging;
    ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &staging)));
    context->CopyResource(staging.p, target.p);

    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_TRUE(SUCCEEDED(context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped)));
    // Just the first pixel is read, so the row pitch does not matter.
    const uint32_t pixel = *static_cast<const uint32_t*>(mapped.pData);
    context->Unmap(staging.p, 0);
    EXPECT_EQ(pixel, 0xFFFF00FFu);  // R8G8B8A8 little-endian: A=FF B=FF G=00 R=FF
}
