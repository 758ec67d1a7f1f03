// Loading audio groups from their files: the requests of files read from the bundle, handed to the audio library.
//
// A group other than 0 has its sounds' data in a file of its own: "AUDO" at byte 8, the chunk's size at
// byte 12, then an AUDO table whose entries count from the file's start. The file is read whole on the
// calling thread; the library prepares the sounds on its own thread and owns the bytes from then on.
#pragma once

#include <cstdint>

// Bytes before a group file's AUDO table: container tag and size, chunk tag and size.
constexpr uint32_t AUDIO_GROUP_FILE_HEADER = 16;
// The chunk tag at byte 8: the four characters "AUDO".
constexpr uint32_t AUDIO_GROUP_FILE_TAG = 0x4F445541;

// Audio_GroupLoad's work after its guard: reads the group's file and hands it to the library. False,
// with the file freed, for group 0, an id past the groups, a group not unloaded, a file that cannot
// be read, a format error or a load the library refuses.
bool AudioGroupLoads_Load(int32_t group);

// Whether group file bytes (size of them) hold their AUDO chunk whole; the words at bytes 8 and 12
// (0 past the end) through tag and chunkSize.
bool AudioGroupLoads_CheckFile(const uint8_t* file, uint64_t size, uint32_t* tag, uint32_t* chunkSize);
