#!/usr/bin/env python3
"""Draws the explorer's two 16x16 icons and writes them as 32-bit BMP files
with an alpha channel (BITMAPV4HEADER, BI_BITFIELDS), and the program's icon
for the desktop (the folder, 16, 32 and 48 pixels, each source pixel a square)
as PNG files in the hicolor theme's layout. The pictures are our own, made
from the little pixel maps below; run this to regenerate assets/."""
import struct
import sys
import zlib
from pathlib import Path

# One character a pixel: '.' transparent, others from the palette.
FOLDER = [
    "................",
    "................",
    ".ddddd..........",
    "dyyyyyd.........",
    "dyyyyyyddddddd..",
    "dYYYYYYYYYYYYYd.",
    "dyyyyyyyyyyyyyd.",
    "dyyyyyyyyyyyyyd.",
    "dyyyyyyyyyyyyyd.",
    "dyyyyyyyyyyyyyd.",
    "dyyyyyyyyyyyyyd.",
    "dyyyyyyyyyyyyyd.",
    "dyyyyyyyyyyyyyd.",
    ".ddddddddddddd..",
    "................",
    "................",
]
FILE = [
    "..kkkkkkkkk.....",
    "..kwwwwwwwkk....",
    "..kwwwwwwwkwk...",
    "..kwwwwwwwkkkk..",
    "..kwwwwwwwwwwk..",
    "..kwgggggggwwk..",
    "..kwwwwwwwwwwk..",
    "..kwgggggggwwk..",
    "..kwwwwwwwwwwk..",
    "..kwggggggwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwgggggggwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kkkkkkkkkkkk..",
    "................",
]
PALETTE = {
    ".": 0x00000000,
    "d": 0xFF8A6A1E,  # folder outline
    "y": 0xFFF2C84B,  # folder body
    "Y": 0xFFFFE08A,  # folder lid highlight
    "k": 0xFF505050,  # page outline
    "w": 0xFFFFFFFF,  # page
    "g": 0xFF9AA4B0,  # text lines
}


def bmp(rows):
    h, w = len(rows), len(rows[0])
    pixels = b"".join(
        struct.pack("<I", PALETTE[c]) for row in reversed(rows) for c in row)
    header_size = 108
    offset = 14 + header_size
    info = struct.pack(
        "<IiiHHIIiiII", header_size, w, h, 1, 32, 3, len(pixels), 2835, 2835, 0, 0)
    masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    cs = struct.pack("<I", 0x73524742) + bytes(36) + bytes(12)  # 'sRGB', unused endpoints and gamma
    filehdr = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return filehdr + info + masks + cs + pixels


def png(rows, scale):
    size = len(rows) * scale
    raw = b""
    for row in rows:
        line = b"\x00" + b"".join(
            struct.pack(">I", ((PALETTE[c] & 0xFFFFFF) << 8) | (PALETTE[c] >> 24)) * scale for c in row)
        raw += line * scale

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent.parent / "assets")
    out.mkdir(parents=True, exist_ok=True)
    (out / "folder.bmp").write_bytes(bmp(FOLDER))
    (out / "file.bmp").write_bytes(bmp(FILE))
    for scale in (1, 2, 3):
        size = 16 * scale
        folder = out / "icons" / "hicolor" / f"{size}x{size}" / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "tavrel-explorer.png").write_bytes(png(FOLDER, scale))


if __name__ == "__main__":
    main()
