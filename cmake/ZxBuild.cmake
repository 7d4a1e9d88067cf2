# Build settings shared by every target: warnings, sanitizers, output folders, the version
# block of our modules, and the test helper.

option(ZX_WERROR "Treat compiler warnings as errors" ON)
option(ZX_BUILD_BENCH "Build the benchmarks under bench/" OFF)
option(ZX_BUILD_TESTS "Build the tests under tests/" ON)
set(ZX_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address,undefined' or 'thread'")

# Every binary lands in one folder, so modules find each other beside the program that loads
# them and the default driver search path (the program's folder) holds the test drivers.
set(ZX_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ZX_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ZX_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH "$ORIGIN")

# Fuzzing: the clang configuration (clang without ZX_SANITIZE) also builds the libFuzzer entry
# points under tests/fuzz/, when clang's runtime has libFuzzer (libclang-rt-14-dev). All its
# code is then built for them: coverage for the fuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, so that a finding stops the run wherever it is.
set(_zx_fuzz_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT ZX_SANITIZE)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
    check_cxx_source_compiles([[
        #include <cstddef>
        #include <cstdint>
        extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
    ]] ZX_HAVE_LIBFUZZER)
    unset(CMAKE_REQUIRED_FLAGS)
    set(_zx_fuzz_default ${ZX_HAVE_LIBFUZZER})
endif()
option(ZX_BUILD_FUZZ "Build the libFuzzer entry points under tests/fuzz/ (clang only)"
    ${_zx_fuzz_default})
if(ZX_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR ZX_SANITIZE)
        message(FATAL_ERROR "ZX_BUILD_FUZZ needs clang and sets its own sanitizers")
    endif()
    set(ZX_SANITIZE "address,undefined")
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Shared libraries and modules resolve every symbol at link time, except where the sanitizer
# runtime lives in the programs (clang's runtime is linked into programs, not libraries).
set(ZX_NO_UNDEFINED_LINK_OPTION -Wl,--no-undefined)
if(ZX_SANITIZE)
    string(REPLACE "," ";" _zx_sanitizers "${ZX_SANITIZE}")
    add_compile_options(-fsanitize=${ZX_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ZX_SANITIZE})
    if("undefined" IN_LIST _zx_sanitizers)
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(ZX_NO_UNDEFINED_LINK_OPTION "")
    endif()
endif()

# The engine's version is 13.0.N.0; N is the build number (the commit count unless given).
if(NOT DEFINED ZX_BUILD_NUMBER)
    execute_process(COMMAND git rev-list --count HEAD
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE ZX_BUILD_NUMBER OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _zx_git_result ERROR_QUIET)
    if(NOT _zx_git_result EQUAL 0 OR ZX_BUILD_NUMBER STREQUAL "")
        set(ZX_BUILD_NUMBER 0)
    endif()
endif()
set(ZX_VERSION_MAJOR 13)
set(ZX_VERSION_MINOR 0)
set(ZX_VERSION_BUILD ${ZX_BUILD_NUMBER})
set(ZX_VERSION_REVISION 0)
message(STATUS "zxqe version ${ZX_VERSION_MAJOR}.${ZX_VERSION_MINOR}.${ZX_VERSION_BUILD}.${ZX_VERSION_REVISION}")

function(zx_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
        $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
    if(ZX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Adds the fixed file-version block (read by the version-information calls from the file,
# without loading it) to a module or program of ours.
function(zx_version_block target file_type)
    set(ZX_VERSION_FILE_TYPE ${file_type})
    set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.c)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/zxversion.c.in ${_out} @ONLY)
    target_sources(${target} PRIVATE ${_out})
endfunction()

# A shared library of the platform layer or the engine (libNAME.so, linked by others).
function(zx_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    zx_warnings(${name})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    zx_version_block(${name} 2)
endfunction()

# A loadable module of ours, named as the engine looks it up: NAME.so without the lib prefix
# (zxqe.so, zxlogger.so, zxdb_*.so). Only what it marks for export is visible.
function(zx_add_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    zx_warnings(${name})
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(${name} PRIVATE ${ZX_NO_UNDEFINED_LINK_OPTION})
    zx_version_block(${name} 2)
endfunction()

# A GoogleTest program run by ctest. LABELS "threading" marks the tests that the
# ThreadSanitizer build runs.
function(zx_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;DEPENDS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    zx_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} zxtestsupport GTest::gtest GTest::gmock)
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${ZX_BIN_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
endfunction()

# zx_add_fuzz_target(<name> <source>): the libFuzzer program fuzz_<name> of one entry point
# (LLVMFuzzerTestOneInput), over the engine library and everything it links, with the folders
# of the inner headers the readers are declared in. Its seed corpus is tests/fuzz/seeds/<name>/
# and its dictionary, when there is one, tests/fuzz/<name>.dict (.ci/run replays and runs it).
function(zx_add_fuzz_target name source)
    set(target fuzz_${name})
    add_executable(${target} ${source})
    zx_warnings(${target})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/platform/src
        ${CMAKE_SOURCE_DIR}/platform/atl/src ${CMAKE_SOURCE_DIR}/shared/iface/zxdb_shared/src)
    target_link_libraries(${target} PRIVATE zxqe_core ZLIB::ZLIB)
endfunction()
