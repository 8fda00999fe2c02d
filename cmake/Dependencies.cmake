# Third-party libraries. On Debian they come from scripts/install-deps;
# on Windows from vcpkg (vcpkg.json).
find_package(Threads REQUIRED)
if(NOT WIN32)
  # Windows has its own (CNG, src/lan_protocol/crypto_cng.cpp).
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
endif()
# ICU's common library alone: case mappings, categories and digit values are
# all there; nothing here needs i18n (collation, formatting).
find_package(ICU REQUIRED COMPONENTS uc)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale libavutil)
if(DESKMORA_BUILD_GUI)
  # FindTCL finds Tk as well (TK_LIBRARY, TK_INCLUDE_PATH).
  find_package(TCL REQUIRED)
  if(NOT TK_FOUND)
    message(FATAL_ERROR "Tk 8.6 development files not found")
  endif()
  # FindTCL gives variables only. As imported targets their headers are
  # system headers, so Tcl's own macros (ckalloc's C casts) raise none of our
  # warnings, and a target that includes <tk.h> says so by linking Tk::Tk.
  add_library(Tcl::Tcl INTERFACE IMPORTED)
  set_target_properties(Tcl::Tcl PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TCL_INCLUDE_PATH}"
    INTERFACE_LINK_LIBRARIES "${TCL_LIBRARY}")
  add_library(Tk::Tk INTERFACE IMPORTED)
  set_target_properties(Tk::Tk PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TK_INCLUDE_PATH}"
    INTERFACE_LINK_LIBRARIES "${TK_LIBRARY};Tcl::Tcl")
endif()
if(DESKMORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(DESKMORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
