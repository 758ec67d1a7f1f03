// Sampler-stage binding of device textures and the 8-entry render-target stack.
#include "Files/Graphics_API/DirectX11/TextureTargets.h"

#include "Files/Graphics/Device/DeviceStateCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Platform/Console.h"

#include <cstring>

namespace {

// One level of the target stack. The pointers are borrowed from the texture records, so a record
// has to be taken out with GR_D3D_ForgetTarget before it is deleted.
struct TargetEntry {
    D3DTexture* colour[kColourTargets];
    D3DTexture* depth;
};

// State shared by the whole unit: stageTexture holds the record asked for at each stage, boundView
// the view the context was given for it. The two differ on purpose, since a stage with a null
// record still has the white view bound.
struct BindingState {
    D3DTexture* stageTexture[kSamplerStages] = {};
    // The views the context holds at its stages, so that a bind of the view already there costs no
    // call (each frame's scene start binds the white texture at every stage). The context keeps a
    // reference on a bound view, so a view at the same address is the same view.
    ID3D11ShaderResourceView* boundView[kSamplerStages] = {};
    // While false, boundView is not believed and BindView calls the context even for an equal
    // pointer. GR_D3D_ResetStageTextures sets it once it has bound every stage.
    bool viewsKnown = false;
    uint32_t bindCount = 0;
    TargetEntry stack[kTargetStackSize] = {};
    int index = 0;
};

BindingState g_Binding;

// Builds the white texture's device objects on demand. The result is null when there is no white
// record or its set-up failed, and BindView then binds a null view.
ID3D11ShaderResourceView* WhiteView()
{
    D3DTexture* white = GR_D3D_GetWhiteTexture();
    if (white == nullptr) return nullptr;
    GR_D3D_EnsureTexture(white, true, 0);
    return white->device != nullptr ? white->device->view : nullptr;
}

void BindView(int stage, ID3D11ShaderResourceView* view)
{
    if (g_Binding.viewsKnown && g_Binding.boundView[stage] == view) return;
    GR_D3D_Device().context->PSSetShaderResources(static_cast<UINT>(stage), 1, &view);
    g_Binding.boundView[stage] = view;
    ++g_Binding.bindCount;
}

// Tells whether binding the record for sampling would clash with the current top of the stack. At
// index 0 nothing is refused, and a null record passes, so unbinding is possible at any depth of
// the stack.
bool RefusedAsTarget(const D3DTexture* record)
{
    if (g_Binding.index <= 0 || record == nullptr) return false;
    const TargetEntry& top = g_Binding.stack[g_Binding.index];
    if (record == top.depth) {
        ReleaseConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
        return true;
    }
    for (D3DTexture* c : top.colour) {
        if (c == record) {
            ReleaseConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
            return true;
        }
    }
    return false;
}

}  // namespace

void GR_D3D_SetTexture(int stage, D3DTexture* record)
{
    if (stage < 0) return;
    g_RenderStateManager.SetTexture(stage, record);
    GR_D3D_BindTexture(stage, record, false);
}

void GR_D3D_BindTexture(int stage, D3DTexture* record, bool force)
{
    // Negative stages are ignored like those above 7.
    if (stage < 0 || stage >= kSamplerStages) return;
    // An unforced bind of the record already at the stage ends here, before GR_D3D_EnsureTexture,
    // so a changed mip mode or a pending resolve is not looked at. Pass force to have the record
    // checked again.
    if (!force && (g_Binding.stageTexture[stage] == record || RefusedAsTarget(record))) return;
    if (GR_D3D_Device().context == nullptr) return;
    // The stage goes from empty to textured, so its sampler group is marked for the next state
    // apply. The kGroupSampler0 bit is shifted by the stage: stage 3 marks the bit three places
    // higher.
    if (g_Binding.stageTexture[stage] == nullptr && record != nullptr) StateManager_DirtyGroups() |= kGroupSampler0 << stage;
    g_Binding.stageTexture[stage] = record;
    if (record == nullptr) {
        BindView(stage, WhiteView());
        return;
    }
    GR_D3D_EnsureTexture(record, true, static_cast<int32_t>(g_RenderStateManager.GetAppliedSamplerState(stage, SF_MipMode)));
    // Set-up can fail, for instance on a size the device refuses. The stage is then recorded as
    // empty, so the next bind of the same record tries again instead of stopping at the equality
    // test.
    if (record->device == nullptr || record->device->view == nullptr) {
        g_Binding.stageTexture[stage] = nullptr;
        BindView(stage, WhiteView());
        return;
    }
    BindView(stage, record->device->view);
}

void GR_D3D_ResetStageTextures()
{
    if (GR_D3D_Device().context == nullptr) return;
    ID3D11ShaderResourceView* white = WhiteView();
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        g_Binding.stageTexture[stage] = nullptr;
        BindView(stage, white);
    }
    g_Binding.viewsKnown = true;
}

// Keeps the stage records but makes the next BindView at a stage reach the context. It is needed
// after something else has changed the context's shader resources.
void GR_D3D_ForgetBoundViews()
{
    g_Binding.viewsKnown = false;
}

D3DTexture* GR_D3D_GetStageTexture(int stage)
{
    return (stage >= 0 && stage < kSamplerStages) ? g_Binding.stageTexture[stage] : nullptr;
}

uint32_t& GR_D3D_TextureBindCount()
{
    return g_Binding.bindCount;
}

// The new level starts as a copy of the one below, so the device binding stays right without an
// apply. With 8 entries, index 7 is the last and a further push returns false.
bool GR_D3D_PushRenderTargets()
{
    if (g_Binding.index >= kTargetStackSize - 1) return false;
    g_Binding.stack[g_Binding.index + 1] = g_Binding.stack[g_Binding.index];
    ++g_Binding.index;
    return true;
}

// Queued vertices belong to the targets being left, so they are flushed before the index drops. At
// index 0 the level stays and is applied again.
bool GR_D3D_PopRenderTargets()
{
    VertexBuilder_Flush();
    if (g_Binding.index > 0) --g_Binding.index;
    GR_D3D_ApplyRenderTargets();
    return true;
}

bool GR_D3D_SetRenderTarget(int slot, D3DTexture* record, D3DTexture* depthRecord)
{
    VertexBuilder_Flush();
    if (slot < 0 || slot >= kColourTargets) return false;
    TargetEntry& top = g_Binding.stack[g_Binding.index];
    top.colour[slot] = record;
    // Only slot 0 decides the depth buffer. Without a separate depth record the colour record
    // stands in; it supplies depth only if it has a depth view, otherwise depth is null.
    if (slot == 0) top.depth = depthRecord != nullptr ? depthRecord : record;
    GR_D3D_ApplyRenderTargets();
    return true;
}

void GR_D3D_ApplyRenderTargets()
{
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    if (context == nullptr) return;
    const TargetEntry& top = g_Binding.stack[g_Binding.index];
    ID3D11RenderTargetView* views[kColourTargets] = {};
    bool any = false;
    for (int i = 0; i < kColourTargets; ++i) {
        D3DTexture* t = top.colour[i];
        if (t == nullptr) continue;
        GR_D3D_EnsureTexture(t, false, 0);
        if (t->device == nullptr) continue;
        // Drawing goes to the multisampled copy from here on, so the single-sampled texture is out
        // of date until GR_D3D_EnsureTexture resolves it.
        if (t->device->state & kDeviceMultisampled) t->device->state |= kDeviceDrawnInto;
        views[i] = t->device->targetView;
        any = any || views[i] != nullptr;
        // Direct3D does not allow a resource to be shader input and output at once, so stages
        // sampling the new target get the white view before the target is bound.
        for (int stage = 0; stage < kSamplerStages; ++stage) {
            if (g_Binding.stageTexture[stage] == t) GR_D3D_BindTexture(stage, nullptr, true);
        }
    }
    ID3D11DepthStencilView* depth = nullptr;
    if (top.depth != nullptr) {
        GR_D3D_EnsureTexture(top.depth, false, 0);
        if (top.depth->device != nullptr) depth = top.depth->device->depthView;
    }
    // A level without a usable colour or depth view means the back buffer, bound without depth.
    if (!any && depth == nullptr) {
        ID3D11RenderTargetView* back = GR_D3D_Device().backBufferRTV;
        context->OMSetRenderTargets(1, &back, nullptr);
        return;
    }
    context->OMSetRenderTargets(kColourTargets, views, depth);
}

int GR_D3D_TargetStackIndex()
{
    return g_Binding.index;
}

// Reports what the top level stands for. Width and height come from the lowest filled slot with
// device objects; if there is none, the back buffer and its size are given.
D3D11Targets GR_D3D_CurrentTargets()
{
    D3D11Targets out = {};
    const TargetEntry& top = g_Binding.stack[g_Binding.index];
    bool first = true;
    for (int i = 0; i < kColourTargets; ++i) {
        D3DTexture* t = top.colour[i];
        if (t == nullptr) continue;
        GR_D3D_EnsureTexture(t, false, 0);
        if (t->device == nullptr) continue;
        out.colour[i] = t->device->targetView;
        if (first) {
            out.width = static_cast<int32_t>(t->width);
            out.height = static_cast<int32_t>(t->height);
            first = false;
        }
    }
    if (top.depth != nullptr && top.depth->device != nullptr) out.depth = top.depth->device->depthView;
    if (first) {
        out.colour[0] = GR_D3D_Device().backBufferRTV;
        out.depth = nullptr;
        out.width = GR_D3D_Device().backBufferWidth;
        out.height = GR_D3D_Device().backBufferHeight;
    }
    return out;
}

// Runs draw once per filled colour slot with that record alone in slot 0 and the same depth record
// kept. With slots 0 and 2 filled, draw runs twice; with one or none it runs once on the targets
// as they are.
void GR_D3D_ForEachColourTarget(const std::function<void()>& draw)
{
    TargetEntry& top = g_Binding.stack[g_Binding.index];
    int count = 0;
    for (D3DTexture* t : top.colour) count += t != nullptr ? 1 : 0;
    if (count <= 1) {
        draw();
        return;
    }
    // The loop overwrites the top level, so it reads from this copy, which is also what gets
    // restored and applied at the end.
    const TargetEntry saved = top;
    for (int i = 0; i < kColourTargets; ++i) {
        if (saved.colour[i] == nullptr) continue;
        memset(top.colour, 0, sizeof(top.colour));
        top.colour[0] = saved.colour[i];
        GR_D3D_ApplyRenderTargets();
        draw();
    }
    top = saved;
    GR_D3D_ApplyRenderTargets();
}

// Clears all levels, also those above the index, but does not touch the device binding; that
// follows at the next GR_D3D_ApplyRenderTargets.
void GR_D3D_ForgetTarget(D3DTexture* record)
{
    for (TargetEntry& e : g_Binding.stack) {
        for (D3DTexture*& c : e.colour) {
            if (c == record) c = nullptr;
        }
        if (e.depth == record) e.depth = nullptr;
    }
}

bool GR_D3D_IsStackedColourTarget(const D3DTexture* record)
{
    for (int i = 0; i <= g_Binding.index; ++i) {
        for (D3DTexture* c : g_Binding.stack[i].colour) {
            if (c == record) return true;
        }
    }
    return false;
}

void GR_D3D_ForgetStageTexture(D3DTexture* record)
{
    for (int stage = 0; stage < kSamplerStages; ++stage) {
        if (g_Binding.stageTexture[stage] == record) {
            g_RenderStateManager.SetTexture(stage, nullptr);
            GR_D3D_BindTexture(stage, nullptr, false);
            // GR_D3D_BindTexture returns early when there is no context, so the pointer is cleared
            // here too and cannot outlive the record.
            g_Binding.stageTexture[stage] = nullptr;
        }
    }
}

void GR_D3D_ResetTargetsForTest()
{
    g_Binding = BindingState();
}
