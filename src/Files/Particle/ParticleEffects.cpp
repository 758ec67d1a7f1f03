// ParticleEffects: the kinds x sizes table of the ready-made effects, their further settings per kind, the speed factor and the spawns.
#include "Files/Particle/ParticleEffects.h"

#include "Files/Code/Script.h"
#include "Files/Particle/ParticleSystems.h"
#include "Files/Particle/ParticleTypes.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/GameSpeed.h"
#include "Files/Run/RunInstances.h"
#include "Files/Run/RunLoop.h"
#include "Files/Support/Support_Random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The effects are tuned for 30 frames a second; at or below this rate they run unscaled.
constexpr double kTunedRate = 30.0;
constexpr int32_t kUnscaledBelow = 31;
// A measured rate this far under the game speed is the one the effects follow.
constexpr double kSlowFrameRatio = 1.2;

// The shapes of the built-in particle shapes the effects use.
constexpr int32_t kShapeLine = 3;
constexpr int32_t kShapeStar = 4;
constexpr int32_t kShapeRing = 6;
constexpr int32_t kShapeFlare = 8;
constexpr int32_t kShapeSpark = 9;
constexpr int32_t kShapeExplosion = 10;
constexpr int32_t kShapeSnow = 13;

// Kind 0 makes its dark core with a second type, in this colour.
constexpr uint32_t kCoreColour = 0x000000;
// Rain and snow start above the room, over 1.2 times its width (snow from 60 pixels left of it), and
// live through this share of its height.
constexpr double kWeatherWidthShare = 1.2;
constexpr double kSnowLeft = 60.0;
constexpr double kWeatherStartBand = 20.0;
constexpr double kWeatherStartAbove = 30.0;
constexpr double kRainLifeShare = 0.2;
constexpr double kSnowLifeShare = 0.5;

enum EffectKind : int32_t {
    KIND_BURST = 0,
    KIND_RING = 1,
    KIND_FLAT_RING = 2,
    KIND_SPARKS = 3,
    KIND_PUFFS = 4,
    KIND_RISING_PUFFS = 5,
    KIND_STAR = 6,
    KIND_SPARK = 7,
    KIND_FLARE = 8,
    KIND_BLOB = 9,
    KIND_RAIN = 10,
    KIND_SNOW = 11,
};

// One kind at one size: size (min, max, per-step increment), speed (min, max, increment), gravity,
// life in steps at 30 frames a second and the particles made. Per-step numbers are multiplied by the
// speed factor, lives divided by it. Puffs scatter over spread x spread pixels.
struct EffectLook {
    float sizeMin, sizeMax, sizeIncr;
    float speedMin, speedMax, speedIncr;
    float gravity;
    int32_t lifeMin, lifeMax;
    int32_t count;
    int32_t spread;
};

// Rows: kinds 0..11; columns: small, medium, large.
constexpr EffectLook kLooks[EFFECT_KIND_COUNT][3] = {
    {{0.1f, 0.1f, 0.05f, 2, 2, -0.1f, 0, 10, 15, 20, 0},
     {0.3f, 0.3f, 0.1f, 4, 4, -0.18f, 0, 12, 17, 20, 0},
     {0.4f, 0.4f, 0.2f, 7, 7, -0.2f, 0, 15, 20, 20, 0}},
    {{0, 0, 0.15f, 0, 0, 0, 0, 10, 12, 1, 0}, {0, 0, 0.25f, 0, 0, 0, 0, 13, 15, 1, 0},
     {0, 0, 0.4f, 0, 0, 0, 0, 18, 20, 1, 0}},
    {{0, 0, 0.2f, 0, 0, 0, 0, 10, 12, 1, 0}, {0, 0, 0.35f, 0, 0, 0, 0, 13, 15, 1, 0},
     {0, 0, 0.6f, 0, 0, 0, 0, 18, 20, 1, 0}},
    {{0.1f, 0.2f, 0, 0.5f, 3, 0, 0.1f, 15, 25, 75, 0}, {0.1f, 0.2f, 0, 0.5f, 6, 0, 0.15f, 20, 30, 150, 0},
     {0.1f, 0.2f, 0, 0.5f, 8, 0, 0.17f, 30, 40, 250, 0}},
    {{0.2f, 0.4f, -0.01f, 0, 0, 0, 0, 25, 25, 6, 10}, {0.4f, 0.7f, -0.01f, 0, 0, 0, 0, 30, 30, 11, 30},
     {0.4f, 1.0f, -0.01f, 0, 0, 0, 0, 50, 50, 16, 60}},
    {{0.2f, 0.4f, -0.01f, 3, 4, 0, 0, 25, 25, 6, 10}, {0.4f, 0.7f, -0.01f, 5, 6, 0, 0, 30, 30, 11, 30},
     {0.4f, 1.0f, -0.01f, 6, 7, 0, 0, 50, 50, 16, 60}},
    {{0.4f, 0.3f, -0.02f, 0, 0, 0, 0, 20, 20, 1, 0}, {0.75f, 0.75f, -0.03f, 0, 0, 0, 0, 25, 25, 1, 0},
     {1.2f, 1.2f, -0.04f, 0, 0, 0, 0, 30, 30, 1, 0}},
    {{0.4f, 0.4f, -0.02f, 0, 0, 0, 0, 20, 20, 1, 0}, {0.75f, 0.75f, -0.03f, 0, 0, 0, 0, 25, 25, 1, 0},
     {1.2f, 1.2f, -0.04f, 0, 0, 0, 0, 30, 30, 1, 0}},
    {{0.4f, 0.4f, -0.02f, 0, 0, 0, 0, 20, 20, 1, 0}, {0.75f, 0.75f, -0.03f, 0, 0, 0, 0, 25, 25, 1, 0},
     {1.2f, 1.2f, -0.04f, 0, 0, 0, 0, 30, 30, 1, 0}},
    {{2, 2, 0, 0, 0, 0, 0, 100, 100, 1, 0}, {4, 4, 0, 0, 0, 0, 0, 100, 100, 1, 0},
     {8, 8, 0, 0, 0, 0, 0, 100, 100, 1, 0}},
    // Rain and snow take their lives from the room's height.
    {{0.2f, 0.3f, 0, 7, 7, 0, 0, 0, 0, 2, 0}, {0.2f, 0.3f, 0, 7, 7, 0, 0, 0, 0, 5, 0},
     {0.2f, 0.3f, 0, 7, 7, 0, 0, 0, 0, 9, 0}},
    {{0.1f, 0.25f, 0, 2.5f, 3, 0, 0, 0, 0, 1, 0}, {0.1f, 0.25f, 0, 2.5f, 3, 0, 0, 0, 0, 3, 0},
     {0.1f, 0.25f, 0, 2.5f, 3, 0, 0, 0, 0, 7, 0}},
};
// Kind 0's dark core, one particle per size.
constexpr EffectLook kCoreLooks[3] = {
    {0.1f, 0.1f, 0.1f, 0, 0, 0, 0, 15, 15, 1, 0},
    {0.3f, 0.3f, 0.2f, 0, 0, 0, 0, 17, 17, 1, 0},
    {0.4f, 0.4f, 0.4f, 0, 0, 0, 0, 20, 20, 1, 0},
};
constexpr int32_t kShapes[EFFECT_KIND_COUNT] = {
    kShapeExplosion, kShapeRing, kShapeRing,  kShapeFlare,     kShapeExplosion, kShapeExplosion,
    kShapeStar,      kShapeSpark, kShapeFlare, kShapeExplosion, kShapeLine,      kShapeSnow,
};

// One type per kind, and kind 0's core after them.
constexpr int32_t kCoreType = EFFECT_KIND_COUNT;
constexpr int32_t kTypeCount = EFFECT_KIND_COUNT + 1;

struct EffectTypeSet {
    int32_t types[kTypeCount];
    bool made = false;
    int32_t generation = 0;  // of the type table when they were made
};

EffectTypeSet g_Types{};

int32_t SizeColumn(int32_t size)
{
    return size == EFFECT_SIZE_SMALL ? 0 : (size == EFFECT_SIZE_LARGE ? 2 : 1);
}

// The look's numbers for the speed factor, on a type set back to its defaults.
void Configure(int32_t type, int32_t shape, const EffectLook& look, float f)
{
    ParticleType_Reset(type);
    ParticleType_SetShape(type, shape);
    ParticleType_SetSize(type, look.sizeMin, look.sizeMax, look.sizeIncr * f, 0.0f);
    ParticleType_SetSpeed(type, look.speedMin * f, look.speedMax * f, look.speedIncr * f, 0.0f);
    ParticleType_SetLife(type, Effect_Steps(look.lifeMin, f), Effect_Steps(look.lifeMax, f));
}

void Spread(int32_t system, int32_t type, float x, float y, const EffectLook& look, uint32_t colour)
{
    const float half = static_cast<float>(look.spread / 2);
    for (int32_t k = 0; k < look.count; ++k) {
        // The first draw moves y, the second x.
        const auto dy = static_cast<float>(Random_NextInt(look.spread));
        const auto dx = static_cast<float>(Random_NextInt(look.spread));
        ParticleSystem_SpawnParticles(system, x - half + dx, y - half + dy, type, 1, true, colour);
    }
}

void Weather(int32_t system, int32_t type, const EffectLook& look, uint32_t colour, double left, double lifeShare,
             float f)
{
    const CRoom* room = Run_CurrentRoom;
    const int32_t life = Effect_Steps(room->height * lifeShare, f);
    ParticleType_SetLife(type, life, life);
    for (int32_t k = 0; k < look.count; ++k) {
        const double x = room->width * Random_NextDouble(1.0) * kWeatherWidthShare - left;
        const double y = Random_NextDouble(kWeatherStartBand) - kWeatherStartAbove;
        ParticleSystem_SpawnParticles(system, static_cast<float>(x), static_cast<float>(y), type, 1, true, colour);
    }
}

void EmitKind(int32_t system, int32_t kind, float x, float y, int32_t column, uint32_t colour, float f)
{
    const EffectLook& look = kLooks[kind][column];
    const int32_t type = g_Types.types[kind];
    Configure(type, kShapes[kind], look, f);
    switch (kind) {
    case KIND_BURST: {
        const int32_t core = g_Types.types[kCoreType];
        Configure(core, kShapes[kind], kCoreLooks[column], f);
        ParticleType_SetOrientation(type, 0, 360, 0, 0, false);
        ParticleType_SetDirection(type, 0, 360, 0, 0);
        ParticleType_SetAlpha2(type, 0.6f, 0.0f);
        ParticleType_SetOrientation(core, 0, 360, 0, 0, false);
        ParticleType_SetAlpha2(core, 0.8f, 0.0f);
        ParticleSystem_SpawnParticles(system, x, y, type, look.count, true, colour);
        ParticleSystem_SpawnParticles(system, x, y, core, kCoreLooks[column].count, true, kCoreColour);
        return;
    }
    case KIND_RING:
        ParticleType_SetAlpha2(type, 1.0f, 0.0f);
        break;
    case KIND_FLAT_RING:
        ParticleType_SetScale(type, 1.0f, 0.5f);
        ParticleType_SetAlpha2(type, 1.0f, 0.0f);
        break;
    case KIND_SPARKS:
        ParticleType_SetDirection(type, 0, 360, 0, 0);
        ParticleType_SetAlpha2(type, 1.0f, 0.4f);
        ParticleType_SetGravity(type, look.gravity * f, 270.0f);
        break;
    case KIND_RISING_PUFFS:
        ParticleType_SetDirection(type, 90, 90, 0, 0);
        [[fallthrough]];
    case KIND_PUFFS:
        ParticleType_SetAlpha2(type, 0.4f, 0.0f);
        Spread(system, type, x, y, look, colour);
        return;
    case KIND_STAR:
    case KIND_SPARK:
    case KIND_FLARE:
        ParticleType_SetOrientation(type, 0, 360, 0, 0, false);
        break;
    case KIND_BLOB:
        ParticleType_SetScale(type, 1.0f, 0.5f);
        ParticleType_SetAlpha3(type, 0.0f, 0.3f, 0.0f);
        break;
    case KIND_RAIN:
        ParticleType_SetOrientation(type, 0, 0, 0, 0, true);
        ParticleType_SetDirection(type, 260, 260, 0, 0);
        ParticleType_SetAlpha1(type, 0.4f);
        Weather(system, type, look, colour, 0.0, kRainLifeShare, f);
        return;
    case KIND_SNOW:
        ParticleType_SetAlpha1(type, 0.6f);
        ParticleType_SetOrientation(type, 0, 360, 0, 0, false);
        ParticleType_SetDirection(type, 240, 300, 0, 20);
        Weather(system, type, look, colour, kSnowLeft, kSnowLifeShare, f);
        return;
    default:
        break;
    }
    ParticleSystem_SpawnParticles(system, x, y, type, look.count, true, colour);
}

}  // namespace

float Effect_SpeedFactor()
{
    // Held within the 32-bit range before it is truncated: a huge speed is just fast.
    const double speed = GameSpeed_GetFPS(&g_GameSpeed);
    const int32_t g = std::isnan(speed) ? 0 : Real_ToInt32Truncated(std::clamp(speed, 0.0, 2147483647.0));
    const int32_t m = Run_GetClock().fps;
    if (g < kUnscaledBelow || m < kUnscaledBelow) {
        return 1.0f;
    }
    if (static_cast<double>(g) / m >= kSlowFrameRatio) {
        return static_cast<float>(kTunedRate / m);
    }
    return static_cast<float>(kTunedRate / g);
}

int32_t Effect_Steps(double v, float factor)
{
    const double steps = v / factor;
    if (std::isnan(steps)) {
        return 0;
    }
    constexpr double kLow = std::numeric_limits<int32_t>::min();
    constexpr double kHigh = std::numeric_limits<int32_t>::max();
    return Real_ToInt32Rounded(std::clamp(steps, kLow, kHigh));
}

bool EffectTypes_Exist()
{
    if (!g_Types.made || g_Types.generation != ParticleType_TableGeneration()) {
        return false;
    }
    return std::all_of(std::begin(g_Types.types), std::end(g_Types.types), ParticleType_Exists);
}

void EffectTypes_Create()
{
    // After a destroy of every type none is left; a single one destroyed is made again by itself.
    const bool kept = g_Types.made && g_Types.generation == ParticleType_TableGeneration();
    for (int32_t& type : g_Types.types) {
        if (!kept || !ParticleType_Exists(type)) {
            type = ParticleType_Create();
        }
    }
    g_Types.made = true;
    g_Types.generation = ParticleType_TableGeneration();
}

int32_t EffectTypes_Get(int32_t kind, int32_t second)
{
    if (!EffectTypes_Exist() || kind < 0 || kind >= EFFECT_KIND_COUNT) {
        return -1;
    }
    return kind == KIND_BURST && second != 0 ? g_Types.types[kCoreType] : g_Types.types[kind];
}

void Effect_Emit(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    if (kind < 0 || kind >= EFFECT_KIND_COUNT) {
        return;
    }
    if ((kind == KIND_RAIN || kind == KIND_SNOW) && Run_CurrentRoom == nullptr) {
        return;
    }
    if (!EffectTypes_Exist()) {
        EffectTypes_Create();
    }
    EmitKind(system, kind, x, y, SizeColumn(size), colour, Effect_SpeedFactor());
}
