// UILayerRecords: the plain records of UI layers: rectangles, anchors, element flex flags, container settings and element data.
#pragma once

#include <cstdint>

#include "Flex/Flex.h"

class KVObjectBase;

namespace td::uilayer {

// left, top, right, bottom; frames are inclusive (right = left + width - 1).
struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// Where an element sits in its container's frame.
enum Origin : uint32_t {
    TopLeft = 0,
    TopCentre = 1,
    TopRight = 2,
    MiddleLeft = 3,
    MiddleCentre = 4,
    MiddleRight = 5,
    BottomLeft = 6,
    BottomCentre = 7,
    BottomRight = 8,
    Custom = 9,
};

struct AnchorName {
    const char* name;
    uint32_t value;
};

// Both directions of the anchor lookup walk this list in order.
constexpr AnchorName kAnchorNames[] = {
    {"TopLeft", TopLeft},           {"TopCentre", TopCentre},       {"TopRight", TopRight},
    {"MiddleLeft", MiddleLeft},     {"MiddleCentre", MiddleCentre}, {"MiddleRight", MiddleRight},
    {"BottomLeft", BottomLeft},     {"BottomCentre", BottomCentre}, {"BottomRight", BottomRight},
    {"Custom", Custom},
};

// A style length as stored in the data: value and Yoga unit.
struct StyleValue {
    float value = 0.0f;
    uint32_t unit = YGUnitUndefined;
};

// What a measure reads of a sprite: its index and, when it exists, its size and origin.
struct MeasuredSprite {
    int32_t spriteIndex = -1;
    bool found = false;
    int32_t width = 0, height = 0, xorigin = 0, yorigin = 0;
    bool operator==(const MeasuredSprite&) const = default;
};

// The per-element layout flags, last in every element record.
struct ElementFlexProperties {
    bool visible = true;
    uint32_t anchor = TopLeft;
    bool stretchWidth = false;
    bool stretchHeight = false;
    bool tileHorizontal = false;
    bool tileVertical = false;
    bool keepAspect = false;
};

// The container-level flex settings of a layer or panel.
struct ContainerFlexProperties {
    uint32_t alignItems = 0;
    uint32_t flexDirection = 0;
    uint32_t flexWrap = 0;
    uint32_t alignContent = 0;
    float gapRow = 0.0f;
    float gapColumn = 0.0f;
    StyleValue paddingLeft, paddingRight, paddingTop, paddingBottom;
    uint32_t justifyContent = 0;
    uint32_t direction = 0;
};

struct InstanceData {
    int32_t order = 0;
    int32_t objectIndex = -1;
    int32_t instanceId = -1;  // -1: a new id
    KVObjectBase* instanceVariables = nullptr;
    int32_t preCreationCode = -1;
    int32_t creationCode = -1;
    float x = 0.0f, y = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f, imageSpeed = 1.0f, imageIndex = 1.0f;
    uint32_t colour = 0;
    float angle = 0.0f;
    ElementFlexProperties flex;
};

struct SequenceGraphicData {
    int32_t order = 0;
    const char* name = nullptr;  // in the game data
    int32_t sequenceIndex = -1;
    float x = 0.0f, y = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float headPosition = 0.0f;
    float angle = 0.0f;
    ElementFlexProperties flex;
};

struct SpriteGraphicData {
    int32_t order = 0;
    const char* name = nullptr;  // in the game data
    int32_t spriteIndex = -1;
    float x = 0.0f, y = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float imageIndex = 0.0f;
    float angle = 0.0f;
    ElementFlexProperties flex;
};

struct TextItemData {
    int32_t order = 0;
    const char* name = nullptr;  // in the game data
    float x = 0.0f, y = 0.0f;
    int32_t fontIndex = -1;
    float scaleX = 1.0f, scaleY = 1.0f, angle = 0.0f;
    uint32_t colour = 0;
    float originX = 0.0f, originY = 0.0f;
    int32_t origin = 0;
    const char* text = nullptr;  // owned by the element object
    int32_t alignment = 0;
    float characterSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f;
    float frameWidth = 0.0f, frameHeight = 0.0f;
    bool wrap = false;
    bool wrapMode = false;
    ElementFlexProperties flex;
};

}  // namespace td::uilayer
