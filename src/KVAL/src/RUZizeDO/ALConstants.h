// The device layer's enumeration values: the published ones of the 3D audio API and the library's own.
#pragma once

#include <cstdint>

// Source states; 0x101A (a start that waits for data) and 0x101B (a fading stop) are the library's own.
constexpr uint32_t AL_INITIAL = 0x1011;
constexpr uint32_t AL_PLAYING = 0x1012;
constexpr uint32_t AL_PAUSED = 0x1013;
// ParkForData leaves stopped and initial sources alone; only playing and paused ones can go into
// the pending state.
constexpr uint32_t AL_STOPPED = 0x1014;
// While a source has this state, its TargetState holds the one it will take once data arrives.
constexpr uint32_t AL_PENDING = 0x101A;
constexpr uint32_t AL_STOPPING = 0x101B;

// A source begins undetermined. In the 3D audio API, attaching one buffer makes it static and
// queueing buffers makes it streaming.
constexpr uint32_t AL_STATIC = 0x1028;
constexpr uint32_t AL_STREAMING = 0x1029;
constexpr uint32_t AL_UNDETERMINED = 0x1030;

// Zero means success, so an error result can be tested against 0.
constexpr uint32_t AL_NO_ERROR = 0;
constexpr uint32_t AL_INVALID_NAME = 0xA001;
constexpr uint32_t AL_INVALID_ENUM = 0xA002;
constexpr uint32_t AL_INVALID_VALUE = 0xA003;
constexpr uint32_t AL_INVALID_OPERATION = 0xA004;
constexpr uint32_t AL_OUT_OF_MEMORY = 0xA005;

// Position, velocity and gain apply to sources and to the listener; orientation belongs to the
// listener and consists of an "at" and an "up" vector.
constexpr uint32_t AL_POSITION = 0x1004;
constexpr uint32_t AL_VELOCITY = 0x1006;
constexpr uint32_t AL_GAIN = 0x100A;
constexpr uint32_t AL_ORIENTATION = 0x100F;

// This has the same value as AL_DIRECTION, 0x1005. Device queries and source parameters are
// separate sets and cannot share one switch.
constexpr uint32_t ALC_DEVICE_SPECIFIER = 0x1005;
constexpr uint32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr uint32_t ALC_CAPTURE_SAMPLES = 0x312;

// The unclamped model, which belongs with the other distance models further down.
constexpr uint32_t AL_INVERSE_DISTANCE = 0xD001;

// Source parameters (0x101C and 0x102A to 0x102D, 0xE000 are the library's own) and distance models.
constexpr uint32_t AL_SOURCE_RELATIVE = 0x202;
// In degrees. The cone calculation compares them with an angle of 0 to 180, so the default of 360
// leaves a source without any cone effect.
constexpr uint32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr uint32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr uint32_t AL_PITCH = 0x1003;
constexpr uint32_t AL_DIRECTION = 0x1005;
constexpr uint32_t AL_LOOPING = 0x1007;
constexpr uint32_t AL_BUFFER = 0x1009;
constexpr uint32_t AL_MIN_GAIN = 0x100D;
constexpr uint32_t AL_MAX_GAIN = 0x100E;
constexpr uint32_t AL_SOURCE_STATE = 0x1010;
// The queued count includes the processed buffers, which is why UnqueueProcessed lowers both
// counters for each buffer.
constexpr uint32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr uint32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr uint32_t AL_LOOP_START = 0x1018;
constexpr uint32_t AL_LOOP_END = 0x1019;
constexpr uint32_t AL_PENDING_STATE = 0x101C;
constexpr uint32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr uint32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr uint32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr uint32_t AL_MAX_DISTANCE = 0x1023;
// The same playback offset in three units: seconds, sample frames and bytes.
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

// As a distance model this means no attenuation: the calculation falls through to a gain of 1.
constexpr uint32_t AL_NONE = 0;
constexpr uint32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr uint32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr uint32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr uint32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr uint32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
// The scaled models also fade to silence at the maximum distance.
constexpr uint32_t AL_INVERSE_DISTANCE_SCALED = 0xD007;
constexpr uint32_t AL_EXPONENT_DISTANCE_SCALED = 0xD008;

// The values follow no pattern that gives channels or sample width, so code has to look them up.
constexpr uint32_t AL_FORMAT_MONO8 = 0x1100;
constexpr uint32_t AL_FORMAT_MONO16 = 0x1101;
constexpr uint32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr uint32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr uint32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr uint32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr uint32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr uint32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;
constexpr uint32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr uint32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr uint32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr uint32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr uint32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr uint32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr uint32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr uint32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr uint32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr uint32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr uint32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr uint32_t AL_FORMAT_71CHN32 = 0x1212;

// Speaker positions; every per-channel table is indexed by them.
enum ChannelPosition : uint32_t {
    // These are positions, not places in a frame; a device's ChannelOrder translates from one to
    // the other.
    FRONT_LEFT = 0,
    FRONT_RIGHT = 1,
    FRONT_CENTER = 2,
    // Positioned sources are not panned on this channel; it gets their whole gain.
    LFE = 3,
    BACK_LEFT = 4,
    BACK_RIGHT = 5,
    BACK_CENTER = 6,
    SIDE_LEFT = 7,
    SIDE_RIGHT = 8,
};
// One more than the highest position. It sizes the matrix, the channel order and the panning
// table's rows, so a new position has to raise it.
constexpr int kChannelPositions = 9;
