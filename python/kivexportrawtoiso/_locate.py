"""Finds and loads the KivExportRawToISO shared library.

Reads the environment variable KIVEXPORTRAWTOISO_LIBRARY and, when `cmake --install` wrote it,
the generated module _installed (the library folder relative to this package); writes nothing.
An explicit path (the argument, else the variable) is the only place tried, so that a wrong
setting fails instead of loading some other copy. Otherwise: a copy inside this package, the
installed prefix's library folder, then the system's search by file name."""

import ctypes
import os
import sys

ENVIRONMENT_VARIABLE = "KIVEXPORTRAWTOISO_LIBRARY"
HERE = os.path.dirname(os.path.abspath(__file__))


def library_names():
    """The shared library's file names on this platform, the versioned name first."""
    if sys.platform.startswith("win") or sys.platform == "cygwin":
        return ["KivExportRawToISO.dll"]
    if sys.platform == "darwin":
        return ["libKivExportRawToISO.1.dylib", "libKivExportRawToISO.dylib"]
    return ["libKivExportRawToISO.so.1", "libKivExportRawToISO.so"]


def installed_library_dir():
    """The library folder of the prefix this package was installed into, or None when the
    package was not installed by `cmake --install` (a checkout, or pip)."""
    try:
        from . import _installed
    except ImportError:
        return None
    return os.path.normpath(os.path.join(HERE, _installed.LIBRARY_DIR))


def candidates(path=None, environment=None):
    """The places to try, in order: paths (with a folder) and bare names for the system
    search."""
    environment = os.environ if environment is None else environment
    explicit = path or environment.get(ENVIRONMENT_VARIABLE)
    if explicit:
        return [os.fspath(explicit)]
    folders = [HERE]
    installed = installed_library_dir()
    if installed is not None:
        folders.append(installed)
    return [os.path.join(folder, name) for folder in folders for name in library_names()] + \
        library_names()


def load_library(path=None):
    """(ctypes.CDLL, path) of the first candidate that loads; OSError naming the variable and
    every place tried with its reason when none does."""
    tried = []
    for candidate in candidates(path):
        if os.path.dirname(candidate) and not os.path.exists(candidate):
            tried.append("%s (no such file)" % candidate)
            continue
        try:
            return ctypes.CDLL(candidate), candidate
        except OSError as error:
            tried.append("%s (%s)" % (candidate, error))
    raise OSError("cannot load the KivExportRawToISO library; tried: %s. Set %s to the "
                  "library's path (for instance build/libKivExportRawToISO.so.1 or "
                  "PREFIX/lib/libKivExportRawToISO.so.1)"
                  % ("; ".join(tried), ENVIRONMENT_VARIABLE))
