# Version resources of the Windows programs and the window library: the file
# properties Windows shows (product name, version, description). Included by
# Packaging.cmake.
enable_language(RC)

# An alpha, beta or release candidate is marked as a pre-release.
if(KIVOFS_VERSION_STATUS MATCHES "^(ALPHA|BETA|RC)")
  set(KIVOFS_RC_FLAGS VS_FF_PRERELEASE)
else()
  set(KIVOFS_RC_FLAGS 0)
endif()

# kivofs_version_resource(<target> <file name> <file type> <description>)
function(kivofs_version_resource target filename filetype description)
  set(KIVOFS_RC_FILENAME ${filename})
  set(KIVOFS_RC_FILETYPE ${filetype})
  set(KIVOFS_RC_DESCRIPTION ${description})
  set(resource ${CMAKE_BINARY_DIR}/version/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()

kivofs_version_resource(kivoFS kivoFS.exe VFT_APP "kivoFS, packed file system tool for the KIVO football games")
kivofs_version_resource(kivoFSw kivoFSw.exe VFT_APP "kivoFS without console, packed file system tool for the KIVO football games")
if(TARGET kfspbar)
  kivofs_version_resource(kfspbar kfspbar.dll VFT_DLL "kivoFS progress window")
endif()
