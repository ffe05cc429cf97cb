# Shared build rules: warnings, sanitizers, and the helpers every subsystem folder uses.

set(KR_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wshadow -Woverloaded-virtual)
# The project's own code builds without a warning. gcc builds every type scripts/build
# makes; clang (the fuzz build) warns about other things and keeps them as warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KR_WARNINGS -Werror)
endif()

# LLVM's linker links the large debug builds' 90 programs in a third of the time of the
# system linker: the larger part of a build on a machine of two cores is otherwise linking.
find_program(KR_LLD ld.lld)
if(KR_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_library(kr_options INTERFACE)
target_compile_options(kr_options INTERFACE ${KR_WARNINGS}
  # Source paths in debug messages are relative to the project, wherever it is built.
  -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
target_include_directories(kr_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(kr_options INTERFACE _FILE_OFFSET_BITS=64)
find_package(Threads REQUIRED)
target_link_libraries(kr_options INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

if(KR_SANITIZE)
  set(kr_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(kr_options INTERFACE ${kr_san})
  target_link_options(kr_options INTERFACE ${kr_san})
  target_compile_definitions(kr_options INTERFACE KR_SANITIZED=1)
  # Each sanitized program holds most of the engine with its checks' records, 200-300 MB
  # apiece, and the test command's build links some thirty of them on machines whose free
  # disk may be small: position-dependent programs drop the 50-80 MB of run-time
  # relocations each, and the line tables are stored compressed (the sanitizers' stacks
  # and debuggers read them as they are).
  target_link_options(kr_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie> -Wl,--compress-debug-sections=zlib)
endif()
# The check build (CMAKE_BUILD_TYPE=Check, scripts/build check) is the one build the test
# command makes: instrumented by the sanitizers (KR_SANITIZE) and optimised, so inlining
# shapes what the tests see (call stacks, timing of threads) as in the program that ships.
# Assertions stay on; line tables are all the crash reports and sanitizer stacks read.
# With the sanitizers gcc's -O1 flow analysis reports false uses of uninitialised values
# inside the standard library (std::regex, std::function), so those stay warnings.
set(CMAKE_CXX_FLAGS_CHECK "-O1 -g1")
set(CMAKE_C_FLAGS_CHECK "-O1 -g1")
target_compile_options(kr_options INTERFACE $<$<CONFIG:Check>:-Wno-error=maybe-uninitialized>)
# The test programs' own files need no optimisation, and there the sanitizers' checks of
# dynamic types (UBSan's vptr) cost 40% of their compile time: in the check build test files
# compile at -O0 without that one check, which the library code under test keeps. Half of
# the check build's time was the test files at -O1.
set(kr_test_program $<BOOL:$<TARGET_PROPERTY:KR_TEST_PROGRAM>>)
target_compile_options(kr_options INTERFACE
  $<$<AND:$<CONFIG:Check>,${kr_test_program}>:-O0>
  $<$<AND:$<CONFIG:Check>,${kr_test_program},$<BOOL:${KR_SANITIZE}>>:-fno-sanitize=vptr>)
# A fuzz build instruments every library for coverage and checks it with the sanitizers,
# so the fuzzer sees and guards the code under test, not only the harness; the framework
# heap hands blocks to the system allocator as in the sanitizer build.
if(KR_FUZZ)
  set(kr_fuzz_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(kr_options INTERFACE -fsanitize=fuzzer-no-link ${kr_fuzz_san})
  target_link_options(kr_options INTERFACE ${kr_fuzz_san})
  target_compile_definitions(kr_options INTERFACE KR_SANITIZED=1)
endif()
if(KR_TSAN)
  target_compile_options(kr_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kr_options INTERFACE -fsanitize=thread)
  target_compile_definitions(kr_options INTERFACE KR_SANITIZED=1 KR_TSAN=1)
endif()

# The benchmarks need gtest too: one runs a test fixture of the main menu.
if(KR_BUILD_TESTS OR KR_BUILD_BENCH)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Drops from the list variable the files below a folder of root that holds a library of
# its own (its own CMakeLists.txt): that library builds them, above or beside this one.
function(kr_drop_inner_libraries root var)
  file(GLOB_RECURSE inner_lists CONFIGURE_DEPENDS ${root}/*/CMakeLists.txt)
  set(kept "")
  foreach(file ${${var}})
    set(inside FALSE)
    foreach(list_file ${inner_lists})
      get_filename_component(inner ${list_file} DIRECTORY)
      string(FIND "${file}" "${inner}/" at)
      if(at EQUAL 0)
        set(inside TRUE)
      endif()
    endforeach()
    if(NOT inside)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# Compiles the target's files in batches (unity build; cmake/KRUnityAlone.cmake lists the
# files that compile on their own).
function(kr_compile_in_batches target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  # A type in a file's anonymous namespace is no longer in the main file of a batch, which
  # gcc warns about though each file's names stay its own.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# kr_library(<name> [DEPENDS libs...] [SOURCES_GLOB dirs...])
# A static library of every .cpp below the calling folder, tests/ and inner libraries
# excluded. Each folder named tests/ below it becomes one test executable.
function(kr_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  kr_drop_inner_libraries(${CMAKE_CURRENT_SOURCE_DIR} srcs)
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC kr_options ${ARG_DEPENDS})
  if(KR_LIB_UNITY)
    # Parsing the same headers again is most of a small file's compile time; in batches of
    # eight a library compiles in about a third of the time.
    kr_compile_in_batches(${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY KR_ALL_LIBS ${name})
  if(KR_BUILD_TESTS)
    kr_tests_below(${name} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endfunction()

# One test executable per tests/ folder, named after its path (framework/com/tests -> framework_com_tests).
function(kr_tests_below lib root)
  file(GLOB_RECURSE all_srcs CONFIGURE_DEPENDS ${root}/*.cpp)
  kr_drop_inner_libraries(${root} all_srcs)
  set(dirs "")
  foreach(src ${all_srcs})
    get_filename_component(d ${src} DIRECTORY)
    get_filename_component(leaf ${d} NAME)
    if(leaf STREQUAL "tests")
      list(APPEND dirs ${d})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d ${dirs})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${d})
    string(REPLACE "/" "_" exe ${rel})
    file(GLOB srcs CONFIGURE_DEPENDS ${d}/*.cpp)
    add_executable(${exe} ${srcs})
    target_link_libraries(${exe} PRIVATE ${lib} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${exe} PRIVATE
      KR_TEST_DATA_DIR="${d}/data" KR_BINARY_DIR="${PROJECT_BINARY_DIR}"
      KR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # gcc 12's bounds and overlap analysis at -O2 misreads std::string(LITERAL) + "..." in
    # the test files, depending on the literal's length (a build folder's path): false
    # errors, in test code only, so the optimised build leaves those checks to the library code.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${exe} PRIVATE
        $<$<CONFIG:Release,RelWithDebInfo>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict>)
    endif()
    if(KR_TEST_UNITY)
      kr_compile_in_batches(${exe})
    endif()
    set_target_properties(${exe} PROPERTIES KR_TEST_PROGRAM ON)
    if(KR_TEST_PCH)
      # Every file of a test program includes the test framework: parsed once for them all.
      kr_test_framework_pch()
      target_precompile_headers(${exe} REUSE_FROM kr_test_pch)
    endif()
    kr_add_gtests(${exe})
  endforeach()
endfunction()

# The test framework's headers precompiled once, for every test program to reuse: compiled
# with the options of a test program, which are the same for all of them.
function(kr_test_framework_pch)
  if(TARGET kr_test_pch)
    return()
  endif()
  add_library(kr_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/TestFrameworkHeaders.cpp)
  target_link_libraries(kr_test_pch PRIVATE kr_options GTest::gtest GTest::gmock)
  set_target_properties(kr_test_pch PROPERTIES KR_TEST_PROGRAM ON)
  target_precompile_headers(kr_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# Registers a test program's cases with CTest. By default every test case is a test of its
# own (named <exe>.<Suite>.<Case>), so a slow or failing case shows by name and cases run
# in parallel; listing happens when the tests run, not at build time, so a sanitizer build
# runs no test while building. With KR_TEST_PER_CASE off the program is one test that runs
# all its cases in one process in a shuffled order (gtest prints the seed; GTEST_RANDOM_SEED
# repeats it), so a case that leans on another's leftovers shows up, without the cost of a
# process per case.
function(kr_add_gtests exe)
  if(KR_TEST_PER_CASE)
    gtest_discover_tests(${exe} TEST_PREFIX "${exe}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300)
  else()
    add_test(NAME ${exe} COMMAND ${exe} --gtest_shuffle)
    set_tests_properties(${exe} PROPERTIES TIMEOUT 1800)
  endif()
endfunction()
