"""Finds and loads the shared libraries: KivExportRawToISO (the five functions) and its
companion KivFingerprint (the rating with what the estimator found, and named reasons).

Reads the environment variables KIVEXPORTRAWTOISO_LIBRARY and KIVFINGERPRINT_LIBRARY and, when
`cmake --install` wrote it, the generated module _installed (the library folder relative to
this package); writes nothing. An explicit path (the argument, else the variable) is the only
place tried, so that a wrong setting fails instead of loading some other copy. Otherwise: the
folder of the first library when it came from a path (for the second), a copy inside this
package, the installed prefix's library folder, then the system's search by file name."""

import ctypes
import os
import sys

ENVIRONMENT_VARIABLE = "KIVEXPORTRAWTOISO_LIBRARY"
FINGERPRINT_VARIABLE = "KIVFINGERPRINT_LIBRARY"
HERE = os.path.dirname(os.path.abspath(__file__))


def library_names(base="KivExportRawToISO"):
    """A shared library's file names on this platform, the versioned name first."""
    if sys.platform.startswith("win") or sys.platform == "cygwin":
        return ["%s.dll" % base]
    if sys.platform == "darwin":
        return ["lib%s.1.dylib" % base, "lib%s.dylib" % base]
    return ["lib%s.so.1" % base, "lib%s.so" % base]


def installed_library_dir():
    """The library folder of the prefix this package was installed into, or None when the
    package was not installed by `cmake --install` (a checkout, or pip)."""
    try:
        from . import _installed
    except ImportError:
        return None
    return os.path.normpath(os.path.join(HERE, _installed.LIBRARY_DIR))


def candidates(path=None, environment=None, base="KivExportRawToISO",
               variable=ENVIRONMENT_VARIABLE, beside=None):
    """The places to try, in order: paths (with a folder) and bare names for the system
    search. beside: a folder tried first (where the first library was found)."""
    environment = os.environ if environment is None else environment
    explicit = path or environment.get(variable)
    if explicit:
        return [os.fspath(explicit)]
    folders = [beside] if beside else []
    folders.append(HERE)
    installed = installed_library_dir()
    if installed is not None:
        folders.append(installed)
    names = library_names(base)
    return [os.path.join(folder, name) for folder in folders for name in names] + names


def load_library(path=None, base="KivExportRawToISO", variable=ENVIRONMENT_VARIABLE,
                 beside=None):
    """(ctypes.CDLL, path) of the first candidate that loads; OSError naming the variable and
    every place tried with its reason when none does."""
    tried = []
    for candidate in candidates(path, None, base, variable, beside):
        if os.path.dirname(candidate) and not os.path.exists(candidate):
            tried.append("%s (no such file)" % candidate)
            continue
        try:
            return ctypes.CDLL(candidate), candidate
        except OSError as error:
            tried.append("%s (%s)" % (candidate, error))
    raise OSError("cannot load the %s library; tried: %s. Set %s to the library's path (for "
                  "instance build/lib%s.so.1 or PREFIX/lib/lib%s.so.1)"
                  % (base, "; ".join(tried), variable, base, base))
