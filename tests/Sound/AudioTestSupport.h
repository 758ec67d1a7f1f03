// Shared fixtures of the audio unit tests: the unit's state reset, the real library started on the output the machine offers, sounds registered as the loaders do, and the posted audio events read back.
#pragma once

#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The audio events posted since the last call, oldest first, as "<number> key=value ..." with the
// keys the audio events carry; the list is emptied.
std::vector<std::string> TakeAudioEvents();

// A 16-bit mono WAV image at 48000 Hz of frames samples of one level, in a sound's data block
// (the 32-bit length first).
std::string AudioTest_ToneBlock(uint32_t frames);
// The same for a sine of the frequency with that level as its peak.
std::string AudioTest_SineBlock(uint32_t frames, double hertz);

// Each test starts with audio neither disabled nor started, throw-on-error on, no events pending,
// and its warnings and errors captured; whatever it started is stopped afterwards.
class AudioFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Before the start, as the data-file loaders do: the default group and one tone asset in it
    // (index within the group as given). Returns the asset's handle.
    int32_t AddTone(const char* name, uint32_t frames);
    // The same with the sound's data block given (frames at 48000 Hz).
    int32_t AddSound(const char* name, uint32_t frames, std::string block);
    // Starts the library; what the start printed (the silent device's notes without an endpoint) is
    // dropped from the capture.
    void Start();
    // Ticks until an event is posted or the time runs out; the events.
    std::vector<std::string> TickUntilEvents(int milliseconds);

    std::unique_ptr<ScriptErrorCapture> Capture;

private:
    std::vector<std::unique_ptr<std::string>> m_blocks;
    bool m_groupMade = false;
};
