# Unit tests beside their sources and end-to-end tests of the built tool,
# the same on both hosts; on Windows CTest runs them under Wine.
enable_testing()
include(GoogleTest)

# GCC 12 warns of designated initializers that leave members to their
# defaults, which is how the tests describe client trees.
set(test_warnings ${warnings} -Wno-missing-field-initializers)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(trimwell_test_host STATIC host/test_host_${host_suffix}.cpp)
target_include_directories(trimwell_test_host PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(trimwell_test_host PRIVATE ${warnings})

add_executable(unit_tests
  cleanup/removal_test.cpp
  client/client_test.cpp
  common/names_test.cpp
  references/effect_files_test.cpp
  references/effect_models_test.cpp
  references/scene_effect_table_test.cpp)
target_compile_options(unit_tests PRIVATE ${test_warnings})
target_link_libraries(unit_tests PRIVATE
  trimwell_core trimwell_fixture trimwell_test_host GTest::gtest_main)

# Runs of the built tool, for the end-to-end and fault tests.
add_library(trimwell_tool_run STATIC testing/tool_run.cpp)
target_compile_options(trimwell_tool_run PRIVATE ${warnings})
target_link_libraries(trimwell_tool_run PUBLIC trimwell_fixture trimwell_test_host)

add_executable(end_to_end_tests testing/end_to_end_test.cpp)
target_compile_options(end_to_end_tests PRIVATE ${test_warnings})
target_link_libraries(end_to_end_tests PRIVATE
  trimwell_core trimwell_tool_run GTest::gtest_main)
add_dependencies(end_to_end_tests trimwell)

# A run that waits forever fails instead of holding up the rest.
set(test_properties PROPERTIES TIMEOUT 300)
if(CMAKE_CROSSCOMPILING)
  # Wine tests one at a time: parallel starts in one prefix collide.
  list(APPEND test_properties RESOURCE_LOCK wine)
endif()
foreach(program unit_tests end_to_end_tests)
  gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                       ${test_properties})
endforeach()

# The tool once more, with its host calls failing on demand: each call
# below is routed through the host's fault layer at link time.
if(WIN32)
  set(wrapped_calls remove)
  foreach(call GetModuleFileNameA CreateFileA GetFileType GetFileSizeEx
               ReadFile CloseHandle FindFirstFileA FindNextFileA FindClose
               _write)
    list(APPEND wrapped_calls __imp_${call})
  endforeach()
else()
  set(wrapped_calls open close read write fstat fstatat lstat stat unlink
                    readlink opendir readdir closedir malloc)
endif()
list(TRANSFORM wrapped_calls PREPEND "-Wl,--wrap=" OUTPUT_VARIABLE wraps)
add_executable(trimwell_faulty driver/main.cpp testing/fault_plan.cpp
               testing/faults_${host_suffix}.cpp)
target_compile_options(trimwell_faulty PRIVATE ${warnings})
target_link_libraries(trimwell_faulty PRIVATE trimwell_core)
target_link_options(trimwell_faulty PRIVATE ${wraps})

add_executable(fault_tests testing/fault_test.cpp)
target_compile_options(fault_tests PRIVATE ${test_warnings})
target_link_libraries(fault_tests PRIVATE
  trimwell_core trimwell_tool_run GTest::gtest_main)
add_dependencies(fault_tests trimwell_faulty)
gtest_discover_tests(fault_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                     ${test_properties})

if(WIN32)
  add_executable(windows_exe_tests testing/windows_exe_test.cpp)
  target_compile_options(windows_exe_tests PRIVATE ${test_warnings})
  target_link_libraries(windows_exe_tests PRIVATE trimwell_core version GTest::gtest_main)
  add_dependencies(windows_exe_tests trimwell)
  gtest_discover_tests(windows_exe_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
                       ${test_properties})

  # The release rebuilt elsewhere gives the bytes of the exe tested here.
  add_test(NAME release_rebuilds_bit_for_bit
           COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/check_reproducible.sh
                   ${CMAKE_SOURCE_DIR} $<TARGET_FILE:trimwell>)
  set_tests_properties(release_rebuilds_bit_for_bit PROPERTIES TIMEOUT 600)

  add_test(NAME trimwell_exe_imports_only_system_dlls
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP}
                   -DEXE=$<TARGET_FILE:trimwell>
                   -P ${CMAKE_SOURCE_DIR}/cmake/check_imports.cmake)
endif()
