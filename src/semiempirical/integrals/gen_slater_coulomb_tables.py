#!/usr/bin/env python3
"""Writes slater_coulomb_tables.cpp: the coefficient tables of the Coulomb integral between two
normalised Slater s densities, for every pair of principal quantum numbers 1 <= nA <= nB <= 5.

    python3 src/semiempirical/integrals/gen_slater_coulomb_tables.py

rewrites the table file beside this script (pass another path to write elsewhere). The output is
deterministic and committed with this script;

    python3 src/semiempirical/integrals/gen_slater_coulomb_tables.py --check

regenerates both files in memory, runs the self-checks and fails unless the files beside this
script (or at the path given) are byte for byte what it generates.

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

It also writes slater_coulomb_series.cpp: two other forms of the same S / K, exact images of the
value table, for the regions where the sum of the table cancels too much to keep full precision.
  - The expansion about R = 0: A_p(alpha) = e^-alpha sum_m p!/m! alpha^(m-p-1) and B_q(beta) =
    sum_j 2 (-beta)^j / (j! (q+j+1)) (j of the parity of q) turn S / K into a sum of terms
    c alpha^E beta^F with E + F = d >= 0 (E may be negative, as |beta| <= alpha makes it harmless),
    kept up to d = SERIES_DEGREE: S / K = sum over d of alpha^d h_d(t), t = beta / alpha, with h_d
    a polynomial in t. Since S / K is homogeneous of degree d in each part, the derivative form is
    sum over d of (d - 1) alpha^d h_d(t).
  - The exponential form: with B_q(beta) = e^beta sum_k q!/k! (-1)^k beta^(k-q-1)
    - e^-beta sum_k q!/k! beta^(k-q-1), S / K = 1 + e^-v L_v + e^-u L_u, u = alpha + beta,
    v = alpha - beta, with L_v and L_u finite sums of c alpha^i beta^j (i, j of either sign).
"""

import sys
from fractions import Fraction
from decimal import Decimal, localcontext
from math import comb, factorial, gcd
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
                    assert sum(prod) <= top - 1  # the product triangle the evaluator forms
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


SERIES_DEGREE = 64  # at most kMaxSeriesDegree of slater_coulomb.cpp
SERIES_STEPS = 8  # alpha up to 4 in steps of 1/2


def series_form(table, K, D=SERIES_DEGREE):
    """S / K as {(E, F): Fraction}, every term of total degree E + F <= D."""
    def a_series(p):
        out = {}
        for e in range(-p - 1, D + 1):
            c = sum(Fraction((-1) ** (e + p + 1 - m) * factorial(p), factorial(m) * factorial(e + p + 1 - m))
                    for m in range(p + 1) if e + p + 1 - m >= 0)
            if c:
                out[e] = c
        return out

    def b_series(q):
        return {f: Fraction(2 * (-1) ** f, factorial(f) * (q + f + 1)) for f in range(q % 2, D + 1, 2)}

    def lcm(x, y):
        return x * y // gcd(x, y)

    groups, constant = {}, 0
    for (i, j), cell in table.items():
        for prod, c in cell.items():
            if prod is None:
                constant += c
            else:
                groups.setdefault(prod, []).append((i, j, c))
    # Each group's series over its own denominator; the sum over one common denominator, in
    # integers.
    series = {}
    for p, q in groups:
        a, b = a_series(p), b_series(q)
        den = 1
        for v in list(a.values()) + list(b.values()):
            den = lcm(den, v.denominator)
        series[(p, q)] = (a, b, den)
    common = K
    for _, _, den in series.values():
        common = lcm(common, den * den * K)
    S = {(0, 0): constant * (common // K)} if constant else {}
    for (p, q), terms in sorted(groups.items()):
        a, b, den = series[(p, q)]
        scale = common // (den * den * K)
        ai = sorted((e, int(v * den)) for e, v in a.items())
        bi = sorted((f, int(v * den)) for f, v in b.items())
        acc = {}
        for i, j, c in terms:
            for e, av in ai:
                E = e + i
                if D - E < j:
                    continue
                cav = c * av
                for f, bv in bi:
                    F = f + j
                    if E + F > D:
                        break
                    acc[(E, F)] = acc.get((E, F), 0) + cav * bv
        for key, v in acc.items():
            if v:
                S[key] = S.get(key, 0) + v * scale
    S = {k: Fraction(v, common) for k, v in S.items() if v}
    # S = K R J vanishes at R = 0 and every part of negative total degree cancels.
    assert all(e + f > 0 for e, f in S), "terms of degree <= 0 left"
    return S


def exponential_form(table, K):
    """(L_v, L_u) as {(i, j): Fraction}: S / K = 1 + e^-v L_v + e^-u L_u."""
    Lv, Lu = {}, {}
    for (i, j), cell in table.items():
        for prod, c in cell.items():
            if prod is None:
                assert c == K
                continue
            p, q = prod
            for m in range(p + 1):
                for k in range(q + 1):
                    w = c * (factorial(p) // factorial(m)) * (factorial(q) // factorial(k))
                    key = (i + m - p - 1, j + k - q - 1)
                    Lv[key] = Lv.get(key, 0) + (-1) ** k * w
                    Lu[key] = Lu.get(key, 0) - w
    clean = lambda L: {k: Fraction(v, K) for k, v in L.items() if v}
    return clean(Lv), clean(Lu)


def ld(x):
    """A Fraction as a long double literal of 24 significant digits."""
    if x == 0:
        return "0.0L"
    with localcontext() as ctx:
        ctx.prec = 24
        d = Decimal(x.numerator) / Decimal(x.denominator)
    return f"{d:.23e}L"


def check_forms(nA, nB, table, K, S, Lv, Lu):
    # Both forms against the table itself at a few points, in 50-digit arithmetic.
    from mpmath import mp, mpf, exp, factorial as mfact
    mp.dps = 80
    for za, zb, R in ((1.3, 0.7, 0.9), (2.0, 0.5, 1.6), (1.1, 1.0, 1.9)):
        al, be = mpf(za + zb) * R, mpf(za - zb) * R
        n = 2 * (nA + nB) + 1
        A = [exp(-al) / al]
        for k in range(1, n):
            A.append((k * A[-1] + exp(-al)) / al)
        B = [2 * sum((-be) ** j / (mfact(j) * (k + j + 1)) for j in range(k % 2, 120, 2)) for k in range(n)]
        want = sum(al ** i * be ** j * sum(c * (1 if p is None else A[p[0]] * B[p[1]]) for p, c in cell.items())
                   for (i, j), cell in table.items()) / K
        t = be / al
        series = sum(mpf(c.numerator) / c.denominator * al ** (e + f) * t ** f for (e, f), c in S.items())
        expo = 1 + exp(-(al - be)) * sum(mpf(c.numerator) / c.denominator * al ** i * be ** j for (i, j), c in Lv.items()) \
            + exp(-(al + be)) * sum(mpf(c.numerator) / c.denominator * al ** i * be ** j for (i, j), c in Lu.items())
        assert abs(series / want - 1) < 1e-20, (nA, nB, za, zb, R, series, want)
        assert abs(expo / want - 1) < 1e-30, (nA, nB, za, zb, R, expo, want)


def cxx_series(nA, nB, S, Lv, Lu):
    name = f"k{nA}{nB}"
    D = SERIES_DEGREE
    lows, counts, coefs = [], [], []
    for d in range(D + 1):
        fs = [f for (e, f) in S if e + f == d]
        if not fs:
            lows.append("0")
            counts.append("0")
            continue
        lo, hi = min(fs), max(fs)
        lows.append(str(lo))
        counts.append(str(hi - lo + 1))
        coefs.extend(ld(S.get((d - f, f), Fraction(0))) for f in range(lo, hi + 1))
    # The degree that keeps the truncation below 1e-22 of the scale of R J and R^2 dJ/dR for
    # alpha up to 0.5, 1, ..., 4: the rest of the series bounded by sum over d of
    # d alpha^d sum |c| (|t| <= 1).
    bound = [0] * (D + 1)
    for (e, f), c in S.items():
        bound[e + f] += abs(c)
    degrees = []
    for step in range(1, SERIES_STEPS + 1):
        a = Fraction(step, 2)
        need = D
        while need > 1 and sum((d + 1) * a ** d * bound[d] for d in range(need, D + 1)) < Fraction(1, 10 ** 22):
            need -= 1
        assert need < D, (nA, nB, step)
        degrees.append(str(need))
    keys = sorted(set(Lv) | set(Lu))
    mono = [f"{{{i}, {j}, {ld(Lv.get((i, j), Fraction(0)))}, {ld(Lu.get((i, j), Fraction(0)))}}}" for i, j in keys]

    def block(items, per_line):
        return "\n".join("    " + ", ".join(items[k:k + per_line]) + "," for k in range(0, len(items), per_line))

    text = "\n".join([
        f"constexpr int8_t {name}Low[] = {{\n{block(lows, 20)}\n}};",
        f"constexpr uint8_t {name}Count[] = {{\n{block(counts, 20)}\n}};",
        f"constexpr long double {name}Series[] = {{\n{block(coefs, 3)}\n}};",
        f"constexpr SlaterCoulombMonomial {name}Exponential[] = {{\n{block(mono, 1)}\n}};",
    ])
    entry = (f"    {{{nA}, {nB}, {{{D}, {{{', '.join(degrees)}}}, {name}Low, {name}Count, {name}Series}}, "
             f"{{{len(keys)}, {name}Exponential}}}},")
    return text, entry


def series_text(tables):
    parts = [
        "// Generated by gen_slater_coulomb_tables.py (beside this file); do not edit by hand.",
        "// Rerun: python3 src/semiempirical/integrals/gen_slater_coulomb_tables.py",
        "#include \"semiempirical/integrals/slater_coulomb_series.hpp\"",
        "",
        "namespace {",
        "",
    ]
    entries = []
    for nA, nB in PAIRS:
        v, _ = tables[(nA, nB)]
        K = factorial(2 * nA) * factorial(2 * nB) * 4 ** (nA + nB)
        S = series_form(v, K)
        Lv, Lu = exponential_form(v, K)
        check_forms(nA, nB, v, K, S, Lv, Lu)
        text, entry = cxx_series(nA, nB, S, Lv, Lu)
        parts.append(f"// ({nA},{nB}): {len(S)} series terms, {len(set(Lv) | set(Lu))} exponential monomials.")
        parts.append(text)
        parts.append("")
        entries.append(entry)
    parts.append("}  // namespace")
    parts.append("")
    parts.append("const SlaterCoulombPairForms kSlaterCoulombForms[15] = {")
    parts.extend(entries)
    parts.append("};")
    parts.append("")
    return "\n".join(parts)


def tables_text(tables):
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
    return "\n".join(parts)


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
    files = ((target, tables_text(tables)), (target.with_name("slater_coulomb_series.cpp"), series_text(tables)))
    if not only_check:
        for path, text in files:
            path.write_text(text)
            print(f"wrote {path}")
        return
    stale = [path for path, text in files if not path.is_file() or path.read_bytes() != text.encode()]
    for path in stale:
        print(f"{path} differs from what the generator writes; rerun it without --check", file=sys.stderr)
    if stale:
        sys.exit(1)
    print("tables check out and match the committed files")


if __name__ == "__main__":
    main()
