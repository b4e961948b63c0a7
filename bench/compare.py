#!/usr/bin/env python3
"""Speed of the working tree against a baseline commit, side by side in one run.

Builds the working tree and the baseline commit (a detached git worktree of the baseline under
the output folder, reused by later runs) as Release builds with the benchmarks, then prints, as
ratios working tree / baseline (below 1 is faster), the medians of pairs run in turn (A B A B
...), so that a drift in the machine's speed moves both sides of a pair alike:

  in-process   kiv_bench: the estimate, the WSQ encode and decode on the 388 x 374 print and the
               1600 x 976 slap (Google Benchmark, one repetition per pair)
  first call   kiv_first_call in fresh processes: a host's first export (WSQ and raw) and import
               (after an export, and as the first call) against its warm calls, for both trees
  process      whole runs of kivfir: --version, quality, wsq encode and wsq decode on the print

  bench/compare.py BASELINE [--decoder-baseline COMMIT] [--out DIR] [--pairs N] [--cpu N]

--decoder-baseline adds the WSQ decode against a second commit. Nothing here judges: the figures
are printed, never checked against a bound (no test asserts a time).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRINT = "sourceafis-probe"  # 388 x 374
SLAP = "nbis-valid1.11-t14-04.nbis-decoded"  # 1600 x 976

IN_PROCESS = [
    ("estimate, print", "EstimateCorpus/print_388x374"),
    ("estimate, slap", "EstimateCorpus/slap_1600x976"),
    ("WSQ encode, print", "Encode/probe_388x374"),
    ("WSQ encode, slap", "Encode/slap_1600x976"),
    ("WSQ decode, print", "Decode/probe_388x374"),
    ("WSQ decode, slap", "Decode/slap_1600x976"),
]


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def say(text):
    print(text, flush=True)


def shared_dir():
    return os.environ.get("KIV_SHARED_DIR", os.path.join(os.path.dirname(ROOT), "shared"))


def build(source, folder, jobs):
    """Configures and builds a Release tree with the benchmarks; returns the build folder."""
    if not os.path.exists(os.path.join(folder, "build.ninja")):
        run(["cmake", "-S", source, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             "-DKIV_BUILD_TESTS=OFF", "-DKIV_BUILD_BENCH=ON", "-DKIV_BUILD_TOOLS=ON",
             "-DKIV_SHARED_DIR=" + shared_dir()], stdout=subprocess.DEVNULL)
    targets = ["kiv_bench", "kivfir", "KivExportRawToISO"]
    if os.path.exists(os.path.join(source, "bench", "first_call")):
        targets.append("kiv_first_call")
    run(["cmake", "--build", folder, "-j", str(jobs), "--target"] + targets,
        stdout=subprocess.DEVNULL)
    return folder


def first_call_program(source, folder):
    """kiv_first_call of the build, or (for an older tree) the same source built against its
    shared library."""
    built = os.path.join(folder, "bench", "kiv_first_call")
    if os.path.exists(built):
        return built
    program = os.path.join(folder, "kiv_first_call")
    source_file = os.path.join(ROOT, "bench", "first_call", "first_call.cpp")
    if os.path.exists(program) and os.path.getmtime(program) >= os.path.getmtime(source_file):
        return program
    run(["c++", "-O2", "-std=c++17", "-I", os.path.join(source, "include"),
         os.path.join(ROOT, "bench", "first_call", "first_call.cpp"), "-o", program,
         "-L", folder, "-lKivExportRawToISO", "-Wl,-rpath," + os.path.abspath(folder)])
    return program


def baseline_tree(commit, out):
    sha = run(["git", "-C", ROOT, "rev-parse", "--verify", commit + "^{commit}"],
              capture_output=True, text=True).stdout.strip()
    tree = os.path.join(out, "baseline-" + sha[:12])
    if not os.path.exists(tree):
        run(["git", "-C", ROOT, "worktree", "add", "--detach", tree, sha],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return tree, sha[:12]


def pinned(command, cpu):
    return (["taskset", "-c", str(cpu)] + command) if cpu is not None else command


def bench_once(program, names, cpu):
    """One run of kiv_bench over the named benchmarks: name -> real time in ms."""
    pattern = "^(" + "|".join(names) + ")$"
    result = run(pinned([program, "--benchmark_filter=" + pattern, "--benchmark_format=json",
                         "--benchmark_min_time=0.5"], cpu),
                 capture_output=True, text=True)
    times = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("error_occurred"):
            continue
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry.get("time_unit", "ns")]
        times[entry["name"]] = entry["real_time"] * scale
    return times


def in_process(a, b, names, pairs, cpu):
    """Median ratio a/b of each benchmark, and the medians of each side."""
    ratios = {n: [] for n in names}
    side = {n: ([], []) for n in names}
    for _ in range(pairs):
        ta = bench_once(a, names, cpu)
        tb = bench_once(b, names, cpu)
        for n in names:
            if n in ta and n in tb:
                ratios[n].append(ta[n] / tb[n])
                side[n][0].append(ta[n])
                side[n][1].append(tb[n])
    return {n: (statistics.median(ratios[n]), statistics.median(side[n][0]),
                statistics.median(side[n][1])) for n in names if ratios[n]}


def first_calls(program, kind, image, runs, cpu):
    firsts, warms = [], []
    for _ in range(runs):
        out = run(pinned([program, kind, image], cpu), capture_output=True, text=True).stdout
        fields = dict(part.split("=") for part in out.split())
        firsts.append(float(fields["first_ms"]))
        warms.append(float(fields["warm_ms"]))
    return statistics.median(firsts), statistics.median(warms)


def process_pairs(a, b, runs, cpu):
    """Whole-process times of two commands run in turn: wall time from the spawn to the reaping of
    the child (posix_spawn and wait4, so that this script's own cost stays small) and the child's
    processor time (user + system, which a busy machine disturbs less), as medians of the pairs'
    ratios and of each side, in ms: (wall a/b, wall a, wall b, cpu a/b, cpu a, cpu b). The
    processor is this script's own for the time of the runs, which the children inherit: a
    taskset in front of each command would add its own start-up (about as long as a short
    command's) to both sides."""
    def once(command):
        with open(os.devnull, "wb") as null:
            actions = [(os.POSIX_SPAWN_DUP2, null.fileno(), 1),
                       (os.POSIX_SPAWN_DUP2, null.fileno(), 2)]
            start = time.perf_counter()
            pid = os.posix_spawnp(command[0], command, os.environ, file_actions=actions)
            _, status, usage = os.wait4(pid, 0)
            wall = (time.perf_counter() - start) * 1e3
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("compare.py: %s failed" % " ".join(command))
        return wall, (usage.ru_utime + usage.ru_stime) * 1e3
    saved = os.sched_getaffinity(0)
    if cpu is not None:
        os.sched_setaffinity(0, {cpu})
    try:
        once(a)
        once(b)
        walls, cpus = ([], [], []), ([], [], [])
        for _ in range(runs):
            (wa, ca), (wb, cb) = once(a), once(b)
            for series, x, y in ((walls, wa, wb), (cpus, ca, cb)):
                series[0].append(x / y)
                series[1].append(x)
                series[2].append(y)
    finally:
        os.sched_setaffinity(0, saved)
    return tuple(statistics.median(v) for v in walls + cpus)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("baseline", help="commit to compare against, e.g. da6149c")
    parser.add_argument("--decoder-baseline", help="a second commit for the WSQ decode")
    parser.add_argument("--out", default=os.path.join(ROOT, "build-compare"),
                        help="folder of the builds (default build-compare in the tree)")
    parser.add_argument("--pairs", type=int, default=5, help="in-process pairs (default 5)")
    parser.add_argument("--runs", type=int, default=21, help="process runs a side (default 21)")
    parser.add_argument("--cpu", type=int, help="run every timed program on this processor")
    parser.add_argument("--jobs", type=int, default=4, help="parallel build jobs (default 4)")
    args = parser.parse_args()

    corpus = os.path.join(shared_dir(), "corpus")
    if not os.path.isdir(corpus):
        sys.exit("compare.py: no corpus at %s (set KIV_SHARED_DIR)" % corpus)
    os.makedirs(args.out, exist_ok=True)
    say("building the working tree and the baseline (Release, benchmarks) in %s" % args.out)
    current = build(ROOT, os.path.join(args.out, "current"), args.jobs)
    base_tree, base_sha = baseline_tree(args.baseline, args.out)
    base = build(base_tree, os.path.join(base_tree, "build"), args.jobs)
    trees = [("working tree", ROOT, current), ("baseline " + base_sha, base_tree, base)]
    decoder = None
    if args.decoder_baseline:
        dec_tree, dec_sha = baseline_tree(args.decoder_baseline, args.out)
        decoder = (dec_sha, build(dec_tree, os.path.join(dec_tree, "build"), args.jobs))

    bench = lambda folder: os.path.join(folder, "bench", "kiv_bench")
    say("\nin-process, working tree / baseline %s (median of %d pairs)" % (base_sha, args.pairs))
    say("  %-22s %8s %12s %12s" % ("work", "ratio", "tree ms", "baseline ms"))
    names = [n for _, n in IN_PROCESS]
    results = in_process(bench(current), bench(base), names, args.pairs, args.cpu)
    for label, name in IN_PROCESS:
        if name in results:
            r, x, y = results[name]
            say("  %-22s %8.3f %12.3f %12.3f" % (label, r, x, y))
    if decoder:
        dec_sha, dec_build = decoder
        decode = [n for n in names if n.startswith("Decode/")]
        results = in_process(bench(current), bench(dec_build), decode, args.pairs, args.cpu)
        say("in-process, working tree / %s" % dec_sha)
        for label, name in IN_PROCESS:
            if name in results:
                r, x, y = results[name]
                say("  %-22s %8.3f %12.3f %12.3f" % (label, r, x, y))

    scratch = tempfile.mkdtemp(prefix="kiv-compare-")
    try:
        kivfir = lambda folder: os.path.join(folder, "tools", "kivfir")
        say("\nfirst call in a fresh process / warm call (medians of %d processes; import after "
            "an export in the same process, import-record as the process's first call)"
            % args.runs)
        say("  %-22s %10s %10s %8s   %s" % ("call", "first ms", "warm ms", "ratio", "tree"))
        for kind in ("export-wsq", "export-raw", "import", "import-record"):
            for image_label, image in (("print", PRINT), ("slap", SLAP)):
                path = os.path.join(corpus, image + ".pgm")
                if kind == "import-record":  # the image's WSQ record, written by the baseline
                    record = os.path.join(scratch, image + ".fir")
                    run([kivfir(base), "export", "--wsq", path, "-o", record],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    path = record
                for label, source, folder in trees:
                    program = first_call_program(source, folder)
                    first, warm = first_calls(program, kind, path, args.runs, args.cpu)
                    say("  %-22s %10.3f %10.3f %8.3f   %s" % (
                        kind + ", " + image_label, first, warm, first / warm, label))

        say("\nwhole process kivfir, working tree / baseline (median of %d pairs; wall, then "
            "the process's user + system time)" % args.runs)
        say("  %-22s %8s %10s %10s %8s %10s %10s" % ("command", "wall", "tree ms", "base ms",
                                                   "cpu", "tree ms", "base ms"))
        image = os.path.join(corpus, PRINT + ".pgm")
        stream = os.path.join(scratch, "print.wsq")
        run([kivfir(base), "wsq", "encode", image, "-o", stream], stdout=subprocess.DEVNULL)
        commands = [
            ("--version", lambda k, tag: [k, "--version"]),
            ("quality PRINT", lambda k, tag: [k, "quality", image]),
            ("wsq encode PRINT", lambda k, tag: [k, "wsq", "encode", image, "-o",
                                                 os.path.join(scratch, tag + ".wsq")]),
            ("wsq decode PRINT", lambda k, tag: [k, "wsq", "decode", stream, "-o",
                                                 os.path.join(scratch, tag + ".pgm")]),
        ]
        for label, command in commands:
            figures = process_pairs(command(kivfir(current), "a"), command(kivfir(base), "b"),
                                    args.runs, args.cpu)
            say("  %-22s %8.3f %10.3f %10.3f %8.3f %10.3f %10.3f" % ((label,) + figures))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
