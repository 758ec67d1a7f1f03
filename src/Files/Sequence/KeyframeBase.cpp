// KeyframeBase: the script class every keyframe shows.
#include "Files/Sequence/Keyframe.h"

namespace {

KVObjectBase* g_KeyframePrototype = nullptr;

}  // namespace

// The keyframe properties come with the script side of sequences; the class is named from the start.
KeyframeBase::KeyframeBase() : CSequenceBaseClass(OBJECT_KIND_KEYFRAME)
{
    InitWithPrototype(&g_KeyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype", nullptr, 0);
}
