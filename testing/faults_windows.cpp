// The Windows host's calls, failing as testing/fault_plan.h says. The tool
// calls most of them through the import pointers __imp_NAME, which
// -Wl,--wrap points here; __real___imp_NAME is the import itself.
#include <windows.h>
// After windows.h.
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/fault_plan.h"

namespace {

using trimwell::testing::fault_plan;

// Made before main and gone after it, so that every call of the run counts.
fault_plan plan;

// File and search handles go into the same plan, told apart only by their value.
std::uintptr_t key(HANDLE handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

extern "C" {

// The imports, and where the tool's calls of them now go.
#define TRIMWELL_WRAP(name)                   \
  extern decltype(&name) __real___imp_##name; \
  decltype(&name) __wrap___imp_##name = wrapped_##name;

// Declared ahead because TRIMWELL_WRAP takes their addresses. Parameters and calling convention
// must match the import's exactly, or the pointer's initialisation does not compile.
static DWORD WINAPI wrapped_GetModuleFileNameA(HMODULE, LPSTR, DWORD);
static HANDLE WINAPI wrapped_CreateFileA(LPCSTR, DWORD, DWORD,
                                         LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                         HANDLE);
static DWORD WINAPI wrapped_GetFileType(HANDLE);
static BOOL WINAPI wrapped_GetFileSizeEx(HANDLE, PLARGE_INTEGER);
static BOOL WINAPI wrapped_ReadFile(HANDLE, LPVOID, DWORD, LPDWORD,
                                    LPOVERLAPPED);
static BOOL WINAPI wrapped_CloseHandle(HANDLE);
static HANDLE WINAPI wrapped_FindFirstFileA(LPCSTR, LPWIN32_FIND_DATAA);
static BOOL WINAPI wrapped_FindNextFileA(HANDLE, LPWIN32_FIND_DATAA);
static BOOL WINAPI wrapped_FindClose(HANDLE);
static int __cdecl wrapped__write(int, const void*, unsigned);

// For CreateFileA this declares __real___imp_CreateFileA and defines the pointer
// __wrap___imp_CreateFileA, holding wrapped_CreateFileA. It has to be a pointer, not a function,
// because a call through an import loads an address from __imp_CreateFileA and jumps there.
TRIMWELL_WRAP(GetModuleFileNameA)
TRIMWELL_WRAP(CreateFileA)
TRIMWELL_WRAP(GetFileType)
TRIMWELL_WRAP(GetFileSizeEx)
TRIMWELL_WRAP(ReadFile)
TRIMWELL_WRAP(CloseHandle)
TRIMWELL_WRAP(FindFirstFileA)
TRIMWELL_WRAP(FindNextFileA)
TRIMWELL_WRAP(FindClose)
TRIMWELL_WRAP(_write)
int __real_remove(const char* path);

static DWORD WINAPI wrapped_GetModuleFileNameA(HMODULE module, LPSTR buffer,
                                               DWORD size) {
  // Zero is this call's failure value. The buffer is left untouched, and as no path is involved
  // the plan gets an empty one.
  if (plan.fails("GetModuleFileNameA", "")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return __real___imp_GetModuleFileNameA(module, buffer, size);
}

static HANDLE WINAPI wrapped_CreateFileA(LPCSTR path, DWORD access, DWORD share,
                                         LPSECURITY_ATTRIBUTES security,
                                         DWORD disposition, DWORD flags,
                                         HANDLE model) {
  if (plan.fails("CreateFileA", path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE file = __real___imp_CreateFileA(path, access, share, security,
                                               disposition, flags, model);
  // Failed opens share the value INVALID_HANDLE_VALUE, so recording one would tie a path to no
  // file.
  if (file != INVALID_HANDLE_VALUE) plan.opened(key(file), path);
  return file;
}

static DWORD WINAPI wrapped_GetFileType(HANDLE file) {
  if (plan.fails("GetFileType", plan.path_of(key(file)))) {
    // FILE_TYPE_UNKNOWN can also be a valid answer, so the last error is what tells a caller that
    // the call failed.
    SetLastError(ERROR_INVALID_HANDLE);
    return FILE_TYPE_UNKNOWN;
  }
  return __real___imp_GetFileType(file);
}

static BOOL WINAPI wrapped_GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  if (plan.fails("GetFileSizeEx", plan.path_of(key(file)))) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  return __real___imp_GetFileSizeEx(file, size);
}

static BOOL WINAPI wrapped_ReadFile(HANDLE file, LPVOID buffer, DWORD size,
                                    LPDWORD read, LPOVERLAPPED overlapped) {
  // A planned failure leaves the buffer and the count unset. It differs from the end of a file,
  // where ReadFile succeeds with zero bytes.
  if (plan.fails("ReadFile", plan.path_of(key(file)))) {
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  return __real___imp_ReadFile(file, buffer, size, read, overlapped);
}

static BOOL WINAPI wrapped_CloseHandle(HANDLE handle) {
  // The path is looked up before the plan forgets the handle, and that comes before the real
  // close, after which Windows may reuse the value.
  const bool fail = plan.fails("CloseHandle", plan.path_of(key(handle)));
  plan.closed(key(handle));
  // Closed all the same, as a failed close of a file leaves it closed.
  const BOOL closed = __real___imp_CloseHandle(handle);
  if (!fail) return closed;
  // Set last, because the real CloseHandle may change the last error itself.
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

static HANDLE WINAPI wrapped_FindFirstFileA(LPCSTR pattern,
                                            LPWIN32_FIND_DATAA entry) {
  if (plan.fails("FindFirstFileA", pattern)) {
    // A search that matches nothing also returns INVALID_HANDLE_VALUE, but with
    // ERROR_FILE_NOT_FOUND. This code lets a caller tell a refused directory from an empty result.
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE search = __real___imp_FindFirstFileA(pattern, entry);
  // The search is recorded under its whole pattern, wildcard included, so FindNextFileA and
  // FindClose are checked against that and not against the bare directory.
  if (search != INVALID_HANDLE_VALUE) plan.opened(key(search), pattern);
  return search;
}

static BOOL WINAPI wrapped_FindNextFileA(HANDLE search,
                                         LPWIN32_FIND_DATAA entry) {
  if (plan.fails("FindNextFileA", plan.path_of(key(search)))) {
    // FALSE also ends a complete search, then with ERROR_NO_MORE_FILES. Any other code means that
    // the listing was cut short.
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  return __real___imp_FindNextFileA(search, entry);
}

// The real search is closed even when a failure is planned, so the handle does not leak.
static BOOL WINAPI wrapped_FindClose(HANDLE search) {
  const bool fail = plan.fails("FindClose", plan.path_of(key(search)));
  plan.closed(key(search));
  const BOOL closed = __real___imp_FindClose(search);
  return fail ? FALSE : closed;
}

static int __cdecl wrapped__write(int descriptor, const void* bytes,
                                  unsigned size) {
  // A C runtime call, so it reports through errno rather than SetLastError. The plan gets no path,
  // as descriptors are not recorded here.
  if (plan.fails("_write", "")) {
    errno = ENOSPC;
    return -1;
  }
  return __real___imp__write(descriptor, bytes, size);
}

// The C library's remove is linked in, not imported.
int __wrap_remove(const char* path) {
  // Returning before the real remove leaves the file in place.
  if (plan.fails("remove", path)) {
    errno = EACCES;
    return -1;
  }
  return __real_remove(path);
}

}  // extern "C"
