# Installation layout (cmake --install) and the release packages made by
# CPack: a zip for Windows players and a Debian package. Included from the
# top-level CMakeLists.txt once the programs are defined.
set(CMAKE_INSTALL_DOCDIR share/doc/kivofs CACHE PATH "Documentation directory")
include(GNUInstallDirs)

# The progress window library sits beside the programs on Windows. Elsewhere
# it goes into a private directory; the programs find it there relative to
# their own directory, so an installed tree can be moved as a whole.
set(KIVOFS_INSTALL_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/kivofs)
set(KIVOFS_INSTALLED_LIBRARY ${CMAKE_INSTALL_FULL_LIBDIR}/kivofs/libkfspbar.so)
if(NOT WIN32)
  file(RELATIVE_PATH KIVOFS_LIBRARY_FROM_PROGRAMS /prefix/${CMAKE_INSTALL_BINDIR}
       /prefix/${KIVOFS_INSTALL_LIBRARY_DIR})
  set_property(SOURCE platform/posix/System.cpp APPEND PROPERTY COMPILE_DEFINITIONS
               KIVOFS_INSTALLED_LIBRARY_DIR="${KIVOFS_LIBRARY_FROM_PROGRAMS}")
endif()

# Dates of this build; both honour SOURCE_DATE_EPOCH.
string(TIMESTAMP KIVOFS_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KIVOFS_RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CPACK_PACKAGE_VENDOR "kivoFS developers")
set(CPACK_PACKAGE_CONTACT "kivoFS developers <kivofs@users.noreply.example.org>")
set(KIVOFS_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)

# The manual page, with the version and the installed places filled in.
set(KIVOFS_README ${CMAKE_INSTALL_FULL_DOCDIR}/README.md)
set(KIVOFS_SAMPLE_SCRIPT ${CMAKE_INSTALL_FULL_DOCDIR}/examples/mypatch.txt)
configure_file(docs/kivoFS.1.in ${KIVOFS_PACKAGING_DIR}/kivoFS.1 @ONLY)

# kivofs_text_file(<source> <name>): a copy of a text file with Windows line ends.
function(kivofs_text_file source name)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${KIVOFS_PACKAGING_DIR}/${name} "${text}")
endfunction()

if(WIN32)
  include(cmake/WindowsVersion.cmake)
  install(TARGETS kivoFS kivoFSw RUNTIME DESTINATION .)
  if(TARGET kfspbar)
    install(TARGETS kfspbar RUNTIME DESTINATION . LIBRARY DESTINATION .)
  endif()
  kivofs_text_file(${CMAKE_SOURCE_DIR}/README.md README.txt)
  kivofs_text_file(${CMAKE_SOURCE_DIR}/LICENSE LICENSE.txt)
  kivofs_text_file(${CMAKE_SOURCE_DIR}/CHANGELOG.md CHANGELOG.txt)
  kivofs_text_file(${CMAKE_SOURCE_DIR}/docs/examples/mypatch.txt mypatch.txt)
  install(FILES ${KIVOFS_PACKAGING_DIR}/README.txt ${KIVOFS_PACKAGING_DIR}/LICENSE.txt
                ${KIVOFS_PACKAGING_DIR}/CHANGELOG.txt ${KIVOFS_PACKAGING_DIR}/mypatch.txt
          DESTINATION .)
else()
  install(TARGETS kivoFS kivoFSw RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET kfspbar)
    install(TARGETS kfspbar LIBRARY DESTINATION ${KIVOFS_INSTALL_LIBRARY_DIR})
  endif()
  include(cmake/DebianDocs.cmake)
endif()

if(KIVOFS_SANITIZE)
  # Sanitizer builds are for testing; no package is made from them.
  message(STATUS "Packaging is off in a sanitizer build")
  return()
endif()

set(CPACK_PACKAGE_NAME kivoFS)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit the packed file system of the KIVO football games")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kivoFS-${PROJECT_VERSION}-windows-x86_64)
  # Unpacks into one directory of that name, the programs and texts at its top.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_NAME kivofs)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # No line of the description may start with a dot.
  set(CPACK_PACKAGE_DESCRIPTION
      "kivoFS adds, replaces, extracts and deletes files in the numbered BIG
archives of the KIVO football games and rebuilds their FAT index and the
companion files. It compresses files with the games' LZ77 codec, writes
hashes into FSH image containers, and also works on loose BIG archives
and single files. Changes are described in small text scripts
or given on the command line.")
endif()
include(CPack)
