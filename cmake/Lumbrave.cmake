# Folder conventions: every *.cpp of a folder that is not *_test.cpp belongs to
# the folder's library; every *_test.cpp goes into one GoogleTest program per folder.
function(lumbrave_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  lumbrave_folder_tests(${name} ${name} ${ARG_TEST_DEPS})
endfunction()

# One test program for the *_test.cpp files of the current folder, linked to LIBS.
function(lumbrave_folder_tests prefix)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    add_executable(${prefix}_tests ${tests})
    target_link_libraries(${prefix}_tests PRIVATE ${ARGN} lb_test_support GTest::gtest_main Threads::Threads)
    target_compile_definitions(${prefix}_tests PRIVATE
      LUMBRAVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      LUMBRAVE_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${prefix} COMMAND ${prefix}_tests)
    set_tests_properties(${prefix} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# A program of tools/ built into build/ under its own name.
function(lumbrave_tool name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
