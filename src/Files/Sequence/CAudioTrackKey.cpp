// CAudioTrackKey: construction under its script class.
#include "Files/Sequence/CAudioTrackKey.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CAudioTrackKey::CAudioTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype")
{
}
