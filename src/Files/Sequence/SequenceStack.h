// SequenceStack: the sequences being walked while a sequence instance is redirected, so that nested sequence tracks can be followed.
#pragma once

#include <cstdint>

class CSequence;

// Pushes the sequence (the stack doubles when full, from 1); false when no room could be had.
bool SequenceStack_Push(CSequence* sequence);
// The count drops by one when above 0.
void SequenceStack_Pop();
int32_t SequenceStack_Count();
// The sequence pushed last; null on an empty stack.
CSequence* SequenceStack_Top();

// Pushes the sequence for the life of the scope and pops it on every way out, a thrown script error
// included (a stack left high would make later walks follow a sequence no longer walked).
class SequenceStackScope {
public:
    explicit SequenceStackScope(CSequence* sequence) : m_pushed(SequenceStack_Push(sequence)) {}
    ~SequenceStackScope()
    {
        if (m_pushed) {
            SequenceStack_Pop();
        }
    }
    SequenceStackScope(const SequenceStackScope&) = delete;
    SequenceStackScope& operator=(const SequenceStackScope&) = delete;

private:
    bool m_pushed;
};
