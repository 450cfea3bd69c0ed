# One place for the compile settings every target of the suite shares, so that
# no switch is repeated in the sub-folders.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
option(VELT_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)

set(VELT_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${PROJECT_VERSION_TWEAK}")

function(velt_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS
    VELT_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    VELT_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    VELT_VERSION_PATCH=${PROJECT_VERSION_PATCH}
    VELT_VERSION_TWEAK=${PROJECT_VERSION_TWEAK})
  if(VELT_SANITIZE)
    # The sanitizers' instrumentation makes GCC 12 see paths that cannot run
    # (a QByteArray read past its shared empty buffer, a variable "maybe"
    # uninitialized after inlining) and warn about them: in this build the
    # warnings stay warnings; the normal build keeps them errors.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -Wno-error)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(VELT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The decoders under test need coverage too, not only the fuzz entry points.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endfunction()

# A GoogleTest executable registered with ctest; widget tests need no display.
# GUI selects the widget flavour of the test entry (QApplication on offscreen).
function(velt_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velt_target_defaults(${name})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE velt_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE velt_testmain_core)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELT_BUILD_DIR=${CMAKE_BINARY_DIR};VELT_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 600)
endfunction()

# A libFuzzer target for a decoder of outside input. With clang and VELT_FUZZ=ON
# it is a real fuzzer; otherwise the same entry point is linked with a small
# driver that replays a corpus, and ctest replays the seed corpus so the target
# never rots.
function(velt_add_fuzz name source lib corpus)
  add_executable(${name} ${source})
  velt_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${lib})
  if(VELT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/common/testing/fuzzreplay.cpp)
    if(VELT_BUILD_TESTS)
      add_test(NAME ${name}_corpus COMMAND ${name} ${corpus})
    endif()
  endif()
endfunction()
