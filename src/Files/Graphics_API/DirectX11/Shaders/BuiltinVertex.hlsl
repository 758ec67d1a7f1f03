// The built-in vertex shaders: transform by the current matrices, linear fog factor, optional per-vertex lighting.

cbuffer ModelViewProjectionConstantBuffer : register(b0)
{
    row_major float4x4 worldmat;
    row_major float4x4 worldviewmat;
    row_major float4x4 worldviewprojmat;
};

cbuffer MaterialConstantBuffer : register(b1)
{
    uint lightingenable;
    uint fogenable;
    float fogstart;
    float rcpfogrange;
};

struct Light
{
    float4 pos;  // direction (directional) or position and range (point)
    float4 col;
};

cbuffer LightingConstantBuffer : register(b2)
{
    float4 ambientcol;
    Light m_dirlights[8];
    Light m_pointlights[8];
};

struct ColourOut
{
    float4 pos : SV_POSITION;
    float4 col : COLOR0;
    float fog : TEXCOORD0;
};

struct TexturedOut
{
    float4 pos : SV_POSITION;
    float4 col : COLOR0;
    float3 tex : TEXCOORD0;  // z carries the fog factor
};

float FogFactor(float3 p)
{
    if (fogenable == 0)
        return 0;
    return (mul(float4(p, 1), worldviewmat).z - fogstart) * rcpfogrange;
}

ColourOut ColourVS(float3 p : POSITION, float4 c : COLOR0)
{
    ColourOut o;
    o.pos = mul(float4(p, 1), worldviewprojmat);
    o.col = c;
    o.fog = FogFactor(p);
    return o;
}

TexturedOut TexturedVS(float3 p : POSITION, float4 c : COLOR0, float2 t : TEXCOORD0)
{
    TexturedOut o;
    o.pos = mul(float4(p, 1), worldviewprojmat);
    o.col = c;
    o.tex = float3(t, FogFactor(p));
    return o;
}

TexturedOut NormalVS(float3 p : POSITION, float3 n : NORMAL0, float4 c : COLOR0, float2 t : TEXCOORD0)
{
    return TexturedVS(p, c, t);
}

// Lights have no falloff inside their range. A zero normal or a point light sitting on the vertex
// adds nothing instead of a NaN.
float3 LitColour(float3 p, float3 n)
{
    float3 wn = mul(n, (float3x3)worldmat);
    float len = length(wn);
    float3 sum = 0;
    if (len > 0)
    {
        float3 N = wn / len;
        float3 P = mul(float4(p, 1), worldmat).xyz;
        [unroll] for (int i = 0; i < 8; ++i)
        {
            sum += max(0, dot(-N, m_dirlights[i].pos.xyz)) * m_dirlights[i].col.rgb;
            float3 d = P - m_pointlights[i].pos.xyz;
            float dist = length(d);
            if (dist > 0 && dist < m_pointlights[i].pos.w)
                sum += max(0, dot(-N, d / dist)) * m_pointlights[i].col.rgb;
        }
    }
    return sum;
}

TexturedOut LitVS(float3 p : POSITION, float3 n : NORMAL0, float4 c : COLOR0, float2 t : TEXCOORD0)
{
    TexturedOut o = TexturedVS(p, c, t);
    if (lightingenable != 0)
        o.col.rgb = min(LitColour(p, n) * c.rgb + ambientcol.rgb, 1);
    return o;
}
