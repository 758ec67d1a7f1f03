// CLayer: the layer record, its intrusive element list and its effect description.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"
#include "Files/Layer/LayerElements.h"

class Layer_GCProxy;

// Layer kinds are bits so that a drawing pass selects several with one mask.
constexpr int32_t LAYER_KIND_ROOM = 1;
constexpr int32_t LAYER_KIND_VIEW_UI = 2;
constexpr int32_t LAYER_KIND_GUI_UI = 4;

// What a list's clean-up does with records still linked: 1 frees each through the sized free.
constexpr int32_t LAYER_LIST_OWNS_RECORDS = 1;

// An intrusive doubly linked element list (the records carry the links).
struct LayerElementList {
    CLayerElement* first = nullptr;
    CLayerElement* last = nullptr;
    int32_t count = 0;
    int32_t ownership = LAYER_LIST_OWNS_RECORDS;

    void PushFront(CLayerElement* element);
    void PushBack(CLayerElement* element);
    // Links the element after the anchor (at the front for a null anchor).
    void InsertAfter(CLayerElement* anchor, CLayerElement* element);
    // Links the element before the anchor (at the end for a null anchor).
    void InsertBefore(CLayerElement* anchor, CLayerElement* element);
    void Unlink(CLayerElement* element);
};

// Parameter value kinds of an effect description.
enum LayerEffectValueKind : int32_t {
    LAYER_EFFECT_FLOAT = 1,
    LAYER_EFFECT_INT = 2,
    LAYER_EFFECT_BOOL = 3,
    LAYER_EFFECT_STRING = 4,
};

struct LayerEffectParam {
    char* name;
    int32_t kind;
    int32_t count;
    void* values;  // count floats, int32, bytes or text pointers
};

// A layer's effect as stored in the room data; owned by the layer.
struct LayerEffectInfo {
    char* typeName = nullptr;
    int32_t paramCount = 0;
    LayerEffectParam* params = nullptr;
    uint8_t flag = 1;
};

// A fresh deep copy of the description.
LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* source);
void LayerEffectInfo_Free(LayerEffectInfo* info);

class CLayer {
public:
    CLayer();
    // Frees what the layer owns (name outside the game data, effect description, proxy detached)
    // and returns its script values; linked elements are the caller's to free first.
    ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    // Stores the layer's effect value, giving the layer its proxy for an object value.
    void SetEffect(const RValue* value);

    int32_t id = -1;
    int32_t depth = 0;
    float x = 0.0f;
    float y = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    uint8_t visible = 1;
    uint8_t beingDestroyed = 0;
    int32_t savedViewport[4] = {};
    float savedView[4] = {};
    uint8_t dynamic = 0;
    int32_t kind = LAYER_KIND_ROOM;
    const char* name = nullptr;  // heap copy owned by the layer, or in the game data
    RValue beginScript = RValue_MakeReal(-1.0);
    RValue endScript = RValue_MakeReal(-1.0);
    uint8_t effectActive = 1;
    uint8_t effectEnabled = 1;
    RValue effect = RValue_MakeUndefined();
    LayerEffectInfo* effectInfo = nullptr;
    int32_t shader = -1;
    int32_t effectSystemId = -1;
    LayerElementList elements;
    CLayer* next = nullptr;
    CLayer* prev = nullptr;
    Layer_GCProxy* gcProxy = nullptr;
};
