// What the device layer and the mixer ask of the library's upper half beyond the sources themselves
// (stream buffer queues, sync groups and voices). Each is one named function; the bodies in
// SourceSeams.cpp are the stand-ins those parts replace.
#pragma once

#include <cstdint>
#include <vector>

struct ALCcontext;
struct ALCdevice_struct;
struct ALsource;
class BufferQueue;

// Gives the source's buffer queue back and clears the link.
void Source_ReleaseQueue(ALsource* source);
// The release flags of a buffer queue (1 and 2: no more data will come).
uint32_t BufferQueue_ReleaseFlags(const BufferQueue* queue);
void SyncGroup_RemoveMember(ALsource* holder, ALsource* source);
// Hands the sources the mixer released to the playback-end tracker (to the stand-in list while no
// tracker exists) and empties the vector.
void VoiceManager_ReturnNames(std::vector<uint32_t>& names);
// The names the stand-in voice pool got back, oldest first.
const std::vector<uint32_t>& VoiceManager_FreeNames();
void VoiceManager_ClearFreeNames();
