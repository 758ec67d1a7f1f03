// ParticleShapes: shape textures made from the embedded table and the overrides found by name among the embedded images.
#include "Files/Particle/ParticleShapes.h"

#include "Files/Graphics/EmbeddedImage.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Particle/CParticleType.h"
#include "Files/Particle/EmbeddedTextureTable.h"
#include "Files/Particle/EmbeddedTextures.h"

namespace {

// Indexed by shape number, so the order matters: shape 3 looks for "pt_shape_line". The textures
// use the same index, counted from EMBEDDED_TEXTURE_FIRST_SHAPE.
constexpr const char* kOverrideNames[PARTICLE_SHAPE_COUNT] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

// The textures are created and freed here, while the overrides only point at entries held by the
// embedded images.
struct Shapes {
    D3DTexture* textures[PARTICLE_SHAPE_COUNT] = {};
    TPageEntry* overrides[PARTICLE_SHAPE_COUNT] = {};
};

Shapes g_Shapes;

bool IsShape(int32_t shape)
{
    return shape >= 0 && shape < PARTICLE_SHAPE_COUNT;
}

}  // namespace

void ParticleShapes_CreateTextures()
{
    // Releases the textures of an earlier call, whose pointers the loop would otherwise overwrite
    // and leak.
    ParticleShapes_FreeTextures();
    for (int32_t i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
        g_Shapes.textures[i] = EmbeddedTextures_CreateTexture(EMBEDDED_TEXTURE_FIRST_SHAPE + static_cast<uint32_t>(i));
    }
}

void ParticleShapes_FreeTextures()
{
    // Taken by reference so that the null lands in the table itself. A second call then finds
    // nothing to free, and GetTexture returns null in between.
    for (D3DTexture*& texture : g_Shapes.textures) {
        if (texture != nullptr) {
            GR_D3D_FreeTexture(texture);
            texture = nullptr;
        }
    }
}

void ParticleShapes_FindOverrides()
{
    for (int32_t i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
        const EmbeddedImage* image = EmbeddedImage_Find(kOverrideNames[i], true);
        // A name that is not found stores null, which also clears an entry left from an earlier
        // search.
        g_Shapes.overrides[i] = image != nullptr ? image->entry : nullptr;
    }
}

void ParticleShapes_ForgetOverrides()
{
    // Only the pointers are dropped and no entry is freed. Until FindOverrides runs again,
    // GetOverride returns null for every shape.
    for (TPageEntry*& entry : g_Shapes.overrides) {
        entry = nullptr;
    }
}

D3DTexture* ParticleShapes_GetTexture(int32_t shape)
{
    // A shape number out of range gives null, the same answer as a shape without a texture, so
    // callers need only one check.
    return IsShape(shape) ? g_Shapes.textures[shape] : nullptr;
}

TPageEntry* ParticleShapes_GetOverride(int32_t shape)
{
    return IsShape(shape) ? g_Shapes.overrides[shape] : nullptr;
}

const char* ParticleShapes_OverrideName(int32_t shape)
{
    return IsShape(shape) ? kOverrideNames[shape] : nullptr;
}
