#!/usr/bin/env python3
"""Writes the EWA kernel table as HLSL and as a C++ header, both holding the same 32-bit values.

The kernel is a jinc windowed by a wider jinc: w(d) = jinc(d / b) * jinc(d * z1 / (z4 * b)),
jinc(x) = 2 J1(pi x) / (pi x). J1 is summed as its power series in 60-digit decimal arithmetic,
so the result does not depend on the host's floating-point library: every build and every host
produce the same table, correctly rounded to 32-bit floats.

usage: ewa_table.py OUT.hlsl OUT.h
"""

import decimal
import struct
import sys

D = decimal.Decimal
decimal.getcontext().prec = 60

PI = D("3.14159265358979323846264338327950288419716939937510582097494459")
B = D("0.88451209326050047")
Z1 = D("1.2196698912665045")
Z4 = D("4.2410628637960699")
RADIUS_TEXT = "3.65387701988"
FIRST_TEXT = "1.07883012295"
RADIUS = D(RADIUS_TEXT)
ENTRIES = 256


def bessel_j1(x):
    half = x / 2
    term = half
    total = term
    k = 0
    while True:
        term = -term * half * half / ((k + 1) * (k + 2))
        k += 1
        total += term
        if abs(term) < D("1e-55"):
            return total


def jinc(x):
    if x == 0:
        return D(1)
    px = PI * x
    return 2 * bessel_j1(px) / px


def weight(d):
    return jinc(d / B) * jinc(d * Z1 / (Z4 * B))


def to_float32(value):
    return struct.unpack("<f", struct.pack("<f", float(value)))[0]


def float32_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def table():
    # float(Decimal) rounds correctly to double; the double then rounds to float32. The double
    # step can only matter within 2^-29 relative of a float32 midpoint, which no entry is near.
    return [to_float32(weight(i * RADIUS / (ENTRIES - 1))) for i in range(ENTRIES)]


def hlsl_text(values):
    # repr of the float32 value widened to double is exact in double, so a compiler that parses
    # through double and one that parses straight to float both recover the same 32-bit value.
    lines = [
        "// Generated at build time by ewa_table.py; do not edit.",
        "static const float EWA_RADIUS = " + RADIUS_TEXT + ";",
        "static const float EWA_FIRST = " + FIRST_TEXT + ";",
        "static const float EWA_LUT[256] =",
        "{",
    ]
    for row in range(0, ENTRIES, 4):
        lines.append("    " + ", ".join(repr(v) for v in values[row:row + 4]) + ",")
    lines[-1] = lines[-1].rstrip(",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def cpp_text(values):
    lines = [
        "// Generated at build time by ewa_table.py; do not edit.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <bit>",
        "#include <cstdint>",
        "",
        "namespace vorn::gpu_sampling {",
        "",
        "inline constexpr float kEwaRadius = " + RADIUS_TEXT + "f;",
        "inline constexpr float kEwaFirst = " + FIRST_TEXT + "f;",
        "",
        "// The same 32-bit values as EWA_LUT in the high-quality program, as bit patterns.",
        "inline constexpr std::array<std::uint32_t, 256> kEwaLutBits = {",
    ]
    for row in range(0, ENTRIES, 6):
        lines.append("    " + ", ".join("0x%08Xu" % float32_bits(v) for v in values[row:row + 6]) + ",")
    lines += [
        "};",
        "",
        "inline float ewa_lut(int i) { return std::bit_cast<float>(kEwaLutBits[i]); }",
        "",
        "}  // namespace vorn::gpu_sampling",
    ]
    return "\n".join(lines) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: ewa_table.py OUT.hlsl OUT.h")
    values = table()
    write_if_changed(sys.argv[1], hlsl_text(values))
    write_if_changed(sys.argv[2], cpp_text(values))


if __name__ == "__main__":
    main()
