// The audio system's start and end.
#include "Files/Sound/AudioSystem.h"

namespace {

struct AudioSystemState {
    bool running = false;
    bool disabled = false;
};

AudioSystemState g_Audio;

}  // namespace

void Audio_InitKVAL()
{
    if (!g_Audio.disabled) {
        g_Audio.running = true;
    }
}

void Audio_Quit()
{
    // The disabled flag is kept, so a later start is still refused while it is set.
    g_Audio.running = false;
}

void Audio_RaiseStartStatusEvent()
{
}

bool Audio_IsRunning()
{
    return g_Audio.running;
}

void Audio_SetDisabled(bool disabled)
{
    // Only Audio_InitKVAL reads this, so it must be set before the start; setting it later leaves
    // running audio on.
    g_Audio.disabled = disabled;
}

void Audio_Tick() {}

void Audio_SubTick() {}

void Audio_StopAll() {}

int32_t Audio_Find(const char* /*name*/)
{
    return -1;
}

bool Audio_SoundExists(int32_t /*index*/)
{
    return false;
}

const char* Audio_SoundGetName(int32_t /*index*/)
{
    return nullptr;
}

// Leaves ids as passed in, without clearing it.
void Audio_SoundList(std::vector<int32_t>& /*ids*/)
{
}
