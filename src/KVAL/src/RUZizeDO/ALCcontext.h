// The context through which the library reaches sources, buffers and the listener of one device.
#pragma once

#include "KVAL/src/KVALPlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct ALbuffer;
struct ALsource;
struct ALCdevice_struct;

struct ALlistener {
    float Position[3] = {0.0f, 0.0f, 0.0f};
    float Velocity[3] = {0.0f, 0.0f, 0.0f};
    float Up[3] = {0.0f, 1.0f, 0.0f};
    float At[3] = {0.0f, 0.0f, -1.0f};
    float Gain = 1.0f;
};

// FNV-1a over the pointer's bytes.
struct SourcePointerHash {
    size_t operator()(const ALsource* source) const
    {
        constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
        constexpr uint64_t kPrime = 1099511628211ull;
        unsigned char bytes[sizeof source];
        memcpy(bytes, &source, sizeof source);
        uint64_t hash = kOffsetBasis;
        for (unsigned char byte : bytes) {
            hash = (hash ^ byte) * kPrime;
        }
        return size_t(hash);
    }
};

struct ALCcontext {
    uint32_t LastError = 0;
    uint32_t DistanceModel = 0;
    ALlistener Listener;
    // The gain calculation's parameters (Doppler factor and velocity first).
    float GainParameters[3] = {1.0f, 1.0f, 1.0f};
    float SpeedOfSound = 343.3f;
    uint32_t PlayListenerMask = 1;
    KVALMutexHolder Lock;  // re-entrant
    // Listed through ALCcontext_ListSource and ALCcontext_UnlistSource, which keep SourcesByName.
    std::vector<ALsource*> Sources;
    // The listed sources by name (null for names not listed): the calls find a source in one step.
    std::vector<ALsource*> SourcesByName;
    uint32_t NextSourceName = 1;
    std::vector<ALsource*> FreeSources;
    // Every source kvalGenSources made, listed or free: the context frees them.
    std::vector<ALsource*> OwnedSources;
    std::unordered_set<ALsource*, SourcePointerHash> ActiveSources;
    std::vector<uint32_t> ReleasedSourceNames;
    // The mixer's side of the hand-over: swapped with ReleasedSourceNames under the lock.
    std::vector<uint32_t> HandOverNames;
    std::unordered_map<uint32_t, std::deque<uint32_t>> FinishedBuffers;
    ALbuffer* Buffers = nullptr;  // doubly linked through the buffers
    uint32_t NextBufferName = 1;
    ALCdevice_struct* Device = nullptr;
};

// Adds a source to the listed ones, or takes it off (the caller holds the context lock).
void ALCcontext_ListSource(ALCcontext* context, ALsource* source);
void ALCcontext_UnlistSource(ALCcontext* context, ALsource* source);
// The listed source of the name, or null.
ALsource* ALCcontext_FindSource(const ALCcontext* context, uint32_t name);

// Stops a source and hands its name back (the caller holds the context lock).
void ALCcontext_ReleaseSource(ALCcontext* context, ALsource* source);
