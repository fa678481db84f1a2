#!/usr/bin/env python3
"""Times common semi-empirical jobs of orlorun against public programs doing the same job.

    python3 bench/run.py [--build build] [--runs 5] [--cpu N] [--only NAME[,NAME...]]

Each comparison runs both programs once untimed, then --runs times in turn (ours, theirs, ours,
theirs, ...), so that a drift of the machine's speed touches both alike. The table gives the
median wall time of each, the median of the pairwise ratios ours/theirs, and the median peak
resident memory of each (the largest process of the run, from the kernel's accounting of the
finished child and its children). Every program runs with OMP_NUM_THREADS=1; with --cpu N both
are pinned to processor N. Not part of the tests: needs the Debian packages mopac, mopac7-bin,
molds and openmpi-bin.

The comparisons (molecules from bench/molecules):
  am1-sp-*       AM1 single points (aspirin, taxol, four taxols) against MOPAC 22 `AM1 1SCF`
  am1-opt        AM1 optimisation of distorted aspirin (orlorun --task optimize, eigenvector
                 following) against MOPAC 22 `AM1 PRECISE`
  am1-opt-hydroxymethyl, am1-opt-ch2-triplet
                 AM1 restricted open-shell optimisations of the hydroxymethyl radical and triplet
                 methylene from distorted starts against MOPAC 22 `AM1 PRECISE OPEN(1,1) DOUBLET`
                 and `AM1 PRECISE OPEN(2,2) TRIPLET`
  am1-sp-naphthoxyl, am1-opt-methylbenzyl, am1-vib-methylbenzyl
                 AM1 restricted open shells with the analytic gradient: the 1-naphthoxyl radical's
                 single point with gradient, the 4-methylbenzyl radical's optimisation from a
                 distorted start and its vibrations at the minimum, against MOPAC 22
                 `AM1 1SCF GRAD`, `AM1 PRECISE` and `AM1 FORCE`, each with `DOUBLET OPEN(1,1)`
  am1-sp-hexadecacene
                 AM1 triplet of hexadecacene (102 atoms), a restricted open shell whose frontier
                 orbitals lie close together, so that the searches among the half-electron solutions
                 and their orientations run many trials, against MOPAC 22
                 `AM1 1SCF TRIPLET OPEN(2,2)` (ours forms the gradient too; MOPAC's by differences,
                 with `GRAD`, takes about 70 s)
  am1-vib        AM1 vibrations of aspirin (orlorun --task vibrations) against MOPAC 22 `AM1 FORCE`
  mindo3-sp      MINDO/3 single point of four aspirins against MOPAC 7 `MINDO3 1SCF` (MOPAC 7
                 takes at most 110 atoms)
  cndo2-sp       CNDO/2 single point of taxol against MolDS 0.3
  am1-cis-naphthalene, am1-cis-dab
                 AM1 singles CI single points (with the CI state's gradient) of naphthalene (4 x 4
                 orbitals) and 4-dimethylaminoazobenzene (6 x 6) against MOPAC 22
                 `AM1 CIS C.I.=(8,4) 1SCF` and `C.I.=(12,6)` (no gradient)
  am1-cis-naphthalene-40
                 AM1 singles CI over 20 + 20 orbitals of naphthalene with its gradient against
                 MOPAC 22 `AM1 CIS C.I.=(29,15) 1SCF`, the largest active space it takes
  zindos-cis-retinal
                 ZINDO/S singles CI 6 x 6 single point of all-trans retinal against MolDS 0.3
                 `zindo/s` with CIS over 6 occupied and 6 virtual orbitals
  am1-meci-benzene
                 AM1 microstate CI (4,4) single point of benzene against the same SCF and CI
                 without the gradient: MOPAC 22 `AM1 C.I.=(8,4) MECI 1SCF`
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MOLECULES = os.path.join(HERE, "molecules")


def read_xyz(name):
    lines = open(os.path.join(MOLECULES, name)).read().splitlines()
    n = int(lines[0].split()[0])
    return [l.split()[:4] for l in lines[2:2 + n]]


def mopac_input(path, keywords, atoms, flag):
    """A MOPAC input in Cartesian coordinates; flag 0 fixes the atoms, 1 lets them move."""
    with open(path, "w") as f:
        f.write("%s\nbench\n\n" % keywords)
        for e, x, y, z in atoms:
            f.write("%-2s %s %d %s %d %s %d\n" % (e, x, flag, y, flag, z, flag))
        f.write("\n")



def mopac22_job(keywords, atoms, flag):
    """The command maker of a MOPAC 22 job: writes job.mop in the run's directory, returns its command."""
    def make(d):
        mopac_input(os.path.join(d, "job.mop"), keywords, atoms, flag)
        return ["mopac", "job.mop"]
    return make

def molds_input(path, theory, atoms, extra=""):
    with open(path, "w") as f:
        f.write("THEORY\n   %s\nTHEORY_END\n\nSCF\n   max_iter 300\nSCF_END\n\n%sGEOMETRY\n" % (theory, extra))
        for a in atoms:
            f.write("   " + " ".join(a) + "\n")
        f.write("GEOMETRY_END\n")


# What the other program writes when its job has succeeded: file (in its directory) and text.
# (MOPAC 22 ends "normally" also where it refuses the job, as GRAD on a geometry with no
# variables: the heat shows that it ran.)
MOPAC22_DONE = ("job.out", "HEAT OF FORMATION")
MOPAC7_DONE = ("job.OUT", "FINAL HEAT OF FORMATION")
MOLDS_DONE = ("stdout.txt", "met convergence criterion")


def comparisons(orlorun):
    """Each comparison: name, atoms, our command, a function that writes the other program's input
    into a directory and returns its command, the other program's name and its success mark."""
    out = []
    for mol in ("aspirin", "taxol", "taxol4"):
        xyz = os.path.join(MOLECULES, mol + ".xyz")
        atoms = read_xyz(mol + ".xyz")

        def mop(d, atoms=atoms):
            mopac_input(os.path.join(d, "job.mop"), "AM1 1SCF", atoms, 0)
            return ["mopac", "job.mop"]
        out.append(("am1-sp-" + mol, len(atoms), [orlorun, "--method", "AM1", xyz], mop, "MOPAC 22", MOPAC22_DONE))

    start = os.path.join(MOLECULES, "aspirin-distorted.xyz")
    atoms = read_xyz("aspirin-distorted.xyz")
    out.append(("am1-opt", len(atoms), [orlorun, "--method", "AM1", "--task", "optimize", start],
                mopac22_job("AM1 PRECISE", atoms, 1),
                "MOPAC 22", MOPAC22_DONE))

    # Restricted open shells (half-electron): the gradient carries the derivative of the
    # correction, taken from displaced SCFs.
    for name, mult, open_kw in (("hydroxymethyl", 2, "OPEN(1,1) DOUBLET"), ("ch2-triplet", 3, "OPEN(2,2) TRIPLET")):
        start_os = os.path.join(MOLECULES, name + "-distorted.xyz")
        atoms_os = read_xyz(name + "-distorted.xyz")
        out.append(("am1-opt-" + name, len(atoms_os),
                    [orlorun, "--method", "AM1", "--multiplicity", str(mult), "--task", "optimize", start_os],
                    mopac22_job("AM1 PRECISE " + open_kw, atoms_os, 1),
                    "MOPAC 22", MOPAC22_DONE))

    # Restricted open shells with the analytic gradient of the half-electron correction: a
    # single point with its gradient, an optimisation and vibrations.
    def am1_against_mopac22(name, molecule, args, keywords, flag):
        atoms = read_xyz(molecule)
        out.append((name, len(atoms), [orlorun, "--method", "AM1"] + args + [os.path.join(MOLECULES, molecule)],
                    mopac22_job(keywords, atoms, flag), "MOPAC 22", MOPAC22_DONE))

    am1_against_mopac22("am1-sp-naphthoxyl", "naphthoxyl.xyz", ["--multiplicity", "2"],
                        "AM1 1SCF GRAD DOUBLET OPEN(1,1)", 1)
    am1_against_mopac22("am1-sp-hexadecacene", "hexadecacene.xyz", ["--multiplicity", "3"],
                        "AM1 1SCF TRIPLET OPEN(2,2)", 0)
    am1_against_mopac22("am1-opt-methylbenzyl", "methylbenzyl-distorted.xyz",
                        ["--multiplicity", "2", "--task", "optimize"], "AM1 PRECISE DOUBLET OPEN(1,1)", 1)
    am1_against_mopac22("am1-vib-methylbenzyl", "methylbenzyl.xyz", ["--multiplicity", "2", "--task", "vibrations"],
                        "AM1 FORCE DOUBLET OPEN(1,1)", 1)

    minimum = os.path.join(MOLECULES, "aspirin.xyz")
    atoms_min = read_xyz("aspirin.xyz")
    out.append(("am1-vib", len(atoms_min), [orlorun, "--method", "AM1", "--task", "vibrations", minimum],
                mopac22_job("AM1 FORCE", atoms_min, 1),
                "MOPAC 22", MOPAC22_DONE))

    # MOPAC 7 takes at most 110 atoms.
    aspirin4 = os.path.join(MOLECULES, "aspirin4.xyz")
    atoms_aspirin4 = read_xyz("aspirin4.xyz")

    def mopac7(d):
        mopac_input(os.path.join(d, "job.dat"), "MINDO3 1SCF XYZ", atoms_aspirin4, 0)
        return ["run_mopac7", "job"]
    out.append(("mindo3-sp", len(atoms_aspirin4), [orlorun, "--method", "MINDO3", aspirin4], mopac7, "MOPAC 7", MOPAC7_DONE))

    taxol = os.path.join(MOLECULES, "taxol.xyz")
    atoms_taxol = read_xyz("taxol.xyz")

    def molds(d):
        molds_input(os.path.join(d, "job.in"), "cndo/2", atoms_taxol)
        return ["molds", "job.in"]
    out.append(("cndo2-sp", len(atoms_taxol), [orlorun, "--method", "CNDO", taxol], molds, "MolDS", MOLDS_DONE))

    # CI single points: ours forms the CI state's gradient as well.
    for name, mol, o, v in (("am1-cis-naphthalene", "naphthalene", 4, 4), ("am1-cis-dab", "dimethylaminoazobenzene", 6, 6)):
        xyz = os.path.join(MOLECULES, mol + ".xyz")
        atoms_ci = read_xyz(mol + ".xyz")
        out.append((name, len(atoms_ci),
                    [orlorun, "--method", "AM1", "--ci", "singles", "--ci-occupied", str(o), "--ci-virtual", str(v), xyz],
                    mopac22_job("AM1 CIS C.I.=(%d,%d) 1SCF" % (o + v, o), atoms_ci, 0),
                    "MOPAC 22", MOPAC22_DONE))
    # A large singles CI with its gradient: MOPAC 22 takes at most 29 active orbitals, so its
    # largest CIS (15 occupied, 14 unoccupied, energy only) stands against our 20 + 20.
    naphthalene = os.path.join(MOLECULES, "naphthalene.xyz")
    out.append(("am1-cis-naphthalene-40", len(read_xyz("naphthalene.xyz")),
                [orlorun, "--method", "AM1", "--ci", "singles", "--ci-occupied", "20", "--ci-virtual", "20", naphthalene],
                mopac22_job("AM1 CIS C.I.=(29,15) 1SCF", read_xyz("naphthalene.xyz"), 0),
                "MOPAC 22", MOPAC22_DONE))
    retinal = os.path.join(MOLECULES, "retinal.xyz")
    atoms_retinal = read_xyz("retinal.xyz")

    def molds_cis(d):
        molds_input(os.path.join(d, "job.in"), "zindo/s", atoms_retinal,
                    "CIS\n   active_occ 6\n   active_vir 6\nCIS_END\n\n")
        return ["molds", "job.in"]
    out.append(("zindos-cis-retinal", len(atoms_retinal),
                [orlorun, "--method", "ZINDOS", "--ci", "singles", "--ci-occupied", "6", "--ci-virtual", "6", retinal],
                molds_cis, "MolDS", MOLDS_DONE))
    benzene = os.path.join(MOLECULES, "benzene.xyz")
    atoms_benzene = read_xyz("benzene.xyz")
    out.append(("am1-meci-benzene", len(atoms_benzene),
                [orlorun, "--method", "AM1", "--ci", "microstates", "--ci-occupied", "4", "--ci-virtual", "4", benzene],
                mopac22_job("AM1 C.I.=(8,4) MECI 1SCF", atoms_benzene, 0),
                "MOPAC 22", MOPAC22_DONE))
    return out


def run(cmd, cwd, env, cpu):
    """Wall seconds, peak resident KiB of the process and its waited-for children, exit status.
    What the program prints goes to stdout.txt in cwd."""
    pre = (lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None else None
    with open(os.path.join(cwd, "stdout.txt"), "w") as out:
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=out, stderr=subprocess.DEVNULL, preexec_fn=pre)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_maxrss, p.returncode


def succeeded(cwd, mark):
    try:
        return mark[1] in open(os.path.join(cwd, mark[0]), errors="replace").read()
    except OSError:
        return False


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build directory (default build)")
    ap.add_argument("--runs", type=int, default=5, help="timed runs of each program (default 5)")
    ap.add_argument("--cpu", type=int, default=None, help="pin both programs to this processor")
    ap.add_argument("--only", default="", help="comma-separated names of the comparisons to run")
    a = ap.parse_args()
    orlorun = os.path.abspath(os.path.join(a.build, "bin", "orlorun"))
    if not os.access(orlorun, os.X_OK):
        sys.exit("no orlorun in %s: build first (cmake -S . -B build -G Ninja && ninja -C build)" % a.build)
    env = dict(os.environ, OMP_NUM_THREADS="1", MKL_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1",
               OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    wanted = set(x for x in a.only.split(",") if x)
    table = comparisons(orlorun)
    known = [c[0] for c in table]
    unknown = sorted(wanted - set(known))
    if unknown:
        sys.exit("--only: no comparison named %s; the comparisons are: %s" % (", ".join(unknown), ", ".join(known)))
    print("%d interleaved runs of each program after one untimed run; medians%s" %
          (a.runs, "; pinned to processor %d" % a.cpu if a.cpu is not None else ""))
    print("%-16s %5s %-9s %10s %10s %7s %9s %9s" % ("job", "atoms", "other", "ours s", "other s", "ratio",
                                                      "ours MiB", "other MiB"))
    for name, natoms, ours, writer, other, done in table:
        if wanted and name not in wanted:
            continue
        with tempfile.TemporaryDirectory() as d_ours, tempfile.TemporaryDirectory() as d_other:
            theirs = writer(d_other)
            failed = []
            if run(ours, d_ours, env, a.cpu)[2] != 0:
                failed.append("orlorun")
            run(theirs, d_other, env, a.cpu)
            if not succeeded(d_other, done):
                failed.append(other)
            t_o, t_t, m_o, m_t, ratios = [], [], [], [], []
            for _ in range(a.runs):
                w1, r1, s1 = run(ours, d_ours, env, a.cpu)
                w2, r2, s2 = run(theirs, d_other, env, a.cpu)
                if (s1 != 0 or not succeeded(d_other, done)) and "a timed run" not in failed:
                    failed.append("a timed run")
                t_o.append(w1)
                t_t.append(w2)
                m_o.append(r1)
                m_t.append(r2)
                ratios.append(w1 / w2)
        med = statistics.median
        print("%-16s %5d %-9s %10.3f %10.3f %7.2f %9.1f %9.1f%s" %
              (name, natoms, other, med(t_o), med(t_t), med(ratios), med(m_o) / 1024, med(m_t) / 1024,
               "  (failed: %s)" % ", ".join(failed) if failed else ""))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
