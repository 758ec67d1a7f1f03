// The one video player: its state word, clock and reader, and the Video_ calls of the video built-ins.
#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

class VideoAudioOutput;

// The player's states.
constexpr uint32_t kVideoNew = 0;
constexpr uint32_t kVideoOpened = 1;
constexpr uint32_t kVideoPlaying = 2;
constexpr uint32_t kVideoPaused = 5;
constexpr uint32_t kVideoEnding = 8;
constexpr uint32_t kVideoClosed = 9;

// The asynchronous event of "video_start" and "video_end".
constexpr int32_t kVideoEvent = 70;
// The largest texture side: sizes a file announces beyond it are refused.
constexpr int32_t kVideoMaxSide = 16384;
// Video_ReadFrame's answers.
constexpr int32_t kVideoFrameFailed = 0;
constexpr int32_t kVideoFrameNew = 1;
constexpr int32_t kVideoFrameSame = 2;

class VideoPlayer {
public:
    VideoPlayer() = default;
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // The state word, changed by atomic exchange; returns the old state.
    uint32_t SetState(uint32_t value) { return state.exchange(value); }
    // The reader and the held sample released.
    void ReleaseReader();

    std::atomic<uint32_t> state{kVideoNew};
    int64_t duration = 0;
    bool loop = false;
    double appliedVolume = -1.0;
    double volume = 1.0;
    int32_t height = 720;
    int32_t width = 1280;
    uint32_t stride = 0;
    uint32_t characteristics = 0;
    int32_t audioStream = -1;
    int32_t videoStream = 0;
    bool started = false;
    int64_t position = 0;
    int64_t target = 0;
    IMFSourceReader* reader = nullptr;
    IMFSample* heldSample = nullptr;
    // The sound track's format: tag, channels, rate, bytes per second, block align, bits, extra size.
    WAVEFORMATEX audioFormat{};
    // Whether MFStartup was called for this player (MFShutdown balances it).
    bool mfStarted = false;
};

// video_open: Media Foundation probed on first use, then the file opened.
void VideoPlayer_Open(const char* path);
// video_open with a reader already made (the stream types, the output types, the stream scan):
// true when the player plays. Takes the reader; a refused or failed open releases it, and a failed
// one frees the player.
bool VideoPlayer_OpenWithReader(IMFSourceReader* reader);
// video_draw: 0 failure, 1 a new frame written to the RGBA pixels, 2 nothing new.
int32_t Video_ReadFrame(uint8_t* pixels, int32_t width, int32_t height);
// Once per frame after the draw pass: the volume, the clock, the end of an ending video.
void Video_Update();
void Video_Close();
void Video_Pause();
void Video_Resume();
void Video_SetLoop(double value);
void Video_SeekTo(double milliseconds);
void Video_SetVolume(double value);
double Video_GetDuration();
double Video_GetPosition();
double Video_GetStatus();
double Video_GetFormat();
double Video_IsLooping();
double Video_GetVolume();
double Video_GetErrorState();
double Video_GetWidth();
double Video_GetHeight();
// Shutdown: an open player closed and freed (reader, sound track, MFShutdown).
void Video_Shutdown();
// The player (null when none) and its sound track output (null when none).
VideoPlayer* Video_GetPlayer();
VideoAudioOutput* Video_GetAudioOutput();
