// Sprites loaded from files and memory at run time: finding the file, choosing the loader by the leading bytes, strips, DDS and ASTC data.
#pragma once

#include <cstdint>

class CSprite;
class IBitmapLoader;

// Where a load's frames come from and how they are converted: bit 0 precise, bit 1 transparent
// (remove the background), bit 2 smooth, bit 3 preload.
constexpr uint32_t SPRITE_LOAD_PRECISE = 1;
constexpr uint32_t SPRITE_LOAD_TRANSPARENT = 2;
constexpr uint32_t SPRITE_LOAD_SMOOTH = 4;
constexpr uint32_t SPRITE_LOAD_PRELOAD = 8;

// How a loaded strip is cut and converted; keepAlpha converts without background removal or smoothing.
struct SpriteLoadOptions {
    int32_t frames = 1;
    bool precise = false;
    bool transparent = false;
    bool smooth = false;
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    bool keepAlpha = true;
};
SpriteLoadOptions SpriteLoad_OptionsFromFlags(uint32_t flags, int32_t frames, int32_t xorigin, int32_t yorigin);

// A local file's path (save area first, then the bundle) into out (1,024 bytes); false when neither has it.
// fromBundle, when given, says which one had it.
bool SpriteLoad_FindFile(const char* name, char* out, bool* fromBundle);
// Whether the name ends with the extension (compared without case).
bool SpriteLoad_HasExtension(const char* name, const char* extension);
// Whether the name is an http:// or https:// URL.
bool SpriteLoad_IsUrl(const char* name);

// A "data:" URI's Base64 text, or the file (save area, then bundle), loaded by LoadFromMemory.
bool Sprite_LoadFromFile(CSprite& sprite, const char* name, const SpriteLoadOptions& options);
// PNG, GIF, JPEG, ASTC or DDS data chosen by the leading bytes; false for anything else.
bool Sprite_LoadFromMemory(CSprite& sprite, const uint8_t* data, uint32_t size, const SpriteLoadOptions& options);
// A strip of frames from 32-bit pixels (bytes R, G, B, A), with textures, entries, box and masks.
bool Sprite_CreateFromPixels(CSprite& sprite, const uint8_t* pixels, int32_t width, int32_t height,
                             const SpriteLoadOptions& options);
// Clears the sprite (keeping index and name) and cuts the loader's first frame into frames of
// width / frames; false (no frames) without an image or with more frames than columns.
bool Sprite_LoadStrip(CSprite& sprite, IBitmapLoader& loader, const SpriteLoadOptions& options);
// A block-compressed DDS image as the sprite's one frame; false for a header it refuses.
bool Sprite_LoadDDS(CSprite& sprite, const uint8_t* data, uint32_t size, const SpriteLoadOptions& options);
// A vector sprite of the engine's ".kvs" format (SWF shape data); false when the file is missing or
// its data runs past its end or is damaged (said on the error console).
bool Sprite_LoadKVS(CSprite& sprite, const char* name, int32_t xorigin, int32_t yorigin);
// CSprite::Clear that keeps the slot's index and name (a reload stays in its slot).
void Sprite_ClearKeepingSlot(CSprite& sprite);
// The current room's instances (active and deactivated) whose collision sprite is this one (the mask when
// it is 0 or more, else the sprite) recompute their boxes before the next collision query.
void Sprite_InvalidateInstanceBBoxes(int32_t index);
