"""The Dask batch entry point on local clusters of two worker processes, with no kivfir on the
PATH of the batch or its workers: its rating lines equal `kivfir quality --csv` on the same
files (in input order, failures kept), folders in the list are expanded before the run,
exports give records that pass `kivfir check`, an existing scheduler is used when given, images
whose worker dies keep their lines, a closed output pipe ends the run quietly and a missing
Dask says in one line what to install. Needs python3-distributed, the built library and
kivfir (KIV_BUILD_DIR, else build/), which only the tests run."""

import logging
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON_DIR = os.path.dirname(HERE)
ROOT = os.path.dirname(PYTHON_DIR)
BUILD = os.environ.get("KIV_BUILD_DIR", "build")
BUILD = BUILD if os.path.isabs(BUILD) else os.path.join(ROOT, BUILD)
KIVFIR = os.path.join(BUILD, "tools", "kivfir")
LIBRARY = os.environ.get("KIVEXPORTRAWTOISO_LIBRARY") or \
    os.path.join(BUILD, "libKivExportRawToISO.so.1")
SHARED = os.environ.get("KIV_SHARED_DIR", os.path.join(ROOT, "..", "shared"))
sys.path.insert(0, PYTHON_DIR)

try:
    import distributed
except ImportError:
    distributed = None


def without_kivfir(path):
    """A PATH with no folder that holds a kivfir."""
    return os.pathsep.join(p for p in path.split(os.pathsep)
                           if p and not os.access(os.path.join(p, "kivfir"), os.X_OK))


def kill_worker_on_crash(paths, settings):
    """A task function that ends its worker's process on an image named crash."""
    from kivexportrawtoiso import batch
    if any("crash" in p for p in paths):
        os._exit(9)
    return batch.rate_images(paths, settings)


@unittest.skipIf(distributed is None, "python3-distributed is not installed")
@unittest.skipUnless(os.access(KIVFIR, os.X_OK), "kivfir is not built")
class Batch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kiv-batch-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.environment = dict(os.environ, PYTHONPATH=PYTHON_DIR, PYTHONDONTWRITEBYTECODE="1",
                                KIVEXPORTRAWTOISO_LIBRARY=LIBRARY,
                                PATH=without_kivfir(os.environ.get("PATH", "")))
        for extension in ("pgm", "png", "tif", "bmp", "wsq"):
            subprocess.run([KIVFIR, "sample", "-q", "--seed", "3", "-o",
                            self.path("sample." + extension)], check=True,
                           stdout=subprocess.DEVNULL)
        with open(self.path("tiny.pgm"), "wb") as f:
            f.write(b"P5\n4 4\n255\n" + bytes(range(16)))
        with open(self.path("notes, draft.pgm"), "wb") as f:
            f.write(b"not an image")
        corpus = os.path.join(SHARED, "corpus")
        found = sorted(os.path.join(corpus, n) for n in os.listdir(corpus)
                       if n.startswith(("kjanko", "nbis-valid1.1-"))) if os.path.isdir(corpus) \
            else []
        self.images = [self.path("sample." + e) for e in ("pgm", "png", "tif", "bmp", "wsq")] + \
            [self.path("tiny.pgm")] + found + \
            [self.path("notes, draft.pgm"), self.path("missing.pgm"), self.path("sample.pgm")]

    def path(self, name):
        return os.path.join(self.dir, name)

    def batch(self, *arguments, **run):
        done = subprocess.run([sys.executable, "-m", "kivexportrawtoiso.batch"] +
                              list(arguments), env=self.environment, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=240, **run)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def kivfir_lines(self, *arguments):
        return subprocess.run([KIVFIR, "quality", "--csv"] + list(arguments),
                              stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE).stdout.decode().splitlines()

    def assertSameRatings(self, lines, expected):
        """Rated lines equal; a failed image fails in both, with its reason in the batch's."""
        from kivexportrawtoiso.batch import parse_csv
        self.assertEqual(lines[0], expected[0])
        self.assertEqual(len(lines), len(expected))
        rows, wanted = parse_csv("\n".join(lines)), parse_csv("\n".join(expected))
        for line, row, want in zip(lines[1:], rows[1:], wanted[1:]):
            if not want[-1]:
                self.assertEqual(row, want)
            else:
                self.assertEqual(row[:-1], want[:-1])
                self.assertTrue(row[-1], line)

    def test_rating_gives_the_lines_of_kivfir_quality(self):
        expected = self.kivfir_lines(*self.images)
        code, out, err = self.batch("--workers", "2", "--chunk", "2", "-o", self.path("out.csv"),
                                    *self.images)
        self.assertEqual(code, 1, err)
        self.assertIn("on 2 workers (2 threads)", err)
        with open(self.path("out.csv"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertSameRatings(lines, expected)
        self.assertEqual(len(lines), 1 + len(self.images))
        listed = [line for line in err.splitlines() if " error: " in line]
        for name, line in zip(("tiny.pgm", "notes, draft.pgm", "missing.pgm"), listed):
            self.assertIn(self.path(name), line)
        self.assertIn("%d of %d images done, 3 failed" % (len(self.images) - 3, len(self.images)),
                      err)
        self.assertEqual(out, "")

    def test_folders_in_the_list_are_expanded_before_the_run(self):
        folder = self.path("prints")
        os.makedirs(os.path.join(folder, "more"))
        for name in ("a.pgm", "more/b.wsq", "c.png"):
            shutil.copy(self.path("sample." + name.rsplit(".", 1)[1]),
                        os.path.join(folder, name))
        with open(self.path("list.txt"), "w") as f:
            f.write("%s\n%s\n" % (folder, self.path("sample.tif")))
        code, out, err = self.batch("-q", "--workers", "2", "--list", self.path("list.txt"))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), self.kivfir_lines(folder, self.path("sample.tif")))
        self.assertEqual(len(out.splitlines()), 5)

    def test_the_resolution_rule_is_kivfirs(self):
        images = [self.path("sample.png"), self.path("sample.wsq")]
        for options in (["--ppi", "1000"], ["--ppi", "1000", "--assume-500"], ["--ppi", "500"]):
            with self.subTest(options=options):
                code, out, err = self.batch("-q", "--workers", "2", *(options + images))
                self.assertSameRatings(out.splitlines(), self.kivfir_lines(*(options + images)))
                self.assertEqual(code, 0 if options[1] == "500" or len(options) == 3 else 1)

    def test_exports_records_that_pass_the_check(self):
        records = self.path("records")
        code, out, err = self.batch("--workers", "2", "--export", records, "--wsq", "--finger",
                                    "2", *self.images)
        self.assertEqual(code, 1, err)
        lines = out.splitlines()
        self.assertEqual(lines[0], "file,record,bytes,fingers,views,width,height,quality,error")
        rows = [line.split(",") for line in lines[1:]]
        self.assertEqual(rows[0][:2], [self.path("sample.pgm"),
                                       os.path.join(records, "sample.fir")])
        self.assertEqual(rows[-1][1], os.path.join(records, "sample-6.fir"))
        written = sorted(os.path.join(records, n) for n in os.listdir(records))
        self.assertEqual(len(written), len(self.images) - 3)
        check = subprocess.run([KIVFIR, "check", "--quiet"] + written, stdout=subprocess.PIPE)
        self.assertEqual((check.returncode, check.stdout), (0, b""))
        rated = self.kivfir_lines(self.path("sample.pgm"))[1]
        self.assertEqual(rows[0][7], rated.split(",")[3])  # the view's quality is the score
        exported = subprocess.run([KIVFIR, "export", "-q", "--wsq", "--finger", "2", "-o",
                                   self.path("by-kivfir.fir"), self.path("sample.pgm")])
        self.assertEqual(exported.returncode, 0)
        with open(self.path("by-kivfir.fir"), "rb") as f, \
                open(os.path.join(records, "sample.fir"), "rb") as g:
            self.assertEqual(f.read(), g.read())

    def test_an_image_without_foreground_is_exported_only_when_allowed(self):
        with open(self.path("blank.pgm"), "wb") as f:
            f.write(b"P5\n400 500\n255\n" + bytes([255]) * (400 * 500))
        records = self.path("records")
        code, out, err = self.batch("-q", "--workers", "2", "--export", records,
                                    self.path("blank.pgm"), self.path("sample.pgm"))
        self.assertEqual(code, 1)
        self.assertIn("blank.pgm: no foreground found", out)
        self.assertEqual(os.listdir(records), ["sample.fir"])
        kivfir = subprocess.run([KIVFIR, "export", "-q", "-o", self.path("k.fir"),
                                 self.path("blank.pgm")], stderr=subprocess.PIPE)
        self.assertEqual(kivfir.returncode, 1)
        self.assertIn(b"no foreground found", kivfir.stderr)
        code, out, err = self.batch("-q", "--workers", "2", "--export", records,
                                    "--allow-no-foreground", self.path("blank.pgm"))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(sorted(os.listdir(records)), ["blank.fir", "sample.fir"])

    def test_uses_an_existing_scheduler(self):
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      dashboard_address=None,
                                      silence_logs=logging.ERROR) as cluster:
            # Workers that know nothing of the library's place are told it.
            code, out, err = self.batch("--scheduler", cluster.scheduler_address, "--library",
                                        LIBRARY, self.path("sample.pgm"),
                                        self.path("sample.pgm"))
            self.assertEqual(code, 0, err)
            self.assertIn("at " + cluster.scheduler_address, err)
            self.assertEqual(len(out.splitlines()), 3)

    def test_images_whose_worker_dies_keep_their_lines(self):
        from kivexportrawtoiso import batch
        shutil.copy(self.path("sample.pgm"), self.path("crash.pgm"))
        images = [self.path("sample.pgm"), self.path("crash.pgm"), self.path("sample.pgm")]
        settings = {"library": LIBRARY}

        def task(first, end):
            return batch.Task(kill_worker_on_crash, (images[first:end], settings),
                              images[first:end], batch.RATE_COLUMNS,
                              lambda i: task(first + i, first + i + 1))

        rows = []
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      dashboard_address=None,
                                      silence_logs=logging.CRITICAL) as cluster, \
                distributed.Client(cluster) as client:
            client.register_worker_plugin(distributed.diagnostics.plugin.UploadFile(__file__))
            batch.run_on_cluster(client, [task(0, 3)], 4, rows.extend, 0)
        self.assertEqual([row[0] for row in rows], images)
        self.assertEqual(rows[0][-1], "")  # rated, in a task of its own
        self.assertIn("crash.pgm: not processed: KilledWorker", rows[1][-1])
        self.assertEqual(rows[2], rows[0])

    def test_a_closed_output_pipe_ends_the_run_quietly(self):
        many = [self.path("sample.pgm")] * 400
        with subprocess.Popen([sys.executable, "-m", "kivexportrawtoiso.batch", "-q",
                               "--workers", "2", "--chunk", "4"] + many, env=self.environment,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE) as run:
            run.stdout.read(10)
            run.stdout.close()
            err = run.stderr.read().decode()
            code = run.wait(timeout=240)
        self.assertEqual(err, "")
        self.assertEqual(code, 141)

    def test_without_dask_one_line_says_what_to_install(self):
        done = subprocess.run(
            [sys.executable, "-c", "import sys; sys.modules['distributed'] = None\n"
             "from kivexportrawtoiso.batch import main; sys.exit(main(sys.argv[1:]))",
             self.path("sample.pgm")], env=self.environment, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, timeout=60)
        err = done.stderr.decode()
        self.assertEqual(done.returncode, 2)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("install python3-distributed", err)


if __name__ == "__main__":
    unittest.main()
