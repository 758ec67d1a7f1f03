// Physics particle sprites: the chosen particles counted, then written as two triangles each straight into the vertex batch, batch by batch.
#include "Files/Builtins/PhysicsParticleDraw.h"

#include <algorithm>
#include <cmath>

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

constexpr int32_t kQuadVertices = 6;
// Below this angle (radians) quads are not turned.
constexpr float kRotationThreshold = 0.001f;
// Corner ids in bit 0 of red and of blue: top-left 0, top-right red, bottom-right blue, bottom-left both.
constexpr uint32_t kCornerIdBits = 0x10001;
constexpr uint32_t kCornerIds[4] = {0x0, 0x1, 0x10000, 0x10001};

// What every quad of a draw shares: the frame's texture and place on its page, and the corners
// relative to the particle (top-left, top-right, bottom-right, bottom-left).
struct FrameQuad {
    D3DTexture* texture = nullptr;
    float uLeft = 0.0f;
    float vTop = 0.0f;
    float uRight = 0.0f;
    float vBottom = 0.0f;
    float corners[8] = {};
};

bool Chosen(uint32_t flags, uint32_t typeMask, uintptr_t userData, int32_t category)
{
    return (flags == 0 || (flags & typeMask) != 0) &&
           (category == 0 || userData == static_cast<uintptr_t>(static_cast<uint32_t>(category)));
}

// The frame of the subimage (wrapped into the frames) with its texture; false when there is none.
bool PrepareFrame(const CSprite& sprite, int32_t subimage, float xscale, float yscale, FrameQuad* quad)
{
    if (sprite.frameCount <= 0 || sprite.tpes == nullptr) {
        return false;
    }
    int32_t frame = subimage % sprite.frameCount;
    frame += frame < 0 ? sprite.frameCount : 0;
    const TPageEntry* entry = sprite.tpes[frame];
    const CTexture* texture = GR_TPE_GetTexture(entry);
    if (texture == nullptr || texture->deviceTexture == nullptr) {
        return false;
    }
    quad->texture = texture->deviceTexture;
    quad->uLeft = static_cast<float>(entry->x) * texture->texelWidth;
    quad->vTop = static_cast<float>(entry->y) * texture->texelHeight;
    quad->uRight = static_cast<float>(entry->x + entry->width) * texture->texelWidth;
    quad->vBottom = static_cast<float>(entry->y + entry->height) * texture->texelHeight;
    // A crop of 0 is drawn as 1; the frame record is left as it is (a later draw sees it unchanged).
    const auto width = static_cast<float>(std::max<int16_t>(entry->cropWidth, 1));
    const auto height = static_cast<float>(std::max<int16_t>(entry->cropHeight, 1));
    const float left = static_cast<float>(entry->xOffset - sprite.xorigin) * xscale;
    const float top = static_cast<float>(entry->yOffset - sprite.yorigin) * yscale;
    const float right = left + width * xscale;
    const float bottom = top + height * yscale;
    const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
    std::copy(corners, corners + 8, quad->corners);
    return true;
}

// Turns the corners about the particle by the angle (counter-clockwise on the y-down screen).
void Turn(FrameQuad* quad, float angle)
{
    if (std::fabs(angle) < kRotationThreshold) {
        return;
    }
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    for (int k = 0; k < 4; ++k) {
        const float x = quad->corners[2 * k];
        const float y = quad->corners[2 * k + 1];
        quad->corners[2 * k] = x * c + y * s;
        quad->corners[2 * k + 1] = -x * s + y * c;
    }
}

uint32_t ParticleWord(const b2ParticleColor& colour)
{
    return static_cast<uint32_t>(colour.a) << 24 | static_cast<uint32_t>(colour.b) << 16 |
           static_cast<uint32_t>(colour.g) << 8 | colour.r;
}

// The chosen particles as quads, in index order, in batches of whole quads. colours: the four
// corner colours for every particle, or null for each particle's own (with corner ids when on).
void DrawQuads(const CPhysicsWorld& world, uint32_t typeMask, int32_t category, const FrameQuad& quad,
               const uint32_t* colours)
{
    const b2ParticleSystem* system = world.GetParticleSystem();
    const int32_t count = system->GetParticleCount();
    const uint32_t* flags = system->GetFlagsBuffer();
    const uintptr_t* userData = system->GetUserDataBuffer();
    int32_t chosen = 0;
    for (int32_t i = 0; i < count; ++i) {
        chosen += Chosen(flags[i], typeMask, userData[i], category) ? 1 : 0;
    }
    const b2Vec2* positions = system->GetPositionBuffer();
    const b2ParticleColor* particleColours = system->GetColorBuffer();
    const float scale = world.pixelsToMetres;
    const float z = GR_GetDrawDepth();
    const bool cornerIds = GR_GetCornerIdsEnabled();
    const int32_t perBatch = VertexBuilder_GetMaxVerts() / kQuadVertices;
    const float* c = quad.corners;
    int32_t next = 0;
    while (chosen > 0) {
        const int32_t batch = std::min(chosen, perBatch);
        auto* v = static_cast<VertexTextured*>(
            VertexBuilder_Alloc(kPrimTriangleList, quad.texture, kStrideTextured, batch * kQuadVertices));
        if (v == nullptr) {
            return;
        }
        for (int32_t written = 0; written < batch; ++next) {
            if (!Chosen(flags[next], typeMask, userData[next], category)) {
                continue;
            }
            const float x = positions[next].x / scale;
            const float y = positions[next].y / scale;
            uint32_t corner[4];
            if (colours != nullptr) {
                std::copy(colours, colours + 4, corner);
            } else {
                const uint32_t word = ParticleWord(particleColours[next]);
                for (int k = 0; k < 4; ++k) {
                    corner[k] = cornerIds ? (word & ~kCornerIdBits) | kCornerIds[k] : word;
                }
            }
            const VertexTextured topLeft = {quad.uLeft, quad.vTop, corner[0], x + c[0], y + c[1], z};
            const VertexTextured bottomRight = {quad.uRight, quad.vBottom, corner[2], x + c[4], y + c[5], z};
            v[0] = topLeft;
            v[1] = {quad.uRight, quad.vTop, corner[1], x + c[2], y + c[3], z};
            v[2] = bottomRight;
            v[3] = bottomRight;
            v[4] = {quad.uLeft, quad.vBottom, corner[3], x + c[6], y + c[7], z};
            v[5] = topLeft;
            v += kQuadVertices;
            ++written;
        }
        chosen -= batch;
    }
}

}  // namespace

void PhysicsWorld_DrawParticleSprites(const CPhysicsWorld& world, uint32_t typeMask, int32_t category,
                                      const CSprite& sprite, int32_t subimage)
{
    FrameQuad quad;
    if (PrepareFrame(sprite, subimage, 1.0f, 1.0f, &quad)) {
        DrawQuads(world, typeMask, category, quad, nullptr);
    }
}

void PhysicsWorld_DrawParticleSpritesExt(const CPhysicsWorld& world, uint32_t typeMask, int32_t category,
                                         const CSprite& sprite, int32_t subimage, float xscale, float yscale,
                                         float angle, uint32_t colour, float alpha)
{
    FrameQuad quad;
    if (!PrepareFrame(sprite, subimage, xscale, yscale, &quad)) {
        return;
    }
    Turn(&quad, angle);
    const uint32_t* shared = GR_GetQuadColours(colour, alpha);
    const uint32_t colours[4] = {shared[0], shared[1], shared[2], shared[3]};
    DrawQuads(world, typeMask, category, quad, colours);
}
