// The built-in pixel shaders: vertex colour (times the texel), alpha test passing only above the reference, linear fog.

cbuffer MaterialConstantBuffer : register(b0)
{
    uint fogenable;
    float3 fogcol;
    uint alphatestenable;
    float alpharef;
    float2 pad;
};

Texture2D simpleTexture : register(t0);
SamplerState simpleSampler : register(s0);

float4 Finish(float4 c, float fog)
{
    if (alphatestenable != 0 && alpharef >= c.a)
        discard;
    float f = saturate(fog);
    float3 rgb = fogenable != 0 ? c.rgb + f * (fogcol - c.rgb) : c.rgb;
    return float4(rgb, c.a);
}

float4 ColourPS(float4 pos : SV_POSITION, float4 c : COLOR0, float fog : TEXCOORD0) : SV_TARGET0
{
    return Finish(c, fog);
}

float4 TexturedPS(float4 pos : SV_POSITION, float4 c : COLOR0, float3 t : TEXCOORD0) : SV_TARGET0
{
    return Finish(c * simpleTexture.Sample(simpleSampler, t.xy), t.z);
}
