// Shared set-up of the layer built-in tests.
#include "LayerBuiltinFixture.h"
#include "Harness/BuiltinRowCall.h"

#include "Files/Layer/LayerElementLife.h"
#include "Files/Layer/Builtins/LayerFamily.h"
#include "Files/Layer/LayerHooks.h"
#include "Files/Room/Room.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/GameFile.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Run/InstanceDestroy.h"
#include "Files/Run/RunInstances.h"

// Prepares the layer system for a test and takes it down again, and offers the helpers through
// which the tests call built-ins and read lists. SetUp adds the layer hooks, the built-in family,
// the pools and the instance destroyer to the dispatch set-up, and TearDown takes back the hooks,
// target room and destroyer, which are shared state. LayerGameTest adds Load, which writes a game
// image in memory and loads it through the normal loader. Its TearDown releases that game before
// the base class runs.
void LayerBuiltinTest::SetUp()
{
    DispatchTest::SetUp();
    m_savedLayerHooks = Room_GetLayerHooks();
    Room_SetLayerHooks(Layer_RoomHooks());
    int32_t id = -1;
    // The function table can already hold the family from an earlier test, so it is registered
    // only when one of its names is not found.
    if (!Function_Find("layer_create", &id)) {
        Function_Layer_Register();
    }
    Layer_InitPools();
    Layer_ResetIds();
    Layer_SetTargetRoomIndex(-1);
    // The layer code destroys instances through this pointer, which is why it is set before a test
    // can destroy a layer and cleared in TearDown.
    Layer_SetInstanceDestroyer(&Command_Destroy);
    m_errors = new ScriptErrorCapture();
}

void LayerBuiltinTest::TearDown()
{
    delete m_errors;
    m_errors = nullptr;
    Layer_SetInstanceDestroyer(nullptr);
    Layer_SetTargetRoomIndex(-1);
    DispatchTest::TearDown();
    Layer_DropHeldUILayers();
    // The saved hooks go back only after the base tear-down, which therefore still runs with the
    // layer hooks installed.
    Room_SetLayerHooks(m_savedLayerHooks);
    // Elements that a test destroyed without running the deferred stage are still queued. Taking
    // entry 0 until the count is zero keeps them from reaching the next test.
    while (Run_GetElementDestructionCount() > 0) {
        Run_UnqueueElementDestruction(Run_GetElementDestruction(0));
    }
}

RValue LayerBuiltinTest::Call(const char* name, std::vector<RValue> args)
{
    return Builtin_CallRow(name, std::move(args));
}

RValue LayerBuiltinTest::Text(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_InitString(&value, text);
    return value;
}

CLayer* LayerBuiltinTest::AddLayer(const char* name, int32_t depth, int32_t kind)
{
    return Layer_Create(m_room, depth, name, kind);
}

CInstance* LayerBuiltinTest::OnLayer(CLayer* layer, int32_t objectIndex)
{
    CInstance* instance = MakeInstance(0.0f, 0.0f, objectIndex, true);
    instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
    // MakeInstance may already have put the instance on a layer of the room. It is taken off first
    // so that it ends up with one element, on the layer asked for.
    Layer_RemoveInstance(m_room, instance);
    Layer_AddInstanceToLayer(m_room, layer, instance, 0);
    return instance;
}

std::vector<int32_t> LayerBuiltinTest::ElementIds(const CLayer* layer)
{
    std::vector<int32_t> ids;
    for (const CLayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        ids.push_back(element->id);
    }
    return ids;
}

std::vector<int32_t> LayerBuiltinTest::LayerIds(const CRoom* room)
{
    std::vector<int32_t> ids;
    for (const CLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) {
        ids.push_back(layer->id);
    }
    return ids;
}

// The tag sits in the upper 32 bits and the id in the lower ones: tag 0x01000001 with id 7 is
// 0x0100000100000007. Casting through uint32_t brings 0xFFFFFFFF back as -1. A wrong kind or tag
// fails the test but the low bits are still returned.
int32_t LayerBuiltinTest::RefId(const RValue& value, uint32_t tag)
{
    EXPECT_EQ(value.Kind(), KIND_REF);
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(value.i64) >> 32), tag);
    return static_cast<int32_t>(static_cast<uint32_t>(value.i64));
}

std::vector<int32_t> LayerBuiltinTest::ArrayIds(const RValue& value)
{
    std::vector<int32_t> ids;
    EXPECT_EQ(value.Kind(), KIND_ARRAY);
    // EXPECT_EQ lets the function go on after a failure, so a value that is no array has to be
    // turned away here before its elements are read.
    if (value.Kind() != KIND_ARRAY || value.arr == nullptr) {
        return ids;
    }
    for (int32_t i = 0; i < value.arr->length; ++i) {
        const RValue& entry = value.arr->elements[i];
        ids.push_back(entry.Kind() == KIND_REF ? RefId(entry) : static_cast<int32_t>(entry.real));
    }
    return ids;
}

// Each type is followed by a space, so one destroy event reads "1 " and two would read "1 1 ". No
// event gives an empty string.
std::string LayerBuiltinTest::EventsOf(const CInstance* instance)
{
    std::string types;
    for (const EventNote& note : g_eventNotes) {
        if (note.self == instance) {
            types += std::to_string(note.event.type) + " ";
        }
    }
    return types;
}

void LayerGameTest::TearDown()
{
    // The loaded game is released from the rooms down to the file, and the common layer state goes
    // last.
    Room_Free();
    Script_Free();
    Code_FreeList();
    GameFile_Unload();
    CodeChunks_ForgetPatchedImage();
    LayerBuiltinTest::TearDown();
}

void LayerGameTest::Load(int32_t roomCount, const std::vector<DataFileLayer>& extra)
{
    DataFileWriter writer;
    std::vector<uint32_t> order;
    for (int32_t i = 0; i < roomCount; ++i) {
        order.push_back(static_cast<uint32_t>(i));
    }
    writer.AddCodelessGame(order);
    std::vector<DataFileRoom> rooms(roomCount);
    std::vector<std::string> names;
    // The names are complete before the next loop takes their c_str pointers. Adding to the vector
    // later could move the strings and leave the layers with dangling names.
    for (int32_t i = 0; i < roomCount; ++i) {
        names.push_back(std::string("in_").append(std::to_string(i)));
    }
    for (int32_t i = 0; i < roomCount; ++i) {
        rooms[i].name = "rm";
        DataFileLayer layer;
        layer.name = names[i].c_str();
        layer.id = 5 + i;
        layer.type = 1;
        layer.depth = 100;
        // Visible, sprite -1, opaque white, image index 0, speed 1.
        layer.background = {1, 0, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFF, 0, 0x3F800000, 0};
        rooms[i].layers = {layer};
    }
    // The extra layers go to room 0, so roomCount has to be at least 1.
    rooms[0].layers.insert(rooms[0].layers.end(), extra.begin(), extra.end());
    if (!m_tilesets.empty()) {
        writer.AddTilesets(m_tilesets, m_tilesetPresent);
    }
    writer.AddRooms(rooms);
    if (!m_entries.empty()) {
        writer.AddTexturePageEntries(m_entries);
    }
    m_image = writer.Finish();
    // The patch works on the finished bytes, with the writer at hand to find its way in them, and
    // before the loader sees the image.
    if (m_patch) {
        m_patch(m_image, writer);
    }
    ASSERT_TRUE(GameFile_PreLoad(m_image.data(), m_image.size()));
    // With m_loadFails set, the load has to return false for the test to pass. No layer is added
    // after such a failure.
    ASSERT_EQ(GameFile_LoadChunks(m_image.data(), m_image.size()), !m_loadFails);
    if (m_loadFails) {
        return;
    }
    AddLayer("in_current", 0);
}
