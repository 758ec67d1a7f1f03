// The game data's distance-field text shaders: d is the sampled alpha (0.5 on the outline); the edge is
// softened over f, the glyph texture's distance per screen pixel.

cbuffer VertexUniforms : register(b1)
{
    float4x4 td_Matrices[5];  // view, projection, world, world-view, world-view-projection
};

// One layout for the three pixel shaders; each blob's table names only the members its shader reads.
cbuffer TextUniforms : register(b0)
{
    float2 td_SDF_Dist_UV;
    float td_SDF_DrawGlow;
    float td_SDF_DrawOutline;
    float2 td_SDF_Glow_MinMax;
    float td_SDF_Outline_Thresh;
    float td_SDF_Core_Thresh;
    float4 td_SDF_Glow_Col;
    float4 td_SDF_Outline_Col;
    float4 td_SDF_Core_Col;
    float2 td_SDF_Blur_MinMax;
    float4 td_SDF_Blur_Col;
};

Texture2D td_BaseTexture : register(t0);
SamplerState td_BaseSampler : register(s0);

struct TextVertex
{
    float4 pos : SV_POSITION;
    float4 col : COLOR0;
    float2 uv : TEXCOORD0;
};

TextVertex TextVS(float3 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0)
{
    TextVertex o;
    o.pos = mul(float4(p, 1), td_Matrices[4]);
    o.col = c;
    o.uv = uv;
    return o;
}

// Half the width of the softened edge, in distance units.
float EdgeWidth(float2 uv, float2 distUV)
{
    float2 f = fwidth(uv) * distUV;
    return 0.5 * (f.x + f.y);
}

float4 PlainPS(TextVertex i) : SV_TARGET0
{
    float d = td_BaseTexture.Sample(td_BaseSampler, i.uv).a;
    float f = EdgeWidth(i.uv, td_SDF_Dist_UV);
    return float4(i.col.rgb, i.col.a * smoothstep(0.5 - f, 0.5 + f, d));
}

// The core over the outline band over the glow, each layer's coverage from its threshold.
float4 EffectPS(TextVertex i) : SV_TARGET0
{
    float d = td_BaseTexture.Sample(td_BaseSampler, i.uv).a;
    float f = EdgeWidth(i.uv, td_SDF_Dist_UV);
    float glow = td_SDF_DrawGlow * smoothstep(td_SDF_Glow_MinMax.x, td_SDF_Glow_MinMax.y, d);
    float4 c = float4(td_SDF_Glow_Col.rgb, td_SDF_Glow_Col.a * glow);
    float outline = td_SDF_DrawOutline * smoothstep(td_SDF_Outline_Thresh - f, td_SDF_Outline_Thresh + f, d);
    c = lerp(c, td_SDF_Outline_Col, outline);
    float core = smoothstep(td_SDF_Core_Thresh - f, td_SDF_Core_Thresh + f, d);
    c = lerp(c, td_SDF_Core_Col, core);
    return c * i.col;
}

float4 BlurPS(TextVertex i) : SV_TARGET0
{
    float d = td_BaseTexture.Sample(td_BaseSampler, i.uv).a;
    float a = smoothstep(td_SDF_Blur_MinMax.x, td_SDF_Blur_MinMax.y, d);
    return float4(td_SDF_Blur_Col.rgb, td_SDF_Blur_Col.a * a) * i.col;
}
