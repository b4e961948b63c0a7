"""Rates or exports many images on a Dask cluster, with kivfir doing the work on the workers.

    python3 -m kivexportrawtoiso.batch [--scheduler ADDRESS] IMAGE|DIR... [--list FILE] [-o OUT]
    python3 -m kivexportrawtoiso.batch --export DIR [--wsq] [--rolled] [--finger CODE] IMAGE...

Rating gives the lines of `kivfir quality --csv` (the score and its eight sub-scores), exporting
one record per image in the export folder, with a CSV line on its record (size, views, quality
of the first view). Results are written as CSV in input order, as soon as every earlier image is
done; an image that fails keeps its line, with the reason in the error column, and is listed on
stderr at the end (exit code 1). Nothing is dropped: a task whose worker died is retried, and
when it cannot be run at all its images get lines saying so.

The images are read by the workers at the paths given, so on several machines they must lie in
a folder that every worker sees at the same path (and so must the export folder). Each worker
runs kivfir (--kivfir PATH, else the variable KIVFIR, else kivfir on the worker's PATH, else
the kivfir that `cmake --install` put beside this package) and imports this package, which must
be installed there. Without --scheduler a local cluster of
worker processes is started for the run (--workers, --threads).

Reads the images (through kivfir on the workers); writes the CSV (stdout or -o) and, with
--export, the records.
"""

import argparse
import collections
import io
import logging
import os
import shutil
import subprocess
import sys
import uuid

RATE_COLUMNS = ["file", "width", "height", "quality", "contrast", "clarity", "block", "dark",
                "consistency", "balance", "area", "minutiae", "error"]
EXPORT_COLUMNS = ["file", "record", "bytes", "fingers", "views", "width", "height", "quality",
                  "error"]
IMAGE_EXTENSIONS = (".pgm", ".png", ".tif", ".tiff", ".bmp", ".wsq", ".raw")
PROGRAM = "kivexportrawtoiso.batch"

# One task: function(*arguments) gives the rows of paths (in columns); single(i) is the task of
# the i-th path alone.
Task = collections.namedtuple("Task", "function arguments paths columns single")


def csv_field(text):
    """A CSV field quoted as kivfir quotes it: only when it holds a comma, a quote or a line
    break."""
    if not any(c in text for c in ',"\n\r'):
        return text
    return '"' + text.replace('"', '""') + '"'


def csv_line(fields):
    return ",".join(csv_field(f) for f in fields) + "\n"


def parse_csv(text):
    """Rows of a CSV text (quoted fields may hold line breaks)."""
    import csv
    return list(csv.reader(io.StringIO(text, newline="")))


def _installed_kivfir():
    """kivfir in the bin folder of the prefix that `cmake --install` put this package into."""
    from ._locate import installed_library_dir
    library_dir = installed_library_dir()
    if library_dir is None:
        return None
    for up in ("..", os.path.join("..", "..")):  # lib/ or lib/x86_64-linux-gnu/
        tool = os.path.normpath(os.path.join(library_dir, up, "bin", "kivfir"))
        if os.access(tool, os.X_OK):
            return tool
    return None


def find_kivfir(explicit=None):
    """The kivfir to run: the path given, else $KIVFIR, else kivfir on PATH, else the one
    installed beside this package."""
    tool = explicit or os.environ.get("KIVFIR") or shutil.which("kivfir") or _installed_kivfir()
    if not tool:
        raise OSError("kivfir not found: give --kivfir PATH or set KIVFIR, or put kivfir on the "
                      "workers' PATH")
    return tool


def _decode(data):
    return data.decode("utf-8", "surrogateescape")


def _last_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def failed_row(path, columns, reason):
    return [path] + [""] * (len(columns) - 2) + [reason]


def rate_images(paths, kivfir=None):
    """Runs `kivfir quality --csv` on the paths (one thread: the cluster gives the parallelism).
    One row per path, in order, each a list of fields in RATE_COLUMNS order."""
    try:
        tool = find_kivfir(kivfir)
        done = subprocess.run([tool, "quality", "--csv", "--jobs", "1", "--quiet", "--"] +
                              list(paths), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as error:
        return [failed_row(p, RATE_COLUMNS, "%s: cannot run kivfir: %s" % (p, error))
                for p in paths]
    rows = parse_csv(_decode(done.stdout))
    if rows and rows[0] == RATE_COLUMNS:
        rows = rows[1:]
    if len(rows) == len(paths) and all(len(r) == len(RATE_COLUMNS) and r[0] == p
                                       for r, p in zip(rows, paths)):
        return rows
    if len(paths) > 1:  # kivfir ended early (a crash): one run per image tells which
        return [row for p in paths for row in rate_images([p], kivfir)]
    reason = _last_line(_decode(done.stderr)) or "kivfir ended with code %d" % done.returncode
    return [failed_row(paths[0], RATE_COLUMNS, "%s: %s" % (paths[0], reason))]


def export_images(jobs, settings, kivfir=None):
    """Exports each (image, record path) of jobs with `kivfir export`; one row per job, in
    EXPORT_COLUMNS order, the record's facts read back from its headers."""
    from . import read_views
    rows = []
    for image, record in jobs:
        command = [None, "export", "--quiet", "-o", record]
        if settings.get("wsq"):
            command.append("--wsq")
        if settings.get("rolled"):
            command.append("--rolled")
        if settings.get("finger") is not None:
            command += ["--finger", str(settings["finger"])]
        try:
            command[0] = find_kivfir(kivfir)
            done = subprocess.run(command + ["--", image], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        except OSError as error:
            rows.append(failed_row(image, EXPORT_COLUMNS, "%s: cannot run kivfir: %s"
                                   % (image, error)))
            continue
        if done.returncode != 0:
            reason = _last_line(_decode(done.stderr)) or "kivfir ended with code %d" \
                % done.returncode
            if reason.startswith("kivfir: error: "):
                reason = reason[len("kivfir: error: "):]
            if image not in reason:
                reason = "%s: %s" % (image, reason)
            rows.append(failed_row(image, EXPORT_COLUMNS, reason))
            continue
        try:
            with open(record, "rb") as f:
                data = f.read()
            views = read_views(data)
        except (OSError, ValueError) as error:
            rows.append(failed_row(image, EXPORT_COLUMNS, "%s: %s" % (record, error)))
            continue
        first = views[0]
        rows.append([image, record, str(len(data)), str(data[18]), str(len(views)),
                     str(first.width), str(first.height), str(first.quality), ""])
    return rows


def expand_inputs(arguments, list_file):
    """The images: the arguments in order, a folder as its image files (recursively, sorted),
    then the lines of the list file ("-" for standard input)."""
    paths = []
    for argument in arguments:
        if os.path.isdir(argument):
            found = []
            for folder, _, names in os.walk(argument):
                found += [os.path.join(folder, n) for n in names
                          if n.lower().endswith(IMAGE_EXTENSIONS)]
            paths += sorted(found)
        else:
            paths.append(argument)
    if list_file:
        stream = sys.stdin if list_file == "-" else open(list_file, encoding="utf-8",
                                                         errors="surrogateescape")
        with stream:
            paths += [line.rstrip("\r\n") for line in stream if line.strip()]
    return paths


def record_names(paths, folder):
    """One record path per image in folder: the image's name with .fir, made unique in input
    order (name-2.fir, name-3.fir, ...)."""
    used = set()
    names = []
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0] or "image"
        name, k = stem + ".fir", 1
        while name in used:
            k += 1
            name = "%s-%d.fir" % (stem, k)
        used.add(name)
        names.append(os.path.join(folder, name))
    return names


def _error_text(error):
    """The error's type and first sentence."""
    text = str(error).strip().split(". ")[0].rstrip(".")
    return "%s: %s" % (type(error).__name__, text) if text else type(error).__name__


def run_on_cluster(client, tasks, window, write, retries):
    """Submits tasks to the client, at most window at a time, and calls write(rows) for each in
    order. A task that cannot be run (its workers died) is split into one task per image, run
    one at a time; an image whose own task cannot be run gets a failure row."""
    token = uuid.uuid4().hex[:12]
    pending = collections.deque()
    queue = iter(enumerate(tasks))

    def submit(key, task):
        future = client.submit(task.function, *task.arguments, key=key, retries=retries,
                               pure=False)
        return future, task

    def submit_next():
        for index, task in queue:
            pending.append(submit("kiv-batch-%s-%d" % (token, index), task))
            return

    def result(future, task):
        paths, columns = task.paths, task.columns
        try:
            return future.result()
        except Exception as error:  # the task could not be run: its images keep their lines
            if len(paths) > 1:
                # One image per task, one after the other: a worker that dies takes the tasks
                # queued on it into the blame, so the culprit is sought alone.
                return [row for i in range(len(paths))
                        for row in result(*submit("%s-%d" % (future.key, i), task.single(i)))]
            return [failed_row(p, columns, "%s: not processed: %s" % (p, _error_text(error)))
                    for p in paths]
        finally:
            future.release()

    for _ in range(window):
        submit_next()
    while pending:
        future, task = pending.popleft()
        rows = result(future, task)
        submit_next()
        write(rows)


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m " + PROGRAM,
        description="Rate (kivfir quality --csv) or export (--export DIR) many images on a Dask "
                    "cluster; CSV results in input order, failures kept with their reason.")
    parser.add_argument("images", nargs="*", metavar="IMAGE|DIR",
                        help="images, or folders of images (searched recursively)")
    parser.add_argument("--list", metavar="FILE", help="a file of image paths, one a line "
                        "(- for standard input)")
    parser.add_argument("-o", "--output", metavar="CSV", help="write the CSV here (default "
                        "standard output)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="the scheduler of an existing "
                        "cluster (tcp://host:8786); default: a local cluster for this run")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--threads", type=int, default=1, metavar="N",
                        help="threads per worker of the local cluster (default 1)")
    parser.add_argument("--chunk", type=int, default=8, metavar="N",
                        help="images per task (default 8)")
    parser.add_argument("--retries", type=int, default=2, metavar="N",
                        help="times a task is retried when its worker dies (default 2)")
    parser.add_argument("--kivfir", metavar="PATH", help="kivfir on the workers (default: "
                        "$KIVFIR, else kivfir on the workers' PATH)")
    parser.add_argument("--export", metavar="DIR", help="export each image into DIR/NAME.fir "
                        "instead of rating it")
    parser.add_argument("--wsq", action="store_true", help="with --export: WSQ-compressed views")
    parser.add_argument("--rolled", action="store_true", help="with --export: rolled impressions")
    parser.add_argument("--finger", type=int, metavar="CODE",
                        help="with --export: the finger position code")
    parser.add_argument("-q", "--quiet", action="store_true", help="no cluster and summary lines "
                        "on stderr (failures are still listed)")
    options = parser.parse_args(argv)
    if options.chunk < 1 or options.threads < 1 or (options.workers or 1) < 1:
        parser.error("--chunk, --workers and --threads must be at least 1")
    if not options.export and (options.wsq or options.rolled or options.finger is not None):
        parser.error("--wsq, --rolled and --finger go with --export")
    try:
        paths = expand_inputs(options.images, options.list)
    except OSError as error:
        parser.error(str(error))
    if not paths:
        parser.error("no images given")

    if options.export:
        os.makedirs(options.export, exist_ok=True)
        records = record_names(paths, options.export)
        settings = {"wsq": options.wsq, "rolled": options.rolled, "finger": options.finger}
        columns = EXPORT_COLUMNS

        def make_task(first, end):
            return Task(export_images, (list(zip(paths[first:end], records[first:end])),
                                        settings, options.kivfir),
                        paths[first:end], columns, lambda i: make_task(first + i, first + i + 1))
    else:
        columns = RATE_COLUMNS

        def make_task(first, end):
            return Task(rate_images, (paths[first:end], options.kivfir), paths[first:end],
                        columns, lambda i: make_task(first + i, first + i + 1))
    tasks = [make_task(i, min(i + options.chunk, len(paths)))
             for i in range(0, len(paths), options.chunk)]

    from distributed import Client, LocalCluster

    out = open(options.output, "wb") if options.output else sys.stdout.buffer
    failures = []

    def write(rows):
        for row in rows:
            if row[-1]:
                failures.append(row[-1])
            out.write(csv_line(row).encode("utf-8", "surrogateescape"))
        out.flush()

    cluster = None
    try:
        if options.scheduler:
            client = Client(options.scheduler)
        else:
            cluster = LocalCluster(n_workers=options.workers, threads_per_worker=options.threads,
                                   processes=True, dashboard_address=None,
                                   silence_logs=logging.ERROR)
            client = Client(cluster)
        with client:
            threads = sum(client.nthreads().values())
            if not options.quiet:
                sys.stderr.write("%s: %d images in %d tasks on %d workers (%d threads) at %s\n"
                                 % (PROGRAM, len(paths), len(tasks), len(client.nthreads()),
                                    threads, client.scheduler.address))
            out.write(csv_line(columns).encode())
            run_on_cluster(client, tasks, max(8, 2 * threads), write, options.retries)
    finally:
        if cluster is not None:
            cluster.close()
        if options.output:
            out.close()
    for reason in failures:
        sys.stderr.write("%s: error: %s\n" % (PROGRAM, reason))
    if not options.quiet:
        sys.stderr.write("%s: %d of %d images done, %d failed\n"
                         % (PROGRAM, len(paths) - len(failures), len(paths), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
