# With globbed sources, a file added later reaches the target's list but not the moc step of an
# existing Ninja build tree (it depends only on the files it saw last time): when the list
# changes, removing the step's output makes it run again.
function(rr_rerun_moc_on_new_files target sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.sources)
  string(REPLACE ";" "\n" content "${sources}")
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# rr_library(NAME rr_x SOURCES ... LIBS ...): one static library per source folder.
function(rr_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  rr_rerun_moc_on_new_files(${ARG_NAME} "${ARG_SOURCES}")
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
endfunction()

# rr_test(NAME test_x SOURCES ... LIBS ...): one test executable per folder under tests/,
# with the shared test main (one QApplication) and ctest registration.
function(rr_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  rr_rerun_moc_on_new_files(${ARG_NAME} "${ARG_SOURCES}")
  target_link_libraries(${ARG_NAME} PRIVATE rr_testsupport ${ARG_LIBS} GTest::gmock)
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 LABELS "${ARG_LABELS}")
endfunction()

# rr_folder_library(NAME rr_x LIBS ...): the folder's library from every .cpp in it (and its
# subfolders), so that several people can add files to one folder without touching this file.
function(rr_folder_library)
  cmake_parse_arguments(ARG "" "NAME" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "(/main\\.cpp|/tools/.*)$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    # Nothing compiled here yet: headers only.
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_LIBS})
    return()
  endif()
  rr_library(NAME ${ARG_NAME} SOURCES ${sources} LIBS ${ARG_LIBS})
endfunction()

# rr_folder_test(NAME test_x LIBS ...): the folder's test executable from every .cpp in it.
function(rr_folder_test)
  cmake_parse_arguments(ARG "" "NAME" "LIBS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    return()
  endif()
  rr_test(NAME ${ARG_NAME} SOURCES ${sources} LIBS ${ARG_LIBS} LABELS "${ARG_LABELS}")
endfunction()
