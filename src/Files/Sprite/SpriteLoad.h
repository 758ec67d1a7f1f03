// SpriteLoad: the sprite code's steps of a sprite_add_ext load that the texture load manager drives.
#pragma once

#include <cstdint>

struct SpriteLoadRequest;

// One step of a request in state 2 (frame files described), 4 (frame files loaded) or 6 (images
// ready); returns the next state. Reading and decoding frame files and building frames from a request
// wait for the sprites added at run time: until then a request that has nothing to work on ends as
// 12, frame files as read (13) or decode (14) failures, and a build as failed (15).
int32_t SpriteLoad_Advance(SpriteLoadRequest* request);
