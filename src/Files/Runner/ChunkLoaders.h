// Loaders of chunks whose subsystems live above the runner core: declared here, defined in their homes.
//
// Each takes (payload, payload length, image base) and returns success. Until a subsystem's own loader
// is built, its definition keeps the payload (KeptChunk) for it.
#pragma once

#include <cstdint>

// Where a chunk's payload lies, kept by a loader whose subsystem reads it later.
struct KeptChunk {
    const uint8_t* payload;
    uint32_t length;
};

using ChunkLoader = bool (*)(const uint8_t* payload, uint32_t length, const uint8_t* image);

// Runner core.
bool Object_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Script_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool TimeLine_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Room_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool TagManager_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Resets before the main pass (Object_Init is the object table's own, in Files/Object/CObject.h).
void Script_Init();
void TimeLine_Init();
void Room_Init();

// Subsystems above the runner core.
bool Sound_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AudioGroup_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AudioData_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Sprite_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Background_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Path_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Shader_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Font_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool FilterEffect_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool AnimCurve_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool Sequence_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool EmbeddedImage_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool TextureGroup_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool UILayer_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool ParticleEmitter_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
bool ParticleSystem_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
