// Source calls of the current context: making and deleting sources, their parameters, offsets and
// loop points, play, pause, stop, fading stop, flush and queueing, and the context's distance model.
// Each takes the context lock for its whole length and does nothing without a current context.
#pragma once

#include <cstdint>

// Library parameters beyond the published ones.
constexpr uint32_t AL_SOURCE_RELATIVE = 0x202;
constexpr uint32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr uint32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr uint32_t AL_PITCH = 0x1003;
constexpr uint32_t AL_DIRECTION = 0x1005;
constexpr uint32_t AL_LOOPING = 0x1007;
constexpr uint32_t AL_BUFFER = 0x1009;
constexpr uint32_t AL_MIN_GAIN = 0x100D;
constexpr uint32_t AL_MAX_GAIN = 0x100E;
constexpr uint32_t AL_SOURCE_STATE = 0x1010;
constexpr uint32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr uint32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr uint32_t AL_LOOP_START = 0x1018;
constexpr uint32_t AL_LOOP_END = 0x1019;
constexpr uint32_t AL_PENDING_STATE = 0x101C;
constexpr uint32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr uint32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr uint32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr uint32_t AL_MAX_DISTANCE = 0x1023;
constexpr uint32_t AL_SEC_OFFSET = 0x1024;
constexpr uint32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr uint32_t AL_BYTE_OFFSET = 0x1026;
constexpr uint32_t AL_SOURCE_TYPE = 0x1027;
constexpr uint32_t AL_SOURCE_BUS = 0x102A;
constexpr uint32_t AL_SOURCE_BUFFER_QUEUE = 0x102B;
constexpr uint32_t AL_SOURCE_SYNC_LEADER = 0x102C;
constexpr uint32_t AL_BUFFER_NOTIFICATIONS = 0x102D;
constexpr uint32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr uint32_t AL_DISTANCE_MODEL = 0xD000;
constexpr uint32_t AL_DIRECT_CHANNELS = 0xE000;

constexpr uint32_t AL_NONE = 0;
constexpr uint32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr uint32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr uint32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr uint32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr uint32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr uint32_t AL_INVERSE_DISTANCE_SCALED = 0xD007;
constexpr uint32_t AL_EXPONENT_DISTANCE_SCALED = 0xD008;

// Deleted sources wait on the free list and come back with their names and settings.
void kvalGenSources(int32_t count, uint32_t* names);
void kvalDeleteSources(int32_t count, const uint32_t* names);

// Unknown source names are ignored by the setters; values outside a parameter's range (NaN included)
// raise AL_INVALID_VALUE, unknown parameters AL_INVALID_ENUM.
void kvalSourcef(uint32_t name, uint32_t parameter, float value);
void kvalSource3f(uint32_t name, uint32_t parameter, float x, float y, float z);
void kvalSourcei(uint32_t name, uint32_t parameter, int32_t value);
// Loop points in seconds on the source's current buffer (shared by every source playing it).
void kvalSourced(uint32_t name, uint32_t parameter, double value);
// An unknown name raises AL_INVALID_NAME here and in the getters and flush.
void kvalSourcePtr(uint32_t name, uint32_t parameter, void* pointer);
void kvalSourceSetListenerMask(uint32_t name, uint32_t mask);
void kvalGetSourcef(uint32_t name, uint32_t parameter, float* out);
void kvalGetSourcei(uint32_t name, uint32_t parameter, int32_t* out);

void kvalSourcePlay(uint32_t name);
// All listed sources change inside one lock, so they start on the same mixing pass.
void kvalSourcePlayv(int32_t count, const uint32_t* names);
void kvalSourcePause(uint32_t name);
void kvalSourcePausev(int32_t count, const uint32_t* names);
void kvalSourceStop(uint32_t name);
void kvalSourceStopv(int32_t count, const uint32_t* names);
// A playing source with sound fades out (stoppedNow false); paused, pending and silent playing ones
// stop at once (stoppedNow true); any other state leaves stoppedNow as it was.
void kvalSourceStopFade(uint32_t name, bool* stoppedNow);
void kvalSourceStopFadev(int32_t count, const uint32_t* names, bool* stoppedNow);
// Drops every queued buffer and waits for new data from position 0.
void kvalSourceFlush(uint32_t name);
void kvalSourceQueueBuffers(uint32_t name, int32_t count, const uint32_t* buffers);

// 0 or one of the eight models; the context keeps it (each source's own model decides).
void kvalDistanceModel(uint32_t model);
