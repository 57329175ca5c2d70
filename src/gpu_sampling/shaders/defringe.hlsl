// Selective defringe at source resolution: pulls sub-pixel (ClearType) colour fringes of
// text on a neutral background towards the pixel's own luma. Follows the Lanczos/EWA text,
// which declares fetch_source, ScaleParameters and VertexOutput.

static const float3 LUMA = float3(0.2126, 0.7152, 0.0722);

float luma(float3 colour)
{
    return dot(colour, LUMA);
}

float saturation(float3 colour)
{
    return max(colour.r, max(colour.g, colour.b)) - min(colour.r, min(colour.g, colour.b));
}

float neutrality(float3 colour)
{
    return 1.0 - smoothstep(0.02, 0.08, saturation(colour));
}

float channel_mean(float3 colour)
{
    return (colour.r + colour.g + colour.b) / 3.0;
}

// How far green lies outside the range spanned by red and blue.
float orderError(float3 colour)
{
    float outside = max(min(colour.r, colour.b) - colour.g, colour.g - max(colour.r, colour.b));
    return max(0.0, outside) / (saturation(colour) + 0.00001);
}

float pairReversal(float3 a, float3 b)
{
    float within = abs(a.r - a.g) + abs(a.g - a.b) + abs(b.r - b.g) + abs(b.g - b.b);
    float rgb = within + abs(a.b - b.r);
    float bgr = within + abs(a.r - b.b);
    return min(max(0.0, rgb - abs(b.b - a.r)) / (rgb + 0.00001),
               max(0.0, bgr - abs(b.r - a.b)) / (bgr + 0.00001));
}

// A genuinely coloured band (channels not in R-G-B or B-G-R order) vetoes the defringe.
float refinementGate(int2 p, float3 centre)
{
    float3 direction = centre - channel_mean(centre);
    float m = length(direction);
    float order = orderError(centre);
    float reversal = 0.0;
    [loop]
    for (int y = -1; y <= 1; ++y)
    {
        [loop]
        for (int x = -1; x <= 1; ++x)
        {
            if (x == 0 && y == 0)
            {
                continue;
            }
            float3 n = fetch_source(p + int2(x, y));
            float3 other = n - channel_mean(n);
            float other_length = length(other);
            if (other_length < m * 0.25 || dot(direction, other) <= 0.95 * m * other_length)
            {
                continue;
            }
            order = max(order, orderError(n) * smoothstep(0.02, 0.08, saturation(n)));
            if (y == 0)
            {
                reversal = max(reversal, x < 0 ? pairReversal(n, centre) : pairReversal(centre, n));
            }
        }
    }
    return (1.0 - smoothstep(0.0025, 0.01, order)) * (1.0 - smoothstep(0.0025, 0.01, reversal));
}

// Evidence that the pixel belongs to a thin stroke that continues vertically, for strokes
// whose fringe spans more than the three pixels defringe_main looks at.
float strokeConfidence(int2 p)
{
    float3 colour[9];
    float light[9];
    float neutral[9];
    [unroll]
    for (int i = 0; i < 9; ++i)
    {
        colour[i] = fetch_source(p + int2(i - 4, 0));
        light[i] = luma(colour[i]);
        neutral[i] = neutrality(colour[i]);
    }
    float confidence = 0.0;
    [loop]
    for (int l = 0; l <= 3; ++l)
    {
        [loop]
        for (int r = 5; r <= 8; ++r)
        {
            float anchors = neutral[l] * neutral[r]
                          * (1.0 - smoothstep(0.03, 0.12, abs(light[l] - light[r])));
            if (anchors <= 0.0)
            {
                continue;
            }
            float background = (light[l] + light[r]) / 2.0;
            bool dark = light[4] < background;
            float direction = dark ? 1.0 : -1.0;
            float extreme = dark ? 1.0 : 0.0;
            int core = l + 1;
            [loop]
            for (int j = l; j <= r; ++j)
            {
                float3 c = colour[j];
                extreme = dark ? min(extreme, min(c.r, min(c.g, c.b)))
                               : max(extreme, max(c.r, max(c.g, c.b)));
                if (j > l && j < r && direction * light[j] < direction * light[core])
                {
                    core = j;
                }
            }
            float error = 1.0;
            [loop]
            for (int order = 0; order < 2; ++order)
            {
                float first = order == 0 ? colour[l].r : colour[l].b;
                float last = order == 0 ? colour[r].b : colour[r].r;
                float previous = first;
                float variation = 0.0;
                [loop]
                for (int j = l; j <= r; ++j)
                {
                    float3 v = order == 0 ? colour[j].rgb : colour[j].bgr;
                    variation += abs(v.x - previous) + abs(v.y - v.x) + abs(v.z - v.y);
                    previous = v.z;
                }
                error = min(error, max(0.0, variation - abs(first - extreme) - abs(last - extreme))
                                       / (variation + 0.00001));
            }
            float model = (1.0 - smoothstep(0.0025, 0.01, error))
                        * smoothstep(0.1, 0.35, direction * (background - extreme));
            if (model <= 0.0)
            {
                continue;
            }
            float support = 0.0;
            [loop]
            for (int side = -1; side <= 1; side += 2)
            {
                [loop]
                for (int distance = 1; distance <= 16; ++distance)
                {
                    bool connected = false;
                    [unroll]
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        float3 n = fetch_source(p + int2(core - 4 + dx, side * distance));
                        float v = luma(n);
                        if (direction * (background - v) > 0.1)
                        {
                            connected = true;
                        }
                        float evidence = (1.0 - smoothstep(0.02, 0.08, saturation(n)))
                                       * (1.0 - smoothstep(0.015, 0.08, abs(v - extreme)));
                        support = max(support, evidence);
                    }
                    if (!connected || support >= 1.0)
                    {
                        break;
                    }
                }
            }
            confidence = max(confidence, anchors * model * support);
        }
    }
    return confidence;
}

float4 defringe_main(VertexOutput input) : SV_TARGET
{
    int2 p = int2(input.position.xy);
    float4 own = source_texture.Load(int3(p, 0));
    float own_saturation = saturation(own.rgb);
    if (own_saturation == 0.0)
    {
        return own;
    }
    float3 colour[7];
    float light[7];
    float neutral[7];
    [unroll]
    for (int i = 0; i < 7; ++i)
    {
        colour[i] = fetch_source(p + int2(i - 3, 0));
        light[i] = luma(colour[i]);
        neutral[i] = neutrality(colour[i]);
    }
    float3 chroma = own.rgb - light[3];
    float magnitude = length(chroma);
    float confidence = 0.0;
    [loop]
    for (int l = 0; l <= 2; ++l)
    {
        [loop]
        for (int r = 4; r <= 6; ++r)
        {
            float anchors = neutral[l] * neutral[r];
            if (anchors <= 0.0)
            {
                continue;
            }
            float lo = min(light[l], light[r]);
            float hi = max(light[l], light[r]);
            float in_range = 1.0 - smoothstep(0.015, 0.08, max(lo - light[3], light[3] - hi));
            float edge = smoothstep(0.1, 0.35, hi - lo) * in_range;
            float same_background = 1.0 - smoothstep(0.03, 0.12, hi - lo);
            float background = (light[l] + light[r]) / 2.0;
            float excursion = light[3] - background;
            float pair_evidence = 0.0;
            if (same_background > 0.0)
            {
                [loop]
                for (int j = 1; j <= 5; ++j)
                {
                    if (j == 3 || j <= l || j >= r)
                    {
                        continue;
                    }
                    float3 other = colour[j] - light[j];
                    float other_length = length(other);
                    if (other_length < 0.000001 || excursion * (light[j] - background) <= 0.0)
                    {
                        continue;
                    }
                    float opposition = -dot(chroma, other) / (magnitude * other_length);
                    float balance = min(magnitude, other_length) / max(magnitude, other_length);
                    float stroke = smoothstep(0.1, 0.35, min(abs(excursion), abs(light[j] - background)));
                    pair_evidence = max(pair_evidence, stroke * smoothstep(0.55, 0.92, opposition)
                                                              * smoothstep(0.12, 0.5, balance));
                }
            }
            confidence = max(confidence, anchors * max(edge, same_background * pair_evidence));
        }
    }
    float gate = refinementGate(p, own.rgb);
    if (gate > 0.0 && confidence < 1.0 && own_saturation >= 0.08)
    {
        confidence = max(confidence, strokeConfidence(p));
    }
    confidence *= gate;
    return float4(lerp(own.rgb, light[3].xxx, 0.96 * confidence), own.a);
}
