#!/usr/bin/env python3
"""Prints the range table of the code points an API key may not hold, as the
C++ lines of kInvisibleRanges in src/base/invisible_characters.cc.

Refused: Default_Ignorable_Code_Point, general categories Cc, Cf, Zl, Zp and
Zs (U+0020 apart), noncharacters and surrogates. Reads Debian's unicode-data
files (scripts/install-deps.sh installs them); pass another folder as the
first argument.
"""
import sys

folder = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
refused = set()

with open(f"{folder}/UnicodeData.txt", encoding="utf-8") as data:
    first = None
    for line in data:
        fields = line.split(";")
        cp, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            first = cp
            continue
        start = first if name.endswith(", Last>") else cp
        first = None
        if category in ("Cc", "Cf", "Zl", "Zp", "Cs") or (category == "Zs" and cp != 0x20):
            refused.update(range(start, cp + 1))

with open(f"{folder}/DerivedCoreProperties.txt", encoding="utf-8") as data:
    for line in data:
        fields = line.split("#")[0].split(";")
        if len(fields) != 2 or fields[1].strip() != "Default_Ignorable_Code_Point":
            continue
        bounds = fields[0].strip().split("..")
        refused.update(range(int(bounds[0], 16), int(bounds[-1], 16) + 1))

refused.update(range(0xD800, 0xE000))
refused.update(range(0xFDD0, 0xFDF0))
for plane in range(17):
    refused.update((plane << 16 | 0xFFFE, plane << 16 | 0xFFFF))

ranges = []
for cp in sorted(refused):
    if ranges and ranges[-1][1] == cp - 1:
        ranges[-1][1] = cp
    else:
        ranges.append([cp, cp])
for low, high in ranges:
    print(f"    {{0x{low:04X}, 0x{high:04X}}},")
