"""Tests of the package as `cmake --install` leaves it: importable without PYTHONPATH from the
prefix's site folder, loading the prefix's own shared libraries (both) without
KIVEXPORTRAWTOISO_LIBRARY, also after the prefix was moved.

The build is KIV_BUILD_DIR (else build/ of the checkout); the tests install it into temporary
folders with cmake and skip when there is no configured build or no cmake."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.join(CHECKOUT, os.environ.get("KIV_BUILD_DIR") or "build")

# Imports the package, prints where it and the library were found, and makes one call.
PROBE = """
import kivexportrawtoiso as kiv
library = kiv.default_library()
empty = b"FIR\\x00010\\x00" + (32).to_bytes(6, "big") + bytes(18)
assert library.import_record(empty, lenient=True) == []
print(kiv.__file__)
print(library.path)
print(library.fingerprint_path)
"""


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":")[0] == name:
                return value
    return None


def clean_environment():
    environment = dict(os.environ)
    for name in ("PYTHONPATH", "KIVEXPORTRAWTOISO_LIBRARY", "PYTHONHOME", "PYTHONUSERBASE"):
        environment.pop(name, None)
    return environment


class InstalledPackageTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(BUILD, "cmake_install.cmake")):
            self.skipTest("no configured build at " + BUILD)
        if shutil.which("cmake") is None:
            self.skipTest("no cmake")
        self.folder = tempfile.mkdtemp(prefix="kiv-installed-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def install(self, prefix):
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def probe(self, python, prelude=""):
        result = subprocess.run([python, "-c", prelude + PROBE], cwd=self.folder,
                                env=clean_environment(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, universal_newlines=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.split("\n")[:3]

    def test_a_virtual_environment_as_prefix_imports_it_also_after_a_move(self):
        staged = os.path.join(self.folder, "staged")
        subprocess.run([sys.executable, "-m", "venv", "--without-pip", "--system-site-packages",
                        staged], check=True)
        self.install(staged)
        moved = os.path.join(self.folder, "moved")
        os.rename(staged, moved)
        module, library, fingerprint = self.probe(os.path.join(moved, "bin", "python"))
        self.assertTrue(module.startswith(os.path.join(moved, "lib", "")), module)
        self.assertIn("site-packages", module)
        self.assertEqual(os.path.dirname(library), os.path.join(moved, "lib"))
        self.assertEqual(os.path.dirname(fingerprint), os.path.join(moved, "lib"))

    def test_a_plain_prefix_uses_the_site_folder_the_interpreter_searches(self):
        site_dir = cache_value("KIV_PYTHON_SITE_DIR")
        if not site_dir:
            self.skipTest("the build installs no Python package")
        python = cache_value("KIV_PYTHON")
        # The default prefix's site folder is one that this interpreter searches on its own.
        if python and os.path.realpath(python) == os.path.realpath(sys.executable):
            import site
            default = os.path.join(cache_value("CMAKE_INSTALL_PREFIX"), site_dir)
            self.assertIn(os.path.normpath(default),
                          [os.path.normpath(p) for p in site.getsitepackages()])
        prefix = os.path.join(self.folder, "prefix")
        self.install(prefix)
        site_folder = os.path.join(prefix, site_dir)
        self.assertTrue(os.path.isfile(os.path.join(site_folder, "kivexportrawtoiso",
                                                    "_installed.py")))
        # As the interpreter adds its own site folders (site.addsitedir), no PYTHONPATH.
        module, library, fingerprint = self.probe(sys.executable,
                                                  "import site\nsite.addsitedir(%r)\n"
                                                  % site_folder)
        self.assertTrue(module.startswith(site_folder), module)
        self.assertTrue(os.path.realpath(library).startswith(os.path.realpath(prefix)), library)
        self.assertTrue(os.path.realpath(fingerprint).startswith(os.path.realpath(prefix)),
                        fingerprint)
        self.assertTrue(os.path.isfile(os.path.join(site_folder, "kivexportrawtoiso",
                                                    "py.typed")))


if __name__ == "__main__":
    unittest.main()
