// CSpriteFramesTrackKey: construction under its script class.
#include "Files/Sequence/CSpriteFramesTrackKey.h"

namespace {

KVObjectBase* g_Prototype = nullptr;

}  // namespace

CSpriteFramesTrackKey::CSpriteFramesTrackKey()
    : CTrackKeyBase(&g_Prototype, "SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype")
{
}
