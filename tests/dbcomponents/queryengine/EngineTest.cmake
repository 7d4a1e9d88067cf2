# zx_add_engine_tests(<prefix> [THREADING name...]): one test program per *_test.cpp of the
# calling folder, linked with the engine library. The programs export their symbols so that the
# engine's string table is found through the program's own module handle, as it is through the
# module's handle in zxqe.so.
function(zx_add_engine_tests prefix)
    cmake_parse_arguments(ARG "" "" "THREADING;DEPENDS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(src IN LISTS _tests)
        get_filename_component(name ${src} NAME_WE)
        set(labels "")
        if(name IN_LIST ARG_THREADING)
            set(labels threading)
        endif()
        zx_add_test(${prefix}_${name} SOURCES ${src} LIBS zxqe_core LABELS ${labels}
            DEPENDS ${ARG_DEPENDS})
        set_target_properties(${prefix}_${name} PROPERTIES ENABLE_EXPORTS ON)
    endforeach()
endfunction()
