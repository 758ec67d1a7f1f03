// What every image decoder shares: pixel blocks, the global texture scale, halving and background decode jobs.
#include "Files/Graphics_API/ImageDecode.h"

#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstring>

namespace {

// The decoders' process-wide state. The scale is read by background decodes on worker threads.
struct ImageDecodeState {
    std::atomic<int32_t> textureScale{1};
};

ImageDecodeState g_Image;

// Halving steps through the source in 16.16 fixed point.
constexpr int kFixedShift = 16;

// One background decode: what the job decodes and whom it tells.
struct ImageDecodeJob {
    ImageDecodeFunction decode;
    const uint8_t* data;
    uint32_t size;
    bool flag;
    ImageDecodeCallback callback;
    void* user;
};

void RunDecodeJob(void* argument)
{
    auto* job = static_cast<ImageDecodeJob*>(argument);
    int32_t width = -1;
    int32_t height = -1;
    uint8_t* pixels = job->decode(job->data, job->size, &width, &height, job->flag);
    if (pixels == nullptr) width = height = -1;
    job->callback(pixels, width, height, job->user);
    MEMORY_FREE(job);
}

uint32_t Average4(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d)
{
    uint32_t out = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const uint32_t sum = static_cast<uint32_t>(a[channel]) + b[channel] + c[channel] + d[channel];
        out |= (sum >> 2) << (channel * 8);
    }
    return out;
}

}  // namespace

uint8_t* Image_AllocPixels(int64_t width, int64_t height, bool clear)
{
    if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide) return nullptr;
    // Both sides come from 32-bit fields, so the product fits in 64 bits.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kImageBytesPerPixel;
    return static_cast<uint8_t*>(MemoryManager::AllocBlock(bytes, __FILE__, __LINE__, clear));
}

void Image_FreePixels(void* pixels)
{
    if (pixels != nullptr) MEMORY_FREE(pixels);
}

int32_t Image_GetTextureScale()
{
    return g_Image.textureScale.load(std::memory_order_relaxed);
}

void Image_SetTextureScale(int32_t scale)
{
    g_Image.textureScale.store(scale, std::memory_order_relaxed);
}

void Image_HalveInPlace(uint8_t* pixels, int32_t width, int32_t height)
{
    const int32_t dw = width / 2;
    const int32_t dh = height / 2;
    if (pixels == nullptr || dw < 1 || dh < 1) return;
    const int64_t stepX = (static_cast<int64_t>(width) << kFixedShift) / dw;
    const int64_t stepY = (static_cast<int64_t>(height) << kFixedShift) / dh;
    const int64_t stride = static_cast<int64_t>(width) * kImageBytesPerPixel;
    // Every destination pixel lies at or before the source pixels it reads, so in place is safe.
    for (int32_t y = 0; y < dh; ++y) {
        const int64_t sy = (y * stepY) >> kFixedShift;
        const uint8_t* row0 = pixels + sy * stride;
        const uint8_t* row1 = row0 + stride;
        uint8_t* out = pixels + static_cast<int64_t>(y) * dw * kImageBytesPerPixel;
        for (int32_t x = 0; x < dw; ++x) {
            const int64_t sx = ((x * stepX) >> kFixedShift) * kImageBytesPerPixel;
            const uint32_t value = Average4(row0 + sx, row0 + sx + 4, row1 + sx, row1 + sx + 4);
            memcpy(out + static_cast<int64_t>(x) * kImageBytesPerPixel, &value, 4);
        }
    }
}

void Image_ApplyTextureScale(uint8_t* pixels, int32_t* width, int32_t* height, int32_t scale)
{
    if (pixels == nullptr) return;
    for (int32_t n = scale; n > 1 && *width >= 2 && *height >= 2; n >>= 1) {
        Image_HalveInPlace(pixels, *width, *height);
        *width /= 2;
        *height /= 2;
    }
}

bool Image_SubmitDecode(ImageDecodeFunction decode, const uint8_t* data, uint32_t size, ImageDecodeCallback callback,
                        void* user, int32_t, bool flag)
{
    JobManager* manager = JobManager_Get();
    if (decode == nullptr || data == nullptr || size == 0 || callback == nullptr || manager == nullptr) return false;
    auto* job = static_cast<ImageDecodeJob*>(MemoryManager::AllocBlock(sizeof(ImageDecodeJob), __FILE__, __LINE__, true));
    if (job == nullptr) return false;
    *job = {decode, data, size, flag, callback, user};
    if (manager->SubmitJob(RunDecodeJob, job, -1, nullptr, 0, false) == -1) {
        MEMORY_FREE(job);
        return false;
    }
    return true;
}

void Image_ResetForTests()
{
    Image_SetTextureScale(1);
}
