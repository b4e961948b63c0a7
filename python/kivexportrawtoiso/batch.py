"""Rates or exports many images on a Dask cluster, the library doing the work in the workers'
own processes (through ctypes, as this package calls it everywhere).

    python3 -m kivexportrawtoiso.batch [--scheduler ADDRESS] IMAGE|DIR... [--list FILE] [-o OUT]
    python3 -m kivexportrawtoiso.batch --export DIR [--wsq] [--rolled] [--finger CODE] IMAGE...

Rating gives the lines of `kivfir quality --csv` (the score, its sub-scores and what the
estimator found), exporting one record per image in the export folder, with a CSV line on its
record (size, views, quality of the first view). Results are written as CSV in input order, as
soon as every earlier image is done; an image that fails keeps its line, with the reason in the
error column, and is listed on stderr at the end (exit code 1). Nothing is dropped: a task whose
worker died is retried, and when it cannot be run at all its images get lines saying so.

Folders, given as arguments or as lines of the --list file, stand for their image files
(recursively, in kivfir's order) and are expanded before the run. The images are read by the
workers at the paths given (kivexportrawtoiso.images: PGM, BMP, PNG and TIFF through PIL, WSQ,
raw with --size), so on several machines they must lie in a folder that every worker sees at
the same path (and so must the export folder). Each worker imports this package and loads the
library (--library PATH, else the places the package looks in: KIVEXPORTRAWTOISO_LIBRARY, the
package's prefix, the system); no worker needs kivfir. Without --scheduler a local cluster of
worker processes is started for the run (--workers, --threads). A closed output pipe ends the
run quietly.

Reads the images; writes the CSV (stdout or -o) and, with --export, the records.
"""

import argparse
import collections
import errno
import io
import logging
import os
import signal
import sys
import tempfile
import uuid

from . import images as _images

# The columns of `kivfir quality --csv` after file, width and height, in its order, each with
# the attribute of the library's quality (kivexportrawtoiso.Quality) that it holds.
RATE_FIELDS = [("quality", "score"), ("contrast", "contrast_score"),
               ("clarity", "clarity_score"), ("block", "block_score"),
               ("dark", "dark_pixel_percent"), ("consistency", "consistency_score"),
               ("balance", "balance_score"), ("area", "area_score"),
               ("minutiae", "minutiae_score"), ("foreground_pixels", "foreground_pixels"),
               ("minutiae_count", "minutiae_count"), ("endings", "ending_count"),
               ("bifurcations", "bifurcation_count"), ("cores", "cores"),
               ("deltas", "deltas"), ("no_foreground", "no_foreground")]
RATE_COLUMNS = ["file", "width", "height"] + [c for c, _ in RATE_FIELDS] + ["error"]
EXPORT_COLUMNS = ["file", "record", "bytes", "fingers", "views", "width", "height", "quality",
                  "error"]
PROGRAM = "kivexportrawtoiso.batch"
INSTALL_HINT = ("the batch needs Dask's distributed module: install python3-distributed "
                "(Debian) or the package 'distributed'")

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


def failed_row(path, columns, reason):
    return [path] + [""] * (len(columns) - 2) + [reason]


_libraries = {}


def _library(path):
    """The library of this worker process, loaded once per path."""
    from . import Library, default_library
    if path not in _libraries:
        _libraries[path] = Library(path) if path else default_library()
    return _libraries[path]


def _read(path, settings, library):
    return _images.read_image(path, size=settings.get("size"),
                              max_pixels=settings.get("max_pixels") or
                              _images.DEFAULT_PIXEL_BUDGET, library=library,
                              resolution=(settings.get("ppi"), settings.get("assume_500")))


def rate_row(path, settings, library):
    """The CSV row of one image, in RATE_COLUMNS order."""
    from . import KivError
    try:
        width, height, pixels, _ = _read(path, settings, library)
        q = library.quality(pixels, width, height)
    except _images.ImageError as error:
        return failed_row(path, RATE_COLUMNS, str(error))
    except KivError as error:
        if error.status == "image_too_small":  # in kivfir's words
            return failed_row(path, RATE_COLUMNS, "%s: %dx%d is too small (at least 8x8)"
                              % (path, width, height))
        return failed_row(path, RATE_COLUMNS, "%s: %s" % (path, error))
    except OSError as error:  # the worker has no second library
        return failed_row(path, RATE_COLUMNS, "%s: %s" % (path, error))
    except MemoryError:
        return failed_row(path, RATE_COLUMNS, "%s: out of memory" % path)
    return [path, str(width), str(height)] + [_csv_value(getattr(q, a)) for _, a in RATE_FIELDS] \
        + [""]


def _csv_value(value):
    if isinstance(value, bool):
        return "1" if value else "0"
    return str(value)


def rate_images(paths, settings=None):
    """Rates the images at paths in this process, one after the other (the cluster gives the
    parallelism). One row per path, in order, each a list of fields in RATE_COLUMNS order."""
    settings = settings or {}
    try:
        library = _library(settings.get("library"))
    except OSError as error:
        return [failed_row(p, RATE_COLUMNS, "%s: %s" % (p, _load_failure(error)))
                for p in paths]
    return [rate_row(p, settings, library) for p in paths]


def _load_failure(error):
    """The first sentence of a loading error, and what to do on the worker."""
    return "%s on the worker %s (give --library PATH, or set KIVEXPORTRAWTOISO_LIBRARY there)" \
        % (str(error).split(";")[0], os.uname().nodename if hasattr(os, "uname") else "")


def _write_record(path, data):
    """Writes data to path through a temporary file beside it, renamed into place."""
    folder = os.path.dirname(path) or "."
    handle, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    try:
        with os.fdopen(handle, "wb") as f:
            f.write(data)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def export_images(jobs, settings):
    """Exports each (image, record path) of jobs in this process through the library's export,
    refusing an image without foreground as kivfir export does unless settings say
    allow_no_foreground (that test rates the image once more); one row per job, in
    EXPORT_COLUMNS order, the record's facts read back from its headers."""
    from . import KivError, _views_2005 as read_views
    try:
        library = _library(settings.get("library"))
    except OSError as error:
        return [failed_row(image, EXPORT_COLUMNS, "%s: %s" % (image, _load_failure(error)))
                for image, _ in jobs]
    rows = []
    for image, record in jobs:
        try:
            width, height, pixels, _ = _read(image, settings, library)
            # kivfir export's rule: an image without foreground is not stored unless asked.
            if not settings.get("allow_no_foreground") and \
                    library.quality(pixels, width, height).no_foreground:
                rows.append(failed_row(image, EXPORT_COLUMNS,
                                       "%s: no foreground found: it looks blank or not like a "
                                       "fingerprint (--allow-no-foreground stores it anyway)"
                                       % image))
                continue
            data = library.export_image(pixels, width, height,
                                        finger_position=settings.get("finger") or 0,
                                        rolled=bool(settings.get("rolled")),
                                        wsq=bool(settings.get("wsq")))
        except _images.ImageError as error:
            rows.append(failed_row(image, EXPORT_COLUMNS, str(error)))
            continue
        except (KivError, OSError) as error:  # OSError: the worker has no second library
            rows.append(failed_row(image, EXPORT_COLUMNS, "%s: %s" % (image, error)))
            continue
        try:
            _write_record(record, data)
        except OSError as error:
            rows.append(failed_row(image, EXPORT_COLUMNS, "%s: cannot write %s: %s"
                                   % (image, record, error.strerror or error)))
            continue
        views = read_views(data)
        rows.append([image, record, str(len(data)), str(data[18]), str(len(views)),
                     str(views[0].width), str(views[0].height), str(views[0].quality), ""])
    return rows


def expand_inputs(arguments, list_file):
    """The images: the arguments in order, then the lines of the list file ("-" for standard
    input); a folder among either stands for its image files (images.images_below)."""
    entries = list(arguments)
    if list_file:
        stream = sys.stdin if list_file == "-" else open(list_file, encoding="utf-8",
                                                         errors="surrogateescape")
        with stream:
            entries += [line.rstrip("\r\n") for line in stream if line.strip()]
    paths = []
    for entry in entries:
        if os.path.isdir(entry):
            paths += _images.images_below(entry)
        else:
            paths.append(entry)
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

    try:
        for _ in range(window):
            submit_next()
        while pending:
            future, task = pending.popleft()
            rows = result(future, task)
            submit_next()
            write(rows)
    finally:
        for future, _ in pending:  # after a failed write: nothing more is wanted
            future.cancel()


def _size(text):
    width, x, height = text.lower().partition("x")
    try:
        size = int(width, 10), int(height, 10)
    except ValueError:
        size = None
    if not x or size is None or not all(1 <= v <= 65535 for v in size):
        raise argparse.ArgumentTypeError("'%s' is not WxH (1..65535 each)" % text)
    return size


def _start_fork_server():
    """Starts the server that the local workers are forked from, importing Dask there while
    this process imports it too; nothing when a start method is named in Dask's variable or
    the platform has no fork server."""
    import multiprocessing
    if "DASK_DISTRIBUTED__WORKER__MULTIPROCESSING_METHOD" in os.environ or \
            "forkserver" not in multiprocessing.get_all_start_methods():
        return
    try:
        import importlib.util
        if importlib.util.find_spec("distributed") is None:
            return
        from multiprocessing import forkserver
        forkserver.set_forkserver_preload(["distributed"])
        forkserver.ensure_running()
    except (ImportError, OSError, ValueError):
        pass


def _prepare_local_workers():
    """Settings of the local cluster's workers, where Dask's defaults cost the batch time.

    The C allocator keeps its own settings: Dask's nannies set MALLOC_TRIM_THRESHOLD_ for their
    workers, and any such setting also fixes glibc's mmap threshold, so that every plane the
    estimator allocates is mapped and unmapped afresh and a worker rates about a quarter slower
    than a plain process. And the workers are forked from a server process that has imported
    Dask once (forkserver) rather than each started afresh (spawn, Dask's default), which takes
    about half a second from the start of eight workers; a method set in Dask's configuration or
    its variable is kept."""
    import dask
    import multiprocessing
    key = "distributed.nanny.pre-spawn-environ"
    environment = dict(dask.config.get(key, default={}) or {})
    if environment.pop("MALLOC_TRIM_THRESHOLD_", None) is not None:
        dask.config.set({key: environment})
    method = "distributed.worker.multiprocessing-method"
    if dask.config.get(method, default="spawn") == "spawn" and \
            "DASK_DISTRIBUTED__WORKER__MULTIPROCESSING_METHOD" not in os.environ and \
            "forkserver" in multiprocessing.get_all_start_methods():
        dask.config.set({method: "forkserver"})


def _closed_pipe():
    """Standard output was closed by its reader: end without a word, as `head` expects."""
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())  # no second error when Python flushes at exit
    except OSError:
        pass
    return 128 + signal.SIGPIPE


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m " + PROGRAM,
        description="Rate (as kivfir quality --csv) or export (--export DIR) many images on a "
                    "Dask cluster, the library running in the workers' processes; CSV results "
                    "in input order, failures kept with their reason.")
    parser.add_argument("images", nargs="*", metavar="IMAGE|DIR",
                        help="images, or folders of images (searched recursively)")
    parser.add_argument("--list", metavar="FILE", help="a file of image paths or folders, one a "
                        "line (- for standard input)")
    parser.add_argument("-o", "--output", metavar="CSV", help="write the CSV here (default "
                        "standard output)")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="the scheduler of an existing "
                        "cluster (tcp://host:8786); default: a local cluster for this run")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--threads", type=int, default=1, metavar="N",
                        help="threads per worker of the local cluster (default 1)")
    parser.add_argument("--chunk", type=int, default=16, metavar="N",
                        help="images per task (default 16)")
    parser.add_argument("--retries", type=int, default=2, metavar="N",
                        help="times a task is retried when its worker dies (default 2)")
    parser.add_argument("--library", metavar="PATH", help="the library's path on the workers "
                        "(default: where the package finds it there)")
    parser.add_argument("--size", type=_size, metavar="WxH",
                        help="size of raw images (no header), e.g. 500x500")
    parser.add_argument("--max-pixels", type=int, metavar="N",
                        default=_images.DEFAULT_PIXEL_BUDGET,
                        help="refuse images declaring more pixels (default %d)"
                        % _images.DEFAULT_PIXEL_BUDGET)
    parser.add_argument("--ppi", type=int, metavar="N", help="resolution of the images in "
                        "pixels per inch, over what their files state (default: the file's, "
                        "else 500)")
    parser.add_argument("--assume-500", action="store_true", help="take images that are not at "
                        "500 ppi as 500 ppi, their pixels unchanged (default: refuse them)")
    parser.add_argument("--export", metavar="DIR", help="export each image into DIR/NAME.fir "
                        "instead of rating it")
    parser.add_argument("--wsq", action="store_true", help="with --export: WSQ-compressed views")
    parser.add_argument("--rolled", action="store_true", help="with --export: rolled impressions")
    parser.add_argument("--finger", type=int, metavar="CODE",
                        help="with --export: the finger position code")
    parser.add_argument("--allow-no-foreground", action="store_true",
                        help="with --export: store images in which the estimator finds no "
                        "foreground (blank, or not a fingerprint), as the library's export does")
    parser.add_argument("-q", "--quiet", action="store_true", help="no cluster and summary lines "
                        "on stderr (failures are still listed)")
    options = parser.parse_args(argv)
    if options.chunk < 1 or options.threads < 1 or (options.workers or 1) < 1:
        parser.error("--chunk, --workers and --threads must be at least 1")
    if options.max_pixels < 1:
        parser.error("--max-pixels must be at least 1")
    if options.finger is not None and not (0 <= options.finger <= 10 or
                                           13 <= options.finger <= 15 or
                                           20 <= options.finger <= 36):
        # kivfir's rule: the record format's finger positions only.
        parser.error("--finger %d is not a finger position (0 to 10, 13 to 15 or 20 to 36)"
                     % options.finger)
    if not options.export and (options.wsq or options.rolled or options.finger is not None or
                               options.allow_no_foreground):
        parser.error("--wsq, --rolled, --finger and --allow-no-foreground go with --export")
    if not options.scheduler:
        _start_fork_server()
    try:
        from distributed import Client, LocalCluster
    except ImportError:
        sys.stderr.write("%s: error: %s\n" % (PROGRAM, INSTALL_HINT))
        return 2
    try:
        paths = expand_inputs(options.images, options.list)
    except OSError as error:
        parser.error(str(error))
    if not paths:
        parser.error("no images given")

    if options.ppi is not None and options.ppi < 1:
        parser.error("--ppi must be at least 1")
    settings = {"library": options.library, "size": options.size,
                "max_pixels": options.max_pixels, "ppi": options.ppi,
                "assume_500": options.assume_500}
    if options.export:
        os.makedirs(options.export, exist_ok=True)
        records = record_names(paths, options.export)
        settings.update(wsq=options.wsq, rolled=options.rolled, finger=options.finger,
                        allow_no_foreground=options.allow_no_foreground)
        columns = EXPORT_COLUMNS

        def make_task(first, end):
            return Task(export_images, (list(zip(paths[first:end], records[first:end])),
                                        settings),
                        paths[first:end], columns, lambda i: make_task(first + i, first + i + 1))
    else:
        columns = RATE_COLUMNS

        def make_task(first, end):
            return Task(rate_images, (paths[first:end], settings), paths[first:end],
                        columns, lambda i: make_task(first + i, first + i + 1))
    tasks = [make_task(i, min(i + options.chunk, len(paths)))
             for i in range(0, len(paths), options.chunk)]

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
            _prepare_local_workers()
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
            run_on_cluster(client, tasks, max(16, 8 * threads), write, options.retries)
    except OSError as error:
        if error.errno != errno.EPIPE or options.output:
            raise
        return _closed_pipe()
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
