// The Windows host's system calls as its table holds them, each forwarding
// to the system's own.
#include "host/windows_calls.h"

#include <cstdlib>

// The upper case of a character, as the file system matches names.
extern "C" NTSYSAPI WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR character);

namespace trimwell::host {

// The table is built on the first call and lasts until the program ends, so a host that refers to
// it cannot outlive it. The lambdas capture nothing, which lets each turn into a plain function
// pointer; the field it is assigned to settles its parameter types, and its return type must match
// the field's exactly. Entries must stay in the order in which the struct declares them, as
// designated initializers require. A field left out here would be null, and calling through it
// would crash, so a new field needs its entry too.
const windows_calls& system_calls() {
  // Each entry forwards to the system's call of its name, whatever calling
  // convention that has.
  static const windows_calls calls = {
      .GetModuleFileNameW =
          [](auto... given) { return ::GetModuleFileNameW(given...); },
      .GetFileAttributesW =
          [](auto... given) { return ::GetFileAttributesW(given...); },
      .CreateFileW = [](auto... given) { return ::CreateFileW(given...); },
      .CloseHandle = [](auto... given) { return ::CloseHandle(given...); },
      .GetFileType = [](auto... given) { return ::GetFileType(given...); },
      .GetFileSizeEx = [](auto... given) { return ::GetFileSizeEx(given...); },
      .NtCreateFile = [](auto... given) { return ::NtCreateFile(given...); },
      .NtQueryInformationFile =
          [](auto... given) { return ::NtQueryInformationFile(given...); },
      .GetFileInformationByHandleEx =
          [](auto... given) {
            // Nothing may run between this call and the return: the directory listing reads
            // GetLastError after a failure, and ERROR_NO_MORE_FILES is what tells a finished
            // listing from a broken one.
            return ::GetFileInformationByHandleEx(given...);
          },
      .SetFileInformationByHandle =
          [](auto... given) { return ::SetFileInformationByHandle(given...); },
      .ReadFile = [](auto... given) { return ::ReadFile(given...); },
      .FindFirstFileW =
          [](auto... given) { return ::FindFirstFileW(given...); },
      .FindClose = [](auto... given) { return ::FindClose(given...); },
      .GetLastError = [] { return ::GetLastError(); },
      .NtQueryObject = [](auto... given) { return ::NtQueryObject(given...); },
      .RtlUpcaseUnicodeChar =
          [](auto... given) { return ::RtlUpcaseUnicodeChar(given...); },
      .GetStdHandle = [](auto... given) { return ::GetStdHandle(given...); },
      .GetConsoleMode =
          [](auto... given) { return ::GetConsoleMode(given...); },
      .WriteConsoleW = [](auto... given) { return ::WriteConsoleW(given...); },
      .WriteFile = [](auto... given) { return ::WriteFile(given...); },
      .FlushConsoleInputBuffer =
          [](auto... given) { return ::FlushConsoleInputBuffer(given...); },
      .WaitForSingleObject =
          [](auto... given) { return ::WaitForSingleObject(given...); },
      .BCryptGenRandom =
          [](auto... given) { return ::BCryptGenRandom(given...); },
      .GetACP = [] { return ::GetACP(); },
      .GetCPInfo = [](auto... given) { return ::GetCPInfo(given...); },
      .MultiByteToWideChar =
          [](auto... given) { return ::MultiByteToWideChar(given...); },
      .WideCharToMultiByte =
          [](auto... given) { return ::WideCharToMultiByte(given...); },
      .system = [](const char* command) { return std::system(command); },
  };
  // Callers share this one table and cannot change it through the const reference; a test that
  // swaps an entry does so in a copy.
  return calls;
}

}  // namespace trimwell::host
