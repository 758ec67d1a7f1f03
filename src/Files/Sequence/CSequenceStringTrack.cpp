// CSequenceStringTrack: construction.
#include "Files/Sequence/CSequenceStringTrack.h"

// Hands the string type to the keyed-track base; nothing is added.
CSequenceStringTrack::CSequenceStringTrack() : CSequenceKeyedTrack<CStringTrackKey>(SEQUENCE_TRACK_STRING)
{
}
