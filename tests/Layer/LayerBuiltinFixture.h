// Shared set-up of the layer built-in tests: the family registered, the pools filled, destroy events in byte code, errors recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Script.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/LayerPools.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Layer/LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

class LayerBuiltinTest : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the registered built-in as the interpreter does (its name heads the messages); the
    // arguments are released after the call.
    RValue Call(const char* name, std::vector<RValue> args = {});
    // A new string value (for one call's arguments).
    static RValue Text(const char* text);
    // A layer of the current room.
    CLayer* AddLayer(const char* name, int32_t depth, int32_t kind = LAYER_KIND_ROOM);
    // An instance of the object whose create event ran, placed on the layer.
    CInstance* OnLayer(CLayer* layer, int32_t objectIndex);
    // The ids of a layer's elements in order.
    static std::vector<int32_t> ElementIds(const CLayer* layer);
    // The ids of the room's layers in order.
    static std::vector<int32_t> LayerIds(const CRoom* room);
    // The low 32 bits of a reference, checking its tag.
    static int32_t RefId(const RValue& value, uint32_t tag = LAYER_REF_TAG);
    // The references (or numbers) of an array result, as ids.
    static std::vector<int32_t> ArrayIds(const RValue& value);
    // The types of events noted for the instance, in order.
    static std::string EventsOf(const CInstance* instance);

    ScriptErrorCapture* m_errors = nullptr;
    // The run loop and the rooms reach the layer code through hooks, installed as the shell does.
    RoomLayerHooks m_savedLayerHooks;
};

// Rooms from written game data: each stored room holds a background layer named after its index
// ("in_0", ...) with a background element of that name, the first room also the extra layers; the
// current room has "in_current".
class LayerGameTest : public LayerBuiltinTest {
protected:
    void TearDown() override;
    void Load(int32_t roomCount, const std::vector<DataFileLayer>& extra = {});

    std::vector<uint8_t> m_image;
    // Written by Load when set: BGND before the rooms, TPAG after them, as a data file orders them.
    std::vector<DataFileTileset> m_tilesets;
    std::vector<bool> m_tilesetPresent;
    std::vector<DataFileTPageEntry> m_entries;
    // Changes the finished image before it loads (damaged data); the load must then fail when asked.
    std::function<void(std::vector<uint8_t>& image, const DataFileWriter& writer)> m_patch;
    bool m_loadFails = false;
};
