#!/usr/bin/python3
# Writes the menu program's logo, qzxlogo.ras: a Sun raster image (8 bits a pixel with a
# colour map) of 250 x 230 pixels, an orange disk over a white band on deep teal.
# Usage: make_logo.py OUT.ras
import struct
import sys

WIDTH, HEIGHT = 250, 230
COLOURS = [(0, 90, 110), (240, 140, 20), (250, 250, 250)]  # teal, orange, white
DISK_X, DISK_Y, DISK_R = 125, 100, 70
BAND = (20, 185, 230, 205)  # left, top, right, bottom (exclusive)


def pixel(x, y):
    if (x - DISK_X) ** 2 + (y - DISK_Y) ** 2 <= DISK_R ** 2:
        return 1
    if BAND[0] <= x < BAND[2] and BAND[1] <= y < BAND[3]:
        return 2
    return 0


def main():
    row_bytes = (WIDTH + 1) // 2 * 2  # rows are padded to 16 bits
    data = bytearray()
    for y in range(HEIGHT):
        row = bytes(pixel(x, y) for x in range(WIDTH))
        data += row + bytes(row_bytes - WIDTH)
    colour_map = bytes(c[0] for c in COLOURS) + bytes(c[1] for c in COLOURS) + bytes(c[2] for c in COLOURS)
    # magic, width, height, depth, data length, standard type, RGB colour map, map length
    header = struct.pack(">8I", 0x59A66A95, WIDTH, HEIGHT, 8, len(data), 1, 1, len(colour_map))
    with open(sys.argv[1], "wb") as out:
        out.write(header + colour_map + data)


main()
