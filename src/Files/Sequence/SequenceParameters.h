// SequenceParameters: the parameter numbers a parameter track feeds (its subType) and their bits in an evaluated node's value mask.
#pragma once

#include <cstdint>

// Gives each parameter a fixed number and turns a number into one bit of a 64-bit mask, so a
// single integer can tell which parameters have a value on a node. The numbers are not contiguous:
// 1 to 4, 11 and 19 have no name here. The highest named one is 45, so every named bit fits the
// mask.
constexpr int32_t SEQUENCE_PARAM_NONE = 0;
constexpr int32_t SEQUENCE_PARAM_GAIN = 5;
constexpr int32_t SEQUENCE_PARAM_PITCH = 6;
constexpr int32_t SEQUENCE_PARAM_FALLOFF = 7;
constexpr int32_t SEQUENCE_PARAM_ROTATION = 8;
constexpr int32_t SEQUENCE_PARAM_BLEND_ADD = 9;
constexpr int32_t SEQUENCE_PARAM_BLEND_MULTIPLY = 10;
constexpr int32_t SEQUENCE_PARAM_MASK = 12;
constexpr int32_t SEQUENCE_PARAM_SUBJECT = 13;
constexpr int32_t SEQUENCE_PARAM_POSITION = 14;
constexpr int32_t SEQUENCE_PARAM_SCALE = 15;
constexpr int32_t SEQUENCE_PARAM_ORIGIN = 16;
constexpr int32_t SEQUENCE_PARAM_IMAGE_SPEED = 17;
constexpr int32_t SEQUENCE_PARAM_IMAGE_INDEX = 18;
constexpr int32_t SEQUENCE_PARAM_FRAME_SIZE = 20;
constexpr int32_t SEQUENCE_PARAM_CHARACTER_SPACING = 21;
constexpr int32_t SEQUENCE_PARAM_LINE_SPACING = 22;
constexpr int32_t SEQUENCE_PARAM_PARAGRAPH_SPACING = 23;
constexpr int32_t SEQUENCE_PARAM_THICKNESS = 24;
constexpr int32_t SEQUENCE_PARAM_CORE_COLOUR = 25;
constexpr int32_t SEQUENCE_PARAM_GLOW_START = 26;
constexpr int32_t SEQUENCE_PARAM_GLOW_END = 27;
constexpr int32_t SEQUENCE_PARAM_GLOW_COLOUR = 28;
constexpr int32_t SEQUENCE_PARAM_OUTLINE_DIST = 29;
constexpr int32_t SEQUENCE_PARAM_OUTLINE_COLOUR = 30;
constexpr int32_t SEQUENCE_PARAM_SHADOW_SOFTNESS = 31;
// From this number on the bit lies above the low 32 (here 0x100000000), so a mask narrowed to
// uint32_t would lose it.
constexpr int32_t SEQUENCE_PARAM_SHADOW_OFFSET = 32;
constexpr int32_t SEQUENCE_PARAM_SHADOW_COLOUR = 33;
// 34 steers an audio bus, 35 to 45 the bus's effects.
constexpr int32_t SEQUENCE_PARAM_AUDIO_BUS = 34;
constexpr int32_t SEQUENCE_PARAM_AUDIO_BITCRUSHER = 35;
constexpr int32_t SEQUENCE_PARAM_AUDIO_COMPRESSOR = 36;
constexpr int32_t SEQUENCE_PARAM_AUDIO_DELAY = 37;
constexpr int32_t SEQUENCE_PARAM_AUDIO_GAIN = 38;
constexpr int32_t SEQUENCE_PARAM_AUDIO_HISHELF = 39;
constexpr int32_t SEQUENCE_PARAM_AUDIO_HPF2 = 40;
constexpr int32_t SEQUENCE_PARAM_AUDIO_LOSHELF = 41;
constexpr int32_t SEQUENCE_PARAM_AUDIO_LPF2 = 42;
constexpr int32_t SEQUENCE_PARAM_AUDIO_PEAKEQ = 43;
constexpr int32_t SEQUENCE_PARAM_AUDIO_REVERB1 = 44;
constexpr int32_t SEQUENCE_PARAM_AUDIO_TREMOLO = 45;

// Bit n of a node's value mask: parameter n has a value on the node.
constexpr uint64_t SequenceParameter_Bit(int32_t id)
{
    // The 1 is widened before the shift, as shifting a 32-bit 1 by 32 or more is undefined; id
    // must be 0 to 63. Parameters 8 and 14 give 0x100 and 0x4000, together 0x4100.
    return uint64_t{1} << id;
}
