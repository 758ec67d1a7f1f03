// The audio library as a benchmark that calls into it finds and leaves it: started on the silent device for the scope, quit at its end.
#pragma once

#include "Files/Sound/Audio_Interface.h"

// Starts the library as the program does before its game (the device Wine offers, or the null
// device), so that the built-ins a benchmark calls reach a running library instead of warning that
// it was never started; quits it when the scope ends.
class BenchAudioScope {
public:
    BenchAudioScope()
    {
        Audio_SetDisabled(false);
        Audio_InitKVAL();
    }
    ~BenchAudioScope() { Audio_Quit(); }
    BenchAudioScope(const BenchAudioScope&) = delete;
    BenchAudioScope& operator=(const BenchAudioScope&) = delete;

    bool Running() const { return Audio_IsRunning(); }
};
