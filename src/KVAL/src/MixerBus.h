// A bus of the bus graph: the input buffer its sources are mixed into.
#pragma once

#include "KVAL/src/AudioBuffer.h"

class MixerBus {
public:
    AudioBuffer& InputBuffer() { return m_Input; }

private:
    AudioBuffer m_Input;
};
