// The physics particle export: flags, positions and velocities in pixels, colours as 0xAARRGGBB and categories, written field by field through the buffer's typed writes.
#include "Files/Builtins/PhysicsParticleExport.h"

#include "Files/AssetModel/Physics/CPhysicsWorld.h"
#include "Files/Buffer/IBuffer.h"

namespace {

// Copies a range of particles into a binary buffer. The entry point checks the range against the
// live particle count, takes the particle system's parallel arrays, and for each index writes the
// fields whose mask bits are set, in ascending bit order. Each value passes through this helper as
// a double, which holds any 32-bit integer exactly, and the type argument decides how the buffer
// stores it. The start position is saved before the loop and restored after it.
void WriteNumber(IBuffer* buffer, int32_t type, double value)
{
    RValue number = RValue_MakeReal(value);
    buffer->Write(type, &number);
}

uint32_t Argb(const b2ParticleColor& colour)
{
    // Each channel is widened before shifting, so an alpha of 255 reaches the top byte without
    // touching a sign bit. For a=255, r=16, g=32, b=48 the result is 0xFF102030.
    return static_cast<uint32_t>(colour.a) << 24 | static_cast<uint32_t>(colour.r) << 16 |
           static_cast<uint32_t>(colour.g) << 8 | colour.b;
}

}  // namespace

void PhysicsWorld_GetParticleData(const CPhysicsWorld& world, IBuffer* buffer, uint32_t fieldMask, int32_t first,
                                  int32_t end)
{
    const b2ParticleSystem* system = world.GetParticleSystem();
    const int32_t count = system->GetParticleCount();
    // With no particles, first = 0 already fails first >= count. An equal first and end inside the
    // range passes and writes nothing.
    if (first < 0 || first >= count || end < first || end > count) {
        return;
    }
    const uint32_t* flags = system->GetFlagsBuffer();
    const b2Vec2* positions = system->GetPositionBuffer();
    const b2Vec2* velocities = system->GetVelocityBuffer();
    const b2ParticleColor* colours = system->GetColorBuffer();
    const uintptr_t* categories = system->GetUserDataBuffer();
    const float scale = world.pixelsToMetres;
    const uint32_t start = buffer->position;
    for (int32_t i = first; i < end; ++i) {
        if ((fieldMask & PHYSICS_PARTICLE_FIELD_FLAGS) != 0) {
            WriteNumber(buffer, BUFFER_TYPE_U32, flags[i]);
        }
        if ((fieldMask & PHYSICS_PARTICLE_FIELD_POSITION) != 0) {
            // Dividing undoes the pixels-to-metres factor: at a scale of 0.1, 2.5 metres becomes
            // 25 pixels.
            WriteNumber(buffer, BUFFER_TYPE_F32, positions[i].x / scale);
            WriteNumber(buffer, BUFFER_TYPE_F32, positions[i].y / scale);
        }
        if ((fieldMask & PHYSICS_PARTICLE_FIELD_VELOCITY) != 0) {
            WriteNumber(buffer, BUFFER_TYPE_F32, velocities[i].x / scale);
            WriteNumber(buffer, BUFFER_TYPE_F32, velocities[i].y / scale);
        }
        if ((fieldMask & PHYSICS_PARTICLE_FIELD_COLOUR) != 0) {
            WriteNumber(buffer, BUFFER_TYPE_U32, Argb(colours[i]));
        }
        if ((fieldMask & PHYSICS_PARTICLE_FIELD_CATEGORY) != 0) {
            // Only the low 32 bits of the pointer-sized user data are kept, then read as signed,
            // so 0xFFFFFFFF is written as -1.
            WriteNumber(buffer, BUFFER_TYPE_S32, static_cast<int32_t>(static_cast<uint32_t>(categories[i])));
        }
    }
    // The data stays where the position was: the next write lands on it unless the script seeks on.
    buffer->Seek(BUFFER_SEEK_START, static_cast<int>(start));
}
