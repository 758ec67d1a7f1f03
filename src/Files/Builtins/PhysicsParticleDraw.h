// Physics particles drawn as sprite frames: one textured quad per chosen particle, in the particles' own colours or in one colour, scaled and turned.
#pragma once

#include <cstdint>

class CPhysicsWorld;
class CSprite;

// Every particle whose flags are 0 or meet the type mask, of the category (0: any), as the sprite's
// frame (the subimage wrapped into its frames) at the particle, unscaled and unturned, in the
// particle's colour and alpha.
void PhysicsWorld_DrawParticleSprites(const CPhysicsWorld& world, uint32_t typeMask, int32_t category,
                                      const CSprite& sprite, int32_t subimage);
// The same with the frame scaled and turned (radians) about each particle, in the colour (0xBBGGRR)
// and alpha (0..1) for every particle.
void PhysicsWorld_DrawParticleSpritesExt(const CPhysicsWorld& world, uint32_t typeMask, int32_t category,
                                         const CSprite& sprite, int32_t subimage, float xscale, float yscale,
                                         float angle, uint32_t colour, float alpha);
