// The base of every audio device: output format, channel layout and panning table, and the back end's
// operations in their slot order.
#pragma once

#include "KVAL/src/RUZizeDO/ALConstants.h"

#include <atomic>
#include <cstdint>

// Entries of the panning table: a full circle around the listener.
constexpr int kPanningEntries = 512;

struct ALCdevice_struct {
    ALCdevice_struct();
    virtual ~ALCdevice_struct();
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

    // Writes the output channel order of interleaved frames for the Format (shared by every back end).
    virtual void SetDefaultChannelOrder();
    virtual void OpenPlayback(const char* name);
    virtual void ClosePlayback();
    virtual void ResetPlayback();
    virtual void StartPlayback();
    virtual void StopPlayback();
    // Two slots nothing calls; they keep the places of the ones after them.
    virtual void ReservedSlot7();
    virtual void ReservedSlot8();
    virtual void OpenCapture(uint32_t frequency, uint32_t bufferSamples);
    virtual void CloseCapture();
    virtual void StartCapture();
    virtual void StopCapture();
    virtual void CaptureSamples(void* buffer, uint32_t samples);
    virtual uint32_t AvailableSamples();

    uint32_t Format = AL_FORMAT_STEREO16;
    uint32_t Frequency = 48000;
    uint32_t UpdateSize = 1600;
    uint32_t ListenerMask = 1;  // 1 = the main output
    bool DuplicateStereo = false;
    uint32_t NumChan = 2;
    // Row: the position a signal is meant for; column: the output position it reaches.
    float ChannelMatrix[kChannelPositions][kChannelPositions] = {};
    // Position of output channel k of an interleaved frame (the angle order while the layout is set up).
    uint32_t ChannelOrder[kChannelPositions] = {};
    float PanningTable[kPanningEntries][kChannelPositions] = {};
    // Set when the default endpoint changed since the library started: the first block catches up.
    // Made on the opening thread and cleared by the device thread's first block.
    std::atomic<bool> CatchUpPending{false};
    // The panning switch: off, every output channel of a positioned source gets its whole gain.
    bool Spatialise = true;
};
