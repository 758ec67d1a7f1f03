// The audio groups by id, with their loading, unloading, gains and the queues of loaded groups and
// released loader contexts.
#pragma once

#include "KVAL/src/AudioGroup.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class AudioGroupManager {
public:
    AudioGroupManager() = default;
    ~AudioGroupManager();
    AudioGroupManager(const AudioGroupManager&) = delete;
    AudioGroupManager& operator=(const AudioGroupManager&) = delete;

    // A new group with the next id, unloaded, gain 1.
    AudioGroup* Create(const char* name, const char* fileName);
    AudioGroup* Find(int32_t id);
    size_t GetCount() const { return m_Groups.size(); }
    // "<undefined>" for an unknown group.
    const char* GetName(int32_t id);
    const char* GetFileName(int32_t id);
    double GetLoadProgress(int32_t id);
    bool IsLoaded(int32_t id);
    // Only an existing group with members, unloaded: starts its load thread.
    bool Load(int32_t id, uint64_t context);
    // Only a loaded group other than 0: stops its voices; the tick frees its buffers once silent.
    bool Unload(int32_t id);
    void SetGain(int32_t id, float gain, double milliseconds);
    float GetGain(const AudioGroup* group) const;
    // Gains, finished loads and silent unloads.
    void Tick();
    int32_t PopLoaded();
    uint64_t PopReleasedContext();
    void QueueLoaded(int32_t id) { m_Loaded.push_back(id); }
    // Joins running load threads, frees every group and restarts ids at 0.
    void Clear();

private:
    void FinishUnload(AudioGroup* group);

    std::map<int32_t, std::unique_ptr<AudioGroup>> m_Groups;
    int32_t m_NextId = 0;
    std::deque<int32_t> m_Loaded;
    std::deque<uint64_t> m_ReleasedContexts;
};

// Prepares every sound asset of the group (its load thread's work).
void Audio_PrepareGroup(int32_t id);
// Stops every voice that plays a sound asset of the group at once (the seam the interface's
// group-stop operation fills).
void Audio_StopGroupVoices(int32_t id);
