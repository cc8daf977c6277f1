#!/usr/bin/env python3
"""Writes the hand-made seed files of the fuzz corpora (tests/<area>/fuzz/corpus/<target>/).

Run once from the repository root after changing it; the files it writes are checked in.
A generated run folder (build/game) supplies the game's own files of each kind.
"""
import math
import os
import shutil
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GAME = os.path.join(ROOT, "build", "game")


def corpus(area, target):
    path = os.path.join(ROOT, "tests", area, "fuzz", "corpus", target)
    os.makedirs(path, exist_ok=True)
    return path


def write(folder, name, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def copy_game(folder, *names):
    for name in names:
        src = os.path.join(GAME, name)
        if os.path.exists(src):
            shutil.copyfile(src, os.path.join(folder, os.path.basename(name)))
        else:
            print("missing", src, file=sys.stderr)


# -- pictures ---------------------------------------------------------------------------

def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, colour_type, depth, rows, palette=None, interlace=0, trns=None):
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))
    if palette:
        out += png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"IDAT", zlib.compress(rows))
    out += png_chunk(b"IEND", b"")
    return out


def png_rows(width, height, pixel):
    return b"".join(b"\0" + b"".join(pixel(x, y) for x in range(width)) for y in range(height))


def adam7_rows(width, height, pixel):
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    out = b""
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, width, dx))
        ys = list(range(y0, height, dy))
        if not xs or not ys:
            continue
        for y in ys:
            out += b"\0" + b"".join(pixel(x, y) for x in xs)
    return out


def bmp(width, height, bits, pixel, palette=None, top_down=False):
    row_bytes = (width * bits // 8 + 3) & ~3
    rows = b""
    order = range(height) if top_down else range(height - 1, -1, -1)
    for y in order:
        row = b"".join(pixel(x, y) for x in range(width))
        rows += row + b"\0" * (row_bytes - len(row))
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in (palette or []))
    offset = 14 + 40 + len(pal)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                       len(rows), 2835, 2835, len(palette or []), 0)
    return header + info + pal + rows


def tga(image_type, width, height, bits, body, descriptor=0, cmap=None):
    cmap_type = 1 if cmap else 0
    cmap_len = len(cmap) // 3 if cmap else 0
    header = struct.pack("<BBBHHBHHHHBB", 0, cmap_type, image_type, 0, cmap_len, 24 if cmap else 0,
                         0, 0, width, height, bits, descriptor)
    return header + (cmap or b"") + body


def tga_rle(pixels, texel):
    """Run-length packets: runs of equal pixels as run packets, the rest as raw ones."""
    out = b""
    i = 0
    while i < len(pixels):
        j = i
        while j + 1 < len(pixels) and pixels[j + 1] == pixels[i] and j - i < 127:
            j += 1
        if j > i:
            out += bytes((0x80 | (j - i),)) + pixels[i]
            i = j + 1
        else:
            k = i
            while k + 1 < len(pixels) and pixels[k + 1] != pixels[k] and k - i < 127:
                k += 1
            out += bytes((k - i,)) + b"".join(pixels[i:k + 1])
            i = k + 1
    return out


def rgb(x, y):
    return (x * 40 % 256, y * 60 % 256, (x + y) * 20 % 256)


def pictures():
    image = corpus("gfxx_load", "image_decode")
    tga_dir = corpus("media", "tga_pixels")
    w, h = 6, 5
    write(image, "rgb.png", png(w, h, 2, 8, png_rows(w, h, lambda x, y: bytes(rgb(x, y)))))
    write(image, "rgba.png", png(w, h, 6, 8, png_rows(w, h, lambda x, y: bytes(rgb(x, y) + (x * 50,)))))
    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    write(image, "palette.png", png(w, h, 3, 8, png_rows(w, h, lambda x, y: bytes(((x + y) % 4,))),
                                    palette=palette, trns=b"\x00\xff"))
    write(image, "grey.png", png(w, h, 0, 8, png_rows(w, h, lambda x, y: bytes(((x * 40 + y * 9) % 256,)))))
    write(image, "grey_alpha.png", png(w, h, 4, 8, png_rows(w, h, lambda x, y: bytes((x * 40, y * 50)))))
    write(image, "interlaced.png", png(9, 9, 2, 8, adam7_rows(9, 9, lambda x, y: bytes(rgb(x, y))), interlace=1))
    write(image, "bmp8.bmp", bmp(w, h, 8, lambda x, y: bytes(((x + y) % 4,)), palette=palette))
    write(image, "bmp24.bmp", bmp(w, h, 24, lambda x, y: bytes(reversed(rgb(x, y)))))
    write(image, "bmp32.bmp", bmp(w, h, 32, lambda x, y: bytes(reversed(rgb(x, y))) + b"\x80"))
    write(image, "bmp24_top_down.bmp", bmp(w, h, 24, lambda x, y: bytes(reversed(rgb(x, y))), top_down=True))

    bgr = [bytes(reversed(rgb(x // 2, y))) for y in range(h) for x in range(w)]
    bgra = [p + b"\xff" for p in bgr]
    tgas = {
        "true24_bottom_up.tga": tga(2, w, h, 24, b"".join(bgr)),
        "true32_top_down.tga": tga(2, w, h, 32, b"".join(bgra), descriptor=0x28),
        "rle24.tga": tga(10, w, h, 24, tga_rle(bgr, 3)),
        "rle32.tga": tga(10, w, h, 32, tga_rle(bgra, 4), descriptor=0x08),
        "grey.tga": tga(3, w, h, 8, bytes((x * 40) % 256 for y in range(h) for x in range(w))),
        "grey_rle.tga": tga(11, w, h, 8, tga_rle([bytes((x // 3 * 90,)) for y in range(h) for x in range(w)], 1)),
        "mapped.tga": tga(1, w, h, 8, bytes((x + y) % 4 for y in range(h) for x in range(w)),
                          cmap=b"".join(bytes(reversed(c)) for c in palette)),
        "rle24_short.tga": tga(10, w, h, 24, tga_rle(bgr, 3)[:-5]),
    }
    loaders = corpus("media", "picture_loaders")
    for name, data in tgas.items():
        write(image, name, data)
        write(tga_dir, name, data)
        write(loaders, name, data)
    copy_game(image, "interface/cursor.tga", "interface/logo.jpg")
    copy_game(tga_dir, "interface/cursor.tga")
    copy_game(loaders, "interface/cursor.tga")
    # A header alone that claims 65535 x 65535 pixels of 32 bits: refused before any texture.
    write(loaders, "claims_65535.tga", tga(2, 65535, 65535, 32, b""))

    jpeg = corpus("jpeg", "jpeg_read")
    copy_game(jpeg, "interface/logo.jpg")
    with open(os.path.join(GAME, "interface", "logo.jpg"), "rb") as f:
        logo = f.read()
    write(jpeg, "logo_cut.jpg", logo[: len(logo) // 3])
    write(loaders, "logo_cut.jpg", logo[: len(logo) // 3])


# -- sounds -----------------------------------------------------------------------------

def wav(channels, rate, bits, samples, fmt_tag=1, extra=b""):
    data = samples
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * channels * bits // 8,
                      channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def tone(count, scale, offset=0.0):
    return [offset + scale * math.sin(i * 0.3) for i in range(count)]


def midi_track(events):
    body = b"".join(events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def midi(fmt, division, tracks):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(tracks)


def tempo(delta, micros):
    return bytes((delta,)) + b"\xff\x51\x03" + struct.pack(">I", micros)[1:]


def sounds():
    music = corpus("music", "music_readers")
    n = 200
    write(music, "pcm8_mono.wav", wav(1, 11025, 8, bytes(int(128 + v) for v in tone(n, 100))))
    write(music, "pcm16_stereo.wav", wav(2, 22050, 16, b"".join(struct.pack("<hh", int(v), int(-v)) for v in tone(n, 20000))))
    write(music, "pcm24_mono.wav", wav(1, 44100, 24, b"".join(struct.pack("<i", int(v))[:3] for v in tone(n, 4000000))))
    write(music, "float32_stereo.wav", wav(2, 48000, 32, b"".join(struct.pack("<ff", v, v / 2) for v in tone(n, 0.8)), fmt_tag=3))
    write(music, "data_past_end.wav", wav(1, 22050, 16, b"".join(struct.pack("<h", int(v)) for v in tone(n, 9000)))[:-100])
    notes = [b"\x00\x90\x3c\x64", b"\x60\x80\x3c\x40", b"\x00\x90\x40\x64", b"\x60\x40\x40"]  # the last uses running status
    write(music, "format0_tempo.mid", midi(0, 96, [midi_track([tempo(0, 500000)] + notes[:2] + [tempo(0, 250000)] + notes[2:])]))
    conductor = midi_track([tempo(0, 600000), tempo(96, 300000), tempo(96, 450000)])
    melody = midi_track([b"\x00\xc0\x10"] + notes + [b"\x10\x90\x43\x50", b"\x30\x43\x00"])
    write(music, "format1_tempo.mid", midi(1, 120, [conductor, melody]))
    # Running status across a SysEx message and a real-time byte inside a track.
    odd = midi_track([b"\x00\x90\x3c\x64", b"\x00\xf0\x03\x7e\x7f\xf7", b"\x10\x3c\x00", b"\x00\xf8", b"\x10\x40\x50"])
    write(music, "sysex_realtime.mid", midi(0, 96, [odd]))
    # Regression: the lowest rate, whose conversion once made a short file a huge one.
    write(music, "regression_slow_rate.wav", wav(1, 1000, 8, bytes(int(128 + v) for v in tone(6000, 90))))
    copy_game(music, "wav/qvsucc.mid", "wav/vdctitle.mid", "wav/tdown.wav")


# -- meshes -----------------------------------------------------------------------------

XFILE_FRAMES = """xof 0302txt 0032
template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}
template Marker {
 <0A1B2C3D-0000-4000-8000-00AABBCCDDEE>
 DWORD count;
 array FLOAT values[count];
 [...]
}

Header {
 1;
 0;
 1;
}

Material red {
 1.0;0.0;0.0;1.0;;
 10.0;
 1.0;1.0;1.0;;
 0.0;0.0;0.0;;
}

Frame body {
 FrameTransformMatrix {
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,5.0,0.0,1.0;;
 }
 Marker { 2; 1.5, 2.5;; }
 Mesh quad {
  4;
  0.0;0.0;0.0;,
  1.0;0.0;0.0;,
  1.0;1.0;0.0;,
  0.0;1.0;0.0;;
  2;
  3;0,1,2;,
  3;0,2,3;;
  MeshNormals {
   1;
   0.0;0.0;-1.0;;
   2;
   3;0,0,0;,
   3;0,0,0;;
  }
  MeshTextureCoords {
   4;
   0.0;0.0;,
   1.0;0.0;,
   1.0;1.0;,
   0.0;1.0;;
  }
  MeshMaterialList {
   1;
   2;
   0,
   0;;
   { red }
  }
 }
 Frame arm {
  FrameTransformMatrix {
   0.0,1.0,0.0,0.0,-1.0,0.0,0.0,0.0,0.0,0.0,1.0,0.0,2.0,0.0,0.0,1.0;;
  }
  Mesh tri {
   3;
   0.0;0.0;0.0;,
   1.0;0.0;0.0;,
   0.0;1.0;0.0;;
   1;
   3;0,1,2;;
  }
 }
 Frame empty {
 }
}
"""


def meshes():
    frames = corpus("media", "frame_tree")
    xmesh = corpus("gfxx_load", "xfile_mesh")
    text = corpus("media", "text_mesh")
    for folder in (frames, xmesh, text):
        write(folder, "frames_templates.x", XFILE_FRAMES)
        copy_game(folder, "xdata/dummy.x", "xdata/bscoria.x")
    write(frames, "nested.x", "xof 0302txt 0032\n" + "Frame f {\n" * 40 + "}\n" * 40)
    write(frames, "unclosed.x", XFILE_FRAMES[: len(XFILE_FRAMES) // 2])
    write(xmesh, "quad_only.x", XFILE_FRAMES[XFILE_FRAMES.index(" Mesh quad"):XFILE_FRAMES.index(" Frame arm")].replace("MeshMaterialList", "Unknown"))
    write(text, "short_faces.x", "xof 0302txt 0032\nMesh m {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,7;;\n}\n")

    frames_dir = corpus("scene", "vertex_frames")

    def vfr(version, vertices, durations, positions, spare=0):
        words = struct.pack("<IIII", version, vertices, spare, len(durations))
        words += b"".join(struct.pack("<I", d) for d in durations) + struct.pack("<I", 0)
        return words + b"".join(struct.pack("<f", p) for p in positions)

    write(frames_dir, "two_frames.vfr", vfr(7, 2, [3, 5], [0.5] * 12))
    write(frames_dir, "whole_mesh.vfr", vfr(7, 4, [1], [float(i) for i in range(12)]))
    write(frames_dir, "no_frames.vfr", vfr(7, 1, [], [1.0, 2.0, 3.0]))
    write(frames_dir, "short.vfr", vfr(7, 4, [1, 1], [0.0] * 15))
    write(frames_dir, "more_vertices_than_mesh.vfr", vfr(7, 9, [1], [0.0] * 27))
    write(frames_dir, "wrong_version.vfr", vfr(6, 2, [1], [0.0] * 6))
    write(frames_dir, "too_many_frames.vfr", struct.pack("<IIII", 7, 1, 0, 101) + b"\1\0\0\0" * 40)

    # The shipped shaders seed this target from content/shaders (scripts/test), not as copies.
    shaders = corpus("vs", "vs_assemble")
    # Regressions: register numbers that overflowed.
    write(shaders, "regression_constant_overflow.vsh", "vs.1.1\nmov oPos, c[4294967295 + 1]\n")
    write(shaders, "regression_register_overflow.vsh", "vs.1.1\nmov oPos, r4294967296\n")


# -- lists and texts --------------------------------------------------------------------

def texts():
    table = corpus("app", "text_table")
    copy_game(table, "lang.txt")
    write(table, "lang_french.txt", "french.\r\n")
    write(table, "lang_long.txt", "g" * 300)
    write(table, "escapes.txt", 'T0 "one\\ntwo\\t\\r"\r\nT1 "line\nbreak"\r\nT2 no quote\r\nT3 "open')
    with open(os.path.join(GAME, "english.txt"), "rb") as f:
        english = f.read()
    write(table, "english_head.txt", english[:3000])

    assets = corpus("game", "asset_list")
    copy_game(assets, "level/e_mesh.txt", "level/e_tex.txt")
    write(assets, "lf_only.txt", "xdata\\a.x\nb.tga\n")
    write(assets, "no_last_cr.txt", "a.tga\r\nb.tga")
    write(assets, "cr_first_and_long.txt", "\r\n" + "n" * 300 + "\r\nshort.tga\r\r\n\r\n")
    write(assets, "zero_inside.txt", "a.tga\r\n\0b.tga\r\n")
    write(assets, "self.txt", "level\\e_mesh.txt\r\n")

    names = corpus("game", "name_lists")
    copy_game(names, "level/pNames.txt", "level/jNames.txt")
    write(names, "mixed_ends.txt", "Ann\r\nBob\nCarl\r\rDee\n\n" + "W" * 60 + "\r\n")
    write(names, "many.txt", "".join("n%d\r\n" % i for i in range(130)))

    options = corpus("game", "options")
    defaults = struct.pack("<10i", 1, 1, 1, 0, 0, 0, 100, 0, 0, 1)
    write(options, "defaults.opt", defaults)
    write(options, "short.opt", defaults[:13])
    write(options, "long.opt", defaults + b"extra bytes")
    write(options, "odd_values.opt", struct.pack("<10i", -1, 2, 7, 9, 3, -5, 250, 2, -1, 0x7fffffff))
    write(options, "empty.opt", b"")


if __name__ == "__main__":
    if not os.path.isdir(GAME):
        sys.exit("make_fuzz_seeds: build the run folder first (build/game)")
    pictures()
    sounds()
    meshes()
    texts()
