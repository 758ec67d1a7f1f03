// TrackEvalNode: what one track of a playing sequence means at the instance's head, in a tree parallel to the track tree.
#pragma once

#include <cstdint>

#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Sequence/CSequenceBaseClass.h"

class CSequence;
class CSequenceBaseTrack;

// overrideFlags bits.
constexpr uint8_t TRACK_EVAL_XORIGIN_SET = 1;     // x origin set by script
constexpr uint8_t TRACK_EVAL_YORIGIN_SET = 2;     // y origin set by script
constexpr uint8_t TRACK_EVAL_IMAGE_SPEED = 4;     // image speed animated by a parameter track
constexpr uint8_t TRACK_EVAL_IMAGE_INDEX = 8;     // image index animated by a parameter track

// instanceID while an instance track has no active instance.
constexpr int32_t TRACK_EVAL_NO_INSTANCE = -4;

// The text-effect values of a text track's node (colours 0xAABBGGRR words with their alpha apart).
struct TrackEvalTextEffects {
    uint8_t effectsEnabled = 0;
    float thickness = 0.0f;
    uint32_t coreColour = 0xFFFFFFFF;
    float coreAlpha = 1.0f;
    uint8_t glowEnabled = 0;
    float glowStart = 0.0f;
    float glowEnd = 32.0f;
    uint32_t glowColour = 0xFFFFFFFF;
    float glowAlpha = 1.0f;
    uint8_t outlineEnabled = 0;
    float outlineDist = 1.0f;
    uint32_t outlineColour = 0xFF000000;
    float outlineAlpha = 1.0f;
    uint8_t dropShadowEnabled = 0;
    float shadowSoftness = 0.0f;
    float shadowOffsetX = 0.0f;
    float shadowOffsetY = 0.0f;
    uint32_t shadowColour = 0xFF000000;
    float shadowAlpha = 1.0f;
};

class TrackEvalNode : public CSequenceBaseClass {
public:
    // Of the script class "SequenceEvalNode" with its 53 properties, the defaults of InitValues and its
    // own text effects.
    TrackEvalNode();
    ~TrackEvalNode() override;

    // The constructor's defaults (also the text effects').
    void InitValues();

    // The base mark, then (when newly marked) the track, the nested sequence, the parent, the next
    // node and the first child.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;

    CSequenceBaseTrack* track = nullptr;
    Matrix4 matrix{};
    float lastHead = -1.0f;
    uint8_t overrideFlags = 0;
    uint64_t creationMask = 0;
    uint64_t valueMask = 0;
    float posx = 0.0f;
    float posy = 0.0f;
    float rotation = 0.0f;
    float scalex = 1.0f;
    float scaley = 1.0f;
    float colorMultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha
    float colorAdd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float xorigin = 0.0f;
    float yorigin = 0.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    float falloffRef = 100.0f;
    float falloffMax = 10000.0f;
    float falloffFactor = 1.0f;
    float imageindex = 0.0f;
    float imagespeed = 1.0f;
    float imagePosition = 0.0f;
    TrackEvalTextEffects* textEffects = nullptr;

    // The per-kind block; each track kind reads only its own fields.
    int32_t spriteIndex = -1;         // graphic
    int32_t emitterIndex = -1;        // audio
    int32_t soundIndex = -1;          // audio
    CSequence* sequence = nullptr;    // nested sequence
    int32_t sequenceID = -1;          // nested sequence
    int32_t instanceID = TRACK_EVAL_NO_INSTANCE;  // instance
    int32_t particleSystemID = -1;    // particle system
    float frameSizeX = -1.0f;         // text
    float frameSizeY = -1.0f;
    float characterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    float paragraphSpacing = 0.0f;

    TrackEvalNode* next = nullptr;
    TrackEvalNode* parent = nullptr;
    TrackEvalNode* activeTracks = nullptr;
};
