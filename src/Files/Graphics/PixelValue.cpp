// PixelValue: the per-format conversion of one pixel into a number or an array of channel values.
#include "Files/Graphics/PixelValue.h"

#include <algorithm>
#include <cstring>

#include "Files/Buffer/HalfFloat.h"
#include "Files/Code/Script.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Platform/MemoryManager.h"

namespace {

// Surface formats with a conversion.
enum SurfaceFormat : uint32_t {
    kRGBA8 = 6,
    kR16Float = 9,
    kR32Float = 10,
    kRGBA4 = 11,
    kR8 = 12,
    kRG8 = 13,
    kRGBA16Float = 14,
    kRGBA32Float = 15,
};
// A 4-bit channel widened to a byte.
constexpr double kNibbleMax = 15.0;
constexpr double kByteMax = 255.0;

// The copy through memcpy allows a pixel address of any alignment. The index counts elements of T,
// not bytes: index 3 of uint16_t reads bytes 6 and 7.
template <typename T>
T Load(const uint8_t* bytes, int index)
{
    T value;
    std::memcpy(&value, bytes + index * sizeof(T), sizeof value);
    return value;
}

// Maps 0-15 onto 0-255 by ratio, dropping the fraction: 0 stays 0 and 15 becomes 255.
uint32_t Widen4(uint32_t nibble)
{
    return std::min<uint32_t>(static_cast<uint32_t>(nibble / kNibbleMax * kByteMax), 255);
}

// The four channels of a float format as a new array.
void ReturnReals(RValue* result, float r, float g, float b, float a)
{
    const double channels[4] = {r, g, b, a};
    Script_ReturnRealArray(*result, channels, 4);
}

}  // namespace

int32_t GR_PixelToValue(RValue* result, const uint8_t* pixel, uint32_t format)
{
    switch (format) {
    case kRGBA8:
        RValue_SetReal(result, Load<uint32_t>(pixel, 0));
        return 1;
    case kR16Float:
        ReturnReals(result, Half_ToFloat(Load<uint16_t>(pixel, 0)), 0.0f, 0.0f, 0.0f);
        return 1;
    case kR32Float:
        ReturnReals(result, Load<float>(pixel, 0), 0.0f, 0.0f, 0.0f);
        return 1;
    // Alpha sits in the top nibble, then red, green and blue. They are widened and reordered to
    // 0xAABBGGRR: 0xF00F has alpha 15 and blue 15, so it becomes 0xFFFF0000.
    case kRGBA4: {
        const uint32_t p = Load<uint16_t>(pixel, 0);
        const uint32_t r = Widen4((p >> 8) & 0xF), g = Widen4((p >> 4) & 0xF), b = Widen4(p & 0xF);
        const uint32_t a = Widen4((p >> 12) & 0xF);
        RValue_SetReal(result, (a << 24) | (b << 16) | (g << 8) | r);
        return 1;
    }
    case kR8:
        RValue_SetReal(result, pixel[0]);
        return 1;
    case kRG8:
        RValue_SetReal(result, Load<uint16_t>(pixel, 0));
        return 1;
    case kRGBA16Float:
        ReturnReals(result, Half_ToFloat(Load<uint16_t>(pixel, 0)), Half_ToFloat(Load<uint16_t>(pixel, 1)),
                    Half_ToFloat(Load<uint16_t>(pixel, 2)), Half_ToFloat(Load<uint16_t>(pixel, 3)));
        return 1;
    case kRGBA32Float:
        ReturnReals(result, Load<float>(pixel, 0), Load<float>(pixel, 1), Load<float>(pixel, 2), Load<float>(pixel, 3));
        return 1;
    default:
        RValue_SetReal(result, 0.0);
        return -1;
    }
}

bool GR_Draw_GetPixel(int32_t x, int32_t y, RValue* result)
{
    uint32_t format = 0;
    uint8_t* pixel = GR_D3D_GrabScreen(x, y, 1, 1, &format);
    // Whatever result held before is released first, since the assignment below replaces it.
    RValue_Free(result);
    *result = RValue_MakeReal(0.0);
    // The result is already the number 0 here, and there is no buffer to free.
    if (pixel == nullptr) {
        return true;
    }
    GR_PixelToValue(result, pixel, format);
    // Float formats leave an array in result, so the real field may be read only after this check.
    if (result->Kind() == KIND_NUMBER) {
        // The step through int64_t keeps the full unsigned range: 0xFF000000 stays 4278190080
        // instead of turning negative.
        RValue_SetReal(result, static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(result->real))));
    }
    // The grabbed buffer belongs to this function and is released once the conversion has read it.
    MEMORY_FREE(pixel);
    return true;
}
