# Manual pages and documentation of the Linux installation, laid out as
# Debian wants them: pages and changelogs compressed with gzip -9n, the
# licence also as the package's copyright file. Included by Packaging.cmake.
find_program(KIVOFS_GZIP gzip REQUIRED)

# kivoFSw has the same page.
file(WRITE ${KIVOFS_PACKAGING_DIR}/kivoFSw.1 ".so man1/kivoFS.1\n")
configure_file(cmake/debian-changelog.in ${KIVOFS_PACKAGING_DIR}/changelog @ONLY)
file(COPY_FILE ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${KIVOFS_PACKAGING_DIR}/CHANGELOG.md)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS CHANGELOG.md)

set(KIVOFS_COMPRESSED_DOCS)
foreach(name kivoFS.1 kivoFSw.1 changelog CHANGELOG.md)
  set(plain ${KIVOFS_PACKAGING_DIR}/${name})
  add_custom_command(OUTPUT ${plain}.gz
                     COMMAND ${KIVOFS_GZIP} -9 -n -k -f ${plain}
                     DEPENDS ${plain} VERBATIM)
  list(APPEND KIVOFS_COMPRESSED_DOCS ${plain}.gz)
endforeach()
add_custom_target(kivofs_docs ALL DEPENDS ${KIVOFS_COMPRESSED_DOCS})

install(FILES ${KIVOFS_PACKAGING_DIR}/kivoFS.1.gz ${KIVOFS_PACKAGING_DIR}/kivoFSw.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE ${KIVOFS_PACKAGING_DIR}/CHANGELOG.md.gz
              ${KIVOFS_PACKAGING_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES docs/examples/mypatch.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
