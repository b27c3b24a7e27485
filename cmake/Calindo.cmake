# Shared helpers for the folders' CMakeLists.

# calindo_add_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose folder is its public include root (headers are included as
# "<folder>/<File>.h" relative to the source root, e.g. "common/basCalindo.h").
function(calindo_add_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# calindo_add_tests(<folder_tests> LABEL <label> SOURCES ... LIBS ...)
# One GoogleTest executable per folder, run headless with the shared test main.
function(calindo_add_tests target)
    if(NOT CALINDO_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} calindo_testsupport GTest::gmock)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CALINDO_TEST_BIN_DIR=${CALINDO_BIN_DIR}")
endfunction()

# calindo_add_x_tests(<folder_xtests> LABEL <label> SOURCES ... LIBS ...)
# Window tests that need frames: each test process starts its own Xvfb and openbox (testsupport's
# XTestMain) and runs on Qt's xcb platform. Labelled x11 besides the folder's label. Their sources sit in the
# folder's tests/x11/, beside the fixtures they share with the folder's other tests.
function(calindo_add_x_tests target)
    if(NOT CALINDO_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE calindo_testsupport_x ${ARG_LIBS} calindo_testsupport GTest::gmock)
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                   ENVIRONMENT "CALINDO_TEST_BIN_DIR=${CALINDO_BIN_DIR}")
    # A second label cannot go through the discovery's properties (their list is flattened, and the properties after
    # it are lost): it is set on the discovered tests once CTest has read them.
    set(labels "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${labels}"
         "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARG_LABEL};x11\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels}")
endfunction()
