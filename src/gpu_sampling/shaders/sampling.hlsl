// Full-screen vertex program of every pass and the one-pass sampling program of
// high-performance mode. Works on the stored, gamma-encoded values.

Texture2D<float4> source_texture : register(t0);
SamplerState source_sampler : register(s0);

cbuffer ScaleParameters : register(b0)
{
    float2 source_size;
    float2 target_size;
};

struct VertexOutput
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
};

static const float3 LUMA = float3(0.2126, 0.7152, 0.0722);

// One triangle covering the viewport: (-1, -1), (-1, 3), (3, -1); uv (0, 0) is the top left.
VertexOutput vertex_main(uint vertex_id : SV_VertexID)
{
    float2 corner = float2(vertex_id == 2 ? 3.0 : -1.0, vertex_id == 1 ? 3.0 : -1.0);
    VertexOutput output;
    output.position = float4(corner, 0.0, 1.0);
    output.uv = float2((corner.x + 1.0) * 0.5, (1.0 - corner.y) * 0.5);
    return output;
}

float luma(float3 colour)
{
    return dot(colour, LUMA);
}

float saturation(float3 colour)
{
    return max(colour.r, max(colour.g, colour.b)) - min(colour.r, min(colour.g, colour.b));
}

float4 fetch_bilinear(float2 uv)
{
    return source_texture.SampleLevel(source_sampler, uv, 0);
}

// The box [first, last) covers at most three texels when the scale is at most 2. The first two
// are one bilinear fetch between their centres, the third is a fetch at its own centre.
void area_axis(float first, float last, float extent, out float2 position, out float2 weight)
{
    float base = floor(first);
    float span = last - first;
    float c0 = max(0.0, min(last, base + 1.0) - max(first, base)) / span;
    float c1 = max(0.0, min(last, base + 2.0) - max(first, base + 1.0)) / span;
    float c2 = max(0.0, min(last, base + 3.0) - max(first, base + 2.0)) / span;
    weight = float2(c0 + c1, c2);
    float blend = c0 + c1 > 0.0 ? c1 / (c0 + c1) : 0.0;
    position = float2((base + 0.5 + blend) / extent, (base + 2.5) / extent);
}

float4 exact_area(float2 t, float2 scale)
{
    float2 x_position;
    float2 x_weight;
    float2 y_position;
    float2 y_weight;
    area_axis(t.x * scale.x, (t.x + 1.0) * scale.x, source_size.x, x_position, x_weight);
    area_axis(t.y * scale.y, (t.y + 1.0) * scale.y, source_size.y, y_position, y_weight);
    return fetch_bilinear(float2(x_position.x, y_position.x)) * (x_weight.x * y_weight.x)
         + fetch_bilinear(float2(x_position.y, y_position.x)) * (x_weight.y * y_weight.x)
         + fetch_bilinear(float2(x_position.x, y_position.y)) * (x_weight.x * y_weight.y)
         + fetch_bilinear(float2(x_position.y, y_position.y)) * (x_weight.y * y_weight.y);
}

// Keeps the luma of the area average and borrows chroma from a horizontal low pass, only where
// the neighbourhood is nearly grey: sub-pixel text fringes fade, interface colours stay.
float3 suppress_subpixel_fringe(float2 t, float3 area)
{
    float2 centre = (t + 0.5) / target_size;
    float2 offset = float2(0.5 / source_size.x, 0.0);
    float3 left = fetch_bilinear(centre - offset).rgb;
    float3 right = fetch_bilinear(centre + offset).rgb;
    float3 low = (left + 2.0 * area + right) * 0.25;
    float area_luma = luma(area);
    float low_luma = luma(low);
    float3 area_chroma = area - area_luma;
    float3 low_chroma = low - low_luma;
    float neighbourhood = saturation(low);
    float delta = length(area_chroma - low_chroma);
    float neutral_gate = 1.0 - smoothstep(0.04, 0.18, neighbourhood);
    float artifact_gate = saturate(delta * 8.0) * neutral_gate * 0.85;
    return saturate(area_luma + lerp(area_chroma, low_chroma, artifact_gate));
}

float4 pixel_main(VertexOutput input) : SV_TARGET
{
    float2 scale = source_size / target_size;
    if (scale.x > 1.0001 && scale.x <= 2.0 && scale.y > 1.0001 && scale.y <= 2.0)
    {
        float2 t = floor(input.position.xy);
        float4 colour = exact_area(t, scale);
        colour.rgb = suppress_subpixel_fringe(t, colour.rgb);
        return colour;
    }
    return fetch_bilinear(input.uv);
}
