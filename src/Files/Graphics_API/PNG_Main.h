// PNG images: decoding from memory (whole, header only, in the background) and writing RGBA pixels into the save area.
#pragma once

#include "Files/Graphics_API/ImageDecode.h"

#include <cstdint>

// One decode: the encoded data, the result and libpng's structures (opaque outside the reader).
struct PNGReadState;

// Makes a state over the data; the pixels may be a block of width x height x 4 bytes to decode into
// (the state does not own it), or null for a block of the decoder's own.
PNGReadState* PNG_CreateReadState(const uint8_t* data, uint32_t size, uint8_t* pixels);
void PNG_DeleteReadState(PNGReadState* state);
// Decodes the state's data to 8-bit RGBA. False on any failure (the state's error flag is then set).
bool ReadPNG(PNGReadState* state);
int32_t PNG_StateWidth(const PNGReadState* state);
int32_t PNG_StateHeight(const PNGReadState* state);
bool PNG_StateError(const PNGReadState* state);
// Hands the decoded pixels to the caller: the state forgets them.
uint8_t* PNG_TakePixels(PNGReadState* state);

// Decodes a whole image; null (sizes -1) on failure. With allowScale the global texture scale is
// applied. Every call decodes in a state of its own; the caller owns the pixels (PNG_FreePixels).
uint8_t* ReadPNG_FromMemory(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool allowScale);
// The image's size from its header alone.
bool PNG_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// Kept for callers of the synchronous path: no decode state outlives its call, so nothing is left to free.
void PNG_FreeReadState();
void PNG_FreePixels(void* pixels);

// Decodes on a job manager worker and calls back there. False when data, size or callback is missing
// or the job could not be queued.
bool PNG_DecodeAsync(const uint8_t* data, uint32_t size, ImageDecodeCallback callback, void* user, int32_t priority,
                     bool allowScale);

// Encodes RGBA pixels (rows of width x 4 bytes) as an 8-bit RGBA PNG and writes it as the whole file of
// a save-area name (through the safe save writer). True only when encoding and every write succeeded.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
// The same encoding into a new memory-manager block (size through the out value); null on failure.
uint8_t* PNG_EncodeToMemory(const uint8_t* pixels, int32_t width, int32_t height, uint32_t* size);
