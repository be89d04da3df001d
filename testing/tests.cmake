# Unit tests beside their sources, the fault tests and end-to-end tests of
# the built tool, the same on both hosts; on Windows CTest runs them under
# Wine.
include(GoogleTest)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Test-only host services, and the host that tests wrap around the real one.
add_library(trimwell_testing STATIC
  host/test_host_${host_suffix}.cpp
  testing/test_system.cpp
  testing/tool_run.cpp)
target_link_libraries(trimwell_testing PUBLIC trimwell_fixture)

add_executable(unit_tests
  cleanup/removal_test.cpp
  client/layout_test.cpp
  common/code_page_test.cpp
  common/keyed_hash_test.cpp
  common/heavy_paths_test.cpp
  common/name_index_test.cpp
  common/open_table_test.cpp
  common/names_test.cpp
  common/paths_test.cpp
  common/reversed_trie_test.cpp
  report/report_test.cpp
  host/host_test.cpp
  present/effect_models_test.cpp
  references/effect_files_test.cpp
  references/scene_effect_table_test.cpp)
# Each host's system calls go through a table that its tests swap.
target_sources(unit_tests PRIVATE host/host_${host_suffix}_test.cpp)
add_executable(fault_tests testing/fault_test.cpp)
add_executable(end_to_end_tests testing/end_to_end_test.cpp)
add_dependencies(end_to_end_tests trimwell)
set(test_programs unit_tests fault_tests end_to_end_tests)
if(WIN32)
  add_executable(windows_exe_tests testing/windows_exe_test.cpp)
  target_link_libraries(windows_exe_tests PRIVATE version)
  add_dependencies(windows_exe_tests trimwell)
  list(APPEND test_programs windows_exe_tests)
endif()

# A run that waits forever fails instead of holding up the rest.
set(test_properties TIMEOUT 300)
if(CMAKE_CROSSCOMPILING)
  # The first start of a Wine prefix takes long: once, before every test.
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
                                    cmd /c exit 0)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
  # Wine tests one at a time: parallel starts in one prefix collide.
  list(APPEND test_properties RESOURCE_LOCK wine FIXTURES_REQUIRED wine)
endif()
if(NOT CMAKE_CROSSCOMPILING)
  # The report in a UTF-8 locale, whatever the machine has set; a test of
  # another sets its own.
  list(APPEND test_properties ENVIRONMENT LC_ALL=C.UTF-8)
endif()
foreach(program IN LISTS test_programs)
  target_link_libraries(${program} PRIVATE trimwell_testing GTest::gtest_main)
  gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                       PROPERTIES ${test_properties})
endforeach()

# The tool on FAT32 and exFAT images, each mounted by a FUSE driver: they
# skip, saying why, where the machine has no FUSE.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(WIN32)
  add_test(NAME drives
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/testing/drives_test.py
                   wine ${CMAKE_SOURCE_DIR}/cmake/wine-run ${CMAKE_BINARY_DIR}/wineprefix
                   $<TARGET_FILE:trimwell> $<TARGET_FILE:sample_client>)
else()
  add_test(NAME drives
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/testing/drives_test.py
                   native $<TARGET_FILE:trimwell> $<TARGET_FILE:sample_client>)
endif()
set_tests_properties(drives PROPERTIES ${test_properties} SKIP_RETURN_CODE 77)

if(WIN32)
  # The exe under Wine in the code pages players' systems use.
  # And on entries that only the Unix side can make.
  foreach(script code_pages unix_names)
    add_test(NAME ${script}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/testing/${script}_test.py
                     ${CMAKE_SOURCE_DIR}/cmake/wine-run ${CMAKE_BINARY_DIR}/wineprefix
                     $<TARGET_FILE:trimwell> $<TARGET_FILE:sample_client>)
    set_tests_properties(${script} PROPERTIES ${test_properties})
  endforeach()

  # The release rebuilt elsewhere gives the bytes of the exe tested here.
  add_test(NAME release_rebuilds_bit_for_bit
           COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/check_reproducible.sh
                   ${CMAKE_SOURCE_DIR} $<TARGET_FILE:trimwell>)
  set_tests_properties(release_rebuilds_bit_for_bit PROPERTIES TIMEOUT 600)

  # One exe that starts on every Windows the game runs on.
  foreach(check format imports)
    add_test(NAME trimwell_exe_${check}
             COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                     -DEXE=$<TARGET_FILE:trimwell> -DCHECK=${check}
                     -DIMPORTS=${CMAKE_SOURCE_DIR}/cmake/windows_imports.txt
                     -P ${CMAKE_SOURCE_DIR}/cmake/check_exe.cmake)
  endforeach()
endif()
