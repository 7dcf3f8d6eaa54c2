# The sun's apparent direction, without refraction, as PyEphem computes it: for each
# line "year month day hour minute second east-longitude-degrees latitude-degrees" on
# standard input, a line "east north up".
import math
import sys

import ephem

for line in sys.stdin:
    f = line.split()
    if len(f) != 8:
        continue
    y, mo, d, h, mi, s = (int(v) for v in f[:6])
    obs = ephem.Observer()
    obs.lon = math.radians(float(f[6]))
    obs.lat = math.radians(float(f[7]))
    obs.elevation = 0
    obs.pressure = 0
    obs.date = ephem.Date((y, mo, d, h, mi, s))
    sun = ephem.Sun(obs)
    alt, az = float(sun.alt), float(sun.az)
    print(f"{math.cos(alt) * math.sin(az):.9f} {math.cos(alt) * math.cos(az):.9f} {math.sin(alt):.9f}")
