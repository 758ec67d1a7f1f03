// SequencePath: the evaluation path: the sequences, tracks, keyframes and keys being walked, outermost first, naming one track occurrence inside nested sequences.
#pragma once

#include <cstdint>

class CSequence;
class KVObjectBase;

// Appends an object (the path doubles when full, from 1); false when no room could be had.
bool SequencePath_Push(KVObjectBase* object);
// The count drops by one when above 0.
void SequencePath_Pop();
int32_t SequencePath_Count();
// The entry at a depth from the outermost (0); null outside the path.
KVObjectBase* SequencePath_At(int32_t depth);
// The innermost sequence on the path (the one whose tracks are walked); null when none.
CSequence* SequencePath_TopSequence();

// Pushes the object for the life of the scope and pops it on every way out, a thrown script error
// included (a path left long would make later walks name occurrences that are no longer walked).
class SequencePathScope {
public:
    explicit SequencePathScope(KVObjectBase* object) : m_pushed(SequencePath_Push(object)) {}
    ~SequencePathScope()
    {
        if (m_pushed) {
            SequencePath_Pop();
        }
    }
    SequencePathScope(const SequencePathScope&) = delete;
    SequencePathScope& operator=(const SequencePathScope&) = delete;

private:
    bool m_pushed;
};
