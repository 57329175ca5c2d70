"""Generated documents for the JSON reader's differential run, length-prefixed on stdout.

Valid documents of every kind of value, nesting and string content, and damaged ones: cut
short, or with bytes replaced, inserted or removed where they change what the reader meets.
"""
import random
import struct
import sys

count, seed = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(seed)

STRING_PIECES = ["a", "monitor", " ", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\n", "\\r", "\\t",
                 "\\u0041", "\\u00e9", "\\ud83d\\ude00", "\u00e9", "\u20ac", "\U0001f600", "\x7f",
                 "0123456789abcdef"]
BAD_PIECES = ["\\ud800", "\\udc00x", "\\u12", "\\x", "\x01", "\x1f", "\"", "\\"]
RAW_PIECES = [b"\xc3", b"\xff", b"\xed\xa0\x80", b"\xe2\x82", b"\xf0\x9f\x98\x80"]
NUMBERS = ["0", "-0", "1", "-1", "12", "007", "1.5", "-2.25e3", "1e400", "-1e400", "1e-400",
           "18446744073709551615", "18446744073709551616", "-9223372036854775808",
           "-9223372036854775809", "0.1", "2E-7", "3.0e+10", "123456789012345678901234567890",
           "0.0000000000000000000000000000001e-300", "true", "false", "null"]
BAD_SCALARS = ["007", "1.", ".5", "1e", "1e+", "-", "1e400", "-1e400", "nul", "tru", "fals"]
KEYS = ["name", "sizes", "width", "screens", "id", "", "a\\nb", "x" * 20]
BLANKS = ["", " ", "\n", "\t", "\r\n", "  \n    ", "\n" + " " * 12, " " * 8 + "\t" + " " * 17]


def string(limit):
    pieces = [rng.choice(BAD_PIECES if rng.random() < 0.02 else STRING_PIECES)
              for _ in range(rng.randrange(limit))]
    if rng.random() < 0.2:
        pieces.insert(rng.randrange(len(pieces) + 1), "p" * rng.randrange(1, 40))
    return "\"" + "".join(pieces) + "\""


def value(depth):
    r = rng.random()
    if depth > 0 and r < 0.3:
        entries = [value(depth - 1) for _ in range(rng.randrange(5))]
        return "[" + ("," + rng.choice(BLANKS)).join(entries) + "]"
    if depth > 0 and r < 0.6:
        entries = []
        for _ in range(rng.randrange(5)):
            key = "\"" + rng.choice(KEYS) + "\"" if rng.random() < 0.9 else string(4)
            if key == "\"sizes\"" and rng.random() < 0.7:
                entry = "[" + ",".join(rng.choice(NUMBERS[:8]) for _ in range(rng.randrange(4))) + "]"
            else:
                entry = value(depth - 1)
            entries.append(key + rng.choice(BLANKS) + ":" + rng.choice(BLANKS) + entry)
        return "{" + ("," + rng.choice(BLANKS)).join(entries) + "}"
    if r < 0.75:
        return string(8)
    return rng.choice(BAD_SCALARS if rng.random() < 0.03 else NUMBERS)


def document():
    if rng.random() < 0.01:
        depth = rng.choice([126, 127, 128, 129])
        opener = rng.choice(["[", "{\"a\":"])
        closer = "]" if opener == "[" else "}"
        return (opener * depth + "1" + closer * depth).encode()
    top = value(rng.randrange(5))
    if rng.random() < 0.5:
        top = "{\"name\":" + string(6) + ",\"sizes\":[1.5,2]," + "\"other\":" + top + "}"
    text = rng.choice(BLANKS) + top + rng.choice(BLANKS)
    data = bytearray(text.encode("utf-8", "surrogatepass"))
    for _ in range(rng.choice([0, 0, 0, 0, 1, 1, 2, 3])):
        what = rng.random()
        at = rng.randrange(len(data) + 1)
        if what < 0.25:
            del data[at:]
        elif what < 0.5 and at < len(data):
            data[at] = rng.choice(b"[]{},:\"\\ 0-1e.tnfx\x00\x1f\x80")
        elif what < 0.75:
            data[at:at] = rng.choice(RAW_PIECES + [b",", b"]", b"}", b"\"", b"\\", b"\xef\xbb\xbf"])
        elif at < len(data):
            del data[at]
    return bytes(data)


out = sys.stdout.buffer
for _ in range(count):
    doc = document()
    out.write(struct.pack("<I", len(doc)) + doc)
