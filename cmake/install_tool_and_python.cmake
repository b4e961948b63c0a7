# Install rules of the tool and the Python package (included at the end of the top-level
# CMakeLists.txt, after the tools exist):
# - kivfir into bin/, and its man page into share/man/man1/, made at build time from the tool's
#   help when help2man is found (cmake/make_man_page.cmake);
# - the package python/kivexportrawtoiso/ into the prefix's Python site folder, with a generated
#   _installed.py that tells the package where the shared library lies, relative to itself, so
#   that the installed tree can be moved. The site folder is KIV_PYTHON_SITE_DIR (relative to
#   the prefix), by default the one KIV_PYTHON searches below that prefix; a prefix that is a
#   virtual environment (it holds pyvenv.cfg) gets its own site-packages folder instead.
if(CMAKE_CROSSCOMPILING)
  option(KIV_INSTALL_PYTHON "Install the Python package" OFF)
else()
  option(KIV_INSTALL_PYTHON "Install the Python package" ON)
endif()

if(TARGET kivfir)
  install(TARGETS kivfir RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  find_program(KIV_HELP2MAN help2man)
  if(KIV_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
    set(KIV_MAN_PAGE "${CMAKE_CURRENT_BINARY_DIR}/kivfir.1")
    add_custom_command(OUTPUT "${KIV_MAN_PAGE}"
      COMMAND "${CMAKE_COMMAND}" "-DHELP2MAN=${KIV_HELP2MAN}" "-DTOOL=$<TARGET_FILE:kivfir>"
              "-DVERSION=${PROJECT_VERSION}" "-DOUTPUT=${KIV_MAN_PAGE}"
              -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/make_man_page.cmake"
      DEPENDS kivfir "${CMAKE_CURRENT_SOURCE_DIR}/cmake/make_man_page.cmake"
      COMMENT "Writing kivfir's man page from its help" VERBATIM)
    add_custom_target(kivfir_man ALL DEPENDS "${KIV_MAN_PAGE}")
    install(FILES "${KIV_MAN_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  else()
    message(STATUS "kivfir's man page left out: help2man not found")
  endif()
endif()

if(KIV_INSTALL_PYTHON)
  # Debian's python3 first: it is the one the project's scripts use; a python3 on PATH else.
  find_program(KIV_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(KIV_PYTHON NAMES python3 python)
  if(KIV_PYTHON AND NOT KIV_PYTHON_SITE_DIR)
    # Debian's interpreters search PREFIX/lib/pythonX.Y/dist-packages for /usr and /usr/local;
    # others their scheme's purelib below the prefix.
    execute_process(COMMAND "${KIV_PYTHON}" -c [=[
import os, sys, sysconfig
version = "python%d.%d" % sys.version_info[:2]
if "deb_system" in sysconfig.get_scheme_names() and sys.prefix == sys.base_prefix:
    print("lib/%s/dist-packages" % version)
else:
    scheme = "nt" if os.name == "nt" else "posix_prefix"
    base = os.path.abspath(os.sep + "kivprefix")
    path = sysconfig.get_path("purelib", scheme, {"base": base, "platbase": base})
    print(os.path.relpath(path, base).replace(os.sep, "/"))
]=] OUTPUT_VARIABLE site OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE code)
    if(code EQUAL 0 AND site)
      set(KIV_PYTHON_SITE_DIR "${site}" CACHE STRING
        "Python site folder of the installed package, relative to the prefix")
    endif()
  endif()
  if(KIV_PYTHON_SITE_DIR)
    if(WIN32)
      set(KIV_PYTHON_LIBRARY_DIR "${CMAKE_INSTALL_BINDIR}")
    else()
      set(KIV_PYTHON_LIBRARY_DIR "${CMAKE_INSTALL_LIBDIR}")
    endif()
    install(CODE "set(KIV_PYTHON_SITE_DIR \"${KIV_PYTHON_SITE_DIR}\")
      set(KIV_PYTHON_LIBRARY_DIR \"${KIV_PYTHON_LIBRARY_DIR}\")
      set(KIV_PYTHON_PACKAGE \"${CMAKE_CURRENT_SOURCE_DIR}/python/kivexportrawtoiso\")
      set(KIV_PYTHON_GENERATED \"${CMAKE_CURRENT_BINARY_DIR}/python/_installed.py\")
      include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/install_python_package.cmake\")")
  else()
    message(STATUS "Python package not installed: no python3 found (set KIV_PYTHON_SITE_DIR)")
  endif()
endif()
