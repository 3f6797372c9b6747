# tarn_add_test(<name> SOURCES <files...> [LIBS <targets...>] [DEPENDS <targets...>]
#               [RUNNER <command...>])
#
# One QtTest executable registered with CTest. Tests find the built stand-ins through
# TARN_BIN_DIR and their fixtures through TARN_FIXTURES; DEPENDS names tool targets the
# test starts as processes, so they are built first; RUNNER runs the test through a command
# (for instance its own D-Bus session).
function(tarn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEPENDS;RUNNER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE tarn_core Qt6::Test ${T_LIBS})
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${T_RUNNER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARN_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TARN_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()
