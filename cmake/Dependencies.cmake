# pugixml: Debian's package natively; compiled from its source package where no
# installed library fits (the Windows cross build).
if(KIVOFS_PUGIXML_SOURCE)
  add_library(kivofs_pugixml STATIC ${KIVOFS_PUGIXML_SOURCE}/src/pugixml.cpp)
  target_include_directories(kivofs_pugixml SYSTEM PUBLIC ${KIVOFS_PUGIXML_SOURCE}/src)
else()
  find_package(pugixml REQUIRED)
  add_library(kivofs_pugixml INTERFACE)
  target_link_libraries(kivofs_pugixml INTERFACE pugixml::pugixml)
endif()

if(KIVOFS_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # The cross build compiles GoogleTest from Debian's source tree.
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
  endif()
endif()
