// CSequenceTextTrack: construction.
#include "Files/Sequence/CSequenceTextTrack.h"

// Hands the text type to the keyed-track base without further setup.
CSequenceTextTrack::CSequenceTextTrack() : CSequenceKeyedTrack<CTextTrackKey>(SEQUENCE_TRACK_TEXT)
{
}
