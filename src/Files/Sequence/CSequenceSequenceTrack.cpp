// CSequenceSequenceTrack: construction.
#include "Files/Sequence/CSequenceSequenceTrack.h"

// Hands the sequence type to the keyed-track base; the body stays empty.
CSequenceSequenceTrack::CSequenceSequenceTrack() : CSequenceKeyedTrack<CSequenceTrackKey>(SEQUENCE_TRACK_SEQUENCE)
{
}
