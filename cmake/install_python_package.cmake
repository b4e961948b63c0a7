# Installs the Python package (run by `cmake --install`, from install_tool_and_python.cmake).
# Reads KIV_PYTHON_SITE_DIR and KIV_PYTHON_LIBRARY_DIR (relative to the prefix, or absolute),
# KIV_PYTHON_PACKAGE (the package's source folder) and, when the prefix is a virtual environment,
# its pyvenv.cfg; writes KIV_PYTHON_GENERATED (_installed.py: the library folder relative to the
# installed package) and copies the package's modules with it into the site folder.
set(site "${KIV_PYTHON_SITE_DIR}")
if(EXISTS "${CMAKE_INSTALL_PREFIX}/pyvenv.cfg")
  file(STRINGS "${CMAKE_INSTALL_PREFIX}/pyvenv.cfg" version REGEX "^version")
  if(version MATCHES "= *([0-9]+)\\.([0-9]+)")
    set(site "lib/python${CMAKE_MATCH_1}.${CMAKE_MATCH_2}/site-packages")
  endif()
endif()
if(NOT IS_ABSOLUTE "${site}")
  set(site "${CMAKE_INSTALL_PREFIX}/${site}")
endif()
set(library "${KIV_PYTHON_LIBRARY_DIR}")
if(NOT IS_ABSOLUTE "${library}")
  set(library "${CMAKE_INSTALL_PREFIX}/${library}")
endif()
file(RELATIVE_PATH relative "${site}/kivexportrawtoiso" "${library}")
file(WRITE "${KIV_PYTHON_GENERATED}"
  "# Written by cmake --install: the shared library's folder, relative to this package.\n"
  "LIBRARY_DIR = \"${relative}\"\n")
file(INSTALL "${KIV_PYTHON_PACKAGE}/" DESTINATION "${site}/kivexportrawtoiso"
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
file(INSTALL "${KIV_PYTHON_GENERATED}" DESTINATION "${site}/kivexportrawtoiso")
