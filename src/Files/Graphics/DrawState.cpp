// The shape layer's drawing state: one record on the main thread.
#include "Files/Graphics/DrawState.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Device/DebugDraw2D.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TextState.h"
#include "Files/Option/Options.h"

#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t START_COLOUR = 0xFF000000;
constexpr float START_OFFSET = 1.0f;
constexpr int32_t START_PRECISION = 24;
// The fewest segments that still give each quarter of a circle one.
constexpr int32_t PRECISION_MIN = 4;
// The white quad colours are recomputed only when the alpha moves by more than this.
constexpr double WHITE_ALPHA_TOLERANCE = 0.0001;
constexpr uint32_t WHITE = 0xFFFFFF;
// Corner ids live in bit 0 of red and of blue.
constexpr uint32_t CORNER_ID_BITS = 0x10001;
// The entry's index is its id: bit 0 of the index goes to bit 0 of the word and bit 1 to bit 16,
// so corner 2 gets 0x10000.
constexpr uint32_t CORNER_IDS[4] = {0x0, 0x1, 0x10000, 0x10001};

// White at one alpha, kept with and without corner ids so that switching the ids needs no
// recomputing. The start arrays must match the start alpha of 1, since a first call with that
// alpha returns them as they are.
struct QuadColourCache {
    double alpha = 1.0;
    uint32_t plain[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t cornerIds[4] = {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
};

struct DrawState {
    uint32_t colour = START_COLOUR;
    float offsetX = START_OFFSET;
    float offsetY = START_OFFSET;
    // Zero until GR_Draw_InitCirclePrecision or GR_Draw_SetCirclePrecision has built the tables.
    int32_t precision = 0;
    float cosTable[CIRCLE_PRECISION_MAX + 1] = {};
    float sinTable[CIRCLE_PRECISION_MAX + 1] = {};
    bool cornerIds = false;
    QuadColourCache white;
    uint32_t quad[4] = {};
};

DrawState g_Draw;

// The loop includes k equal to precision, the full turn, so that shapes can read the entry after
// their last segment. The precision must be above zero, as it divides the angle.
void BuildTables(int32_t precision)
{
    g_Draw.precision = precision;
    for (int32_t k = 0; k <= precision; ++k) {
        const double angle = 2.0 * std::numbers::pi * k / precision;
        g_Draw.cosTable[k] = static_cast<float>(std::cos(angle));
        g_Draw.sinTable[k] = static_cast<float>(std::sin(angle));
    }
}

// Truncates, then clamps: alpha 0.5 gives 127.5 and so 127, and 1.5 gives 382 and so 255.
uint32_t QuadAlphaByte(double alpha)
{
    const int32_t a = Real_ToInt32Truncated(alpha * 255.0);
    return a < 0 ? 0u : (a > 255 ? 255u : static_cast<uint32_t>(a));
}

void SetCorners(uint32_t* out, uint32_t word, bool cornerIds)
{
    // The id bits are cleared first, or a colour that already had them set would give several
    // corners the same id.
    const uint32_t base = cornerIds ? word & ~CORNER_ID_BITS : word;
    for (int i = 0; i < 4; ++i) {
        out[i] = cornerIds ? base | CORNER_IDS[i] : base;
    }
}

}  // namespace

void GR_Draw_SetColour(uint32_t colour)
{
    // Only the low 24 bits are taken from the caller; the alpha set earlier stays.
    g_Draw.colour = (colour & 0xFFFFFF) | (g_Draw.colour & 0xFF000000);
}

uint32_t GR_Draw_GetColour()
{
    return g_Draw.colour;
}

void GR_Draw_SetAlpha(double alpha)
{
    g_Draw.colour = Colour_MakeWithAlpha(g_Draw.colour, GR_AlphaToByte(alpha));
}

double GR_Draw_GetAlpha()
{
    return GR_Draw_GetAlphaByte() / 255.0;
}

uint32_t GR_Draw_GetAlphaByte()
{
    return g_Draw.colour >> 24;
}

void GR_Draw_SetCirclePrecision(int32_t precision)
{
    // Both limits are multiples of 4 already, so only values between them are rounded: 30 becomes
    // 28. GR_Draw_RoundRectCore relies on this to split the circle into quarters.
    if (precision < PRECISION_MIN) {
        precision = PRECISION_MIN;
    } else if (precision > CIRCLE_PRECISION_MAX) {
        precision = CIRCLE_PRECISION_MAX;
    } else {
        precision -= precision % 4;
    }
    BuildTables(precision);
}

int32_t GR_Draw_GetCirclePrecision()
{
    return g_Draw.precision;
}

void GR_Draw_InitCirclePrecision()
{
    BuildTables(START_PRECISION);
}

// k isn't checked and must be within 0 and the current precision; entries above it can be left
// over from an earlier, finer table.
float GR_Draw_CircleCos(int32_t k)
{
    return g_Draw.cosTable[k];
}

float GR_Draw_CircleSin(int32_t k)
{
    return g_Draw.sinTable[k];
}

float GR_Draw_GetOffsetX()
{
    return g_Draw.offsetX;
}

float GR_Draw_GetOffsetY()
{
    return g_Draw.offsetY;
}

void GR_Draw_SetOffsets(float x, float y)
{
    g_Draw.offsetX = x;
    g_Draw.offsetY = y;
}

void GR_Draw_ApplyGameOptions(uint32_t drawColour, float offsetX, float offsetY)
{
    // Replaces the whole word, alpha included, unlike GR_Draw_SetColour.
    g_Draw.colour = drawColour;
    GR_Draw_SetOffsets(offsetX, offsetY);
}

// The offsets, the circle tables and the corner id switch keep their values.
void GR_Draw_ResetState()
{
    GR_Text_Reset();
    DebugView_SetOverlayTexture(nullptr);
    g_Draw.colour = Colour_MakeWithAlpha(Option_Get().defaultDrawColour, 0xFF);
}

void GR_SetCornerIdsEnabled(bool on)
{
    g_Draw.cornerIds = on;
}

bool GR_GetCornerIdsEnabled()
{
    return g_Draw.cornerIds;
}

const uint32_t* GR_GetQuadColours(uint32_t colour, double alpha)
{
    const uint32_t alphaByte = QuadAlphaByte(alpha);
    if ((colour & WHITE) != WHITE) {
        SetCorners(g_Draw.quad, Colour_MakeWithAlpha(colour, alphaByte), g_Draw.cornerIds);
        return g_Draw.quad;
    }
    QuadColourCache& cache = g_Draw.white;
    // A NaN alpha never matches the cache: it is recomputed (to alpha 0) every time.
    if (!(std::fabs(alpha - cache.alpha) <= WHITE_ALPHA_TOLERANCE)) {
        // The alpha is stored only on a recompute, so slow changes add up against it and can't
        // drift past the tolerance unseen.
        cache.alpha = alpha;
        SetCorners(cache.plain, Colour_MakeWithAlpha(WHITE, alphaByte), false);
        SetCorners(cache.cornerIds, Colour_MakeWithAlpha(WHITE, alphaByte), true);
    }
    return g_Draw.cornerIds ? cache.cornerIds : cache.plain;
}

D3DTexture* GR_Draw_DefaultTexture()
{
    return GR_Texture_DefaultWhiteDevice();
}

void GR_Draw_ResetStateForTest()
{
    g_Draw = DrawState{};
    // The fresh record has empty tables and precision 0, so they must be built again before a
    // round shape is drawn.
    GR_Draw_InitCirclePrecision();
    DebugView_SetOverlayTexture(nullptr);
}
