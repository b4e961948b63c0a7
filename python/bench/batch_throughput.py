"""Throughput of the Dask batch against `kivfir quality -j N`, as a ratio in one run.

    /usr/bin/python3 python/bench/batch_throughput.py [--images 2000] [--workers N]
        [--rounds 3] [--kivfir build/tools/kivfir] [--library build/libKivExportRawToISO.so.1]

Writes --images corpus-derived PGM images into a temporary folder (each corpus print, and its
mirror image, cropped at shifted offsets, so that no two are the same), then rates the folder
--rounds times each way, alternating: `kivfir quality -j N --csv DIR` and `python3 -m
kivexportrawtoiso.batch --workers N DIR` (a local cluster of N worker processes, started and
stopped within the timed run, as a user runs it), and the batch on one image (its fixed cost).
Prints the best wall time of each, the images per second, the ratio batch throughput / kivfir
throughput (of the best times, and of each round's pair of runs with their median), the same
ratio without the batch's fixed cost, and checks that the two CSVs are the same. Reads the corpus (KIV_SHARED_DIR, else ../shared beside the checkout); writes only
its temporary folder, removed at the end.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON_DIR = os.path.dirname(HERE)
ROOT = os.path.dirname(PYTHON_DIR)


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, width, height, maxval = data.split(None, 4)[:4]
    if magic != b"P5" or maxval != b"255":
        raise ValueError(path)
    width, height = int(width), int(height)
    return width, height, data[len(data) - width * height:]


def derived_images(corpus, count, folder):
    """Writes count PGM images derived from the corpus prints into folder; their paths."""
    prints = []
    for name in sorted(os.listdir(corpus)):
        if name.endswith(".pgm"):
            prints.append(read_pgm(os.path.join(corpus, name)))
    margin = 24
    paths = []
    k = 0
    while len(paths) < count:
        width, height, pixels = prints[k % len(prints)]
        variant = k // len(prints)
        mirror = variant % 2 == 1
        shift = variant // 2
        dx, dy = shift % margin, (shift * 7) % margin
        w, h = width - margin, height - margin
        rows = [pixels[(y + dy) * width + dx:(y + dy) * width + dx + w] for y in range(h)]
        if mirror:
            rows = [row[::-1] for row in rows]
        path = os.path.join(folder, "image-%05d.pgm" % k)
        with open(path, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (w, h) + b"".join(rows))
        paths.append(path)
        k += 1
    return paths


def timed(command, environment):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s" % (command[0], done.returncode,
                                         done.stderr.decode(errors="replace")[-2000:]))
    return elapsed, done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--images", type=int, default=2000)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--chunk", type=int, default=None, help="the batch's --chunk")
    parser.add_argument("--kivfir", default=os.path.join(ROOT, "build", "tools", "kivfir"))
    parser.add_argument("--library", default=os.environ.get("KIVEXPORTRAWTOISO_LIBRARY") or
                        os.path.join(ROOT, "build", "libKivExportRawToISO.so.1"))
    parser.add_argument("--shared", default=os.environ.get("KIV_SHARED_DIR") or
                        os.path.join(os.path.dirname(ROOT), "shared"))
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="kiv-batch-bench-")
    try:
        derived_images(os.path.join(options.shared, "corpus"), options.images, folder)
        environment = dict(os.environ, PYTHONPATH=PYTHON_DIR, PYTHONDONTWRITEBYTECODE="1",
                           KIVEXPORTRAWTOISO_LIBRARY=os.path.abspath(options.library))
        # Neither run may find the other's tool: the batch runs without kivfir on its PATH.
        environment["PATH"] = os.pathsep.join(
            p for p in environment.get("PATH", "").split(os.pathsep)
            if not os.access(os.path.join(p, "kivfir"), os.X_OK))
        kivfir = [options.kivfir, "quality", "--csv", "-q", "-j", str(options.workers), folder]
        batch = [sys.executable, "-m", "kivexportrawtoiso.batch", "-q", "--workers",
                 str(options.workers), folder]
        if options.chunk:
            batch[4:4] = ["--chunk", str(options.chunk)]
        one = batch[:-1] + [os.path.join(folder, "image-00000.pgm")]
        times = {"kivfir": [], "batch": [], "one": []}
        outputs = {}
        for _ in range(options.rounds):
            for label, command in (("kivfir", kivfir), ("batch", batch), ("one", one)):
                elapsed, out = timed(command, environment)
                times[label].append(elapsed)
                outputs[label] = out
        best = {label: min(values) for label, values in times.items()}
        rate = {label: options.images / best[label] for label in best}
        for label in ("kivfir", "batch"):
            print("%-6s best %.2f s of %s: %.0f images/s" % (
                label, best[label], ", ".join("%.2f" % t for t in times[label]), rate[label]))
        print("ratio (batch / kivfir throughput, %d workers vs -j %d, %d images): %.2f"
              % (options.workers, options.workers, options.images,
                 rate["batch"] / rate["kivfir"]))
        # Each round's two runs follow each other: on a shared machine their ratio is the one
        # least disturbed by what else runs.
        rounds = sorted(k / b for k, b in zip(times["kivfir"], times["batch"]))
        print("ratio of each round: %s; median %.2f" % (
            ", ".join("%.2f" % r for r in rounds), rounds[len(rounds) // 2]))
        # The batch on one image: the cluster's start-up and shut-down, and the interpreter's.
        print("the batch on one image: best %.2f s; without it, the ratio is %.2f"
              % (best["one"], best["kivfir"] / max(best["batch"] - best["one"], 1e-9)))
        same = outputs["kivfir"] == outputs["batch"]
        print("same CSV: %s" % ("yes" if same else "NO"))
        return 0 if same else 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
