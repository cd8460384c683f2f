#!/usr/bin/env python3
"""Writes the WebP decoder's reference fixtures into OUT: pictures made by Debian's webp
tools (img2webp, cwebp, webpmux, gif2webp) from frames this script draws, and each one's
composed frames as the source tree's anim_dump dumps them (OUT/<name>/dump_NNNN.pam), with
dwebp's picture of each still (OUT/<name>.pam). Usage: make_fixtures.py ANIM_DUMP OUT"""
import os
import subprocess
import sys


def pattern(width, height, seed, alpha):
    """RGBA bytes of stripes and gradients that differ with seed; alpha None, 'binary' or 'soft'."""
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            red = (((x + seed) // 3) % 2) * 200 + seed * 7
            green = y * 255 // max(height - 1, 1)
            blue = x * 13 + y * 5 + seed * 31
            if alpha == 'binary':
                a = 0 if (x // 4 + y // 4 + seed) % 3 == 0 else 255
            elif alpha == 'soft':
                a = x * 255 // max(width - 1, 1) + seed * 40
            else:
                a = 255
            pixels += bytes([red & 255, green & 255, blue & 255, a & 255])
    return bytes(pixels)


def write_pam(path, width, height, rgba):
    with open(path, 'wb') as out:
        out.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % (width, height))
        out.write(rgba)


def frames(work, name, count, width, height, alpha):
    paths = []
    for i in range(count):
        path = os.path.join(work, '%s-%d.pam' % (name, i))
        write_pam(path, width, height, pattern(width, height, i, alpha))
        paths.append(path)
    return paths


def gif_frame_data(indices):
    """LZW data of palette indices at 8-bit codes: every code a literal, a clear code
    every 100 so that the code width never grows."""
    clear, end = 128, 129
    codes = []
    for i, index in enumerate(indices):
        if i % 100 == 0:
            codes.append(clear)
        codes.append(index)
    codes.append(end)
    data = bytes(codes)
    blocks = bytearray([7])  # minimum code size: 8-bit codes
    for at in range(0, len(data), 255):
        chunk = data[at:at + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b'\0')


def write_gif(path):
    """A 20x16 GIF that repeats twice: frames over part of the screen with each disposal
    method and a transparent index."""
    width, height = 20, 16
    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    out = bytearray(b'GIF89a')
    out += bytes([width, 0, height, 0, 0xF1, 0, 0])
    for colour in palette:
        out += bytes(colour)
    out += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01\x02\x00\x00'
    # (x, y, w, h, disposal, transparent index or None, delay in hundredths, fill)
    parts = [(0, 0, 20, 16, 1, None, 10, lambda x, y: (x // 2 + y) % 3),
             (2, 2, 10, 8, 2, 3, 20, lambda x, y: 3 if (x + y) % 2 else 1),
             (6, 4, 10, 10, 3, 0, 5, lambda x, y: (x * y) % 4),
             (0, 8, 20, 8, 1, 2, 0, lambda x, y: 2 if x % 3 == 0 else 0),
             (4, 0, 8, 16, 2, None, 30, lambda x, y: 1)]
    for x0, y0, w, h, disposal, transparent, delay, fill in parts:
        flags = (disposal << 2) | (1 if transparent is not None else 0)
        out += bytes([0x21, 0xF9, 4, flags, delay & 255, delay >> 8, transparent or 0, 0])
        out += bytes([0x2C, x0, 0, y0, 0, w, 0, h, 0, 0])
        out += gif_frame_data([fill(x, y) for y in range(h) for x in range(w)])
    out += b'\x3B'
    with open(path, 'wb') as f:
        f.write(out)


def run(*command):
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.stderr.write(done.stderr.decode(errors='replace'))
        raise SystemExit('make_fixtures.py: %s failed' % ' '.join(command))


def main():
    anim_dump, out = sys.argv[1], sys.argv[2]
    work = os.path.join(out, 'work')
    os.makedirs(work, exist_ok=True)
    webp = lambda name: os.path.join(out, name + '.webp')

    # Animations by img2webp: its encoder picks each frame's region, blend and dispose.
    opaque = frames(work, 'opaque', 4, 40, 30, None)
    soft = frames(work, 'soft', 4, 40, 30, 'soft')
    binary = frames(work, 'binary', 5, 32, 24, 'binary')
    run('img2webp', '-lossless', '-loop', '3', '-d', '80', *opaque, '-o', webp('lossless-opaque'))
    run('img2webp', '-lossless', '-loop', '0', '-d', '40', *soft, '-o', webp('lossless-alpha'))
    run('img2webp', '-lossy', '-q', '60', '-loop', '1', '-d', '120', *opaque, '-o', webp('lossy-opaque'))
    run('img2webp', '-lossy', '-q', '70', '-loop', '2', '-d', '5', *soft, '-o', webp('lossy-alpha'))
    run('img2webp', '-mixed', '-loop', '0', '-d', '10', binary[0], '-d', '11', binary[1], '-d', '250',
        *binary[2:], '-o', webp('mixed-binary-alpha'))

    # Frames assembled by webpmux, each with the region, dispose and blend given.
    pieces = []
    for i, (w, h, alpha, lossless) in enumerate([(32, 24, None, True), (14, 10, 'soft', True),
                                                 (16, 12, 'binary', False), (20, 8, 'soft', False),
                                                 (10, 20, 'binary', True)]):
        pam = os.path.join(work, 'piece-%d.pam' % i)
        write_pam(pam, w, h, pattern(w, h, i + 3, alpha))
        piece = os.path.join(work, 'piece-%d.webp' % i)
        run('cwebp', *(['-lossless', '-exact'] if lossless else ['-q', '80']), pam, '-o', piece)
        pieces.append(piece)
    # +duration+x+y+dispose(1: to background)+blend(b) or -b (no blending)
    run('webpmux', '-frame', pieces[0], '+100+0+0+0-b', '-frame', pieces[1], '+0+4+2+1+b',
        '-frame', pieces[2], '+70+10+6+0+b', '-frame', pieces[3], '+90+2+14+1-b',
        '-frame', pieces[4], '+30+20+2+0+b', '-frame', pieces[1], '+200+16+12+1+b',
        '-loop', '5', '-bgcolor', '255,255,0,0', '-o', webp('mux-dispose-blend'))

    gif = os.path.join(work, 'parts.gif')
    write_gif(gif)
    run('gif2webp', '-lossy', '-q', '90', gif, '-o', webp('gif-lossy'))
    run('gif2webp', gif, '-o', webp('gif-lossless'))

    # Stills by cwebp: VP8, VP8 with an alpha chunk, and VP8L.
    still_opaque = os.path.join(work, 'still-opaque.pam')
    still_alpha = os.path.join(work, 'still-alpha.pam')
    write_pam(still_opaque, 33, 17, pattern(33, 17, 5, None))
    write_pam(still_alpha, 33, 17, pattern(33, 17, 6, 'soft'))
    run('cwebp', '-q', '75', still_opaque, '-o', webp('still-lossy'))
    run('cwebp', '-q', '75', still_alpha, '-o', webp('still-lossy-alpha'))
    run('cwebp', '-lossless', still_alpha, '-o', webp('still-lossless-alpha'))
    for name in ['still-lossy', 'still-lossy-alpha', 'still-lossless-alpha']:
        run('dwebp', '-pam', webp(name), '-o', os.path.join(out, name + '.pam'))

    for name in sorted(os.listdir(out)):
        if name.endswith('.webp'):
            folder = os.path.join(out, name[:-5])
            os.makedirs(folder, exist_ok=True)
            run(anim_dump, '-pam', '-folder', folder, webp(name[:-5]))
    with open(os.path.join(out, 'stamp'), 'w') as stamp:
        stamp.write('made\n')


if __name__ == '__main__':
    main()
