# zx_add_engine_tests(<prefix> [THREADING name...] [HOSTS name...] [DEPENDS target...]): one test
# program per *_test.cpp of the calling folder.
# - Most link the engine library and attach it themselves (support/enginemodule.h calls DllMain
#   with the program's own handle). They export their symbols so that the engine's string table
#   is found through the program's own module handle, as it is through the module's handle in
#   zxqe.so, and they carry a version block as the module does.
# - The HOSTS programs load zxqe.so by path (ZXQE_MODULE_PATH) as a client does, and do not link
#   the engine library.
# THREADING names the programs that run threads (label "threading").
set(ZX_ENGINE_TEST_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR}/support)

function(zx_add_engine_tests prefix)
    cmake_parse_arguments(ARG "" "" "THREADING;HOSTS;DEPENDS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(src IN LISTS _tests)
        get_filename_component(name ${src} NAME_WE)
        set(labels "")
        if(name IN_LIST ARG_THREADING)
            set(labels threading)
        endif()
        set(target ${prefix}_${name})
        if(name IN_LIST ARG_HOSTS)
            zx_add_test(${target} SOURCES ${src} LIBS zxplatform zxatl zxqe_interfaces
                LABELS ${labels} DEPENDS zxqe ${ARG_DEPENDS})
            target_compile_definitions(${target} PRIVATE
                ZXQE_MODULE_PATH="$<TARGET_FILE:zxqe>")
        else()
            zx_add_test(${target} SOURCES ${src} LIBS zxqe_core LABELS ${labels}
                DEPENDS ${ARG_DEPENDS})
            set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
            zx_version_block(${target} 1)
        endif()
        target_include_directories(${target} PRIVATE ${ZX_ENGINE_TEST_SUPPORT_DIR})
    endforeach()
endfunction()
