#!/usr/bin/env python3
"""Writes slater_coulomb_tables.cpp: the coefficient tables of the Coulomb integral between two
normalised Slater s densities, for every pair of principal quantum numbers 1 <= nA <= nB <= 5.

    python3 src/semiempirical/integrals/gen_slater_coulomb_tables.py

rewrites the table file beside this script (pass another path to write elsewhere, or --check to
run the self-checks only). The output is deterministic and committed with this script.

The integral is J = S / (K R) with S = sum over cells (i, j) of alpha^i beta^j c_ij, where
alpha = (zta + ztb) R, beta = (zta - ztb) R and each c_ij is an integer combination of products
A_p(alpha) B_q(beta) of the auxiliary integrals; cell (0, 0) holds the constant K. The derivative
table gives dJ/dR = S' / (K R^2) in the same form.

Construction, in exact rational arithmetic (Python integers and fractions):
  1. The seed is 64 R J for two 1s densities (K = 64), collected by powers of alpha and beta.
  2. Written in u = alpha + beta = 2 zta R and v = alpha - beta = 2 ztb R, divided by u^3 v^3,
     differentiated 2nA - 2 times by -d/du and 2nB - 2 times by -d/dv, where the auxiliary
     integrals follow alpha = (u + v)/2 and beta = (u - v)/2 (dA_p/du = dA_p/dv = -A_(p+1)/2,
     dB_q/du = -B_(q+1)/2, dB_q/dv = +B_(q+1)/2), then multiplied by 2^(2nA + 2nB - 4) u^(2nA+1)
     v^(2nB+1) and expanded back into alpha and beta. r^(2n-2) e^(-2 zeta r) is the (2n-2)-th
     derivative of e^(-2 zeta r) by -2 zeta, so this is the value table of the pair, with every
     coefficient an integer and the constant K = (2nA)! (2nB)! 4^(nA+nB).
  3. The derivative table is the image of the value table under alpha d/dalpha + beta d/dbeta - 1
     with dA_p/dalpha = -A_(p+1) and dB_q/dbeta = -B_(q+1), since R dS/dR - S = K R^2 dJ/dR.
"""

import sys
from fractions import Fraction
from math import comb, factorial
from pathlib import Path

# 64 R J_11: cell (i, j) -> {(p, q): coefficient}; the constant sits under the key None.
SEED = {
    (0, 0): {None: 64},
    (1, 0): {(0, 0): -32},
    (2, 0): {(0, 0): -16},
    (1, 1): {(0, 0): 16, (0, 1): 32},
    (3, 0): {(0, 1): -4, (1, 0): -4},
    (2, 1): {(0, 0): 16, (0, 1): 4, (1, 0): -12},
    (1, 2): {(0, 0): 16, (0, 1): 4, (1, 0): -12},
    (0, 3): {(0, 1): -4, (1, 0): -4},
    (4, 0): {(0, 2): 1, (2, 0): -1},
    (3, 1): {(0, 2): 2, (2, 0): -2},
    (1, 3): {(0, 2): -2, (2, 0): 2},
    (0, 4): {(0, 2): -1, (2, 0): 1},
}

PAIRS = [(a, b) for a in range(1, 6) for b in range(a, 6)]

# (non-zero cells with the constant cell, products) of every value and derivative table.
EXPECTED = {
    (1, 1): ((12, 22), (18, 50)),
    (1, 2): ((25, 116), (34, 207)),
    (1, 3): ((44, 356), (53, 538)),
    (1, 4): ((65, 752), (76, 1065)),
    (1, 5): ((90, 1405), (103, 1849)),
    (2, 2): ((43, 275), (53, 450)),
    (2, 3): ((61, 743), (76, 1046)),
    (2, 4): ((90, 1391), (103, 1838)),
    (2, 5): ((119, 2333), (134, 2929)),
    (3, 3): ((89, 1077), (103, 1520)),
    (3, 4): ((113, 2230), (134, 2873)),
    (3, 5): ((152, 3553), (169, 4328)),
    (4, 4): ((151, 2668), (169, 3537)),
    (4, 5): ((181, 4934), None),
    (5, 5): ((229, 5420), None),
}


def add(d, key, c):
    v = d.get(key, 0) + c
    if v:
        d[key] = v
    else:
        d.pop(key, None)


def value_table(nA, nB):
    # Terms c u^a v^b A_p B_q under the key (a, b, (p, q)); a and b start lowered by 3.
    terms = {}
    for (i, j), cell in SEED.items():
        for s in range(i + 1):
            for r in range(j + 1):
                c0 = Fraction(comb(i, s) * comb(j, r) * (-1) ** (j - r), 2 ** (i + j))
                a, b = s + r, (i - s) + (j - r)
                for prod, c in cell.items():
                    add(terms, (a - 3, b - 3, prod), c0 * c)

    def step(terms, in_u):
        out = {}
        for (a, b, prod), c in terms.items():
            e = a if in_u else b
            if e:
                add(out, (a - 1, b, prod) if in_u else (a, b - 1, prod), -e * c)
            if prod is not None:
                p, q = prod
                add(out, (a, b, (p + 1, q)), c / 2)
                add(out, (a, b, (p, q + 1)), c / 2 if in_u else -c / 2)
        return out

    for _ in range(2 * nA - 2):
        terms = step(terms, True)
    for _ in range(2 * nB - 2):
        terms = step(terms, False)

    scale = 2 ** (2 * nA + 2 * nB - 4)
    cells = {}
    for (a, b, prod), c in terms.items():
        a += 2 * nA + 1
        b += 2 * nB + 1
        assert a >= 0 and b >= 0
        c *= scale
        for s in range(a + 1):
            for r in range(b + 1):
                cell = cells.setdefault((s + r, (a - s) + (b - r)), {})
                add(cell, prod, c * comb(a, s) * comb(b, r) * (-1) ** (b - r))
    table = {}
    for key, cell in cells.items():
        if cell:
            assert all(c.denominator == 1 for c in cell.values())
            table[key] = {p: int(c) for p, c in cell.items()}
    return table


def derivative_table(value):
    out = {}
    for (i, j), cell in value.items():
        for prod, c in cell.items():
            if prod is None:
                add(out.setdefault((0, 0), {}), None, -c)
                continue
            p, q = prod
            add(out.setdefault((i, j), {}), prod, (i + j - 1) * c)
            add(out.setdefault((i + 1, j), {}), (p + 1, q), -c)
            add(out.setdefault((i, j + 1), {}), (p, q + 1), -c)
    return {k: v for k, v in out.items() if v}


def counts(table):
    return len(table), sum(1 for cell in table.values() for p in cell if p is not None)


def check(nA, nB, value, deriv):
    K = factorial(2 * nA) * factorial(2 * nB) * 4 ** (nA + nB)
    assert value[(0, 0)] == {None: K} and deriv[(0, 0)] == {None: -K}
    want_v, want_d = EXPECTED[(nA, nB)]
    assert counts(value) == want_v, (nA, nB, counts(value))
    if want_d:
        assert counts(deriv) == want_d, (nA, nB, counts(deriv))
    top = 2 * (nA + nB)
    for table, extra in ((value, 0), (deriv, 1)):
        for (i, j), cell in table.items():
            assert i + j <= top + extra
            for prod in cell:
                if prod is not None:
                    assert i + j - 3 <= sum(prod) <= i + j - 1
                    assert max(prod) <= top - 2 + extra
        for cell in table.values():
            for c in cell.values():
                assert int(float(c)) == c, "coefficient not exact as a double"
    # Cell (1, 0) of the value table.
    assert value[(1, 0)] == {(0, 0): Fraction(-K * (nA + nB), 4 * nA * nB)}


def anchors(tables):
    v11, d11 = tables[(1, 1)]
    assert v11 == {k: dict(c) for k, c in SEED.items()}
    assert d11[(5, 0)] == {(1, 2): -1, (3, 0): 1}
    assert d11[(2, 2)] == {(0, 1): -16, (0, 2): -4, (1, 0): -16, (1, 1): 8, (2, 0): 12}
    v44, d44 = tables[(4, 4)]
    assert v44[(0, 3)] == {(0, 0): -59454259200, (0, 1): 237817036800, (1, 0): 59454259200,
                           (1, 1): -475634073600}
    assert d44[(1, 1)] == {(0, 0): 951268147200, (0, 1): 3805072588800}
    v45, _ = tables[(4, 5)]
    assert v45[(0, 1)] == {(0, 0): -479439146188800}
    assert v45[(1, 1)] == {(0, 0): 7610145177600 * 28, (0, 1): -7610145177600 * 421,
                           (1, 0): -7610145177600 * 46}
    v55, _ = tables[(5, 5)]
    assert v55[(0, 10)] == {(0, 7): -22 * 21139292160, (0, 8): -15 * 21139292160,
                            (1, 6): 14 * 21139292160, (1, 7): 36 * 21139292160,
                            (1, 8): 30 * 21139292160, (2, 6): -21 * 21139292160,
                            (3, 6): 14 * 21139292160}
    assert (10, 10) not in v55 and (0, 1) not in v55


def cxx_table(name, table):
    cells = sorted((k for k in table if k != (0, 0)), key=lambda k: (k[0], k[1]))
    prods, coefs, cell_rows = [], [], []
    for i, j in cells:
        cell = table[(i, j)]
        keys = sorted(cell)
        cell_rows.append(f"{{{i}, {j}, {len(keys)}}}")
        for p, q in keys:
            prods.append(str(20 * p + q))
            coefs.append(repr(float(cell[(p, q)])))

    def block(items, per_line):
        lines = []
        for k in range(0, len(items), per_line):
            lines.append("    " + ", ".join(items[k:k + per_line]) + ",")
        return "\n".join(lines)

    out = []
    out.append(f"constexpr SlaterCoulombCell {name}Cells[] = {{\n{block(cell_rows, 8)}\n}};")
    out.append(f"constexpr uint16_t {name}Products[] = {{\n{block(prods, 16)}\n}};")
    out.append(f"constexpr double {name}Coefficients[] = {{\n{block(coefs, 5)}\n}};")
    return "\n".join(out), len(cells)


def main():
    args = sys.argv[1:]
    only_check = "--check" in args
    args = [a for a in args if a != "--check"]
    target = Path(args[0]) if args else Path(__file__).with_name("slater_coulomb_tables.cpp")

    tables = {}
    for nA, nB in PAIRS:
        v = value_table(nA, nB)
        tables[(nA, nB)] = (v, derivative_table(v))
        check(nA, nB, *tables[(nA, nB)])
    anchors(tables)
    if only_check:
        print("tables check out")
        return

    parts = [
        "// Generated by gen_slater_coulomb_tables.py (beside this file); do not edit by hand.",
        "// Rerun: python3 src/semiempirical/integrals/gen_slater_coulomb_tables.py",
        "#include \"semiempirical/integrals/slater_coulomb_tables.hpp\"",
        "",
        "namespace {",
        "",
    ]
    entries = []
    for nA, nB in PAIRS:
        v, d = tables[(nA, nB)]
        names = []
        for kind, table in (("Value", v), ("Derivative", d)):
            name = f"k{nA}{nB}{kind}"
            text, ncells = cxx_table(name, table)
            parts.append(f"// ({nA},{nB}) {kind.lower()} table: {counts(table)[1]} products.")
            parts.append(text)
            parts.append("")
            K = table[(0, 0)][None]
            diagonals = 2 * (nA + nB) + 1 + (kind == "Derivative")
            names.append(f"{{{repr(float(K))}, {diagonals}, {ncells}, {name}Cells, "
                         f"{name}Products, {name}Coefficients}}")
        entries.append(f"    {{{nA}, {nB},\n     {names[0]},\n     {names[1]}}},")
    parts.append("}  // namespace")
    parts.append("")
    parts.append("const SlaterCoulombPairTables kSlaterCoulombTables[15] = {")
    parts.extend(entries)
    parts.append("};")
    parts.append("")
    target.write_text("\n".join(parts))
    print(f"wrote {target}")


if __name__ == "__main__":
    main()
