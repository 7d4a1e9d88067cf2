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

if(ZX_SANITIZE)
    string(REPLACE "," ";" _zx_sanitizers "${ZX_SANITIZE}")
    add_compile_options(-fsanitize=${ZX_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ZX_SANITIZE})
    if("undefined" IN_LIST _zx_sanitizers)
        add_compile_options(-fno-sanitize-recover=undefined)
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
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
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
