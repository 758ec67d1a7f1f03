// The scissor, the GPU state stack, the whole state to and from a ds_map, and the batch and texture flushes.
#include "Files/Builtins/GpuStateBuiltins.h"

#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsMutex.h"
#include "Files/DS/DsStore.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Support_Assert.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kSetterResult = -1.0;
// The debugger's event category of texture events.
constexpr int32_t kTextureEventCategory = 4;
// Room for a sampler key: the longest prefix and a stage's digits.
constexpr size_t kKeyBytes = 32;

struct StateKey {
    const char* key;
    int id;
    bool isFloat;
};

// The render states a state map holds, in the order they are added.
constexpr StateKey kRenderKeys[] = {
    {"blendenable", RS_BlendEnable, false},     {"ztestenable", RS_DepthTest, false},
    {"zfunc", RS_DepthFunc, false},             {"zwriteenable", RS_DepthWrite, false},
    {"fogenable", RS_FogEnable, false},         {"fogcolor", RS_FogColour, false},
    {"fogstart", RS_FogStart, true},            {"fogend", RS_FogEnd, true},
    {"cullmode", RS_CullMode, false},           {"srcblend", RS_SrcBlend, false},
    {"destblend", RS_DestBlend, false},         {"srcblendalpha", RS_SrcBlendAlpha, false},
    {"destblendalpha", RS_DestBlendAlpha, false}, {"sepalphaenable", RS_SeparateAlpha, false},
    {"colorwriteenable", RS_ColourWriteMask, false}, {"alphatestenable", RS_AlphaTest, false},
    {"alphatestref", RS_AlphaRef, false},       {"alphatestfunc", RS_AlphaFunc, false},
    {"stencilenable", RS_StencilEnable, false}, {"stencilfunc", RS_StencilFunc, false},
    {"stencilref", RS_StencilRef, false},       {"stencilreadmask", RS_StencilReadMask, false},
    {"stencilwritemask", RS_StencilWriteMask, false}, {"stencilfail", RS_StencilFail, false},
    {"stencilzfail", RS_StencilDepthFail, false}, {"stencilpass", RS_StencilPass, false},
};

// The sampler fields, as key prefixes followed by the stage; tried in this order.
constexpr StateKey kSamplerKeys[] = {
    {"magfilter", SF_MagFilter, false}, {"minfilter", SF_MinFilter, false}, {"mipfilter", SF_MipFilter, false},
    {"addressu", SF_ClampU, false},     {"addressv", SF_ClampV, false},     {"mipmip", SF_MinLod, true},
    {"maxmip", SF_MaxLod, true},        {"mipbias", SF_MipBias, true},      {"maxaniso", SF_MaxAniso, false},
    {"mipenable", SF_MipMode, false},
};

double AsNumber(uint32_t word, bool isFloat)
{
    return isFloat ? static_cast<double>(std::bit_cast<float>(word)) : static_cast<double>(word);
}

// A map value as the state word: a float's bits or an integer. Conversions may raise; the caller's
// lock guard is released on the way out.
uint32_t AsWord(RValue* value, bool isFloat)
{
    return isFloat ? std::bit_cast<uint32_t>(KVGetFloat(value, 0)) : static_cast<uint32_t>(KVGetInt32(value, 0));
}

// The stage written after a prefix: its leading decimal digits, 0 without any; false when they pass
// what an int holds.
bool ParseStage(const char* digits, int32_t* stage)
{
    int64_t value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
        value = value * 10 + (*digits - '0');
        if (value > INT32_MAX) return false;
    }
    *stage = static_cast<int32_t>(value);
    return true;
}

void ApplyEntry(const char* key, RValue* value)
{
    for (const StateKey& k : kRenderKeys) {
        if (std::strcmp(key, k.key) == 0) {
            g_RenderStateManager.SetRenderState(k.id, AsWord(value, k.isFloat));
            return;
        }
    }
    for (const StateKey& k : kSamplerKeys) {
        const size_t length = std::strlen(k.key);
        if (std::strncmp(key, k.key, length) != 0) continue;
        int32_t stage = 0;
        // The manager ignores a stage outside 0..7.
        if (ParseStage(key + length, &stage)) {
            g_RenderStateManager.SetSamplerState(stage, k.id, AsWord(value, k.isFloat));
        }
        return;
    }
}

// Four integers of a struct's members x, y, w and h; false when one is missing.
bool StructRectangle(KVObjectBase* object, int32_t rect[4])
{
    constexpr const char* kMembers[4] = {"x", "y", "w", "h"};
    RValue* found[4];
    for (int i = 0; i < 4; ++i) {
        found[i] = object != nullptr ? object->FindVarByName(kMembers[i]) : nullptr;
        if (found[i] == nullptr) return false;
    }
    for (int i = 0; i < 4; ++i) rect[i] = KVGetInt32(found[i], 0);
    return true;
}

}  // namespace

BUILTIN_FUNCTION(F_GpuGetScissor)
{
    const int32_t* r = GR_D3D_Device().scissorRect;
    KVObjectBase* rect = Script_ReturnNewStruct(result);
    rect->AddInt("x", r[0]);
    rect->AddInt("y", r[1]);
    rect->AddInt("w", r[2]);
    rect->AddInt("h", r[3]);
}

BUILTIN_FUNCTION(F_GpuSetScissor)
{
    Script_ReturnReal(result, kSetterResult);
    VertexBuilder_Flush();
    int32_t rect[4];
    if (argc >= 1 && args[0].Kind() == KIND_OBJECT) {
        if (!StructRectangle(args[0].obj, rect)) return;
    } else if (argc >= 4) {
        for (int i = 0; i < 4; ++i) rect[i] = KVGetInt32(args, i);
    } else {
        // Fewer than four numbers: nothing missing is read and nothing changes.
        return;
    }
    GR_D3D_SetScissor(rect[0], rect[1], rect[2], rect[3]);
}

BUILTIN_FUNCTION(F_GpuGetState)
{
    DsMutexGuard lock;
    const int32_t index = CreateDsMap(0);
    CDS_Map* map = DS_GetMap(index);
    SUPPORT_ASSERT(map != nullptr);
    for (const StateKey& k : kRenderKeys) {
        map->AddNamedValue(k.key, AsNumber(g_RenderStateManager.GetRenderState(k.id), k.isFloat), nullptr);
    }
    char key[kKeyBytes];
    for (const StateKey& k : kSamplerKeys) {
        for (int32_t stage = 0; stage < kSamplerStages; ++stage) {
            std::snprintf(key, sizeof key, "%s%d", k.key, stage);
            map->AddNamedValue(key, AsNumber(g_RenderStateManager.GetSamplerState(stage, k.id), k.isFloat), nullptr);
        }
    }
    Script_ReturnReal(result, index);
}

BUILTIN_FUNCTION(F_GpuSetState)
{
    Script_ReturnReal(result, kSetterResult);
    if (argc != 1) {
        VM_ErrorText("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(KVGetInt32(args, 0));
    if (map == nullptr) {
        VM_ErrorText("gpu_set_state() - ds_map index is invalid");
        return;
    }
    map->ForEach([](const MapEntry& entry) {
        // Entries with keys that are not strings are skipped.
        if (entry.key.Kind() != KIND_STRING) return;
        const char* key = RValue_StringText(&entry.key);
        if (key != nullptr) ApplyEntry(key, const_cast<RValue*>(&entry.value));
    });
}

BUILTIN_FUNCTION(F_GpuPushState)
{
    g_RenderStateManager.PushState();
}

BUILTIN_FUNCTION(F_GpuPopState)
{
    g_RenderStateManager.PopState(false);
}

BUILTIN_FUNCTION(F_DrawFlush)
{
    VertexBuilder_Flush();
}

BUILTIN_FUNCTION(F_DrawTextureFlush)
{
    VertexBuilder_Flush();
    GR_Texture_FlushAll(false);
    if (!GameHeader_Get().debuggerDisabled) Debug_AddEvent(kTextureEventCategory, "Flushed all textures");
}
