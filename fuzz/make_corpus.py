#!/usr/bin/env python3
"""Writes the picture fuzzer's seed corpus: tiny PNGs of every colour type and bit depth, with palette,
tRNS, Adam7 and several IDAT chunks, and a stored-block stream. Run from any folder; writes
fuzz/corpus/decode_image. Its found/ holds inputs kept from longer fuzz runs (a libFuzzer -merge=1 of
their corpora), so the short run in CI starts from their coverage; seed.gif, seed.bmp and the two JPEG seeds were made with
ImageMagick and cjpeg from a random 6 x 5 picture."""
import os
import random
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "decode_image")
random.seed(8)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(w, h, depth, ctype, interlace=0, extra=(), split=1, level=6):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    stride = (w * channels * depth + 7) // 8
    passes = [(w, h)] if not interlace else [
        ((w - x0 + dx - 1) // dx, (h - y0 + dy - 1) // dy)
        for x0, y0, dx, dy in [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        if x0 < w and y0 < h]
    raw = b""
    for pw, ph in passes:
        pstride = (pw * channels * depth + 7) // 8
        for _ in range(ph):
            raw += bytes([random.randrange(5)]) + bytes(random.randrange(256) for _ in range(pstride))
    z = zlib.compress(raw, level)
    parts = [z[i * len(z) // split:(i + 1) * len(z) // split] for i in range(split)]
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
    for kind, data in extra:
        out += chunk(kind, data)
    for p in parts:
        out += chunk(b"IDAT", p)
    return out + chunk(b"IEND", b"")


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {}
    for ctype, depths in {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}.items():
        for depth in depths:
            extra = []
            if ctype == 3:
                extra.append((b"PLTE", bytes(random.randrange(256) for _ in range(3 * (1 << depth)))))
                extra.append((b"tRNS", bytes([0, 128, 255])))
            elif ctype == 0:
                extra.append((b"tRNS", bytes([0, 1])))
            elif ctype == 2:
                extra.append((b"tRNS", bytes([0, 1, 0, 2, 0, 3])))
            seeds[f"png_c{ctype}_d{depth}.png"] = png(5, 4, depth, ctype, extra=extra)
            seeds[f"png_c{ctype}_d{depth}_adam7.png"] = png(9, 7, depth, ctype, interlace=1, extra=extra)
    seeds["png_split_idat.png"] = png(16, 8, 8, 6, split=4)
    seeds["png_stored.png"] = png(3, 3, 8, 2, level=0)
    seeds["png_1x1.png"] = png(1, 1, 8, 0)
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
