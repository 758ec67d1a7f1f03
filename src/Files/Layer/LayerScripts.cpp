// LayerScripts: target room choice and the script slots kept alive through the layer's proxy.
#include "Files/Layer/LayerScripts.h"

#include "Files/Layer/CLayer.h"
#include "Files/Layer/Layer_GCProxy.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunInstances.h"

namespace {

int32_t g_LayerTargetRoom = -1;

// An object value first gets the layer a proxy, made on first need and kept for later stores. The
// store then runs with that proxy as the collector's context, and the push and pop have to stay
// paired around it.
void StoreScript(CLayer* layer, RValue* slot, const RValue* value)
{
    if (value->Kind() == KIND_OBJECT && layer->gcProxy == nullptr) {
        layer->gcProxy = new Layer_GCProxy(layer);
    }
    GC_PushContext(layer->gcProxy);
    RValue_Set(slot, value);
    GC_PopContext();
}

bool Runnable(const RValue& slot)
{
    switch (slot.Kind()) {
    case KIND_OBJECT:
        // An object that is not a method is refused, as is a null object pointer.
        return slot.obj != nullptr && slot.obj->kind == OBJECT_KIND_METHOD;
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        break;
    default:
        return false;  // undefined and the like (stored when a refused value's error was suppressed) run nothing
    }
    RValue copy = slot;
    // Index 0 counts as a script, so only negative numbers, such as the -1 a saved method loads
    // as, are turned down.
    return KVGetInt32(&copy, 0) >= 0;
}

}  // namespace

bool g_LayerForceDepth = false;
float g_LayerForcedDepth = 0.0f;

RValue Layer_MakeRef(int32_t layerId)
{
    return RValue_MakeRef(LAYER_REF_TAG, layerId);
}

void Layer_SetTargetRoomIndex(int32_t room)
{
    g_LayerTargetRoom = room;
}

int32_t Layer_GetTargetRoomIndex()
{
    return g_LayerTargetRoom;
}

CRoom* Layer_GetTargetRoom()
{
    if (g_LayerTargetRoom == -1) {
        return Run_CurrentRoom;
    }
    // A live room counts only while it is persistent; for another room the stored record is used
    // even when a live one exists.
    CRoom* live = Run_GetLiveRoom(g_LayerTargetRoom);
    if (live != nullptr && live->persistent) {
        return live;
    }
    CRoom* stored = Room_Get(g_LayerTargetRoom);
    return stored != nullptr ? stored : Run_CurrentRoom;
}

void Layer_SetBeginScript(CLayer* layer, const RValue* value)
{
    StoreScript(layer, &layer->beginScript, value);
}

void Layer_SetEndScript(CLayer* layer, const RValue* value)
{
    StoreScript(layer, &layer->endScript, value);
}

bool Layer_HasBeginScript(const CLayer* layer)
{
    return Runnable(layer->beginScript);
}

bool Layer_HasEndScript(const CLayer* layer)
{
    return Runnable(layer->endScript);
}
