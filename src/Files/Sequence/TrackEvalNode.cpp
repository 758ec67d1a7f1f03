// TrackEvalNode: defaults, the owned text effects, the script class and marking.
#include "Files/Sequence/TrackEvalNode.h"

#include "Files/Sequence/CSequence.h"
#include "Files/Sequence/CSequenceBaseTrack.h"
#include "Files/Sequence/TrackEvalNodeProperties.h"

namespace {

// Constructs, resets, marks and frees one evaluated node. The constructor hands this pointer to
// InitWithPrototype, so all nodes go through the same prototype slot, and then calls InitValues
// for the neutral values. A node owns its text effects alone; its links to tracks, sequences and
// other nodes are marked but not deleted.
KVObjectBase* g_EvalNodePrototype = nullptr;

}  // namespace

TrackEvalNode::TrackEvalNode() : CSequenceBaseClass(OBJECT_KIND_TRACK_EVAL_NODE)
{
    int32_t propertyCount = 0;
    const PropertyEntry* properties = TrackEvalNodeProperties_Table(&propertyCount);
    InitWithPrototype(&g_EvalNodePrototype, "SequenceEvalNode", "SequenceEvalNodePrototype", properties, propertyCount);
    InitValues();
}

TrackEvalNode::~TrackEvalNode()
{
    delete textEffects;
}

void TrackEvalNode::InitValues()
{
    matrix = Matrix4{};
    posx = posy = rotation = 0.0f;
    scalex = scaley = 1.0f;
    for (int i = 0; i < 4; ++i) {
        colorMultiply[i] = 1.0f;
        colorAdd[i] = 0.0f;
    }
    xorigin = yorigin = 0.0f;
    gain = pitch = 1.0f;
    falloffRef = 100.0f;
    falloffMax = 10000.0f;
    falloffFactor = 1.0f;
    imageindex = 0.0f;
    imagespeed = 1.0f;
    lastHead = -1.0f;
    imagePosition = 0.0f;
    overrideFlags = 0;
    creationMask = valueMask = 0;
    // The member initialiser leaves this null, so the constructor's call allocates; a later call
    // resets the same object in place.
    if (textEffects == nullptr) {
        textEffects = new TrackEvalTextEffects();
    } else {
        *textEffects = TrackEvalTextEffects{};
    }
}

bool TrackEvalNode::Mark(uint32_t* markBits, int32_t bitCount)
{
    // Parent and child nodes can point at each other, so stopping here keeps marking from going
    // round.
    if (!CSequenceBaseClass::Mark(markBits, bitCount)) {
        return false;
    }
    Sequence_QueueMark(track);
    Sequence_QueueMark(sequence);
    Sequence_QueueMark(parent);
    Sequence_QueueMark(next);
    Sequence_QueueMark(activeTracks);
    return true;
}
