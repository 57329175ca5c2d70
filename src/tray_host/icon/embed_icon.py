"""Renders the tray icon's SVG at 32 x 32 and writes it as C++ pixels, 0xAARRGGBB premultiplied.

Usage: embed_icon.py RSVG_CONVERT SVG OUTPUT_CPP
The rendered picture is kept beside OUTPUT_CPP, with the extension .png, for review.
"""
import struct
import subprocess
import sys
import zlib

SIZE = 32


def decode_png(data):
    """The RGBA rows of an 8-bit, non-interlaced RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise SystemExit("expected 8-bit RGBA without interlace")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prior, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prior[i]
            c = prior[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prior = line
    return width, height, rows


def main():
    rsvg, svg, output = sys.argv[1:4]
    png = subprocess.run([rsvg, "-w", str(SIZE), "-h", str(SIZE), "-f", "png", svg],
                         check=True, capture_output=True).stdout
    with open(output.rsplit(".", 1)[0] + ".png", "wb") as review:
        review.write(png)
    width, height, rows = decode_png(png)
    values = []
    for row in rows:
        for x in range(width):
            r, g, b, a = row[x * 4:x * 4 + 4]
            r, g, b = ((v * a + 127) // 255 for v in (r, g, b))
            values.append(f"0x{a:02X}{r:02X}{g:02X}{b:02X}u")
    lines = [", ".join(values[i:i + 8]) for i in range(0, len(values), 8)]
    with open(output, "w", encoding="ascii") as out:
        out.write("// Generated from tray_icon.svg at build time; do not edit.\n")
        out.write('#include "tray_host/tray_icon_pixels.h"\n\n')
        out.write("namespace vorn::tray_host {\nnamespace {\n")
        out.write(f"constexpr std::uint32_t kPixels[{len(values)}] = {{\n    ")
        out.write(",\n    ".join(lines))
        out.write("};\n}  // namespace\n\n")
        out.write(f"IconPixels tray_icon_pixels() {{ return {{{width}, {height}, kPixels}}; }}\n\n")
        out.write("}  // namespace vorn::tray_host\n")


if __name__ == "__main__":
    main()
