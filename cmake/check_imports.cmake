cmake_policy(SET CMP0057 NEW)  # IN_LIST
# Fails when the exe needs a DLL that Windows itself does not ship, such as
# the compiler's C++ runtime, which a player would not have beside it.
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "no imports found in ${EXE}")
endif()
set(system_dlls kernel32.dll shlwapi.dll msvcrt.dll user32.dll advapi32.dll
                ucrtbase.dll bcrypt.dll ntdll.dll)
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${EXE} imports ${dll}, which Windows does not ship")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
# Paths reach Windows through the wide calls only: a narrow one sees the
# file system through the ANSI code page, which cannot spell every folder.
foreach(call CreateFileA FindFirstFileA FindNextFileA GetModuleFileNameA
             DeleteFileA GetFileAttributesA MoveFileA remove _unlink fopen
             _open)
  if(dump MATCHES "[ \t]${call}[\r\n]")
    message(FATAL_ERROR "${EXE} imports the narrow file call ${call}")
  endif()
endforeach()
