// Distance-field text: the three shaders of the game's data, and the shader state around each text pass.
#pragma once

class CFontTD;
struct FontEffectParams;

// Finds "__kv_sdf_shader", "__kv_sdf_effect_shader" and "__kv_sdf_blur_shader" and their uniforms
// (after the game's shaders are loaded).
void Font_InitSDFShaders();
// Whether text of the font needs a drop-shadow pass first (no script shader active, a distance-field
// font, effects and drop shadow on in the given parameters or the font's own).
bool Font_NeedsShadowPass(const CFontTD* font, const FontEffectParams* params);
// Selects and fills the shader of the pass (plain, effect or blur) with linear filtering on its stage.
void Font_BeginSDF(CFontTD* font, bool shadowPass, const FontEffectParams* params);
// Puts the stage's filtering back and selects no shader, when a distance-field shader is applied.
void Font_EndSDF();
// -1 outside a pass, else the applied mode: 0 plain, 1 effect, 2 blur.
int Font_GetAppliedSDFMode();
