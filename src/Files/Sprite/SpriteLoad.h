// SpriteLoad: the sprite code's side of sprite_add_ext loads: starting them, reading and decoding their file, and building the sprite.
#pragma once

#include <cstdint>

class CSprite;
struct SpriteLoadRequest;

// One step of a request in state 2 (frame files described), 4 (frame files loaded) or 6 (image
// decoded); returns the next state. A decoded image becomes the sprite's frames (7), or the build
// fails (15); a sprite deleted meanwhile ends the request as 12. Requests of frame files, which wait
// for their describing loader, end as read (13) or decode (14) failures.
int32_t SpriteLoad_Advance(SpriteLoadRequest* request);
// A local sprite_add_ext load of the sprite: a request handed to the texture load manager, whose file
// is read (bundle files on a worker) and decoded in the background. Returns true.
bool SpriteLoad_Start(CSprite& sprite, const char* name, int32_t frames, int32_t xorigin, int32_t yorigin,
                      bool preload, bool fromBundle);
// The file data of the request with that id arrived (null or empty: the read failed); the request
// takes the block and starts decoding it. A block no request takes is freed.
void SpriteLoad_FileRead(void* block, uint32_t size, int32_t requestId);
// Starts the decoder the data's leading bytes name (PNG, QOI, GIF, JPEG); a decoder that does not
// start or data of no known kind set state 14. The caller holds the request list's lock.
void SpriteLoad_StartDecode(SpriteLoadRequest* request);
// The decoded image of the request with that id (null pixels: decoding failed): one entry per frame
// around the frame's opaque pixels, the box around all of them, then state 6. Runs on workers.
void SpriteLoad_Decoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId);
// The decoded request becomes the sprite's frames: one page texture of its pixels, the request's entries.
bool SpriteLoad_Apply(SpriteLoadRequest* request);
