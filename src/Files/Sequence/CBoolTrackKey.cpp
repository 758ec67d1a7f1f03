// CBoolTrackKey: construction under its script class.
#include "Files/Sequence/CBoolTrackKey.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CBoolTrackKey::CBoolTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype")
{
}
