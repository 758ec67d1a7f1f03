// CSequenceAudioTrack: construction and the mark that keeps its bus.
#include "Files/Sequence/CSequenceAudioTrack.h"

#include "Files/Sound/AudioBusStruct.h"

CSequenceAudioTrack::CSequenceAudioTrack() : CSequenceKeyedTrack<CAudioTrackKey>(SEQUENCE_TRACK_AUDIO)
{
}

bool CSequenceAudioTrack::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!CSequenceKeyedTrack<CAudioTrackKey>::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(bus);
    return true;
}
