// Separable Lanczos3 reduction and EWA upscale of quality mode. Follows the EWA table text,
// which declares EWA_RADIUS, EWA_FIRST and EWA_LUT.

Texture2D<float4> source_texture : register(t0);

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

static const float PI = 3.141592653589793;

float luminance(float3 colour)
{
    return dot(colour, float3(0.2126, 0.7152, 0.0722));
}

float3 fetch_source(int2 p)
{
    int2 last = int2(source_size) - 1;
    return source_texture.Load(int3(clamp(p, int2(0, 0), last), 0)).rgb;
}

float3 bilinear(float2 p)
{
    float2 base = floor(p);
    float2 f = p - base;
    int2 i = int2(base);
    float3 top = lerp(fetch_source(i), fetch_source(i + int2(1, 0)), f.x);
    float3 bottom = lerp(fetch_source(i + int2(0, 1)), fetch_source(i + int2(1, 1)), f.x);
    return lerp(top, bottom, f.y);
}

float lanczos(float x)
{
    if (abs(x) >= 3.0)
    {
        return 0.0;
    }
    if (abs(x) < 0.0000001)
    {
        return 1.0;
    }
    float px = PI * x;
    float third = px / 3.0;
    return (sin(px) / px) * (sin(third) / third);
}

float4 identity_main(VertexOutput input) : SV_TARGET
{
    return source_texture.Load(int3(int2(input.position.xy), 0));
}

// Reads the defringed source; writes the float intermediate unclamped, so that negative lobes
// and overshoot reach the vertical pass.
float4 horizontal_main(VertexOutput input) : SV_TARGET
{
    int2 p = int2(input.position.xy);
    float s = source_size.x / target_size.x;
    float centre = (p.x + 0.5) * s - 0.5;
    float stretch = max(s, 1.0);
    int first = int(floor(centre - 3.0 * stretch)) + 1;
    int last = int(floor(centre + 3.0 * stretch));
    float3 sum = float3(0.0, 0.0, 0.0);
    float total = 0.0;
    [loop]
    for (int x = first; x <= last; ++x)
    {
        float w = lanczos((x - centre) / stretch);
        sum += w * fetch_source(int2(x, p.y));
        total += w;
    }
    return float4(sum / total, 1.0);
}

// Reads the float intermediate (target width x source height) texel by texel.
float4 vertical_main(VertexOutput input) : SV_TARGET
{
    int2 p = int2(input.position.xy);
    float s = source_size.y / target_size.y;
    float centre = (p.y + 0.5) * s - 0.5;
    float stretch = max(s, 1.0);
    int first = int(floor(centre - 3.0 * stretch)) + 1;
    int last = int(floor(centre + 3.0 * stretch));
    int bottom = int(source_size.y) - 1;
    float3 sum = float3(0.0, 0.0, 0.0);
    float total = 0.0;
    [loop]
    for (int y = first; y <= last; ++y)
    {
        float w = lanczos((y - centre) / stretch);
        sum += w * source_texture.Load(int3(p.x, clamp(y, 0, bottom), 0)).rgb;
        total += w;
    }
    return float4(saturate(sum / total), 1.0);
}

float radial_weight(float d)
{
    if (d >= EWA_RADIUS)
    {
        return 0.0;
    }
    float q = d / EWA_RADIUS * 255.0;
    float i = floor(q);
    int index = int(i);
    return lerp(EWA_LUT[index], EWA_LUT[min(index + 1, 255)], q - i);
}

float3 power32(float3 x)
{
    float3 p = x * x;
    p = p * p;
    p = p * p;
    p = p * p;
    return p * p;
}

// Elliptical weighted average around centre (texel centres at integers) with soft
// anti-ringing: the result is pulled into the range that the first lobe's darkest and
// lightest taps allow.
float3 ewa(float2 centre)
{
    float2 base = floor(centre);
    float2 f = centre - base;
    int2 origin = int2(base);
    float3 sum = float3(0.0, 0.0, 0.0);
    float total = 0.0;
    float3 dark = float3(0.0, 0.0, 0.0);
    float3 light = float3(0.0, 0.0, 0.0);
    float3 dark_weight = float3(0.0, 0.0, 0.0);
    float3 light_weight = float3(0.0, 0.0, 0.0);
    [loop]
    for (int y = -3; y <= 4; ++y)
    {
        [loop]
        for (int x = -3; x <= 4; ++x)
        {
            float d = length(float2(x, y) - f);
            if (d >= EWA_RADIUS)
            {
                continue;
            }
            float w = radial_weight(d);
            float3 c = fetch_source(origin + int2(x, y));
            sum += w * c;
            total += w;
            if (d <= EWA_FIRST)
            {
                float3 wd = w * power32(1.1 - c);
                float3 wl = w * power32(c + 0.1);
                dark += wd * (1.0 - c);
                light += wl * c;
                dark_weight += wd;
                light_weight += wl;
            }
        }
    }
    float3 value = sum / total;
    float3 lo = 1.0 - dark / dark_weight;
    float3 hi = light / light_weight;
    float3 limited = min(max(value, lo), hi);
    limited = lo > hi ? (lo + hi) * 0.5 : limited;
    return saturate(lerp(value, limited, 0.8));
}

float4 upscale_main(VertexOutput input) : SV_TARGET
{
    float2 centre = (floor(input.position.xy) + 0.5) * source_size / target_size - 0.5;
    float3 detail = ewa(centre);
    float3 base = bilinear(centre);
    if (any(detail != detail.ggg) || any(base != base.ggg))
    {
        detail = saturate(luminance(detail) + base - luminance(base));
    }
    return float4(detail, 1.0);
}
