// CSequenceTrackKey: construction under its script class.
#include "Files/Sequence/CSequenceTrackKey.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CSequenceTrackKey::CSequenceTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype")
{
}
