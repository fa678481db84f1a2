#!/usr/bin/env python3
"""Writes the PELMO edition's installation files from the published parameter tables.

  runfiles/amber3.par   binary atom-type file (little-endian): word 0, the mark 8, section 4
                        (AtomTypeMass: type count, one double mass per type, 5-byte names), end
                        section 1
  runfiles/default.abp  PELMO/1 and PELMO/2 parameter table (name and 14 numbers per record)
  pelmo3/default.abp    PELMO/3 parameter table ("RM1" header, name and 12 numbers per record);
                        the back end reads it from the job's working directory

Usage: make_pelmo_files.py PARAMETER_DIR   (the directory of cndo2.tsv, indo.tsv,
cnindo-cndo2-indo.tsv and nddo-rm1.tsv).  The type table below is the one the front end's
type picker (src/frontend/pelmo_types.cpp) uses; keep the two in the same order.
"""
import os
import struct
import sys

# index order = type number; (name, element symbol, atomic number, mass, what it stands for)
TYPES = [
    ("H", "H", 1, 1.008, "hydrogen"),
    ("CT", "C", 6, 12.011, "carbon with 4 neighbours (sp3)"),
    ("C", "C", 6, 12.011, "carbon with 3 neighbours (sp2)"),
    ("C1", "C", 6, 12.011, "carbon with 1 or 2 neighbours (sp)"),
    ("N3", "N", 7, 14.007, "nitrogen with 3 neighbours (amine, amide, aromatic NH)"),
    ("N2", "N", 7, 14.007, "nitrogen with 2 neighbours (imine, aromatic N, sp2)"),
    ("N1", "N", 7, 14.007, "nitrogen with 1 neighbour (nitrile, sp)"),
    ("N4", "N", 7, 14.007, "nitrogen with 4 neighbours (ammonium)"),
    ("OH", "O", 8, 15.999, "oxygen with 2 neighbours (hydroxyl, ether, water)"),
    ("O", "O", 8, 15.999, "oxygen with 1 neighbour (carbonyl, sp2)"),
    ("F", "F", 9, 18.998, "fluorine"),
    ("S2", "S", 16, 32.06, "sulphur with 2 neighbours (thiol, sulphide)"),
    ("S1", "S", 16, 32.06, "sulphur with 1 neighbour (thione)"),
    ("S4", "S", 16, 32.06, "sulphur with 3 or 4 neighbours (sulphoxide, sulphone)"),
    ("P3", "P", 15, 30.974, "phosphorus with 3 neighbours (phosphine)"),
    ("P4", "P", 15, 30.974, "phosphorus with 4 neighbours (phosphate, phosphonium)"),
    ("CL", "Cl", 17, 35.45, "chlorine"),
    ("BR", "Br", 35, 79.904, "bromine"),
    ("I", "I", 53, 126.904, "iodine"),
]


# Isolated-atom energies of PELMO/1 and PELMO/2 (eV), by element: no public source gives them, so
# they are each isolated atom's own SCF energy as our back end computes it (orlopelmo, UHF, the
# ground-state multiplicity: H 2, C 3, N 4, O 3, F 2, P 4, S 3, Cl 2), its total energy in
# kcal/mol divided by 23.061, the factor by which the back end turns them into kcal/mol; an
# isolated atom then has binding energy 0. Recompute them when the CNDO/INDO parameters change.
ISOLATED_ATOM_ENERGY = {
    "H": ("-17.3799286327", "-17.3799286327"),
    "C": ("-167.7527406979", "-161.4931880231"),
    "N": ("-301.4073993251", "-290.4223631286"),
    "O": ("-492.0209554816", "-470.5276227290"),
    "F": ("-749.6284652476", "-714.4804065575"),
    "P": ("-184.9390484329", "-184.9390484329"),
    "S": ("-292.9446633195", "-292.9446633195"),
    "Cl": ("-436.6403436049", "-436.6403436049"),
}
# Heat terms: the experimental heats of formation of the gaseous atoms (kcal/mol), the values
# MOPAC uses as EHEAT (nddo-rm1.tsv).
ATOM_HEAT_OF_FORMATION = {"H": "52.102", "C": "170.89", "N": "113.0", "O": "59.559", "F": "18.89", "P": "75.57",
                          "S": "66.4", "Cl": "28.99"}


def read_tsv(path):
    rows = {}
    header = None
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            if header is None:
                header = cols
                continue
            rows[cols[1]] = dict(zip(header, cols))
    return rows


def write_type_file(path):
    names = b"".join(name.encode().ljust(5, b"\0") for name, *_ in TYPES)
    masses = b"".join(struct.pack("<d", mass) for _, _, _, mass, _ in TYPES)
    payload = struct.pack("<i", len(TYPES)) + masses + names
    data = struct.pack("<ii", 0, 8) + struct.pack("<ii", 4, len(payload)) + payload + struct.pack("<ii", 1, 0)
    with open(path, "wb") as f:
        f.write(data)


def write_cindo(path, pdir):
    cndo = read_tsv(os.path.join(pdir, "cndo2.tsv"))
    indo = read_tsv(os.path.join(pdir, "indo.tsv"))
    book = read_tsv(os.path.join(pdir, "cnindo-cndo2-indo.tsv"))
    out = [
        "# PELMO/1 (CNDO/2) and PELMO/2 (INDO) parameters by atom type.",
        "# One record per line: type name, then 14 numbers:",
        "#   xs xp xd (Slater exponents, 1/bohr)  hs hp hd (-(I+A)/2, eV)  beta (eV)  g2 g1 (INDO F2 and G1, hartree)",
        "#   two unused numbers  eisolCNDO eisolINDO (isolated-atom energies, eV)  h (atomic heat of formation, kcal/mol)",
        "# A record named \"-NAME\" would hold the capping-atom variant of type NAME; none is given (no published",
        "# values exist for a capping pseudo-atom), so a capping atom stops the job with its own message.",
        "# Sources: J.A. Pople, G.A. Segal 1966 (CNDO/2), D.P. Santry, G.A. Segal 1967 (Na-Cl),",
        "#   J.A. Pople, D.L. Beveridge, P.A. Dobosh 1967 (INDO), as tabulated in MolDS 0.4.0 (cndo2.tsv, indo.tsv);",
        "#   P, and the INDO G1/F2 of oxygen (MolDS repeats nitrogen's), from Pople & Beveridge 1970, Appendix A.",
        "#   S, Cl and P have no INDO G1/F2 (INDO is defined for H-F): 0, which PELMO/2 reports.",
        "#   Br and I have no published CNDO/2 or INDO values: their types have no record here.",
        "# eisolCNDO, eisolINDO: no public source gives them; each is the isolated atom's own PELMO/1 or PELMO/2",
        "#   energy as orlopelmo computes it (UHF, ground-state multiplicity), in kcal/mol divided by 23.061.",
        "# h: the experimental heat of formation of the gaseous atom (MOPAC's EHEAT).",
    ]
    for name, sym, z, _, what in TYPES:
        src = cndo.get(sym) or book.get(sym)
        if src is None:
            out.append("# %-4s (%s): no published values" % (name, what))
            continue
        g = indo.get(sym) or book.get(sym)
        if sym in ("O", "P"):
            g = book[sym]
        eisol = ISOLATED_ATOM_ENERGY[sym]
        vals = [src["xs"], src["xp"], src["xd"], src["hs"], src["hp"], src["hd"], src["beta"], g["g2"], g["g1"],
                "0", "0", eisol[0], eisol[1], ATOM_HEAT_OF_FORMATION[sym]]
        out.append("%-4s %s  # %s" % (name, " ".join(vals), what))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_rm1(path, pdir):
    rm1 = read_tsv(os.path.join(pdir, "nddo-rm1.tsv"))
    cols = ["Uss", "Upp", "Udd", "betaS", "betaP", "betaD", "zetaS", "zetaP", "zetaD", "alpha", "EISOL", "EHEAT"]
    out = [
        "RM1  PELMO/3 parameters by atom type",
        "# One record per line: type name, then 12 numbers: Uss Upp Udd (eV) betaS betaP betaD (eV)",
        "#   zetaS zetaP zetaD (1/bohr) alpha (1/A) EISOL (eV) EHEAT (kcal/mol)",
        "# Source: RM1, G.B. Rocha, R.O. Freire, A.M. Simas, J.J.P. Stewart, J. Comput. Chem. 27, 1101 (2006),",
        "#   values as in MOPAC (nddo-rm1.tsv); EISOL computed from them as MOPAC does; EHEAT experimental.",
        "# The one-centre integrals and multipole terms (Gss ... and slots 20-24) come from the element rows that",
        "# the front end sends. No capping-atom (\"-NAME\") records: a capping atom stops the job with its message.",
    ]
    for name, sym, z, _, what in TYPES:
        row = rm1[sym]
        out.append("%-4s %s  # %s" % (name, " ".join(row[c] for c in cols), what))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    pdir = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/data/parameters"
    here = os.path.dirname(os.path.abspath(__file__))
    write_type_file(os.path.join(here, "runfiles", "amber3.par"))
    write_cindo(os.path.join(here, "runfiles", "default.abp"), pdir)
    write_rm1(os.path.join(here, "pelmo3", "default.abp"), pdir)


if __name__ == "__main__":
    main()
