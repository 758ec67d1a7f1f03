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
// Whether the object is on the path being walked (a sequence there plays itself when met again).
bool SequencePath_Contains(const KVObjectBase* object);
// The innermost sequence on the path (the one whose tracks are walked); null when none.
CSequence* SequencePath_TopSequence();

// A path held apart from the walk (a table key): count items, the items on the heap (null when empty).
struct SequencePathItems {
    int32_t count = 0;
    KVObjectBase** items = nullptr;
};
// The destination gets the source's count and a fresh heap copy of its items (its own items are not
// freed: it is taken as empty).
void SequencePath_Copy(const SequencePathItems& source, SequencePathItems* destination);
// A fresh copy of the path being walked now.
void SequencePath_CopyCurrent(SequencePathItems* destination);
// The path being walked now, borrowed (never freed): valid until the next push or pop, for lookups.
SequencePathItems SequencePath_Current();
// Frees the items and empties the path.
void SequencePath_Free(SequencePathItems* path);
// Each item's low 32 bits, rotated right by (index + 7) mod 32 and then placed 31 - that to the left,
// folded in by exclusive or. The path is only read: a table compares against its stored keys.
uint32_t SequencePath_Hash(const SequencePathItems& path);
// Same count and the same items in order.
bool SequencePath_Equal(const SequencePathItems& a, const SequencePathItems& b);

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
