# Helpers so that a library, its tests and its benchmarks add themselves in a few lines.
include_guard(GLOBAL)

find_program(ZAVO_CCACHE ccache)
if(ZAVO_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZAVO_CCACHE} CACHE STRING "" FORCE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZAVO_CCACHE} CACHE STRING "" FORCE)
endif()

set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

set(ZAVO_WARNINGS -Wall -Wextra)
if(ZAVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZAVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZAVO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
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
#                  [PUBLIC_LINKS ...] [PRIVATE_LINKS ...] [EXPORT_DEFINE <macro>])
# Builds a shared library from every .c/.cpp below SOURCE_DIRS, with hidden visibility:
# only what the public headers mark with the library's export macro is exported.
function(zavo_add_library target)
  cmake_parse_arguments(A "" "OUTPUT_NAME;LABEL;EXPORT_DEFINE" "SOURCE_DIRS;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  set(srcs)
  foreach(d ${A_SOURCE_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    message(STATUS "${target}: no sources yet, not built")
    return()
  endif()
  add_library(${target} SHARED ${srcs})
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
  foreach(src ${test_srcs})
    get_filename_component(name ${src} NAME_WE)
    set(exe ${label}_${name})
    add_executable(${exe} ${src} ${helper_srcs})
    target_compile_options(${exe} PRIVATE ${ZAVO_WARNINGS})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(${exe} PRIVATE
      ZAVO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    target_link_libraries(${exe} PRIVATE ${lib} ${A_LINKS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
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
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()

# zavo_add_fuzzers(<library target>): one libFuzzer program per fuzz/*.cpp when ZAVO_FUZZ is on.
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
    target_link_libraries(${exe} PRIVATE ${lib})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endfunction()

find_package(Threads REQUIRED)
