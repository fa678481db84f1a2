#!/usr/bin/env python3
"""Times single points of orlorun against MOPAC 22 run single-threaded, on the same molecules.

    python3 bench/compare.py [--method AM1] [--build build] [molecule.xyz ...]

Each program runs once per molecule (after one untimed warm-up of orlorun); the table gives wall
time, the ratio orlorun/MOPAC and the peak resident memory of each (from the kernel's rusage of
the finished child). MOPAC runs with OMP_NUM_THREADS=1 and keywords `<METHOD> 1SCF`.
Not part of the tests: needs the Debian package `mopac`.

With --method MM2 the single point and gradient of orlorun (`--method MM2 --gradients`, every
atom's gradient printed) is timed on the MM2 systems (TINKER typed XYZ files) and set beside
Tinker testgrad's figures kept in mm2-tinker-timing.tsv (measured elsewhere on the same kind of
machine, not in this run); Tinker is not run.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT = ["aspirin.xyz", "taxol.xyz", "taxol4.xyz"]
DEFAULT_MM2 = ["mm2-alkane2000.xyz", "mm2-octane300.xyz"]


def timed(cmd, cwd, env=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    # ru_maxrss of children is the largest child so far, in KiB: run the larger job last to read it
    return wall, after.ru_maxrss, p, after.ru_utime - before.ru_utime


def mopac_input(xyz, method, path):
    lines = open(xyz).read().splitlines()
    n = int(lines[0])
    with open(path, "w") as f:
        f.write("%s 1SCF\n%s\n\n" % (method, os.path.basename(xyz)))
        for l in lines[2:2 + n]:
            e, x, y, z = l.split()[:4]
            f.write("%-2s %s 0 %s 0 %s 0\n" % (e, x, y, z))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--method", default="AM1")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("molecules", nargs="*")
    a = ap.parse_args()
    # The programs run in scratch directories: every path handed to them is absolute.
    orlorun = os.path.abspath(os.path.join(a.build, "bin", "orlorun"))
    given = [os.path.abspath(m) for m in a.molecules]
    if a.method.upper() == "MM2":
        return mm2(orlorun, given or [os.path.join(HERE, "molecules", m) for m in DEFAULT_MM2])
    mols = given or [os.path.join(HERE, "molecules", m) for m in DEFAULT]
    env1 = dict(os.environ, OMP_NUM_THREADS="1", MKL_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
    print("%-14s %6s %10s %10s %7s %10s %10s" % ("molecule", "atoms", "orlorun s", "MOPAC s", "ratio", "ours MiB", "MOPAC MiB"))
    for xyz in mols:
        n = int(open(xyz).readline())
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([orlorun, "--method", a.method, xyz], cwd=tmp, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            t_ours, _, p, _ = timed([orlorun, "--method", a.method, xyz], tmp)
            if p.returncode != 0:
                print("%s: orlorun failed: %s" % (xyz, p.stderr.strip()), file=sys.stderr)
            mem_ours = peak(tmp, [orlorun, "--method", a.method, xyz])
            mop = os.path.join(tmp, "job.mop")
            mopac_input(xyz, a.method, mop)
            t_mop, _, _, _ = timed(["mopac", mop], tmp, env1)
            mem_mop = peak(tmp, ["mopac", mop], env1)
        print("%-14s %6d %10.3f %10.3f %7.2f %10.1f %10.1f" % (os.path.basename(xyz)[:-4], n, t_ours, t_mop,
                                                             t_ours / t_mop, mem_ours / 1024, mem_mop / 1024))


def tinker_figures():
    """Tinker testgrad's figures by system name, from mm2-tinker-timing.tsv."""
    rows = {}
    header = None
    for line in open(os.path.join(HERE, "mm2-tinker-timing.tsv")):
        if line.startswith("#") or not line.strip():
            continue
        cells = line.rstrip("\n").split("\t")
        if header is None:
            header = cells
        else:
            rows[cells[0]] = dict(zip(header, cells))
    return rows


def report_value(text, label):
    for line in text.splitlines():
        if line.startswith("  " + label):
            return float(line[len(label) + 2:].split()[0])
    return float("nan")


def mm2(orlorun, mols):
    tinker = tinker_figures()
    cmd = [orlorun, "--method", "MM2", "--gradients"]
    print("%-16s %6s %10s %10s %7s %10s %10s %16s %16s" % ("system", "atoms", "orlorun s", "Tinker s", "ratio",
                                                            "ours MiB", "Tinker MiB", "ours kcal/mol", "Tinker kcal/mol"))
    for xyz in mols:
        n = int(open(xyz).readline().split()[0])
        name = os.path.basename(xyz)[:-4]
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(cmd + [xyz], cwd=tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            t_ours, _, p, _ = timed(cmd + [xyz], tmp)
            if p.returncode != 0:
                print("%s: orlorun failed: %s" % (xyz, p.stderr.strip()), file=sys.stderr)
            mem_ours = peak(tmp, cmd + [xyz])
        energy = report_value(p.stdout, "Total Potential Energy")
        t = tinker.get(name)
        if t:
            t_tk, mem_tk, e_tk = float(t["wall_median_s"]), float(t["peak_rss_kB"]), float(t["total_energy"])
        else:
            t_tk = mem_tk = e_tk = float("nan")
        print("%-16s %6d %10.3f %10.3f %7.2f %10.1f %10.1f %16.6f %16.6f" % (name, n, t_ours, t_tk, t_ours / t_tk,
                                                                             mem_ours / 1024, mem_tk / 1024, energy, e_tk))
    print("Tinker: testgrad, single-threaded, median of 7 runs on the same kind of machine (mm2-tinker-timing.tsv); "
          "its fixed cost is about 0.3 s and 340 MiB.")


def peak(cwd, cmd, env=None):
    """Peak resident memory (KiB) of one run, read in a fresh child so earlier runs do not mask it."""
    code = ("import resource,subprocess,sys;subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,"
            "stderr=subprocess.DEVNULL);print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code] + cmd, cwd=cwd, env=env, capture_output=True, text=True)
    return float(out.stdout.strip() or 0)


if __name__ == "__main__":
    main()
