// EffectsManager: the layer effects' definitions, the effect objects of the rooms' effect layers, their per-frame step and the temporary-surface pool.
#pragma once

#include "Platform/CHashMap.h"
#include "Files/Layer/Effects/EffectInfo.h"

#include <cstdint>
#include <vector>

class CInstance;
class CLayer;
class CRoom;
class EffectInstance;

// Surface format of pooled surfaces: 8-bit RGBA.
constexpr uint32_t EFFECT_TEMP_SURFACE_FORMAT = 6;
// A released pool surface is freed once the frame counter has run this far past its release:
// frames n + 1 and n + 2 may reuse it, the step of n + 3 frees it.
constexpr uint32_t EFFECT_TEMP_SURFACE_KEEP_FRAMES = 1;

// The effect types by name (the definitions of FEDS, "_info" globals and default ones): owns its
// key copies and records, 8 slots at start, emptied at exit.
using EffectTypeTable = CHashMap<const char*, EffectInfo*, CHashMapTextKeys>;

struct EffectTempSurface {
    int32_t width;
    int32_t height;
    int32_t surface;
    uint32_t releasedFrame;  // UINT32_MAX while new
    bool inUse;
};

class EffectsManager {
public:
    EffectsManager();
    ~EffectsManager();
    EffectsManager(const EffectsManager&) = delete;
    EffectsManager& operator=(const EffectsManager&) = delete;

    // Stores the definition under the name, replacing (and freeing) one of the same name.
    void AddInfo(const char* name, EffectInfo* info);
    // The definition: the map's, else one parsed from the global "<name>_info", else a default one.
    EffectInfo* GetInfo(const char* name);
    // A new effect instance for the definition, or null (unknown kind, no shader, no script).
    EffectInstance* CreateEffect(const char* name);
    // Once per run at the game start: every room's effect layers get their effects.
    void Init();
    void SetupLayerEffect(CRoom* room, CLayer* layer);
    // At the game end: effect layers cleared, root released, pool freed.
    void Shutdown();
    // Every definition freed (the data file is unloaded).
    void FreeInfos();

    // The update pass: frame copies of the effect switches, hosts stepped once per frame, pool aged.
    void StepLayerEffects(CRoom* room);
    // Calls the named method of each effect layer's host (room null: the current room).
    void BroadcastToLayerEffects(const char* method, CRoom* room, bool visibleOnly);

    int32_t AcquireTempSurface(int32_t width, int32_t height);
    void ReleaseTempSurface(int32_t surface);

    uint32_t Frame() const { return m_frame; }
    bool Prepared() const { return m_prepared; }
    const std::vector<EffectTempSurface>& TempSurfaces() const { return m_pool; }
    int32_t InfoCount() const { return m_infos.GetCount(); }

private:
    static void ReleaseEntry(const char** key, EffectInfo** info);
    // The hidden self of effect constructors, made and registered as a root when missing.
    CInstance* Root();
    void ReleaseRoot();
    void FreePool();
    void AgePool();

    EffectTypeTable m_infos{kCHashMapInitialCapacity};
    CInstance* m_root = nullptr;
    uint32_t m_frame = 0;
    std::vector<EffectTempSurface> m_pool;
    bool m_prepared = false;
};

extern EffectsManager g_EffectsManager;

// The FEDS chunk: one definition per record, stored under its record's name.
bool FEDS_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);

// The run loop's hooks.
void EffectsManager_InitHook();
void EffectsManager_StepHook();
void EffectsManager_ShutdownHook();
void EffectsManager_BroadcastHook(const char* method);
// The broadcasts of room start and room end (rows of the stage table).
void EffectsManager_BroadcastRoomStart();
void EffectsManager_BroadcastRoomEnd();
