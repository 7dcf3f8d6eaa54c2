#!/usr/bin/env python3
"""DWG drawings against their DXF twins: pwrfdump of each must give the same placements as
an unordered set, and the same views, with coordinates to 1e-6 relative. Levels and
element numbers are left out (DWG levels are layer numbers, DXF levels follow the file),
and so is a text's character width (the DWG reader applies the width factor).

    dwg_twins.py PWRFDUMP DXF2DWG TESTDATA RDPWRF_TESTS_DIR
Pairs: the sample DWG drawings with their DXF twins, and drawings dxf2dwg writes from DXF
drawings (the samples named below and the drawings in RDPWRF_TESTS_DIR). Exit status: 0
when every pair agrees, 1 on a difference, 77 (skipped) when a sample is missing and the
rest agree."""
import os
import re
import subprocess
import sys
import tempfile

NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:e[-+]?\d+)?")
PLACEMENT = re.compile(r"^\d+ [a-z]")


def dump(pwrfdump, path, *options):
    run = subprocess.run([pwrfdump, *options, path], capture_output=True, text=True, timeout=300)
    if run.returncode < 0:
        raise SystemExit(f"pwrfdump crashed on {path}")
    return run.stdout.splitlines()


def shape(line, colours=True):
    line = re.sub(r" #\d+", "", line)
    if not colours:
        line = re.sub(r" color=\d+", "", line)
    line = re.sub(r" level=\d+", "", line)
    if " text " in line:
        line = re.sub(r" w=\S+", "", line)
    numbers = [float(n) for n in NUMBER.findall(line)]
    skeleton = NUMBER.sub("#", line)
    return skeleton, numbers


def same_numbers(a, b):
    if len(a) != len(b):
        return False
    return all(abs(x - y) <= 1e-6 * max(abs(x), abs(y)) + 1e-3 for x, y in zip(a, b))


def compare(lines_a, lines_b, colours=True):
    """Differences between two multisets of lines, as text; empty when they agree."""
    a = [shape(l, colours) for l in lines_a]
    b = [shape(l, colours) for l in lines_b]
    key = lambda s: (s[0], [float(f"{n:.3g}") for n in s[1]])
    a.sort(key=key)
    b.sort(key=key)
    if len(a) != len(b):
        return f"{len(a)} lines against {len(b)}"
    for x, y in zip(a, b):
        if x[0] != y[0] or not same_numbers(x[1], y[1]):
            return f"{x} against {y}"
    return ""


def check(pwrfdump, dwg, dxf, sample=False):
    """A sample pair must place something and agree in colours. The colours of a twin that
    dxf2dwg writes are not compared: an entity on a layer its DXF drawing does not list has
    colour 1 there, while dxf2dwg puts it on a layer it lists (or on a layer 0 of colour
    7 it adds). dxf2dwg copies the DXF drawing's own viewport entries and adds none, but
    fills the groups an entry lacks with defaults, while the DXF reader makes a view only
    of an *ACTIVE entry that has all its view groups: of a bare entry (gdal/ocs2wcs1.dxf)
    the twin has a view and the DXF drawing none. Views are compared where the DXF
    drawing has one, and always for the samples."""
    failures = []
    colours = sample
    placements = [l for l in dump(pwrfdump, dwg) if PLACEMENT.match(l) or l.startswith("elements:")]
    twin = [l for l in dump(pwrfdump, dxf) if PLACEMENT.match(l) or l.startswith("elements:")]
    if sample and not placements:
        failures.append(f"{dwg}: no placements")
    diff = compare(placements, twin, colours)
    if diff:
        failures.append(f"{dwg} vs {dxf}: placements differ: {diff}")
    views = [l for l in dump(pwrfdump, dwg, "--views") if l.startswith("view ")]
    twin_views = [l for l in dump(pwrfdump, dxf, "--views") if l.startswith("view ")]
    diff = compare(views, twin_views) if twin_views or sample else ""
    if diff:
        failures.append(f"{dwg} vs {dxf}: views differ: {diff}")
    return failures


def main():
    pwrfdump, dxf2dwg, testdata, cases = sys.argv[1:5]
    pairs = [
        ("dwg/libredwg/r11/entities-2d.dwg", "dxf/libredwg/r11/entities-2d.dxf"),
        ("dwg/libredwg/r10/entities.dwg", "dxf/libredwg/r10/entities.dxf"),
    ]
    failures = []
    missing = []
    for dwg, dxf in pairs:
        dwg, dxf = os.path.join(testdata, dwg), os.path.join(testdata, dxf)
        absent = [p for p in (dwg, dxf) if not os.path.exists(p)]
        if absent:
            missing += absent
            continue
        failures += check(pwrfdump, dwg, dxf, True)
    twins = [os.path.join(testdata, "dxf", p) for p in (
        "ezdxf/ASCII_R12.dxf", "ezdxf/POLI-ALL210_12.DXF", "gdal/3dface.dxf", "gdal/ocs2wcs1.dxf", "gdal/polyline_smooth.dxf", "gdal/text-block-transform.dxf",
        "gdal/block-insert-order.dxf", "generated/gen_r12_3d_mix.dxf")]
    twins += sorted(os.path.join(cases, n) for n in os.listdir(cases) if n.endswith(".dxf"))
    with tempfile.TemporaryDirectory() as scratch:
        for dxf in twins:
            if not os.path.exists(dxf):
                missing.append(dxf)
                continue
            dwg = os.path.join(scratch, os.path.basename(dxf)[:-4] + ".dwg")
            made = subprocess.run([dxf2dwg, dxf, dwg], capture_output=True, text=True)
            if made.returncode != 0:
                failures.append(f"dxf2dwg {dxf}: {made.stderr.strip()}")
                continue
            failures += check(pwrfdump, dwg, dxf)
    for f in failures:
        print(f)
    if missing:
        print("skipped: these sample drawings are missing, and their pairs were not compared:")
        for m in missing:
            print(f"  {m}")
    if failures:
        return 1
    return 77 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
