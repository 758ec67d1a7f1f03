// CInstanceTrackKey: construction under its script class.
#include "Files/Sequence/CInstanceTrackKey.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CInstanceTrackKey::CInstanceTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype")
{
}
