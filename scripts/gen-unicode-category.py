#!/usr/bin/env python3
"""Writes the two-level Unicode General_Category table (C++ source) from UnicodeData.txt."""
import argparse
import sys

# Category numbers in the order of the Unicode property value list; unassigned code points are Cn (0).
CATEGORIES = ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps",
              "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"]
CODE_POINTS = 0x110000
BLOCK_SIZE = 256


def read_categories(path):
    """One category number per code point; ranges given as <..., First> / <..., Last> pairs are filled."""
    numbers = {name: index for index, name in enumerate(CATEGORIES)}
    table = bytearray(CODE_POINTS)
    range_start = None
    with open(path, encoding="utf-8") as data:
        for line in data:
            fields = line.rstrip("\n").split(";")
            if len(fields) < 3:
                continue
            code, name, category = int(fields[0], 16), fields[1], numbers[fields[2]]
            if name.endswith(", First>"):
                range_start = code
                continue
            first = range_start if name.endswith(", Last>") else code
            range_start = None
            for point in range(first, code + 1):
                table[point] = category
    return table


def build_blocks(table):
    """Splits the table into 256-entry blocks and shares identical ones."""
    blocks, block_of = [], {}
    index = []
    for start in range(0, CODE_POINTS, BLOCK_SIZE):
        block = bytes(table[start:start + BLOCK_SIZE])
        if block not in block_of:
            block_of[block] = len(blocks)
            blocks.append(block)
        index.append(block_of[block])
    return index, blocks


def write_source(out, index, blocks, source_name):
    out.write("// Unicode General_Category of every code point (generated from %s; do not edit).\n"
              % source_name)
    out.write('#include "Files/Support/UnicodeCategory.h"\n\n')
    out.write("#include <cstdint>\n\n")
    out.write("namespace {\n\n")
    out.write("// The block of each run of %d code points.\n" % BLOCK_SIZE)
    out.write("const uint16_t kBlockIndex[%d] = {\n" % len(index))
    for start in range(0, len(index), 16):
        out.write("    " + ", ".join(str(v) for v in index[start:start + 16]) + ",\n")
    out.write("};\n\n")
    out.write("// The category of each code point of a block.\n")
    out.write("const uint8_t kBlocks[%d][%d] = {\n" % (len(blocks), BLOCK_SIZE))
    for block in blocks:
        out.write("    {\n")
        for start in range(0, BLOCK_SIZE, 32):
            out.write("        " + ",".join(str(v) for v in block[start:start + 32]) + ",\n")
        out.write("    },\n")
    out.write("};\n\n")
    out.write("}  // namespace\n\n")
    out.write("int Unicode_GetCategory(uint32_t codePoint)\n{\n")
    out.write("    if (codePoint >= kUnicodeCodePointCount) {\n")
    out.write("        return kUnicodeCategoryUnassigned;\n    }\n")
    out.write("    return kBlocks[kBlockIndex[codePoint / %d]][codePoint %% %d];\n}\n"
              % (BLOCK_SIZE, BLOCK_SIZE))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("unicode_data", help="path of UnicodeData.txt")
    parser.add_argument("output", help="C++ source to write")
    args = parser.parse_args()
    index, blocks = build_blocks(read_categories(args.unicode_data))
    with open(args.output, "w", encoding="utf-8", newline="\n") as out:
        write_source(out, index, blocks, "UnicodeData.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
