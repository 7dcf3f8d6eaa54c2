#!/usr/bin/env python3
# ppm_pixel.py FILE X Y: prints the pixel at X, Y of a binary PPM (P6, 8 bits) as "R G B".
# For the shell tests that look at a dumped screen.
import sys
data = open(sys.argv[1], 'rb').read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
o = at + 1 + 3 * (int(sys.argv[3]) * int(fields[1]) + int(sys.argv[2]))
print(*data[o:o + 3])
