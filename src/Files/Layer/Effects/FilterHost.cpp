// FilterHost: the filter host's methods, its time, the capture of a single layer and the filter pass over a layer or the whole target.
#include "Files/Layer/Effects/FilterHost.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/RoomViewDraw.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Layer/Effects/EffectInfo.h"
#include "Files/Layer/Effects/EffectInstance.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Object/CEvent.h"
#include "Files/Room/CRoom.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RunInstances.h"
#include "Files/Shader/CShader.h"
#include "Files/Support/Support_Time.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The class prototype every host shares (a permanent root, made with the first host).
KVObjectBase* s_hostPrototype = nullptr;

// The order must match the FILTER_ indices: the constructor stores the handle of name i in
// uniforms[i], and SetUniforms reads it back by index.
constexpr const char* kUniformNames[FILTER_UNIFORM_COUNT] = {
    "td_vTime", "td_pTime", "td_pSurfaceDimensions", "td_pSurfaceTexelSize", "td_pCamOffset", "td_pPreMultiplyAlpha",
};

// Render-state values the filter pass writes.
constexpr uint32_t kColourWriteAll = 0xF;
constexpr uint32_t kInverseDestAlpha = 8;  // blend factor: inverse destination alpha
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;

// The kind is checked before the cast because these natives are members of a script object and may
// be called with another self. Anything but a filter host gives null, and the wrappers below then
// do nothing.
FilterHost* HostOf(CInstance* self)
{
    KVObjectBase* object = Instance_AsObject(self);
    return object != nullptr && object->kind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(object) : nullptr;
}

// The layer methods act only in the normal draw event.
bool InNormalDraw()
{
    const CurrentEvent event = Event_GetCurrent();
    return event.type == EVENT_DRAW && event.subtype == 0;
}

BUILTIN_FUNCTION(FilterHost_Step)
{
    if (FilterHost* host = HostOf(self)) host->Step();
}

BUILTIN_FUNCTION(FilterHost_LayerBegin)
{
    if (FilterHost* host = HostOf(self); host != nullptr && InNormalDraw()) host->LayerBegin();
}

BUILTIN_FUNCTION(FilterHost_LayerEnd)
{
    if (FilterHost* host = HostOf(self); host != nullptr && InNormalDraw()) host->LayerEnd();
}

// Does nothing, but gives the host a member of the name that the room start broadcast calls.
BUILTIN_FUNCTION(FilterHost_RoomStart)
{
}

// Has no draw event check, unlike the two layer methods, because rooms end outside drawing.
BUILTIN_FUNCTION(FilterHost_RoomEnd)
{
    if (FilterHost* host = HostOf(self)) host->RoomEnd();
}

// Forgets the capture without freeing it (the pool owns the surface).
BUILTIN_FUNCTION(FilterHost_Cleanup)
{
    if (FilterHost* host = HostOf(self)) host->layerSurface = -1;
}

// One script-callable member of a host: its name, the native behind it and the length given to the
// script reference.
struct HostMethod {
    const char* name;
    BuiltinFunction function;
    int32_t length;
};

// The names must stay equal to the strings the manager passes, such as "step" and "room_end",
// since methods are found by name. Disposal and "cleanup" share one function.
constexpr HostMethod kHostMethods[] = {
    {"cleanup", &FilterHost_Cleanup, 0},       {"step", &FilterHost_Step, 0},
    {"layer_begin", &FilterHost_LayerBegin, 1}, {"layer_end", &FilterHost_LayerEnd, 1},
    {"room_start", &FilterHost_RoomStart, 0},  {"room_end", &FilterHost_RoomEnd, 0},
    {"@@Dispose@@", &FilterHost_Cleanup, 0},
};

// Gives 0 for an empty size instead of dividing by zero. A size of 256 gives 0.00390625.
float Reciprocal(int32_t size)
{
    return size > 0 ? 1.0f / static_cast<float>(size) : 0.0f;
}

// The projection as a camera keeps it: the drawing flip taken off.
Matrix4 Unflipped(const Matrix4& projection)
{
    if (GR_ProjectionFlipY == -1) {
        return projection;
    }
    Matrix4 flip = Matrix_Identity();
    // Element 5 scales y, so the product has its y output negated. Doing this twice gives the
    // first matrix back, which RestoreTransforms relies on.
    flip.m[5] = -1.0f;
    return Matrix_Multiply(projection, flip);
}

// The saved view and projection through a camera, or set directly without one.
void RestoreTransforms(CCamera* camera, const Matrix4& view, const Matrix4& projection)
{
    if (camera == nullptr) {
        GR_Matrix_Set(kMatrixView, view);
        // The projection passed in already had the flip taken off. Running it through Unflipped
        // again restores the form that GR_Matrix_Get returned.
        GR_Matrix_Set(kMatrixProjection, Unflipped(projection));
        return;
    }
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    camera->Apply();
}

// With all three matrices at identity, vertex positions are clip-space positions from -1 to 1,
// which is what DrawWhole computes.
void SetIdentityTransforms()
{
    const Matrix4 identity = Matrix_Identity();
    GR_Matrix_Set(kMatrixWorld, identity);
    GR_Matrix_Set(kMatrixView, identity);
    GR_Matrix_Set(kMatrixProjection, identity);
}

// A surface drawn over the whole target once under identity matrices.
void DrawWhole(int32_t surface, int32_t width, int32_t height)
{
    const float s = static_cast<float>(GR_ProjectionFlipY);
    // Starting at x = -1, a 640 wide surface scaled by 2/640 spans 2 units and so ends at 1.
    // Vertically it runs from s to -s, so the sign of the projection flip decides which edge comes
    // first.
    GR_Surface_DrawExt(surface, -1.0f, s, 2.0f / static_cast<float>(width), -2.0f * s / static_cast<float>(height),
                       0.0f, 0xFFFFFF, 1.0);
    // Sends the quad out now, while the shader, target and states set for it still hold.
    VertexBuilder_Flush();
}

}  // namespace

// Turns a parameter into a repeating ramp whose speed is the value. A period of 0 or less, or a
// value of 0, passes the value through unchanged, which also avoids a division by zero.
float FilterHost_TimeModulate(float value, float period, double seconds)
{
    if (period <= 0.0f || std::fabs(value) <= 0.0f) {
        return value;
    }
    // Value 2 with period 1 gives a cycle of 0.5 seconds. At 0.75 seconds the remainder is 0.25,
    // so the result is 0.5, and for value -2 it is -0.5.
    const double cycle = static_cast<double>(period) / std::fabs(static_cast<double>(value));
    const double sign = value > 0.0f ? 1.0 : -1.0;
    return static_cast<float>(std::fmod(seconds, cycle) / cycle * sign);
}

FilterHost::FilterHost(CShader* newShader, const EffectInfo* newInfo)
    : KVObjectBase(0, KIND_UNSET), shader(newShader), info(newInfo)
{
    // Registers the host under the kind that HostOf tests for, so the methods added below
    // recognise it.
    GC_RegisterObject(this, OBJECT_KIND_FILTER_HOST);
    InitWithPrototype(&s_hostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    for (const HostMethod& method : kHostMethods) {
        AddObject(method.name, CScriptRef_CreateNative(method.function, method.length, false));
    }
    for (int i = 0; i < FILTER_UNIFORM_COUNT; ++i) {
        // Without a shader the handles become -1.
        uniforms[i] = shader != nullptr ? GR_Shader_GetUniformHandle(shader->program, kUniformNames[i]) : -1;
    }
    SetupParameterHandles();
}

// Weak references are detached and the variables released while the object still exists; the
// delete has to come last.
void FilterHost::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void FilterHost::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

// Fills three lists that run parallel to the definition's parameters, so index i means the same
// parameter in SetParameters and BindSampler. Everything stays -1 without a valid shader program.
void FilterHost::SetupParameterHandles()
{
    const size_t count = info != nullptr ? info->params.size() : 0;
    paramHandles.assign(count, -1);
    dimensionHandles.assign(count, -1);
    texelHandles.assign(count, -1);
    const int32_t program = shader != nullptr ? shader->program : -1;
    for (size_t i = 0; i < count && program >= 0; ++i) {
        const EffectParamInfo& param = info->params[i];
        if (param.type != EFFECT_PARAM_SAMPLER) {
            paramHandles[i] = GR_Shader_GetUniformHandle(program, param.name.c_str());
            continue;
        }
        // For a sampler this entry holds a texture stage, not a uniform handle. A sampler named
        // "noise" also looks up "noiseDimensions" and "noiseTexelSize".
        paramHandles[i] = GR_Shader_GetSamplerIndex(program, param.name.c_str());
        dimensionHandles[i] = GR_Shader_GetUniformHandle(program, (param.name + "Dimensions").c_str());
        texelHandles[i] = GR_Shader_GetUniformHandle(program, (param.name + "TexelSize").c_str());
    }
}

// The first call only sets the starting point, so an effect begins at time 0. Later calls measure
// from the clock instead of adding up steps, so an effect whose layer was hidden for a while jumps
// ahead when it is stepped again.
void FilterHost::Step()
{
    const int64_t now = Time_GetMicroseconds();
    if (startTime < 0) {
        startTime = now;
        elapsed = 0;
        return;
    }
    elapsed = now - startTime;
}

// Redirects the layer's drawing into a pooled surface when only this layer is to be filtered.
// Otherwise it changes nothing, and LayerEnd filters the whole target.
void FilterHost::LayerBegin()
{
    bool found = false;
    const RValue* single = Struct_FindMemberIfPresent(this, "tdAffectsSingleLayerOnly", &found);
    if (!found || !RValue_ToBool(single)) {
        return;
    }
    const int32_t target = GR_Surface_GetTarget();
    const GraphicsDevice& device = GR_D3D_Device();
    // A negative target means the back buffer, whose size comes from the device.
    const int32_t width = target >= 0 ? GR_Surface_GetWidth(target) : device.backBufferWidth;
    const int32_t height = target >= 0 ? GR_Surface_GetHeight(target) : device.backBufferHeight;
    const int32_t surface = g_EffectsManager.AcquireTempSurface(width, height);
    if (surface < 0) {
        return;  // no capture: the layer draws unfiltered
    }
    Matrix4 projection;
    // The transforms are read before the target changes, then set again on the capture so the
    // layer lands where it would have been drawn.
    GR_Matrix_Get(kMatrixWorld, &savedWorld);
    GR_Matrix_Get(kMatrixView, &savedView);
    GR_Matrix_Get(kMatrixProjection, &projection);
    savedProjection = Unflipped(projection);
    if (!GR_Surface_SetTarget(0, surface, -1)) {
        g_EffectsManager.ReleaseTempSurface(surface);
        return;
    }
    // Set only once the target switch has worked, because LayerEnd takes any value but -1 as the
    // sign that there is a target to reset and a state to pop.
    layerSurface = surface;
    // A pooled surface may still hold an earlier capture, so it is cleared before the layer draws.
    GR_Draw_ClearExt(true, 0, true, 1.0f, true, 0);
    GR_Matrix_Set(kMatrixWorld, savedWorld);
    RestoreTransforms(g_CameraManager.GetActiveCamera(), savedView, savedProjection);
    // LayerEnd pops this state, so the blend change below lasts for the layer's drawing.
    g_RenderStateManager.PushState();
    RenderStateManager& states = g_RenderStateManager;
    if (states.GetRenderState(RS_SeparateAlpha) == 0 && states.GetRenderState(RS_SrcBlend) == BF_SrcAlpha &&
        states.GetRenderState(RS_DestBlend) == BF_InvSrcAlpha) {
        // Captured alpha accumulates as for premultiplied drawing.
        states.SetRenderState(RS_SeparateAlpha, 1);
        // Alpha becomes source * (1 - destination) + destination: 0.5 drawn over 0.5 gives 0.75.
        // The ordinary factors would give 0.5 * 0.5 + 0.5 * 0.5 = 0.5, too low for the later
        // composite.
        states.SetRenderState(RS_SrcBlendAlpha, kInverseDestAlpha);
        states.SetRenderState(RS_DestBlendAlpha, BF_One);
    }
}

// Works in two ways. With a capture, it returns to the former target and draws the capture there
// through the shader. Without one, it filters the target into a temporary copy and then draws the
// copy back. The shader, states, transforms and draw depth are put back at the end.
void FilterHost::LayerEnd()
{
    // Read before any reset: after LayerBegin made a capture this is the capture itself, otherwise
    // it is the surface being drawn to. Drawing to the back buffer gives no surface to read, so
    // the method then returns.
    const int32_t target = GR_Surface_GetTarget();
    if (target < 0 || shader == nullptr) {
        return;
    }
    const bool singleLayer = layerSurface != -1;
    const int32_t width = GR_Surface_GetWidth(target);
    const int32_t height = GR_Surface_GetHeight(target);
    int32_t copy = -1;
    if (!singleLayer) {
        // A surface cannot be read and written in one draw, so the filtered picture needs a second
        // surface of the same size.
        copy = g_EffectsManager.AcquireTempSurface(width, height);
        if (copy < 0) {
            return;  // no copy surface: the target stays unfiltered
        }
    } else {
        // Undoes LayerBegin: its pushed state, then its target, then the transforms, which are set
        // after the target they belong to.
        g_RenderStateManager.PopState(true);
        GR_Surface_ResetTarget();
        GR_Matrix_Set(kMatrixWorld, savedWorld);
        RestoreTransforms(g_CameraManager.GetDefaultCamera(), savedView, savedProjection);
    }
    CShader* previousShader = Shader_GetSelected();
    g_RenderStateManager.PushState();
    Matrix4 world, view, projection;
    GR_Matrix_Get(kMatrixWorld, &world);
    GR_Matrix_Get(kMatrixView, &view);
    GR_Matrix_Get(kMatrixProjection, &projection);
    const float depth = GR_GetDrawDepth();
    // The view position is fetched before the identity matrices go in, and reaches the shader as
    // the camera offset.
    const CCamera* camera = g_CameraManager.GetActiveCamera();
    const float cameraX = camera != nullptr ? camera->GetViewX() : 0.0f;
    const float cameraY = camera != nullptr ? camera->GetViewY() : 0.0f;
    if (!singleLayer) {
        GR_Surface_SetTarget(0, copy, -1);
    }
    Shader_Select(shader);
    Shader_Apply();
    RenderStateManager& states = g_RenderStateManager;
    states.SetRenderState(RS_DepthTest, 0);
    states.SetRenderState(RS_DepthWrite, 0);
    // With blending off, the filtered pixels replace whatever the reused copy surface held.
    states.SetRenderState(RS_BlendEnable, 0);
    states.SetRenderState(RS_ColourWriteMask, kColourWriteAll);
    states.SetRenderState(RS_CullMode, 0);
    SetIdentityTransforms();
    SetUniforms(width, height, cameraX, cameraY, singleLayer);
    SetParameters();
    if (singleLayer) {
        // The capture holds premultiplied colours.
        states.SetRenderState(RS_BlendEnable, 1);
        states.SetRenderState(RS_SeparateAlpha, 0);
        // Colours already multiplied by alpha are added as they are: 0.25 with alpha 0.5 over a
        // background of 1 gives 0.25 + 0.5 = 0.75. A source alpha factor would apply alpha twice.
        states.SetRenderState(RS_SrcBlend, BF_One);
        states.SetRenderState(RS_DestBlend, BF_InvSrcAlpha);
    }
    GR_SetDrawDepth(0.0f);
    SetViewScissor();
    // Draws the capture onto the former target, or the target into the copy, depending on the
    // mode.
    DrawWhole(target, width, height);
    if (singleLayer) {
        g_EffectsManager.ReleaseTempSurface(layerSurface);
        // Back to -1, so that RoomEnd does not free a surface already returned to the pool and the
        // next LayerEnd does not take it for a new capture.
        layerSurface = -1;
    } else {
        GR_Surface_ResetTarget();
        GraphicsDevice& device = GR_D3D_Device();
        int32_t viewport[4];
        // The values are copied out because the next call changes the device's viewport; they are
        // put back once the copy is drawn.
        std::memcpy(viewport, device.viewport, sizeof viewport);
        GR_D3D_SetViewport(0, 0, width, height);
        SetIdentityTransforms();
        // The way back uses no filter shader, as the copy is already filtered. Blending is still
        // off here, so the pixels are carried over unmixed.
        Shader_Select(nullptr);
        Shader_Apply();
        DrawWhole(copy, width, height);
        g_EffectsManager.ReleaseTempSurface(copy);
        GR_D3D_SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    // Restored only after the last draw, since both draws depend on the states set above.
    g_RenderStateManager.PopState(true);
    Shader_Select(previousShader);
    Shader_Apply();
    GR_SetDrawDepth(depth);
    GR_Matrix_Set(kMatrixWorld, world);
    GR_Matrix_Set(kMatrixView, view);
    GR_Matrix_Set(kMatrixProjection, projection);
}

// Matters when a capture is still open as the room ends. The surface is freed directly, not
// released, so its pool record names a surface that no longer exists, and AgePool drops that
// record.
void FilterHost::RoomEnd()
{
    if (layerSurface != -1) {
        GR_Surface_Free(layerSurface, false);
        layerSurface = -1;
    }
}

void FilterHost::SetUniforms(int32_t width, int32_t height, float cameraX, float cameraY, bool singleLayer)
{
    // Both time uniforms receive this same value.
    const float seconds = static_cast<float>(Seconds());
    GR_Shader_SetUniformF(uniforms[FILTER_TIME], 1, seconds, 0, 0, 0);
    GR_Shader_SetUniformF(uniforms[FILTER_TIME2], 1, seconds, 0, 0, 0);
    GR_Shader_SetUniformF(uniforms[FILTER_SURFACE_SIZE], 2, static_cast<float>(width), static_cast<float>(height), 0,
                          0);
    GR_Shader_SetUniformF(uniforms[FILTER_TEXEL_SIZE], 2, Reciprocal(width), Reciprocal(height), 0, 0);
    GR_Shader_SetUniformF(uniforms[FILTER_CAMERA_OFFSET], 2, cameraX, cameraY, 0, 0);
    // Tells the shader whether its source is a premultiplied capture (1) or the plain target (0).
    GR_Shader_SetUniformF(uniforms[FILTER_PREMULTIPLIED_ALPHA], 1, singleLayer ? 1.0f : 0.0f, 0, 0, 0);
}

// Reads the values from the host's members at every pass, so a change made by a script shows at
// the next draw. A parameter whose member is missing is skipped and its uniform is left as it was.
void FilterHost::SetParameters()
{
    const double seconds = Seconds();
    for (size_t i = 0; info != nullptr && i < info->params.size(); ++i) {
        const EffectParamInfo& param = info->params[i];
        bool found = false;
        RValue* member = Struct_FindMemberIfPresent(this, param.name.c_str(), &found);
        if (!found) {
            continue;
        }
        const bool isFloat = param.type == EFFECT_PARAM_FLOAT;
        if (param.type == EFFECT_PARAM_SAMPLER) {
            BindSampler(i, *member);
        } else if (member->Kind() == KIND_ARRAY && member->arr != nullptr) {
            const int32_t length = RefArray_Length(member->arr);
            // Only the list that matches the parameter's type gets a size; the other stays empty.
            std::vector<float> floats(isFloat ? static_cast<size_t>(length) : 0);
            std::vector<int32_t> ints(isFloat ? 0 : static_cast<size_t>(length));
            for (int32_t e = 0; e < length; ++e) {
                const RValue* element = RefArray_ElementAt(member->arr, e);
                if (isFloat) {
                    // Elements are modulated one by one with the parameter's single period, so
                    // each can run at its own speed.
                    floats[static_cast<size_t>(e)] =
                        FilterHost_TimeModulate(static_cast<float>(RValue_ToReal(element)), param.period, seconds);
                } else {
                    ints[static_cast<size_t>(e)] = RValue_ToInt32(element);
                }
            }
            if (isFloat) {
                GR_Shader_SetUniformFArray(paramHandles[i], length, floats.data());
            } else {
                GR_Shader_SetUniformIArray(paramHandles[i], length, ints.data());
            }
        } else if (isFloat) {
            const float value = FilterHost_TimeModulate(static_cast<float>(RValue_ToReal(member)), param.period, seconds);
            GR_Shader_SetUniformF(paramHandles[i], 1, value, 0, 0, 0);
        } else {
            // Types other than float and sampler are sent as integers.
            GR_Shader_SetUniformI(paramHandles[i], 1, RValue_ToInt32(member), 0, 0, 0);
        }
    }
}

// The member holds a sprite index. If the sprite is missing, is no bitmap or has no usable first
// frame, or if the stage is out of range, the method returns early and that stage's texture stays
// as it was.
void FilterHost::BindSampler(size_t index, const RValue& member)
{
    const int32_t stage = paramHandles[index];
    RValue copy = member;
    CSprite* sprite = Sprite_Get(RValue_ToInt32(&copy));
    if (sprite == nullptr || sprite->kind != SPRITE_KIND_BITMAP || sprite->tpes == nullptr || sprite->frameCount < 1 ||
        sprite->tpes[0] == nullptr || stage < 0 || stage >= kSamplerStages) {
        return;
    }
    // Vertices already batched were meant for the old texture, so they are drawn before the stage
    // changes.
    VertexBuilder_Flush();
    CTexture* texture = GR_Texture_Get(sprite->tpes[0]->texture, false, false, false, false);
    GR_D3D_SetTexture(stage, texture != nullptr ? texture->deviceTexture : nullptr);
    // These are the sprite's own sizes, not those of the texture page that holds its first frame.
    GR_Shader_SetUniformF(dimensionHandles[index], 2, static_cast<float>(sprite->width),
                          static_cast<float>(sprite->height), 0, 0);
    GR_Shader_SetUniformF(texelHandles[index], 2, Reciprocal(sprite->width), Reciprocal(sprite->height), 0, 0);
    const EffectParamInfo& param = info->params[index];
    g_RenderStateManager.SetSamplerState(stage, SF_ClampU, param.repeat ? kAddressWrap : kAddressClamp);
    g_RenderStateManager.SetSamplerState(stage, SF_ClampV, param.repeat ? kAddressWrap : kAddressClamp);
    g_RenderStateManager.SetSamplerState(stage, SF_MagFilter, param.filter ? 1u : 0u);
    g_RenderStateManager.SetSamplerState(stage, SF_MinFilter, param.filter ? 1u : 0u);
}

void FilterHost::SetViewScissor()
{
    const CRoom* room = Run_CurrentRoom;
    const int view = Room_GetCurrentView();
    // A view index outside the room's views leaves the scissor as it is.
    if (room == nullptr || !room->viewsEnabled || view < 0 || view >= ROOM_VIEW_COUNT || room->views[view] == nullptr) {
        return;
    }
    const RoomView& port = *room->views[view];
    if (port.surfaceId >= 0 && GR_Surface_Exists(port.surfaceId)) {
        // A view drawn to its own surface uses all of it, so the port position and window scale
        // play no part.
        GR_D3D_SetScissor(0, 0, GR_Surface_GetWidth(port.surfaceId), GR_Surface_GetHeight(port.surfaceId));
        return;
    }
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    Window_GetPortScale(&scaleX, &scaleY);
    // Port values are scaled to window pixels and cut towards zero: a port at x = 101 with a scale
    // of 1.5 gives 151.5, stored as 151.
    GR_D3D_SetScissor(static_cast<int32_t>(static_cast<float>(port.portX) * scaleX),
                      static_cast<int32_t>(static_cast<float>(port.portY) * scaleY),
                      static_cast<int32_t>(static_cast<float>(port.portWidth) * scaleX),
                      static_cast<int32_t>(static_cast<float>(port.portHeight) * scaleY));
}
