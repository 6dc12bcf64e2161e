# Helpers so that a library, its tests and its benchmarks add themselves in a few lines.
include_guard(GLOBAL)

find_program(ZAVO_CCACHE ccache)
find_program(ZAVO_ENV env)
if(ZAVO_CCACHE AND ZAVO_ENV)
  # Paths below the checkout are hashed relative to it and the working folder is not hashed, so a
  # clone in another folder (a CI checkout) compiles from the cache of an earlier one.
  # The sloppiness lets ccache cache sources compiled with the tests' precompiled header.
  set(ZAVO_LAUNCHER ${ZAVO_ENV} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
                    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${ZAVO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER "${ZAVO_LAUNCHER}" CACHE STRING "" FORCE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${ZAVO_LAUNCHER}" CACHE STRING "" FORCE)
endif()

set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

set(ZAVO_WARNINGS -Wall -Wextra)

# Test and benchmark programs link with gold when the toolchain has it: a third of the time of
# the default linker, over some 200 programs.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=gold)
check_cxx_source_compiles("int main() { return 0; }" ZAVO_HAVE_GOLD)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
set(ZAVO_PROGRAM_LINK_OPTIONS)
if(ZAVO_HAVE_GOLD AND NOT ZAVO_FUZZ)
  set(ZAVO_PROGRAM_LINK_OPTIONS -fuse-ld=gold)
endif()
option(ZAVO_UNITY_BUILD "Compile the libraries' sources in batches (faster cold builds)" ON)
set(ZAVO_UNITY_BATCH 8 CACHE STRING "Sources per unity batch (0: a library in one batch)")
if(ZAVO_SANITIZE)
  # Undefined behaviour fails the program instead of printing a line that nobody reads.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(ZAVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZAVO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # Each fuzz target with its seed folder, one "program<TAB>folder" a line, for scripts/check.sh.
  set(ZAVO_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz/targets.txt)
  file(WRITE ${ZAVO_FUZZ_LIST} "")
endif()

if(ZAVO_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZAVO_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found: benchmarks are not built")
    set(ZAVO_BENCHMARKS OFF)
  endif()
endif()

# zavo_add_library(<target> OUTPUT_NAME <name> LABEL <short> SOURCE_DIRS <dirs...>
#                  [PUBLIC_LINKS ...] [PRIVATE_LINKS ...] [EXPORT_DEFINE <macro>] [UNITY_SKIP <file names...>])
# Builds a shared library from every .c/.cpp below SOURCE_DIRS, with hidden visibility:
# only what the public headers mark with the library's export macro is exported.
function(zavo_add_library target)
  cmake_parse_arguments(A "" "OUTPUT_NAME;LABEL;EXPORT_DEFINE" "SOURCE_DIRS;PUBLIC_LINKS;PRIVATE_LINKS;UNITY_SKIP"
                        ${ARGN})
  set(srcs)
  foreach(d ${A_SOURCE_DIRS})
    # A folder named before its code lands is simply skipped.
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${d})
      continue()
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    message(STATUS "${target}: no sources yet, not built")
    return()
  endif()
  add_library(${target} SHARED ${srcs})
  # A few sources per compiler run: the shared headers are parsed once per batch, not per file.
  # Sources whose file-local names clash with another source's (UNITY_SKIP, by file name so that
  # moving a file between folders keeps it listed) are compiled on their own.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${ZAVO_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${ZAVO_UNITY_BATCH})
  if(ZAVO_UNITY_BUILD)
    # GCC takes the batched sources for headers and warns of their file-local types in records.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  foreach(src ${srcs})
    get_filename_component(name ${src} NAME)
    if(name IN_LIST A_UNITY_SKIP)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${ZAVO_WARNINGS})
  if(A_EXPORT_DEFINE)
    target_compile_definitions(${target} PRIVATE ${A_EXPORT_DEFINE})
  endif()
  target_link_libraries(${target} PUBLIC ${A_PUBLIC_LINKS} PRIVATE ${A_PRIVATE_LINKS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${A_OUTPUT_NAME}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  set_property(GLOBAL PROPERTY ZAVO_LABEL_${target} ${A_LABEL})
endfunction()

# zavo_add_tests(<library target> [LINKS ...])
# One test program per tests/*_test.cpp, each test case registered with CTest and
# labelled with the library's short name (ctest -L <label>).
function(zavo_add_tests lib)
  if(NOT ZAVO_TESTS OR NOT TARGET ${lib})
    return()
  endif()
  cmake_parse_arguments(A "" "" "LINKS" ${ARGN})
  get_property(label GLOBAL PROPERTY ZAVO_LABEL_${lib})
  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB helper_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  # What every test program of the library compiles alike: the helpers under tests/support are
  # compiled once (an object library, so that every object still reaches every program).
  set(common ${label}_test_common)
  add_library(${common} INTERFACE)
  # Test code itself needs no full optimisation (the libraries under test keep theirs): -Og
  # compiles the GoogleTest-heavy sources in about half the time and keeps them debuggable.
  target_compile_options(${common} INTERFACE ${ZAVO_WARNINGS} $<$<NOT:$<CONFIG:Debug>>:-Og>)
  target_include_directories(${common} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${common} INTERFACE ZAVO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  target_link_libraries(${common} INTERFACE ${lib} ${A_LINKS} GTest::gtest GTest::gmock Threads::Threads)
  set(support)
  if(helper_srcs)
    set(support ${label}_test_support)
    add_library(${support} OBJECT ${helper_srcs})
    target_link_libraries(${support} PUBLIC ${common})
  endif()
  # GoogleTest and the standard headers take most of a test source's compile time: the first
  # program of the library precompiles them and the others reuse its header (same flags).
  set(pch_owner)
  foreach(src ${test_srcs})
    get_filename_component(name ${src} NAME_WE)
    set(exe ${label}_${name})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE ${common} ${support} GTest::gtest_main)
    if(NOT pch_owner)
      set(pch_owner ${exe})
      target_precompile_headers(${exe} PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio>
        <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <set> <sstream>
        <string> <thread> <tuple> <unordered_map> <utility> <vector>)
    else()
      target_precompile_headers(${exe} REUSE_FROM ${pch_owner})
    endif()
    target_link_options(${exe} PRIVATE ${ZAVO_PROGRAM_LINK_OPTIONS})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${label}."
      PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# zavo_add_benchmarks(<library target> [LINKS ...]): one program per bench/*.cpp; built, not run by CTest.
function(zavo_add_benchmarks lib)
  if(NOT ZAVO_BENCHMARKS OR NOT TARGET ${lib})
    return()
  endif()
  cmake_parse_arguments(A "" "" "LINKS" ${ARGN})
  get_property(label GLOBAL PROPERTY ZAVO_LABEL_${lib})
  file(GLOB bench_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${bench_srcs})
    get_filename_component(name ${src} NAME_WE)
    set(exe ${label}_${name})
    add_executable(${exe} ${src})
    target_compile_options(${exe} PRIVATE ${ZAVO_WARNINGS})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${exe} PRIVATE ${lib} ${A_LINKS} benchmark::benchmark Threads::Threads)
    target_link_options(${exe} PRIVATE ${ZAVO_PROGRAM_LINK_OPTIONS})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()

# zavo_add_fuzzers(<library target>): one libFuzzer program per fuzz/*.cpp when ZAVO_FUZZ is on;
# its seeds live in fuzz/corpus/<file name without .cpp>/.
function(zavo_add_fuzzers lib)
  if(NOT ZAVO_FUZZ OR NOT TARGET ${lib})
    return()
  endif()
  get_property(label GLOBAL PROPERTY ZAVO_LABEL_${lib})
  file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${fuzz_srcs})
    get_filename_component(name ${src} NAME_WE)
    set(exe ${label}_${name})
    add_executable(${exe} ${src})
    target_compile_options(${exe} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${exe} PRIVATE ${lib})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    file(APPEND ${ZAVO_FUZZ_LIST} "${exe}\t${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}\n")
  endforeach()
endfunction()

find_package(Threads REQUIRED)
