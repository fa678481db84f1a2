#!/usr/bin/env python3
"""Writes the MM2 parameter file the front end sends to the mechanics back end.

Usage: make_mm2_parfile.py SOURCE_DIR OUTPUT_FILE

SOURCE_DIR holds the mm2-*.tsv tables (MM2 (1991) values with their type numbers); the output
is the sectioned binary file: int32 header word 0, int32 mark 8, then sections
{int32 id, int32 payload length, payload} ending with section 1. Row sections store the row
count, each int32 column for all rows, then each f64 column for all rows. Little-endian.
"""
import os
import struct
import sys

FORCE_FIELD_ID = 2
NAME_BYTES = 5


def read_tsv(directory, name):
    """Rows of a TSV as dicts; lines starting with '#' are comments, the first other line names the columns."""
    with open(os.path.join(directory, name), encoding="utf-8") as f:
        lines = [ln.rstrip("\n") for ln in f if ln.strip() and not ln.startswith("#")]
    header = lines[0].split("\t")
    rows = []
    for ln in lines[1:]:
        cells = ln.split("\t")
        cells += [""] * (len(header) - len(cells))
        rows.append(dict(zip(header, cells)))
    return rows


def section(sid, payload):
    return struct.pack("<ii", sid, len(payload)) + payload


def columns(rows, int_keys, real_keys):
    """Row-count word, then each integer column, then each real column."""
    out = struct.pack("<i", len(rows))
    for k in int_keys:
        out += struct.pack("<%di" % len(rows), *[int(r[k]) for r in rows])
    for k in real_keys:
        out += struct.pack("<%dd" % len(rows), *[float(r[k]) for r in rows])
    return out


def type_mass_payload(atoms):
    ntypes = max(int(r["type"]) for r in atoms) + 1
    masses = [0.0] * ntypes
    names = [b""] * ntypes
    # The name each type goes by in the file: the table's one column whose title begins with "name".
    name_column = next(k for k in atoms[0] if k.startswith("name"))
    for r in atoms:
        t = int(r["type"])
        masses[t] = float(r["mass"])
        name = r[name_column].encode("ascii")
        if len(name) >= NAME_BYTES:
            raise SystemExit("type %d: name %r does not fit %d bytes" % (t, name, NAME_BYTES))
        names[t] = name
    if names.count(b"H") != 1 or names.count(b"C4") != 1:
        raise SystemExit('exactly one type must be named "H" and one "C4"')
    out = struct.pack("<i", ntypes) + struct.pack("<%dd" % ntypes, *masses)
    for name in names:
        out += name.ljust(NAME_BYTES, b"\0")
    return ntypes, out


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    src, dest = sys.argv[1], sys.argv[2]
    atoms = read_tsv(src, "mm2-atoms.tsv")
    ntypes, type_mass = type_mass_payload(atoms)

    vdw = read_tsv(src, "mm2-vdw.tsv")
    if [int(r["type"]) for r in vdw] != list(range(ntypes)):
        raise SystemExit("mm2-vdw.tsv must list types 0..%d in order" % (ntypes - 1))
    constants = {r["key"]: r for r in read_tsv(src, "mm2-constants.tsv")}
    cubic = float(constants["bond-cubic"]["value_src"])
    angle4 = [r for r in read_tsv(src, "mm2-angle4.tsv") if r["send"] == "1"]
    bend_ints, bend_reals = ["type1", "typec", "type2"], ["Kb", "theta0", "theta1", "theta2"]
    tor_ints, tor_reals = ["type1", "type2", "type3", "type4"], ["V1", "V2", "V3"]

    body = struct.pack("<ii", 0, 8)
    body += section(2, struct.pack("<i", FORCE_FIELD_ID))
    body += section(4, type_mass)
    body += section(21, columns(read_tsv(src, "mm2-bonds.tsv"), ["type1", "type2"],
                                ["Ks", "r0", "r1", "bond_moment"]))
    body += section(22, columns(read_tsv(src, "mm2-angles.tsv"), bend_ints, bend_reals))
    body += section(23, columns(angle4, bend_ints, bend_reals))
    body += section(24, columns(read_tsv(src, "mm2-angle3.tsv"), bend_ints, bend_reals))
    body += section(25, columns(read_tsv(src, "mm2-opbend.tsv"), ["type_centre", "type_oop"],
                                ["Koop"]))
    body += section(27, columns(read_tsv(src, "mm2-torsions.tsv"), tor_ints, tor_reals))
    body += section(28, columns(read_tsv(src, "mm2-torsion4.tsv"), tor_ints, tor_reals))
    body += section(29, columns(vdw, [], ["rstar", "epsilon"]))
    body += section(31, struct.pack("<d", cubic))
    body += section(1, b"")
    with open(dest, "wb") as f:
        f.write(body)


if __name__ == "__main__":
    main()
