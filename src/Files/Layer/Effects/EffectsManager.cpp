// EffectsManager: FEDS loading, definition lookup, effect creation for layers and fx_create, the per-frame step, broadcasts and the temporary-surface pool.
#include "Files/Layer/Effects/EffectsManager.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Layer/CLayer.h"
#include "Files/Layer/Effects/EffectInstance.h"
#include "Files/Layer/Effects/FilterHost.h"
#include "Files/Layer/LayerRoom.h"
#include "Files/Object/CObject.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunInstances.h"
#include "Files/Runner/DataReader.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Shader/CShader.h"
#include "Platform/Console.h"

#include <cstring>
#include <string>

// Definitions arrive from FEDS records or are made on the first lookup of a name, and live in a
// table that owns them. Creating an effect looks up its definition, builds a script or filter host
// from it and wraps the host in an instance. Layer setup stores that instance in the layer and
// notes the layer id in the room, and that id list is what the step, the broadcasts and the
// shutdown walk. The frame counter, raised at the end of a step, serves both the once-per-frame
// check and the ageing of pooled surfaces.
EffectsManager g_EffectsManager;

namespace {

// A null text matches nothing, while the prefix must not be null. A text shorter than the prefix
// fails at its terminator.
bool StartsWith(const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Layer names that stand for an effect without effect data.
bool IsEffectLayerName(const char* name)
{
    return StartsWith(name, "effect_") || StartsWith(name, "filter_");
}

// The text of a global variable of that name, or null when there is none.
const char* GlobalText(const char* name)
{
    if (g_pGlobalObject == nullptr) {
        return nullptr;
    }
    const int32_t id = Code_Variable_FindAny(g_pGlobalObject, name);
    const RValue* value = id >= 0 ? g_pGlobalObject->FindVar(id) : nullptr;
    if (value == nullptr || value->Kind() == KIND_UNSET || value->Kind() == KIND_UNDEFINED) {
        return nullptr;
    }
    // A global holding something other than a string still gives a non-null text, so GetInfo takes
    // its parsing branch instead of building a default definition.
    return value->Kind() == KIND_STRING ? RValue_StringText(value) : "";
}

// "@@Dispose@@" of script effect hosts: runs their "cleanup" method.
BUILTIN_FUNCTION(EffectHost_Dispose)
{
    FilterHost_CallMethod(Instance_AsObject(self), "cleanup", 0, nullptr);
}

// A struct made as "new" makes it with the constructor script, self the root; null when it fails.
KVObjectBase* ConstructScriptHost(int32_t scriptId, CInstance* root)
{
    const int32_t index = Function_FindBuiltin("@@NewTDLObject@@");
    const char* name = nullptr;
    BuiltinFunction construct = nullptr;
    int32_t count = 0;
    if (index < 0 || !Function_Get(index, &name, &construct, &count)) {
        return nullptr;
    }
    ScopedRValue result;
    RValue constructor = RValue_MakeReal(static_cast<double>(scriptId));
    construct(result.value, root, root, 1, &constructor);
    if (result.value.Kind() != KIND_OBJECT || result.value.obj == nullptr) {
        return nullptr;
    }
    KVObjectBase* host = result.value.obj;
    // FilterHost adds its own "@@Dispose@@" in its constructor. Script hosts get theirs here,
    // which forwards to the "cleanup" method the script may define.
    host->AddObject("@@Dispose@@", CScriptRef_CreateNative(&EffectHost_Dispose, 0, false));
    return host;
}

// Every listed effect layer of the room loses its effect and the list is emptied.
void ClearRoomEffects(CRoom* room)
{
    if (room == nullptr) {
        return;
    }
    const RValue none = RValue_MakeUndefined();
    for (int32_t i = 0; i < room->effectLayerCount; ++i) {
        // The room keeps layer ids, not pointers, so an id whose layer is gone is simply passed
        // over.
        if (CLayer* layer = Layer_FindByID(room, static_cast<int32_t>(room->effectLayers[i]))) {
            layer->SetEffect(&none);
        }
    }
    room->ClearEffectLayers();
}

}  // namespace

EffectsManager::EffectsManager()
{
    m_infos.SetReleaseCallback(&EffectsManager::ReleaseEntry);
}

EffectsManager::~EffectsManager()
{
    m_infos.Reset();
}

// The two halves come from different allocators: AddInfo takes the key from MEMORY_ALLOC, while
// the record is made with new. Each must go back the way it came.
void EffectsManager::ReleaseEntry(const char** key, EffectInfo** info)
{
    MemoryManager::Free(const_cast<char*>(*key));
    delete *info;
}

// Takes ownership of info but copies the name, so the caller's text may go away afterwards. The
// record passed in must not be the one already stored under that name, since the old entry is
// released before the new one goes in.
void EffectsManager::AddInfo(const char* name, EffectInfo* info)
{
    const size_t length = std::strlen(name);
    char* key = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(key, name, length + 1);
    m_infos.Remove(key);
    m_infos.Insert(key, info);
}

// Instances and filter hosts hold plain pointers to these records, so no effect may still use its
// definition when this runs.
void EffectsManager::FreeInfos()
{
    m_infos.Reset();
}

// Does not return null: a miss creates a record and stores it, so later calls with the same name
// get the same pointer. A default is kept too, and an "_info" global set afterwards is not read
// for that name.
EffectInfo* EffectsManager::GetInfo(const char* name)
{
    if (EffectInfo** found = m_infos.Find(name)) {
        return *found;
    }
    auto* info = new EffectInfo();
    const std::string global = std::string(name) + "_info";
    if (const char* text = GlobalText(global.c_str())) {
        ErrorConsole->Output("Info string found for filter/effect \"%s\":\n%s\n", name, text);
        FilterInfo_Parse(info, text, nullptr);
    } else {
        info->name = name;
        info->displayName = name;
        // With no text the name decides: "_effect_rain" becomes a script effect running the script
        // "_effect_rain", while "_filter_blur" becomes a filter using the shader
        // "_filter_blur_shader".
        if (StartsWith(name, "effect_") || StartsWith(name, "_effect_")) {
            info->kind = EFFECT_KIND_SCRIPT;
            info->program = name;
        } else {
            info->kind = EFFECT_KIND_FILTER;
            info->program = std::string(name) + "_shader";
        }
    }
    AddInfo(name, info);
    return info;
}

EffectInstance* EffectsManager::CreateEffect(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // The lookup stores a definition even when the creation fails further down.
    const EffectInfo* info = GetInfo(name);
    KVObjectBase* host = nullptr;
    if (info->kind == EFFECT_KIND_SCRIPT) {
        const int32_t script = Script_FindId(info->program.c_str());
        if (script < 0) {
            return nullptr;
        }
        host = ConstructScriptHost(script, Root());
    } else if (info->kind == EFFECT_KIND_FILTER) {
        CShader* shader = Shader_Get(Shader_FindByName(info->program.c_str()));
        if (shader == nullptr) {
            return nullptr;
        }
        host = new FilterHost(shader, info);
    }
    // Reached with null when the kind is neither script nor filter, or when the script's
    // constructor gave no object.
    if (host == nullptr) {
        return nullptr;
    }
    auto* instance = new EffectInstance(host, info);
    EffectInstance_InitParameters(instance);
    // Starts as 0, so a filter works on the whole target until SetupLayerEffect writes the layer's
    // own flag.
    host->AddInt("tdAffectsSingleLayerOnly", 0);
    return instance;
}

CInstance* EffectsManager::Root()
{
    if (m_root == nullptr) {
        // Instance id 0 of the hidden internal object, in no object's instance list.
        m_root = new CInstance(0.0f, 0.0f, 0, Object_GetInternalIndex(), false);
        // No object's instance list holds this instance, so the root registration is what keeps
        // the collector from freeing it.
        GC_AddRoot(Instance_AsObject(m_root));
    }
    return m_root;
}

void EffectsManager::ReleaseRoot()
{
    if (m_root != nullptr) {
        // The collector frees it once nothing holds it.
        GC_RemoveRoot(Instance_AsObject(m_root));
        m_root = nullptr;
    }
}

void EffectsManager::Init()
{
    // Drops a root left from an earlier run, so the constructors called below get a fresh self.
    ReleaseRoot();
    Root();
    for (int32_t r = 0; r < Room_Count(); ++r) {
        CRoom* room = Room_Get(r);
        for (CLayer* layer = room != nullptr ? room->firstLayer : nullptr; layer != nullptr; layer = layer->next) {
            const bool named = layer->effectInfo == nullptr && IsEffectLayerName(layer->name);
            if (named) {
                // A layer called "filter_blur" looks up "_filter_blur". The result is dropped
                // because the call is made for its side effect: the definition is then in the
                // table.
                GetInfo((std::string("_") + layer->name).c_str());
            }
            if (layer->effectInfo != nullptr || named) {
                SetupLayerEffect(room, layer);
            }
        }
    }
    m_prepared = true;
}

// Effect data on the layer takes precedence over the layer's name. The name counts only without
// data and while the layer's effect is still undefined, so an effect already set is not replaced
// that way.
void EffectsManager::SetupLayerEffect(CRoom* room, CLayer* layer)
{
    const LayerEffectInfo* data = layer->effectInfo;
    EffectInstance* instance = nullptr;
    if (data != nullptr) {
        instance = CreateEffect(data->typeName);
    } else if (IsEffectLayerName(layer->name) && layer->effect.Kind() == KIND_UNDEFINED) {
        instance = CreateEffect((std::string("_") + layer->name).c_str());
    }
    if (instance == nullptr) {
        return;
    }
    RValue value = RValue_MakeUndefined();
    RValue_SetObject(&value, instance);
    layer->SetEffect(&value);
    RValue_Free(&value);
    // Listing the id is what makes the step, the broadcasts and the shutdown reach this layer.
    room->AddEffectLayer(static_cast<uint32_t>(layer->id));
    bool single = false;
    if (data != nullptr) {
        // CreateEffect has already written the definition's defaults into the host, so the layer's
        // own values must come after them.
        for (int32_t i = 0; i < data->paramCount; ++i) {
            const LayerEffectParam& param = data->params[i];
            EffectInstance_SetParameterFromData(instance, param.name, param.kind, param.count, param.values);
        }
        single = data->flag != 0;
    }
    if (instance->host != nullptr) {
        instance->host->AddInt("tdAffectsSingleLayerOnly", single ? 1 : 0);
    }
}

// Effects are taken off the layers before the root and the pool go. Definitions stay in the table,
// since FreeInfos removes them separately, and the frame counter runs on.
void EffectsManager::Shutdown()
{
    for (int32_t r = 0; r < Room_Count(); ++r) {
        ClearRoomEffects(Room_Get(r));
    }
    // The running room is a copy of its asset room with layers of its own.
    ClearRoomEffects(Run_CurrentRoom);
    ReleaseRoot();
    FreePool();
    m_prepared = false;
}

void EffectsManager::StepLayerEffects(CRoom* room)
{
    // With no current room either, the loop is skipped but the pool still ages and the frame still
    // advances.
    room = room != nullptr ? room : Run_CurrentRoom;
    for (int32_t i = 0; room != nullptr && i < room->effectLayerCount; ++i) {
        CLayer* layer = Layer_FindByID(room, static_cast<int32_t>(room->effectLayers[i]));
        if (layer == nullptr) {
            continue;
        }
        // Copied ahead of the tests below, so hidden layers get the current switch as well.
        layer->effectActive = layer->effectEnabled;
        EffectInstance* instance = EffectInstance_FromValue(layer->effect);
        // The frame check lets an instance shared by two layers step once. Its stamp starts at
        // UINT32_MAX, so the very first frame, 0, is not mistaken for one already done.
        if (layer->visible == 0 || layer->effectActive == 0 || instance == nullptr ||
            instance->lastStepFrame == m_frame) {
            continue;
        }
        FilterHost_CallMethod(instance->host, "step", 0, nullptr);
        instance->lastStepFrame = m_frame;
    }
    // Ageing uses the counter before it is raised. A surface released while the counter is 10 sees
    // differences of 0, 1 and 2 in the next three steps, and the third frees it.
    AgePool();
    ++m_frame;
}

// Unlike the step, this ignores the effect switches and has no once-per-frame check, so a host
// shared by two listed layers is called twice.
void EffectsManager::BroadcastToLayerEffects(const char* method, CRoom* room, bool visibleOnly)
{
    room = room != nullptr ? room : Run_CurrentRoom;
    for (int32_t i = 0; room != nullptr && i < room->effectLayerCount; ++i) {
        CLayer* layer = Layer_FindByID(room, static_cast<int32_t>(room->effectLayers[i]));
        if (layer == nullptr || (visibleOnly && layer->visible == 0)) {
            continue;
        }
        FilterHost_CallMethod(EffectInstance_GetFilterHost(layer->effect), method, 0, nullptr);
    }
}

// Reuses a free surface of exactly this size or makes a new one, and gives -1 when that fails. The
// caller must hand it back with ReleaseTempSurface, because a surface in use does not age.
int32_t EffectsManager::AcquireTempSurface(int32_t width, int32_t height)
{
    for (EffectTempSurface& record : m_pool) {
        // The existence test matters because a surface can be freed outside the pool, as
        // FilterHost::RoomEnd does. AgePool removes such records.
        if (record.width == width && record.height == height && !record.inUse && GR_Surface_Exists(record.surface)) {
            record.inUse = true;
            return record.surface;
        }
    }
    // Pool surfaces carry no depth buffer: captures and copies are colour only.
    const bool depth = GR_Surface_GetDepthEnabled();
    GR_Surface_SetDepthEnabled(false);
    const int32_t surface = GR_Surface_Create(width, height, -1, EFFECT_TEMP_SURFACE_FORMAT);
    // The depth switch is global, so it is put back before the result is checked and a failed
    // creation leaves it unchanged too.
    GR_Surface_SetDepthEnabled(depth);
    if (surface < 0) {
        return -1;
    }
    m_pool.push_back(EffectTempSurface{width, height, surface, UINT32_MAX, true});
    return surface;
}

void EffectsManager::ReleaseTempSurface(int32_t surface)
{
    for (EffectTempSurface& record : m_pool) {
        if (record.surface != surface) {
            continue;
        }
        if (!record.inUse) {
            ErrorConsole->Output("Trying to release temp surface %s which isn't in use\n",
                                 std::to_string(surface).c_str());
            continue;
        }
        record.inUse = false;
        record.releasedFrame = m_frame;
    }
}

void EffectsManager::AgePool()
{
    // The index moves on only when a record is kept. After a removal another record sits in the
    // same place and must be examined next.
    for (size_t i = 0; i < m_pool.size();) {
        EffectTempSurface& record = m_pool[i];
        const bool exists = GR_Surface_Exists(record.surface);
        // The unsigned difference stays right when the counter wraps: released at 4294967295 and
        // now at 1 gives 2.
        const bool stale = !record.inUse && m_frame - record.releasedFrame > EFFECT_TEMP_SURFACE_KEEP_FRAMES;
        if (exists && !stale) {
            ++i;
            continue;
        }
        if (exists) {
            GR_Surface_Free(record.surface, false);
        }
        // The last record moves into the freed place.
        record = m_pool.back();
        m_pool.pop_back();
    }
}

// Frees surfaces still marked in use as well, so it suits only the end of a run.
void EffectsManager::FreePool()
{
    for (const EffectTempSurface& record : m_pool) {
        if (GR_Surface_Exists(record.surface)) {
            GR_Surface_Free(record.surface, false);
        }
    }
    m_pool.clear();
}

bool FEDS_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("FEDS", payload, length);
    const DataWords records = chunk.List(4, "the record list");
    if (!chunk.Ok()) {
        return false;
    }
    for (uint32_t i = 0; i < records.count; ++i) {
        if (records[i] == 0) {
            continue;
        }
        DataReader reader("FEDS");
        reader.SetRecord("record", i);
        const uint32_t nameOffset = reader.U32(records[i], "a name");
        // Widened to 64 bits so that adding 4 cannot wrap: 4294967294 + 4 would otherwise become
        // 2.
        const uint32_t infoOffset = reader.U32(static_cast<uint64_t>(records[i]) + 4, "an info text");
        const char* name = reader.Name(nameOffset, "a name");
        const char* text = reader.Name(infoOffset, "an info text");
        // A bad record ends the load, but definitions stored from earlier records stay in the
        // table.
        if (!reader.Ok()) {
            return false;
        }
        if (name == nullptr) {
            continue;  // a record without a name defines nothing
        }
        auto* info = new EffectInfo();
        FilterInfo_Parse(info, text, name);
        // The table now owns the record. When two records share a name, the later one replaces the
        // earlier.
        g_EffectsManager.AddInfo(name, info);
    }
    return true;
}

void EffectsManager_InitHook()
{
    g_EffectsManager.Init();
}

void EffectsManager_StepHook()
{
    g_EffectsManager.StepLayerEffects(nullptr);
}

void EffectsManager_ShutdownHook()
{
    g_EffectsManager.Shutdown();
}

// Reaches hidden layers of the current room too, as visibleOnly is false.
void EffectsManager_BroadcastHook(const char* method)
{
    g_EffectsManager.BroadcastToLayerEffects(method, nullptr, false);
}

void EffectsManager_BroadcastRoomStart()
{
    EffectsManager_BroadcastHook("room_start");
}

// Filter hosts answer this by giving up a capture that is still open.
void EffectsManager_BroadcastRoomEnd()
{
    EffectsManager_BroadcastHook("room_end");
}
