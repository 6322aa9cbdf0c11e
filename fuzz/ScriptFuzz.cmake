# libFuzzer targets for the interpreter: script text and configuration
# documents. Included by fuzz/CMakeLists.txt.
find_package(pugixml REQUIRED)
set(KIVOFS_RESOURCES_BIN ${CMAKE_BINARY_DIR}/fuzz-resources)
add_custom_command(
  OUTPUT ${KIVOFS_RESOURCES_BIN}/EmbeddedConfig.cpp
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/resources/config.xml
          -DOUTPUT=${KIVOFS_RESOURCES_BIN}/EmbeddedConfig.cpp ${KIVOFS_VERSION_DEFINES} -P ${CMAKE_SOURCE_DIR}/resources/Embed.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/config.xml ${CMAKE_SOURCE_DIR}/resources/Embed.cmake)
file(GLOB KIVOFS_SCRIPT_FUZZ_SOURCES
  ${CMAKE_SOURCE_DIR}/common/*.cpp
  ${CMAKE_SOURCE_DIR}/script/*.cpp
  ${CMAKE_SOURCE_DIR}/formats/kivo*.cpp
  ${CMAKE_SOURCE_DIR}/platform/FileOps.cpp
  ${CMAKE_SOURCE_DIR}/platform/Paths.cpp
  ${CMAKE_SOURCE_DIR}/platform/Registry.cpp
  ${CMAKE_SOURCE_DIR}/platform/TextEncoding.cpp
  ${CMAKE_SOURCE_DIR}/platform/WriteIfChanged.cpp
  ${CMAKE_SOURCE_DIR}/platform/posix/*.cpp
  ${CMAKE_SOURCE_DIR}/progress/Eventer.cpp)
foreach(target script_fuzz config_fuzz)
  add_executable(${target} ${target}.cpp ${KIVOFS_SCRIPT_FUZZ_SOURCES}
                 ${KIVOFS_RESOURCES_BIN}/EmbeddedConfig.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${KIVOFS_WARNINGS} -g -O1
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE pugixml::pugixml ${CMAKE_DL_LIBS})
endforeach()
