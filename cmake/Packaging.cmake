# Packages of the installed tree: a Debian package on Linux, a zip on Windows. Name, version and
# the rest come from the project() call, so the version lives there alone.
set(CPACK_PACKAGE_VENDOR "the quorlex authors")
set(CPACK_PACKAGE_CONTACT "the quorlex authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decode an LZSS-compressed file and trace its stream")
set(CPACK_PACKAGE_DESCRIPTION
    "quorlex decodes a compressed file (a 4-byte header, then an LZSS stream with a 4096-byte "
    "window) into an output file, and traces every flag byte and token of the stream to "
    "debug.log in the working directory. The trace is exact, byte for byte, on every platform. "
    "quorlex-pack writes such files, quorlex-view maps one as a self-contained HTML page, and "
    "quorlex-info lists and tests them and prints their token table. The package also holds "
    "the decoder and the packer as a C++ library (libquorlex, for find_package and pkg-config) "
    "and the "
    "Python module quorlex.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # CPack names a 64-bit MinGW build win32 too unless told; the two zips must not collide.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # CPack asks dpkg for the architecture, which names the build host's, not a cross target's.
  if(CMAKE_CROSSCOMPILING)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
    elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    else()
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
    endif()
  endif()
  # The C and C++ runtimes the binary links against, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The Python module is built for one version of Python, which it needs only to be imported.
  if(TARGET quorlex_python)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ${QUORLEX_PYTHON_DEPENDS})
  endif()
endif()

include(CPack)
