#!/usr/bin/env python3
"""Writes examples/bracket.dxf: a small mounting-bracket drawing in ASCII DXF (R12 layout,
with the tables a reader expects) used by the README's demo command."""
import math
import os

out = []


def pair(code, value):
    out.append(f"{code:>3}\n{value}\n")


def section(name):
    pair(0, "SECTION")
    pair(2, name)


def endsec():
    pair(0, "ENDSEC")


def layer(name, color, ltype="CONTINUOUS"):
    pair(0, "LAYER"); pair(2, name); pair(70, 0); pair(62, color); pair(6, ltype)


def line(layer_name, x1, y1, x2, y2):
    pair(0, "LINE"); pair(8, layer_name)
    pair(10, x1); pair(20, y1); pair(30, 0.0); pair(11, x2); pair(21, y2); pair(31, 0.0)


def circle(layer_name, x, y, r):
    pair(0, "CIRCLE"); pair(8, layer_name); pair(10, x); pair(20, y); pair(30, 0.0); pair(40, r)


def arc(layer_name, x, y, r, a0, a1):
    pair(0, "ARC"); pair(8, layer_name); pair(10, x); pair(20, y); pair(30, 0.0)
    pair(40, r); pair(50, a0); pair(51, a1)


def polyline(layer_name, points, closed=True):
    """points: (x, y, bulge) triples."""
    pair(0, "POLYLINE"); pair(8, layer_name); pair(66, 1); pair(70, 1 if closed else 0)
    pair(10, 0.0); pair(20, 0.0); pair(30, 0.0)
    for x, y, b in points:
        pair(0, "VERTEX"); pair(8, layer_name); pair(10, x); pair(20, y); pair(30, 0.0)
        if b:
            pair(42, b)
    pair(0, "SEQEND"); pair(8, layer_name)


def insert(block, x, y, scale=1.0, angle=0.0):
    pair(0, "INSERT"); pair(8, "0"); pair(2, block); pair(10, x); pair(20, y); pair(30, 0.0)
    pair(41, scale); pair(42, scale); pair(50, angle)


section("HEADER")
pair(9, "$ACADVER"); pair(1, "AC1009")
pair(9, "$INSBASE"); pair(10, 0.0); pair(20, 0.0); pair(30, 0.0)
pair(9, "$EXTMIN"); pair(10, -10.0); pair(20, -10.0); pair(30, 0.0)
pair(9, "$EXTMAX"); pair(10, 210.0); pair(20, 130.0); pair(30, 0.0)
endsec()

section("TABLES")
pair(0, "TABLE"); pair(2, "LTYPE"); pair(70, 1)
pair(0, "LTYPE"); pair(2, "CONTINUOUS"); pair(70, 0); pair(3, "Solid line"); pair(72, 65)
pair(73, 0); pair(40, 0.0)
pair(0, "ENDTAB")
pair(0, "TABLE"); pair(2, "LAYER"); pair(70, 4)
layer("0", 7)
layer("OUTLINE", 7)
layer("HOLES", 1)
layer("CENTER", 3)
pair(0, "ENDTAB")
endsec()

section("BLOCKS")
# A bolt hole with its centre cross, inserted at every fixing point.
pair(0, "BLOCK"); pair(8, "0"); pair(2, "BOLT"); pair(70, 0)
pair(10, 0.0); pair(20, 0.0); pair(30, 0.0); pair(3, "BOLT")
circle("HOLES", 0.0, 0.0, 4.0)
line("CENTER", -6.0, 0.0, 6.0, 0.0)
line("CENTER", 0.0, -6.0, 0.0, 6.0)
pair(0, "ENDBLK"); pair(8, "0")
endsec()

section("ENTITIES")
# Outline: a plate with rounded corners (bulge 0.4142 = quarter circle).
r = 10.0
q = math.tan(math.radians(90) / 4)
polyline("OUTLINE", [
    (r, 0.0, 0.0), (200.0 - r, 0.0, q), (200.0, r, 0.0), (200.0, 120.0 - r, q),
    (200.0 - r, 120.0, 0.0), (r, 120.0, q), (0.0, 120.0 - r, 0.0), (0.0, r, q),
])
# Central bore and a slot made of two arcs and two lines.
circle("OUTLINE", 100.0, 60.0, 25.0)
arc("OUTLINE", 60.0, 30.0, 6.0, 90.0, 270.0)
arc("OUTLINE", 140.0, 30.0, 6.0, 270.0, 90.0)
line("OUTLINE", 60.0, 36.0, 140.0, 36.0)
line("OUTLINE", 60.0, 24.0, 140.0, 24.0)
for x, y in [(20.0, 20.0), (180.0, 20.0), (180.0, 100.0), (20.0, 100.0)]:
    insert("BOLT", x, y)
line("CENTER", 65.0, 60.0, 135.0, 60.0)
line("CENTER", 100.0, 25.0, 100.0, 95.0)
endsec()
pair(0, "EOF")

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bracket.dxf")
with open(path, "w", newline="\r\n") as f:
    f.write("".join(out))
print(path)
