// Code, function, variable and string chunks: binding names to ids and patching the byte code in place.
#pragma once

#include <cstdint>

// STRG (pre-scan): the string list. False when its count runs past the payload.
bool STRG_PreLoad(const uint8_t* payload, uint32_t length);
// CODE (pre-scan): marks the chunk present and records its entry list. False on a count past the payload.
bool CODE_PreLoad(const uint8_t* payload, uint32_t length);
// The byte code's bounds for occurrence chains: the CODE chunk's payload (none: every chain fails).
void CodeChunks_SetCodeRange(const uint8_t* payload, uint32_t length);
// Before the pre-scan of the loaded image: its byte code is patched unless this image was patched before.
void CodeChunks_BeginImage();

// VARI (pre-scan): variable names resolved and their uses patched. False on a damaged chunk.
bool VARI_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// FUNC (main pass): function names resolved and their uses patched.
bool FUNC_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// CODE (main pass): the code entry table (the older format remapped to the current opcodes once).
bool CODE_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// The entry table of a CODE payload in the given format; the older format's opcodes are remapped
// when asked (once per image: CODE_Load asks only for an image not patched before).
bool CodeChunks_LoadEntries(const uint8_t* payload, uint32_t length, bool newFormat, bool remapOldCode);
// GLOB (main pass): the code ids of the global scripts.
bool GLOB_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// The global scripts' code ids (count 0 when none).
uint32_t CodeChunks_GetGlobalScriptCount();
uint32_t CodeChunks_GetGlobalScript(uint32_t index);
bool CodeChunks_CodeSeen();
// The counts VARI gave: global, instance (0 taken as 2) and largest local count.
uint32_t CodeChunks_GetGlobalCount();
uint32_t CodeChunks_GetInstanceCount();

// Forgets the entry table and everything recorded (the image's patched mark stays: an image is
// patched once).
void CodeChunks_Reset();
// Marks no image as patched (tests that build a new image at the same address).
void CodeChunks_ForgetPatchedImage();
