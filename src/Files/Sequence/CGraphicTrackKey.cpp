// CGraphicTrackKey: construction under its script class.
#include "Files/Sequence/CGraphicTrackKey.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CGraphicTrackKey::CGraphicTrackKey() : CTrackKeyBase(&g_Prototype, "SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype")
{
}
