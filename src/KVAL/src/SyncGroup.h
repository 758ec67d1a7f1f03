// A sync group: sounds (tracks) that start, pause, resume and stop together on linked sources, and
// the engine's table of groups by index.
#pragma once

#include <cstdint>
#include <vector>

class AudioNoise;

enum class SyncGroupState : int32_t { Stopped = 0, Playing = 1, Paused = 2, Stopping = 3 };

class SyncGroup {
public:
    explicit SyncGroup(bool loop) : m_Loop(loop) {}
    SyncGroup(const SyncGroup&) = delete;
    SyncGroup& operator=(const SyncGroup&) = delete;

    // Only while stopped.
    void AddSound(int32_t soundId);
    // Every track on a voice of the largest priority, linked to the first, played in one call. A
    // failure part-way gives back the voices taken so far.
    void Play();
    void Pause();
    void Resume();
    // Fading: the group stays stopping until its tick sees every voice gone.
    void Stop();
    void ForceStop();
    // The leader's offset while playing or paused; 0 otherwise.
    float GetPlaybackPosition() const;
    void Tick();
    size_t GetTrackCount() const { return m_Tracks.size(); }
    SyncGroupState GetState() const { return m_State; }

private:
    struct Track {
        int32_t SoundId = -1;
        AudioNoise* Voice = nullptr;
        int32_t VoiceId = -1;
    };

    bool StartTrack(Track& track);
    // Source stopped, end record and task dropped, voice idle: nothing of the track stays claimed.
    void AbandonStarted();
    void MarkStoppedWithTracker();
    void Clear();

    std::vector<Track> m_Tracks;
    std::vector<uint32_t> m_Sources;
    std::vector<bool> m_StoppedNow;
    SyncGroupState m_State = SyncGroupState::Stopped;
    bool m_Loop = false;
};

// The first empty slot of the engine's table (or a new one); -1 without an engine.
int32_t SyncGroup_Create(bool loop);
// Force-stops a group that is not stopped, frees it and empties its slot.
void SyncGroup_Free(int32_t index);
SyncGroup* SyncGroup_Get(int32_t index);
// Every group's tick, in slot order.
void SyncGroup_TickAll();
// Force-stops every group that is not stopped (before the voices they hold are freed).
void SyncGroup_StopAll();
// Pauses every playing group; resumes every paused one.
void SyncGroup_PauseAll();
void SyncGroup_ResumeAll();
// Frees every group and empties the table.
void SyncGroup_FreeAll();
