"""The progress dialog's window as docs/platform.md lays it out, for the scripts beside it:
template 102's dialog units in "MS Sans Serif" 8 (base units 7 by 13), the window round
its client area (a one-pixel border, a caption of SM_CYCAPTION less SM_CYBORDER rows),
its place on a 1024 x 768 screen (centred, top edge at y = 190), and binary PPM files."""

BX, BY = 7, 13
MASK = (255, 0, 255)  # not compared
SCREEN_W = 1024
TOP = 190
BORDER = 1
CAPTION = 19 - 1
BOX = 18  # SM_CXSIZE: the system box and the minimise box
CLIENT_X, CLIENT_Y = BORDER, BORDER + CAPTION  # the client area in the window


def muldiv(a, b, c):
    """a * b / c rounded to the nearest, halves away from zero."""
    q, r = divmod(a * b, c)
    return q + (1 if 2 * r >= c else 0)


def client_rect(x, y, cx, cy):
    """A template rectangle in dialog units as left, top, right, bottom client pixels."""
    l, t = muldiv(x, BX, 4), muldiv(y, BY, 8)
    return l, t, l + muldiv(cx, BX, 4), t + muldiv(cy, BY, 8)


def client_size():
    return muldiv(241, BX, 4), muldiv(159, BY, 8)


def window_size():
    w, h = client_size()
    return w + 2 * BORDER, h + BORDER + CAPTION + BORDER


def window_left():
    return (SCREEN_W - window_size()[0]) // 2


def read_ppm(path):
    """Width, height and rows of RGB tuples of a binary PPM (P6, maxval 255)."""
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    w, h, body = int(fields[1]), int(fields[2]), data[at + 1:]
    return w, h, [[tuple(body[3 * (y * w + x):3 * (y * w + x) + 3]) for x in range(w)]
                  for y in range(h)]


def write_ppm(path, rows):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (len(rows[0]), len(rows)))
        for row in rows:
            f.write(bytes(v for p in row for v in p))
