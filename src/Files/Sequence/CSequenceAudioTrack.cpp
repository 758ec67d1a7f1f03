// CSequenceAudioTrack: construction.
#include "Files/Sequence/CSequenceAudioTrack.h"

CSequenceAudioTrack::CSequenceAudioTrack() : CSequenceKeyedTrack<CAudioTrackKey>(SEQUENCE_TRACK_AUDIO)
{
}
