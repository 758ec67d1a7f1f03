// The sound chunks of a game (SOND, AUDO, AGRP): their loaders, which register sounds and groups with the audio library.
//
// The chunks are outside input: every count, entry and text is read through the bounded reader, and an
// entry that does not lie whole inside its file gets no data and one message. Under "-noaudio" nothing
// is read and the chunk counts as loaded.
#pragma once

#include <cstdint>

// SOND: one sound asset per entry, in entry order (an empty or damaged entry keeps its place as the
// placeholder "unused"). False when the entry table does not fit the payload.
bool SOND_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// AGRP: one audio group per entry, ids in entry order from 0.
bool AGRP_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Frees the sounds and groups these chunks registered (every voice stops): a game's load starts from
// none, and its unload leaves none pointing into its image.
void AudioAssets_Free();
// The data file's AUDO chunk: the sound files of group 0, their offsets counted from the image.
bool AUDO_LoadChunk(const uint8_t* payload, uint32_t length, const uint8_t* image);

// An AUDO table of body bytes whose entry offsets count from file, of which the first fileSize bytes
// may hold entries: entry i becomes the data of the sound with index i in the group. False when the
// table does not fit the body.
bool AUDO_Load(const uint8_t* body, uint64_t length, const uint8_t* file, uint64_t fileSize, int32_t group);
