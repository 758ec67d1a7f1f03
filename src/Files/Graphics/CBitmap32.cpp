// CBitmap32: the engine's 32-bit working bitmap (0xAARRGGBB pixels, rows top to bottom) with background removal and smoothing.
#include "Files/Graphics/CBitmap32.h"

#include "Files/Platform/TBitmap.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
// Comparing or copying through this mask leaves alpha out, so two pixels of one colour match
// whatever their opacity.
constexpr uint32_t kRgbMask = 0x00FFFFFFu;
// What smoothing takes from each pixel next to a transparent one.
constexpr uint32_t kSmoothStep = 32;

uint32_t AlphaOf(uint32_t pixel)
{
    return pixel >> 24;
}

}  // namespace

CBitmap32::~CBitmap32()
{
    Release();
}

void CBitmap32::Release()
{
    // Width and height survive a release, so they say nothing about whether pixels exist. m_valid
    // decides that, and the pixel methods test it first.
    if (m_pixels != nullptr) MEMORY_FREE(m_pixels);
    m_pixels = nullptr;
    m_valid = 0;
    m_byteSize = 0;
}

bool CBitmap32::Allocate(int32_t width, int32_t height)
{
    // The old block goes before the new one is requested, so a failure loses the previous picture.
    // The requested size is recorded even then.
    Release();
    m_width = width;
    m_height = height;
    if (width < 1 || height < 1) return false;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    m_pixels = static_cast<uint32_t*>(MemoryManager::AllocBlock(bytes, __FILE__, __LINE__, false));
    if (m_pixels == nullptr) return false;
    m_byteSize = bytes;
    m_valid = 1;
    return true;
}

void CBitmap32::InitFilled(int32_t width, int32_t height, uint32_t colour)
{
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    // Swaps the engine colour's red and blue and sets full alpha: 0x00112233 becomes 0xFF332211.
    const uint32_t pixel = kAlphaMask | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    std::fill(m_pixels, m_pixels + m_byteSize / 4, pixel);
}

void CBitmap32::InitFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool direct32)
{
    // direct32 has no fallback: a bitmap of another depth ends up invalid instead of being
    // converted.
    if (direct32) {
        InitFrom32Bit(bitmap, removeBackground, smooth);
    } else {
        InitFromAnyFormat(bitmap, removeBackground, smooth);
    }
}

void CBitmap32::InitFromAnyFormat(IBitmap* bitmap, bool removeBackground, bool smooth)
{
    if (bitmap == nullptr) {
        Release();
        return;
    }
    const uint32_t format = bitmap->GetFormat();
    if (format == kBitmap24Bit || format == kBitmap32Bit) {
        InitFrom24Or32(bitmap, removeBackground, smooth);
        return;
    }
    // Other depths go through a temporary TBitmap. The copy has to come out as 24 or 32 bits, or
    // the call below leaves this bitmap invalid. The pixels are copied out before the temporary
    // goes away.
    TBitmap copy;
    copy.Assign(bitmap);
    InitFrom24Or32(&copy, removeBackground, smooth);
}

void CBitmap32::InitFrom24Or32(IBitmap* bitmap, bool removeBackground, bool smooth)
{
    const uint32_t format = bitmap != nullptr ? bitmap->GetFormat() : 0;
    // The format is tested before the size is read, so Allocate runs only for a depth the loop can
    // decode.
    if ((format != kBitmap24Bit && format != kBitmap32Bit) || !Allocate(bitmap->GetWidth(), bitmap->GetHeight())) {
        Release();
        return;
    }
    const int32_t bytesPerPixel = format == kBitmap24Bit ? 3 : 4;
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        void* token = bitmap->GetScanLine(y, &row, &stride);
        // A row that cannot be had drops the whole bitmap, so a half-filled picture is not
        // reported as valid.
        if (row == nullptr) {
            Release();
            return;
        }
        uint32_t* out = m_pixels + static_cast<int64_t>(y) * m_width;
        for (int32_t x = 0; x < m_width; ++x) {
            const uint8_t* p = row + static_cast<int64_t>(x) * bytesPerPixel;
            // Source bytes are in blue, green, red order. Bytes 10 20 30 (hex) become 0xFF302010;
            // the fourth byte of a 32-bit pixel is ignored.
            out[x] = kAlphaMask | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
        }
        bitmap->ReleaseScanLine(token);
    }
    FinishFromBitmap(removeBackground, smooth);
}

void CBitmap32::InitFrom32Bit(IBitmap* bitmap, bool removeBackground, bool smooth)
{
    if (bitmap == nullptr || bitmap->GetFormat() != kBitmap32Bit || !Allocate(bitmap->GetWidth(), bitmap->GetHeight())) {
        Release();
        return;
    }
    const uint64_t rowBytes = static_cast<uint64_t>(m_width) * 4;
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        void* token = bitmap->GetScanLine(y, &row, &stride);
        if (row == nullptr) {
            Release();
            return;
        }
        // A 32-bit row already has this class's byte order, so it is copied whole with its alpha.
        memcpy(m_pixels + static_cast<int64_t>(y) * m_width, row, rowBytes);
        bitmap->ReleaseScanLine(token);
    }
    FinishFromBitmap(removeBackground, smooth);
}

void CBitmap32::FinishFromBitmap(bool removeBackground, bool smooth)
{
    // Background removal must come first: Smooth works from pixels with alpha 0, and an opaque
    // bitmap has none until the background is cleared.
    if (removeBackground) RemoveBackground();
    if (smooth) Smooth();
}

void CBitmap32::RemoveBackground()
{
    if (!m_valid) return;
    // The key is the colour of the bottom-left pixel, the first of the last row: index 8 in a 4 x
    // 3 bitmap.
    const uint32_t key = m_pixels[static_cast<int64_t>(m_height - 1) * m_width] & kRgbMask;
    const uint64_t count = m_byteSize / 4;
    for (uint64_t i = 0; i < count; ++i) {
        // Matching pixels anywhere lose their alpha, not just those connected to the corner. A
        // bitmap of one single colour becomes wholly transparent.
        if ((m_pixels[i] & kRgbMask) == key) m_pixels[i] &= kRgbMask;
    }
    // Transparent pixels take the colour of an opaque neighbour, so filtering at the edge shows no key colour.
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t* p = m_pixels + static_cast<int64_t>(y) * m_width + x;
            if (AlphaOf(*p) != 0) continue;
            // Left, right, above and below are tried in that order, with null standing for a
            // neighbour beyond the edge. Diagonals are not looked at.
            const uint32_t* neighbours[4] = {x > 0 ? p - 1 : nullptr, x + 1 < m_width ? p + 1 : nullptr,
                                             y > 0 ? p - m_width : nullptr, y + 1 < m_height ? p + m_width : nullptr};
            for (const uint32_t* n : neighbours) {
                // A filled pixel keeps alpha 0 and so cannot serve as a source itself. The colour
                // spreads one pixel from the opaque area, whatever the scan order.
                if (n == nullptr || AlphaOf(*n) == 0) continue;
                *p = *n & kRgbMask;
                break;
            }
        }
    }
}

void CBitmap32::Smooth()
{
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (AlphaOf(m_pixels[static_cast<int64_t>(y) * m_width + x]) != 0) continue;
            // The 3 x 3 block around a transparent pixel is cut off at the bitmap's edges. The
            // centre has alpha 0 and fails the test below, so it is left alone.
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(m_height - 1, y + 1); ++ny) {
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(m_width - 1, x + 1); ++nx) {
                    uint32_t* n = m_pixels + static_cast<int64_t>(ny) * m_width + nx;
                    // The loss adds up per transparent neighbour: alpha 255 beside three of them
                    // ends at 159. The test stops the subtraction from borrowing below zero, so a
                    // 255 pixel with eight ends at 31.
                    if (AlphaOf(*n) >= kSmoothStep) *n -= kSmoothStep << 24;
                }
            }
        }
    }
}

void CBitmap32::InitCopy(const CBitmap32& other)
{
    // Copying onto itself must stop here, since Allocate would free the very pixels to be copied.
    if (&other == this) return;
    if (!other.m_valid) {
        // Copying an invalid bitmap makes this one invalid too, but still takes over the recorded
        // size.
        Release();
        m_width = other.m_width;
        m_height = other.m_height;
        return;
    }
    if (Allocate(other.m_width, other.m_height)) memcpy(m_pixels, other.m_pixels, m_byteSize);
}

void CBitmap32::InitSubRect(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The sums are made in 64 bits so that a large x plus width cannot wrap around and pass as
    // inside.
    const bool inside = other.m_valid && x >= 0 && y >= 0 && width >= 1 && height >= 1 &&
                        static_cast<int64_t>(x) + width <= other.m_width && static_cast<int64_t>(y) + height <= other.m_height;
    // Taking a rectangle of itself changes nothing. That case is caught before Allocate, which
    // would free the source.
    if (&other == this || !inside || !Allocate(width, height)) {
        if (&other != this) Release();
        return;
    }
    for (int32_t row = 0; row < height; ++row) {
        memcpy(m_pixels + static_cast<int64_t>(row) * width,
               other.m_pixels + (static_cast<int64_t>(y) + row) * other.m_width + x, static_cast<uint64_t>(width) * 4);
    }
}

void CBitmap32::GetOpaqueBounds(float* left, float* top, float* right, float* bottom) const
{
    *left = *top = *right = *bottom = 0.0f;
    if (!m_valid) return;
    int32_t l = m_width - 1;
    int32_t t = m_height - 1;
    int32_t r = 0;
    int32_t b = 0;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (AlphaOf(m_pixels[static_cast<int64_t>(y) * m_width + x]) == 0) continue;
            // Right and bottom end up as the last covered column and row, not one past them: a
            // lone pixel at (3, 5) gives 3, 5, 3, 5.
            l = std::min(l, x);
            r = std::max(r, x);
            t = std::min(t, y);
            b = std::max(b, y);
        }
    }
    if (l > r) return;
    *left = static_cast<float>(l);
    *top = static_cast<float>(t);
    *right = static_cast<float>(r);
    *bottom = static_cast<float>(b);
}

TBitmap* CBitmap32::ToTBitmap() const
{
    if (!m_valid) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(kBitmap32Bit);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        bitmap->GetScanLine(y, &row, &stride);
        if (row == nullptr) {
            delete bitmap;
            return nullptr;
        }
        memcpy(row, m_pixels + static_cast<int64_t>(y) * m_width, static_cast<uint64_t>(m_width) * 4);
    }
    return bitmap;
}

uint8_t* CBitmap32::NewRGBACopy() const
{
    if (!m_valid) return nullptr;
    auto* bytes = static_cast<uint8_t*>(MemoryManager::AllocBlock(m_byteSize, __FILE__, __LINE__, false));
    // In memory a 0xAARRGGBB word lies as B, G, R, A, so exchanging red and blue gives R, G, B, A.
    // The count passed is in pixels, not bytes.
    if (bytes != nullptr) TBitmap_SwapRedBlue(reinterpret_cast<const uint8_t*>(m_pixels), bytes, m_byteSize / 4);
    return bytes;
}

void CBitmap32::TakeRGBAOrder()
{
    if (!m_valid) return;
    auto* bytes = reinterpret_cast<uint8_t*>(m_pixels);
    // Source and target are the same block. The exchange is its own inverse, so calling this twice
    // restores the original order.
    TBitmap_SwapRedBlue(bytes, bytes, m_byteSize / 4);
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!m_valid || other == nullptr || !other->m_valid) return;
    const int32_t w = std::min(m_width, other->m_width);
    const int32_t h = std::min(m_height, other->m_height);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t o = other->m_pixels[static_cast<int64_t>(y) * other->m_width + x];
            // The other bitmap's own alpha plays no part. Its pixel 0x00FF8000 gives (255 + 128 +
            // 0) / 3 = 127, so an opaque pixel here drops to alpha 127, while one at 50 stays at
            // 50.
            const uint32_t brightness = (((o >> 16) & 0xFF) + ((o >> 8) & 0xFF) + (o & 0xFF)) / 3;
            uint32_t* p = m_pixels + static_cast<int64_t>(y) * m_width + x;
            const uint32_t alpha = std::min(AlphaOf(*p), brightness);
            *p = (*p & kRgbMask) | (alpha << 24);
        }
    }
}

void CBitmap32::Resize(int32_t width, int32_t height)
{
    if (!m_valid || width < 1 || height < 1 || (width == m_width && height == m_height)) return;
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    auto* pixels = static_cast<uint32_t*>(MemoryManager::AllocBlock(bytes, __FILE__, __LINE__, false));
    // A failed allocation leaves the bitmap valid at its old size, unlike the Init methods.
    if (pixels == nullptr) return;
    for (int32_t y = 0; y < height; ++y) {
        const int64_t sy = static_cast<int64_t>(m_height) * y / height;
        for (int32_t x = 0; x < width; ++x) {
            // The division rounds down, so the source index stays below the old width. Going from
            // 2 columns to 5 reads 0, 0, 0, 1, 1; going from 4 to 2 reads 0 and 2.
            const int64_t sx = static_cast<int64_t>(m_width) * x / width;
            pixels[static_cast<int64_t>(y) * width + x] = m_pixels[sy * m_width + sx];
        }
    }
    // The old block is the source of the loop above, so it can be freed only now.
    MEMORY_FREE(m_pixels);
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_byteSize = bytes;
}
