"""The Dask batch entry point on local clusters of two worker processes: its rating lines equal
`kivfir quality --csv` on the same files (failures included, in input order), exports give
records that pass `kivfir check`, an existing scheduler is used when given, and images whose
worker dies keep their lines. Needs python3-distributed and the built kivfir (KIV_BUILD_DIR,
else build/)."""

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
KIVFIR = os.path.join(BUILD if os.path.isabs(BUILD) else os.path.join(ROOT, BUILD),
                      "tools", "kivfir")
SHARED = os.environ.get("KIV_SHARED_DIR", os.path.join(ROOT, "..", "shared"))

try:
    import distributed
except ImportError:
    distributed = None


@unittest.skipIf(distributed is None, "python3-distributed is not installed")
@unittest.skipUnless(os.access(KIVFIR, os.X_OK), "kivfir is not built")
class Batch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kiv-batch-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.environment = dict(os.environ, PYTHONPATH=PYTHON_DIR, PYTHONDONTWRITEBYTECODE="1")
        subprocess.run([KIVFIR, "sample", "-o", self.path("sample.pgm")], check=True,
                       stdout=subprocess.DEVNULL)
        with open(self.path("tiny.pgm"), "wb") as f:
            f.write(b"P5\n4 4\n255\n" + bytes(range(16)))
        with open(self.path("notes, draft.pgm"), "wb") as f:
            f.write(b"not an image")
        corpus = os.path.join(SHARED, "corpus")
        found = sorted(os.path.join(corpus, n) for n in os.listdir(corpus)
                       if n.startswith(("kjanko", "nbis-valid1.1-"))) if os.path.isdir(corpus) \
            else []
        self.images = [self.path("sample.pgm"), self.path("tiny.pgm")] + found + \
            [self.path("notes, draft.pgm"), self.path("missing.pgm"), self.path("sample.pgm")]

    def path(self, name):
        return os.path.join(self.dir, name)

    def batch(self, *arguments):
        done = subprocess.run([sys.executable, "-m", "kivexportrawtoiso.batch", "--kivfir",
                               KIVFIR] + list(arguments), env=self.environment,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_rating_gives_the_lines_of_kivfir_quality(self):
        expected = subprocess.run([KIVFIR, "quality", "--csv"] + self.images,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(expected.returncode, 1)  # the failures
        code, out, err = self.batch("--workers", "2", "--chunk", "2", "-o", self.path("out.csv"),
                                    *self.images)
        self.assertEqual(code, 1, err)
        self.assertIn("on 2 workers (2 threads)", err)
        with open(self.path("out.csv"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines, expected.stdout.decode().splitlines())
        self.assertEqual(len(lines), 1 + len(self.images))
        listed = [line for line in err.splitlines() if " error: " in line]
        for name, line in zip(("tiny.pgm", "notes, draft.pgm", "missing.pgm"), listed):
            self.assertIn(self.path(name), line)
        self.assertIn("%d of %d images done, 3 failed" % (len(self.images) - 3, len(self.images)),
                      err)
        self.assertEqual(out, "")

    def test_exports_records_that_pass_the_check(self):
        records = self.path("records")
        code, out, err = self.batch("--workers", "2", "--export", records, "--wsq", "--finger",
                                    "2", *self.images)
        self.assertEqual(code, 1, err)
        lines = out.splitlines()
        self.assertEqual(lines[0], "file,record,bytes,fingers,views,width,height,quality,error")
        rows = [line.split(",") for line in lines[1:]]
        self.assertEqual(rows[0][:2], [self.path("sample.pgm"), os.path.join(records,
                                                                              "sample.fir")])
        self.assertEqual(rows[-1][1], os.path.join(records, "sample-2.fir"))
        written = sorted(os.path.join(records, n) for n in os.listdir(records))
        self.assertEqual(len(written), len(self.images) - 3)
        check = subprocess.run([KIVFIR, "check", "--quiet"] + written, stdout=subprocess.PIPE)
        self.assertEqual((check.returncode, check.stdout), (0, b""))
        rated = subprocess.run([KIVFIR, "quality", "--csv", self.path("sample.pgm")],
                               stdout=subprocess.PIPE).stdout.decode().splitlines()[1]
        self.assertEqual(rows[0][7], rated.split(",")[3])  # the view's quality is the score

    def test_uses_an_existing_scheduler(self):
        with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster:
            code, out, err = self.batch("--scheduler", cluster.scheduler_address,
                                        self.path("sample.pgm"), self.path("sample.pgm"))
            self.assertEqual(code, 0, err)
            self.assertIn("at " + cluster.scheduler_address, err)
            self.assertEqual(len(out.splitlines()), 3)

    def test_images_whose_worker_dies_keep_their_lines(self):
        # A kivfir that kills the worker running it when asked about one image.
        killer = self.path("kivfir-killer")
        with open(killer, "w") as f:
            f.write('#!/bin/sh\ncase "$*" in *crash*) kill -9 $PPID;; esac\nexec %s "$@"\n'
                    % KIVFIR)
        os.chmod(killer, 0o755)
        shutil.copy(self.path("sample.pgm"), self.path("crash.pgm"))
        images = [self.path("sample.pgm"), self.path("crash.pgm"), self.path("sample.pgm")]
        done = subprocess.run([sys.executable, "-m", "kivexportrawtoiso.batch", "--workers", "2",
                               "--chunk", "3", "--retries", "0", "--kivfir", killer] + images,
                              env=self.environment, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=240)
        self.assertEqual(done.returncode, 1)
        lines = done.stdout.decode().splitlines()[1:]
        self.assertEqual([line.split(",")[0] for line in lines], images)
        self.assertTrue(lines[0].endswith(","), lines[0])  # rated, in a task of its own
        self.assertIn("crash.pgm: not processed: KilledWorker", lines[1])
        self.assertEqual(lines[2], lines[0])


if __name__ == "__main__":
    unittest.main()
