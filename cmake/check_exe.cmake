# cmake -DOBJDUMP=... -DEXE=... -DCHECK=format|imports [-DIMPORTS=list] -P
# check_exe.cmake
#   format   the exe is PE32 for i386 and large-address-aware: one exe that
#            starts on 32-bit and 64-bit Windows, with 4 GiB on the latter
#   imports  the exe needs no DLL that Windows does not ship (such as the
#            compiler's C++ runtime, which a player would not have beside
#            it), reaches paths through wide calls only, and imports no
#            function but those of the list, which Windows 7 SP1 has
cmake_policy(SET CMP0057 NEW)  # IN_LIST
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${EXE}")
endif()

if(CHECK STREQUAL "format")
  foreach(mark "file format pei-i386" "(PE32)" "large address aware")
    string(FIND "${dump}" "${mark}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${EXE} is not ${mark}")
    endif()
  endforeach()
  message(STATUS "${EXE}: PE32 for i386, large address aware")
  return()
endif()

# The imports, as DLL!name with the DLL in lower case.
string(REPLACE ";" "," dump "${dump}")
string(REGEX REPLACE "\r?\n" ";" lines "${dump}")
set(dll "")
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" dll)
    string(TOLOWER "${dll}" dll)
  elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([A-Za-z_][A-Za-z0-9_@]*)")
    list(APPEND imports "${dll}!${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[A-Z]")
    set(dll "")
  endif()
endforeach()
if(NOT imports)
  message(FATAL_ERROR "no imports found in ${EXE}")
endif()

set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll bcrypt.dll
                ntdll.dll)
# Paths reach Windows through the wide calls only: a narrow one sees the
# file system through the ANSI code page, which cannot spell every folder.
set(narrow CreateFileA FindFirstFileA FindNextFileA GetModuleFileNameA
           DeleteFileA GetFileAttributesA MoveFileA remove _unlink fopen _open)
file(STRINGS ${IMPORTS} listed REGEX "^[^#]")
set(new "")
foreach(import IN LISTS imports)
  string(REGEX MATCH "^[^!]+" dll "${import}")
  string(REGEX REPLACE "^[^!]+!" "" name "${import}")
  if(NOT dll IN_LIST system_dlls)
    message(FATAL_ERROR "${EXE} imports ${dll}, which Windows does not ship")
  endif()
  if(name IN_LIST narrow)
    message(FATAL_ERROR "${EXE} imports the narrow file call ${name}")
  endif()
  if(NOT import IN_LIST listed)
    list(APPEND new "${import}")
  endif()
endforeach()
if(new)
  string(REPLACE ";" "\n  " new "${new}")
  message(FATAL_ERROR "${EXE} imports what ${IMPORTS} does not list:\n"
          "  ${new}\nAdd each one that Windows 7 SP1 has; change the code "
          "where it has not.")
endif()
list(LENGTH imports count)
message(STATUS "${EXE}: ${count} imports, each one listed")
