# The panel widgets' look drawn into a canvas of colour numbers, from the documented rules
# (docs/scout.md, "Panel widgets"), for the scripts that write the panels' goldens. The
# eight panel colours are given in their order: outline, groove highlight, face off, face
# on, list text, text on face on, light bevel, dark bevel.

POINTER = [0x10, 0x10, 0x10, 0x38, 0x38, 0x38, 0x7C, 0x7C, 0x7C, 0xFE, 0xFE, 0xFE]


class Canvas:
    def __init__(self, width, height, background, colours, bevel_width):
        self.w, self.h = width, height
        (self.outline_c, self.groove_c, self.face_off, self.face_on, self.list_text,
         self.on_text, self.light, self.dark) = colours
        self.bevel_width = bevel_width
        self.px = [[background] * width for _ in range(height)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def line(self, x1, y1, x2, y2, c):  # through both ends; rows, columns, 45-degree diagonals
        n = max(abs(x2 - x1), abs(y2 - y1))
        sx = (x2 > x1) - (x2 < x1)
        sy = (y2 > y1) - (y2 < y1)
        for k in range(n + 1):
            self.put(x1 + k * sx, y1 + k * sy, c)

    def fill(self, x1, y1, x2, y2, c):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.put(x, y, c)

    def outline(self, x1, y1, x2, y2, c):
        self.line(x1, y1, x2, y1, c); self.line(x2, y1, x2, y2, c)
        self.line(x2, y2, x1, y2, c); self.line(x1, y2, x1, y1, c)

    def bevel(self, x1, y1, x2, y2, pressed, width):
        d = width + 1 if y2 - y1 >= 15 else 2
        a, b = (self.dark, self.light) if pressed else (self.light, self.dark)
        o = self.outline_c
        self.outline(x1, y1, x2, y2, o)
        self.line(x1, y1, x1 + d + 1, y1 + d + 1, o)
        self.line(x2, y1, x2 - d - 1, y1 + d + 1, o)
        self.line(x2, y2, x2 - d - 1, y2 - d - 1, o)
        self.line(x1, y2, x1 + d + 1, y2 - d - 1, o)
        for i in range(1, d + 1):
            self.line(x1 + i + 1, y1 + i, x2 - i - 1, y1 + i, a)
            self.line(x1 + i, y1 + i + 1, x1 + i, y2 - i - 1, a)
            self.line(x2 - i - 1, y2 - i, x1 + i + 1, y2 - i, b)
            self.line(x2 - i, y2 - i - 1, x2 - i, y1 + i + 1, b)
        self.line(x1 + d + 2, y1 + d, x2 - d - 2, y1 + d, o)
        self.line(x2 - d, y1 + d + 2, x2 - d, y2 - d - 2, o)
        self.line(x2 - d - 2, y2 - d, x1 + d + 2, y2 - d, o)
        self.line(x1 + d, y2 - d - 2, x1 + d, y1 + d + 2, o)

    def button(self, x1, y1, x2, y2, pressed):
        self.fill(x1, y1, x2, y2, self.face_on if pressed else self.face_off)
        self.bevel(x1, y1, x2, y2, pressed, self.bevel_width)

    def switch(self, x1, y1, x2, y2, on):
        self.fill(x1, y1, x2, y2, self.face_on)
        self.bevel(x1, y1, x2, y2, True, 1)
        kx1, kx2 = (x2 - 14, x2 - 4) if on else (x1 + 4, x1 + 14)
        self.fill(kx1, y1 + 4, kx2, y2 - 4, self.face_off)
        self.bevel(kx1, y1 + 4, kx2, y2 - 4, False, 1)

    def label(self, x1, y1, x2, y2):  # without text: the face
        self.fill(x1, y1, x2, y2, self.face_off)

    def groove(self, x1, y1, x2, y2):
        self.outline(x1 + 1, y1 + 1, x2, y2, self.outline_c)
        self.outline(x1, y1, x2 - 1, y2 - 1, self.groove_c)

    def field(self, x1, y1, x2, y2):
        self.fill(x1 + 2, y1 + 2, x2 - 2, y2 - 2, self.face_off)
        self.groove(x1, y1, x2, y2)

    def slider(self, x1, y1, x2, y2, lo, hi, step, value, colour):
        self.groove(x1, y1, x2, y2)
        w = x2 - x1 - 2
        k = 1
        while step and x1 + 1 + k * step / (hi - lo) * w < x2 - 2:
            t = int(x1 + 1 + k * step / (hi - lo) * w)
            self.line(t, y1 + 1, t, y1 + 8, self.outline_c)
            k += 1
        tip = x1 + 1 + int((value - lo) / (hi - lo) * w)
        for r, bits in enumerate(POINTER):
            for c in range(8):
                if bits >> c & 1:
                    self.put(tip - 4 + c, y2 - 10 + r, colour)
