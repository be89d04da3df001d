// The Windows host's calls to the system, in one table: the host makes every
// call through it, and a test swaps an entry to make that call fail as
// Windows can and Wine seldom does (a listing that breaks off, a sharing
// violation, a name longer than the first buffer, a reparse point).
#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <winternl.h>

#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace trimwell::host {

// Plain function pointers, each with the signature of the call it names,
// so that a test's lambda can stand for any of them.
struct windows_calls {
  DWORD (*GetModuleFileNameW)(HMODULE module, LPWSTR buffer, DWORD size);
  DWORD (*GetFileAttributesW)(LPCWSTR path);
  HANDLE(*CreateFileW)
  (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
   DWORD disposition, DWORD flags, HANDLE model);
  BOOL (*CloseHandle)(HANDLE handle);
  DWORD (*GetFileType)(HANDLE file);
  BOOL (*GetFileSizeEx)(HANDLE file, PLARGE_INTEGER size);
  NTSTATUS(*NtCreateFile)
  (PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES object,
   PIO_STATUS_BLOCK io, PLARGE_INTEGER allocation, ULONG attributes,
   ULONG share, ULONG disposition, ULONG options, PVOID extended,
   ULONG extended_size);
  NTSTATUS(*NtQueryInformationFile)
  (HANDLE file, PIO_STATUS_BLOCK io, PVOID info, ULONG size,
   FILE_INFORMATION_CLASS kind);
  BOOL(*GetFileInformationByHandleEx)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
  BOOL(*SetFileInformationByHandle)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
  BOOL(*ReadFile)
  (HANDLE file, LPVOID buffer, DWORD size, LPDWORD got,
   LPOVERLAPPED overlapped);
  HANDLE (*FindFirstFileW)(LPCWSTR pattern, LPWIN32_FIND_DATAW entry);
  BOOL (*FindClose)(HANDLE search);
  DWORD (*GetLastError)();
  NTSTATUS(*NtQueryObject)
  (HANDLE handle, OBJECT_INFORMATION_CLASS kind, PVOID info, ULONG size,
   PULONG needed);
  WCHAR (*RtlUpcaseUnicodeChar)(WCHAR character);
  HANDLE (*GetStdHandle)(DWORD which);
  BOOL (*GetConsoleMode)(HANDLE console, LPDWORD mode);
  BOOL(*WriteConsoleW)
  (HANDLE console, const VOID* text, DWORD size, LPDWORD written,
   LPVOID reserved);
  BOOL(*WriteFile)
  (HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written,
   LPOVERLAPPED overlapped);
  BOOL (*FlushConsoleInputBuffer)(HANDLE console);
  DWORD (*WaitForSingleObject)(HANDLE handle, DWORD milliseconds);
  NTSTATUS(*BCryptGenRandom)
  (BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG size, ULONG flags);
  UINT (*GetACP)();
  BOOL (*GetCPInfo)(UINT code_page, LPCPINFO info);
  int (*MultiByteToWideChar)(UINT code_page, DWORD flags, LPCCH text, int size,
                             LPWSTR wide, int length);
  int (*WideCharToMultiByte)(UINT code_page, DWORD flags, LPCWCH wide, int size,
                             LPSTR text, int length, LPCCH fallback,
                             LPBOOL used_fallback);
  int (*system)(const char* command);  // the C library's, for the pause
};

// The system's own calls.
const windows_calls& system_calls();

// The host, making its calls through the table, which must outlive it.
std::unique_ptr<system> make_windows_system(const windows_calls& calls);

}  // namespace trimwell::host
