// Distance-field text: the effect block's settings, the shaders' uniforms and the sampler state saved around a pass.
#include "Files/Font/FontSDF.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Files/Code/Script.h"
#include "Files/Font/CFontTD.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "Files/Shader/CShader.h"

namespace {

// The values from 0 up index the shader and uniform arrays, so kModeCount must stay last and
// kShaderNames must keep the same order. kModeNone means no pass is active and must not be used as
// an index.
enum SDFMode { kModeNone = -1, kModePlain = 0, kModeEffect = 1, kModeBlur = 2, kModeCount = 3 };

// Thresholds stay strictly inside (0, 1) so that smoothstep never sees equal edges.
constexpr float kThresholdMin = 0.001f;
// Clamp applies both limits to thresholds sent to the shaders, except the far edge of the blur.
constexpr float kThresholdMax = 0.9999f;
// The outline's half-width in distance units per spread texel, and the distance of one texel.
constexpr float kDistanceScale = 0.4f;
// Sampler fields saved and set for a pass (minifying and magnifying filter), and linear filtering.
constexpr int kFilterFields[2] = {0, 1};
// Distances have to be blended between texels for a smooth edge, so a pass sets this on both
// filters whatever the caller had chosen.
constexpr uint32_t kLinearFilter = 1;

// Handles are looked up once per shader. Those a mode does not use keep -1, and SetUniforms sends
// only the ones looked up for its mode.
struct Uniforms {
    int32_t distUV = -1, drawGlow = -1, glowMinMax = -1, glowCol = -1, drawOutline = -1, outlineThresh = -1,
            outlineCol = -1, coreThresh = -1, coreCol = -1, blurMinMax = -1, blurCol = -1;
};

// Carries a pass from Font_BeginSDF to Font_EndSDF: stage and savedFilters mean something only
// while appliedMode is not kModeNone.
struct SDFState {
    CShader* shaders[kModeCount] = {};
    Uniforms uniforms[kModeCount];
    int appliedMode = kModeNone;
    int stage = 0;
    uint32_t savedFilters[2] = {};
};

// There is a single state for all fonts, so only one pass can be active at a time.
SDFState g_SDF;

// Listed in the order of SDFMode, as Font_InitSDFShaders looks them up by mode number.
constexpr const char* kShaderNames[kModeCount] = {"__kv_sdf_shader", "__kv_sdf_effect_shader", "__kv_sdf_blur_shader"};

float Clamp(float v)
{
    return std::clamp(v, kThresholdMin, kThresholdMax);
}

// Red is in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128 / 255 (about
// 0.5) and blue 1. The top byte is ignored because alpha comes separately.
void SetColour(int32_t handle, uint32_t colour, float alpha)
{
    GR_Shader_SetUniformF(handle, 4, static_cast<float>(colour & 0xFF) / 255.0f,
                          static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                          static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha);
}

// Turns distances in texels into thresholds on the 0 to 1 field, where 0.5 is the glyph's outline
// and lower values lie outside it. The shader for this mode must already be applied, and spread
// must be above zero because it is a divisor.
void SetUniforms(int mode, const Uniforms& u, const FontEffectParams& p, int32_t spread, const CTexture& texture)
{
    const float k = kDistanceScale / static_cast<float>(spread);
    // The full field covers spread texels on either side of the outline, hence twice the spread.
    // With spread 8, one texel is 0.0625, and a thickness of 4 lowers the core threshold from 0.5
    // to 0.25, which fattens the glyph.
    const float s = 1.0f / (2.0f * static_cast<float>(spread));
    if (mode != kModeBlur) {
        // Scales texture coordinates to distance units: a 256-texel side with spread 8 gives 256 *
        // 0.4 / 8 = 12.8.
        GR_Shader_SetUniformF(u.distUV, 2, static_cast<float>(texture.width) * k, static_cast<float>(texture.height) * k,
                              0.0f, 0.0f);
    }
    if (mode == kModeEffect) {
        GR_Shader_SetUniformF(u.drawGlow, 1, p.glowEnable ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
        // The end of the glow is farther from the glyph and so has the lower threshold, which is
        // why glowEnd comes first. With thickness 0 and spread 8, an end of 8 gives 0, raised to
        // 0.001, and a start of 0 gives 0.5.
        GR_Shader_SetUniformF(u.glowMinMax, 2, Clamp(1.0f - ((p.thickness + p.glowEnd) * s + 0.5f)),
                              Clamp(1.0f - ((p.thickness + p.glowStart) * s + 0.5f)), 0.0f, 0.0f);
        SetColour(u.glowCol, p.glowColour, p.glowAlpha);
        GR_Shader_SetUniformF(u.drawOutline, 1, p.outlineEnable ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
        GR_Shader_SetUniformF(u.outlineThresh, 1, Clamp(1.0f - ((p.thickness + p.outlineDistance) * s + 0.5f)), 0.0f,
                              0.0f, 0.0f);
        SetColour(u.outlineCol, p.outlineColour, p.outlineAlpha);
        GR_Shader_SetUniformF(u.coreThresh, 1, Clamp(1.0f - (p.thickness * s + 0.5f)), 0.0f, 0.0f, 0.0f);
        SetColour(u.coreCol, p.coreColour, p.coreAlpha);
    } else if (mode == kModeBlur) {
        // Half the softness goes to each side of the edge. With softness 8, spread 8 and thickness
        // 0, the blur runs from 0.25 to 0.75.
        const float soft = p.dropShadowSoftness * 0.5f;
        // The far edge is left unclamped: a soft shadow may reach past the glyph's outline.
        GR_Shader_SetUniformF(u.blurMinMax, 2, Clamp(1.0f - ((p.thickness + soft) * s + 0.5f)),
                              1.0f - ((p.thickness - soft) * s + 0.5f), 0.0f, 0.0f);
        SetColour(u.blurCol, p.dropShadowColour, p.dropShadowAlpha);
    }
}

// Reads the member of the first present name, kept within [low, high].
void ReadFloat(KVObjectBase* settings, const char* name, float low, float high, float& out)
{
    // A missing member leaves out as it was, so a struct may change just some of the settings.
    if (RValue* value = settings->FindVarByName(name)) {
        out = std::clamp(KVGetFloat(value, 0), low, high);
    }
}

void ReadColour(KVObjectBase* settings, const char* colour, const char* color, uint32_t& out)
{
    // Both spellings are accepted; when a struct has both, the first one wins.
    RValue* value = settings->FindVarByName(colour);
    if (value == nullptr) {
        value = settings->FindVarByName(color);
    }
    if (value != nullptr) {
        out = KVGetUint32(value, 0);
    }
}

void ReadBool(KVObjectBase* settings, const char* name, bool& out)
{
    if (RValue* value = settings->FindVarByName(name)) {
        out = KVGetBool(value, 0);
    }
}

}  // namespace

void Font_InitSDFShaders()
{
    // Everything is reset first, so handles from an earlier set of shaders cannot remain and no
    // pass counts as active.
    g_SDF = SDFState{};
    for (int mode = 0; mode < kModeCount; ++mode) {
        CShader* shader = Shader_Get(Shader_FindByName(kShaderNames[mode]));
        g_SDF.shaders[mode] = shader;
        // A mode without its shader keeps a null entry, and Font_BeginSDF then leaves the drawing
        // state alone for that mode.
        if (shader == nullptr) {
            continue;
        }
        Uniforms& u = g_SDF.uniforms[mode];
        const auto handle = [&](const char* name) { return GR_Shader_GetUniformHandle(shader->program, name); };
        if (mode != kModeBlur) {
            u.distUV = handle("td_SDF_Dist_UV");
        }
        if (mode == kModeEffect) {
            u.drawGlow = handle("td_SDF_DrawGlow");
            u.glowMinMax = handle("td_SDF_Glow_MinMax");
            u.glowCol = handle("td_SDF_Glow_Col");
            u.drawOutline = handle("td_SDF_DrawOutline");
            u.outlineThresh = handle("td_SDF_Outline_Thresh");
            u.outlineCol = handle("td_SDF_Outline_Col");
            u.coreThresh = handle("td_SDF_Core_Thresh");
            u.coreCol = handle("td_SDF_Core_Col");
        }
        if (mode == kModeBlur) {
            u.blurMinMax = handle("td_SDF_Blur_MinMax");
            u.blurCol = handle("td_SDF_Blur_Col");
        }
    }
}

// Must be asked before Font_BeginSDF: that call selects a shader, and any selected shader makes
// the answer false.
bool Font_NeedsShadowPass(const CFontTD* font, const FontEffectParams* params)
{
    if (font == nullptr || Shader_GetSelected() != nullptr || !font->sdfEnabled) {
        return false;
    }
    // Parameters passed by the caller replace the font's own as a whole; they are not merged.
    // Font_BeginSDF chooses in the same way, so both calls need the same pointer.
    const FontEffectParams& p = params != nullptr ? *params : font->effectParams;
    return p.effectsEnabled && p.dropShadowEnable;
}

// Starts one pass, to be closed by Font_EndSDF. It can return without starting one, in which case
// appliedMode is unchanged.
void Font_BeginSDF(CFontTD* font, bool shadowPass, const FontEffectParams* params)
{
    const CTexture* texture = font != nullptr ? font->GetTextureRecord() : nullptr;
    if (texture == nullptr || texture->width == 0 || texture->height == 0) {
        return;
    }
    // The renderer has one spread for all fonts, so it is switched to this font's value before the
    // text is drawn. This precedes the shader tests and so also happens when a script shader
    // draws.
    if (font->IsFreeType() && font->sdfSpread != Font_GetGlobalSDFSpread()) {
        Font_SetFreeTypeSpread(font->sdfSpread, font->GetName());
    }
    const FontEffectParams& p = params != nullptr ? *params : font->effectParams;
    // A selected shader counts as the script's own only while no pass is active; otherwise it is
    // the one chosen here.
    if (Shader_GetSelected() != nullptr && g_SDF.appliedMode == kModeNone) {
        return;  // a script shader draws the text
    }
    // A shadow pass for parameters with the drop shadow off falls back to the effect shader, and
    // with effects off the plain shader is used for either pass.
    const int mode = !p.effectsEnabled ? kModePlain : (shadowPass && p.dropShadowEnable ? kModeBlur : kModeEffect);
    CShader* shader = g_SDF.shaders[mode];
    // Beginning again during a pass must not get further: the saved filters would be overwritten
    // with the linear ones and the caller's lost. The spread test guards the divisions in
    // SetUniforms.
    if (shader == nullptr || g_SDF.appliedMode != kModeNone || font->sdfSpread <= 0) {
        return;
    }
    // The shader is selected and applied before its uniforms are sent, as they are meant for the
    // program now in use.
    Shader_Select(shader);
    Shader_Apply();
    SetUniforms(mode, g_SDF.uniforms[mode], p, font->sdfSpread, *texture);
    // A negative baseTexture falls back to stage 0. The stage is stored so that Font_EndSDF
    // restores the same sampler.
    g_SDF.stage = std::max(shader->baseTexture, 0);
    for (int k = 0; k < 2; ++k) {
        g_SDF.savedFilters[k] = g_RenderStateManager.GetSamplerState(g_SDF.stage, kFilterFields[k]);
        g_RenderStateManager.SetSamplerState(g_SDF.stage, kFilterFields[k], kLinearFilter);
    }
    // Set last, once there are saved filters for Font_EndSDF to put back.
    g_SDF.appliedMode = mode;
}

void Font_EndSDF()
{
    // Makes the call harmless after a Font_BeginSDF that started nothing, and leaves a script's
    // shader selected.
    if (g_SDF.appliedMode == kModeNone) {
        return;
    }
    for (int k = 0; k < 2; ++k) {
        g_RenderStateManager.SetSamplerState(g_SDF.stage, kFilterFields[k], g_SDF.savedFilters[k]);
    }
    // No earlier shader has to be put back, because a pass starts only when none was selected.
    Shader_Select(nullptr);
    Shader_Apply();
    g_SDF.appliedMode = kModeNone;
}

int Font_GetAppliedSDFMode()
{
    return g_SDF.appliedMode;
}

// Does nothing for fonts without a glyph cache. The cache is laid out again only when the flag
// really changes, so repeated calls with the same value cost little.
void CFontTD::EnableSDF(bool flag)
{
    if (m_cache == nullptr) {
        return;
    }
    sdfEnabled = flag;
    if (m_cache->sdf != flag) {
        m_cache->sdf = flag;
        GlyphCache_Layout(*m_cache);
    }
}

void CFontTD::SetSDFSpread(int32_t spread)
{
    if (m_cache == nullptr) {
        return;
    }
    // Kept on the font as well as in the cache, since Font_BeginSDF compares the font's copy with
    // the global spread.
    sdfSpread = spread;
    if (m_cache->spread != spread) {
        m_cache->spread = spread;
        // With distance fields off, the new spread is only stored; turning them on through
        // EnableSDF lays the cache out then.
        if (m_cache->sdf) {
            GlyphCache_Layout(*m_cache);
        }
    }
}

// Updates the font's settings from a script struct. Absent members keep their values, numbers
// other than colours are clamped to the ranges given here, and a null struct changes nothing.
void CFontTD::SetEffectParams(KVObjectBase* settings)
{
    if (settings == nullptr) {
        return;
    }
    FontEffectParams& p = effectParams;
    ReadFloat(settings, "thickness", -32.0f, 32.0f, p.thickness);
    ReadColour(settings, "coreColour", "coreColor", p.coreColour);
    ReadFloat(settings, "coreAlpha", 0.0f, 1.0f, p.coreAlpha);
    ReadBool(settings, "glowEnable", p.glowEnable);
    ReadFloat(settings, "glowStart", 0.0f, 64.0f, p.glowStart);
    ReadFloat(settings, "glowEnd", 0.0f, 64.0f, p.glowEnd);
    ReadColour(settings, "glowColour", "glowColor", p.glowColour);
    ReadFloat(settings, "glowAlpha", 0.0f, 1.0f, p.glowAlpha);
    ReadBool(settings, "outlineEnable", p.outlineEnable);
    ReadFloat(settings, "outlineDistance", 0.0f, 64.0f, p.outlineDistance);
    ReadColour(settings, "outlineColour", "outlineColor", p.outlineColour);
    ReadFloat(settings, "outlineAlpha", 0.0f, 1.0f, p.outlineAlpha);
    ReadBool(settings, "dropShadowEnable", p.dropShadowEnable);
    ReadFloat(settings, "dropShadowSoftness", 0.0f, 64.0f, p.dropShadowSoftness);
    // Any finite offset is allowed; the limits only turn an infinite value into the largest finite
    // one.
    ReadFloat(settings, "dropShadowOffsetX", -FLT_MAX, FLT_MAX, p.dropShadowOffsetX);
    ReadFloat(settings, "dropShadowOffsetY", -FLT_MAX, FLT_MAX, p.dropShadowOffsetY);
    ReadColour(settings, "dropShadowColour", "dropShadowColor", p.dropShadowColour);
    ReadFloat(settings, "dropShadowAlpha", 0.0f, 1.0f, p.dropShadowAlpha);
}

// Writes the settings into a new struct under the names SetEffectParams reads, using the "Colour"
// spelling, so the result can be passed back to it.
void CFontTD::GetEffectParams(RValue& result) const
{
    KVObjectBase* s = Script_ReturnNewStruct(result);
    const FontEffectParams& p = effectParams;
    s->AddReal("thickness", p.thickness);
    s->AddReal("coreColour", p.coreColour);
    s->AddReal("coreAlpha", p.coreAlpha);
    s->AddBool("glowEnable", p.glowEnable);
    s->AddReal("glowStart", p.glowStart);
    s->AddReal("glowEnd", p.glowEnd);
    s->AddReal("glowColour", p.glowColour);
    s->AddReal("glowAlpha", p.glowAlpha);
    s->AddBool("outlineEnable", p.outlineEnable);
    s->AddReal("outlineDistance", p.outlineDistance);
    s->AddReal("outlineColour", p.outlineColour);
    s->AddReal("outlineAlpha", p.outlineAlpha);
    s->AddBool("dropShadowEnable", p.dropShadowEnable);
    s->AddReal("dropShadowSoftness", p.dropShadowSoftness);
    s->AddReal("dropShadowOffsetX", p.dropShadowOffsetX);
    s->AddReal("dropShadowOffsetY", p.dropShadowOffsetY);
    s->AddReal("dropShadowColour", p.dropShadowColour);
    s->AddReal("dropShadowAlpha", p.dropShadowAlpha);
}
