// Every call the tool makes to its host, behind one interface: one
// implementation file per host holds the system calls, and tests wrap the
// interface to watch or fail any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "common/function_ref.h"
#include "common/paths.h"

namespace trimwell::host {

// The rules of the host's paths.
extern const path_style native_style;

// Their separator: '\' on Windows, '/' on POSIX.
inline char path_separator() { return separator_of(native_style); }

// What a directory entry is. A link counts as what it leads to; unknown
// where that cannot be told (a missing target, a loop, no permission).
enum class entry_kind { file, directory, unknown };

// How far a listing got: the directory is not there, is there but cannot
// be listed, broke off after some entries, or was listed to its end (or
// as far as its visitor wanted).
enum class listing { missing, refused, interrupted, complete };

// What became of a delete. Marked: the file goes once its last handle
// closes, and the host cannot tell whether it went (Wine removes the Unix
// file only then, and says nothing where it cannot).
enum class deletion { refused, gone, marked };

// Whom an open file leaves free to write to it meanwhile.
enum class sharing {
  others_may_write,  // others may read and write it: no one is shut out
  others_may_read,   // no one may write to it, and one who already does
                     // keeps it from opening
};

// What tells that a file was written: its length, and the times of its
// last write and last change, in the host's own units. A write moves the
// change time, even one that puts the write time back.
struct file_state {
  std::uint64_t size = 0;
  std::int64_t written = 0;
  std::int64_t changed = 0;
  bool operator==(const file_state&) const = default;
};

// An entry of a listing, as long as its visit: its name, its kind, what
// the drive keeps it by whatever it is named (its file id; a link's, what
// it leads to), 0 where the listing cannot vouch for one, and its state
// where the listing tells it at no cost. A POSIX listing vouches for none:
// FAT and exFAT drivers make a number up for each listing, and FUSE ones
// may give the same for every entry.
struct directory_entry {
  std::string_view name;
  entry_kind kind;
  std::uint64_t identity;
  std::optional<file_state> state = std::nullopt;
};

// What a look by its name tells of a file: what the drive keeps it by, as
// an open file's identity() tells it, and its state.
struct entry_look {
  std::uint64_t identity = 0;
  file_state state;
  bool operator==(const entry_look&) const = default;
};

// A file open for reading, closed when it goes.
class readable_file {
 public:
  virtual ~readable_file() = default;
  // Its state when it was opened; none where the host took none there, as
  // for an entry of a directory whose listing tells its state.
  virtual std::optional<file_state> state_at_open() const = 0;
  // What the file system knows it by, as a listing tells it.
  virtual std::uint64_t identity() const = 0;
  // Reads up to size bytes: 0 at the end of the file, nullopt when the
  // host fails to read.
  [[nodiscard]] virtual std::optional<std::size_t> read(char* buffer,
                                                        std::size_t size) = 0;
  // Whether its path still leads to the file that was opened, with the
  // length and the times it had then: false once it has been written to,
  // cut or replaced, or when the host cannot tell.
  [[nodiscard]] virtual bool unchanged() = 0;
};

// Reads the file to its end, each piece into the span that `room` gives,
// telling `took` how many bytes went there: gives how many bytes it read, or
// none where the host failed to read. Whether they were the whole file
// that was opened is the caller's to tell: a file written meanwhile may
// hold some old bytes and some new. A room of no bytes reads the end.
[[nodiscard]] inline std::optional<std::uint64_t> read_to_end(
    readable_file& file, function_ref<std::span<char>()> room,
    function_ref<void(std::size_t count)> took) {
  std::uint64_t total = 0;
  for (;;) {
    const std::span<char> into = room();
    const std::optional<std::size_t> got = file.read(into.data(), into.size());
    if (!got) return std::nullopt;
    if (*got == 0) return total;
    total += *got;
    took(*got);
  }
}

// A directory held open: listed, read in and deleted in by the names it
// lists, wherever it is moved meanwhile and whatever is put in its place.
// Names are of its own entries: no separator, as is_entry_name tells.
class directory {
 public:
  virtual ~directory() = default;

  // Calls visit with every entry but itself and its parent, from the
  // first, in the host's order, until visit answers false: complete then,
  // or interrupted where the listing broke off.
  using visitor = function_ref<bool(const directory_entry& entry)>;
  [[nodiscard]] virtual listing list(const visitor& visit) = 0;

  // As system::open_file, for the entry so named. Its state at the open
  // may be none, where the listing tells it; its unchanged() looks at the
  // entry of that name in this directory.
  virtual std::unique_ptr<readable_file> open_file(std::string_view name,
                                                   sharing others) = 0;

  // Deletes the entry itself: never a directory, never a read-only file,
  // and never what a link leads to. A link goes only where the host can
  // delete it alone and what it leads to could be deleted; otherwise it
  // stays. Gone, refused, or only marked: the host asked for it to go,
  // and only a later look can tell whether it went.
  [[nodiscard]] virtual deletion delete_file(std::string_view name) = 0;

  // Whether an entry of the name stands, a link followed.
  [[nodiscard]] virtual bool exists(std::string_view name) = 0;

  // What the entry of the name leads to now, a link followed, as the drive
  // keeps it; none where it cannot be told.
  [[nodiscard]] virtual std::optional<entry_look> look_at(
      std::string_view name) = 0;

  // Whether the entry is marked for deletion, and goes once the program
  // that holds it open lets go.
  [[nodiscard]] virtual bool pending_deletion(std::string_view name) = 0;

  // Whether the path still leads to this very directory: false once it
  // was moved away or another stands in its place, or the host cannot
  // tell.
  [[nodiscard]] virtual bool stands_at(const std::string& path) = 0;
};

// A directory opened, or why not: missing only where nothing at all
// stands at the path; refused where something does but cannot be listed
// (a link that leads nowhere, a file, a folder that may not be read).
struct opened_directory {
  std::unique_ptr<directory> held;
  listing status = listing::missing;  // complete where it opened
};

// The host in three parts, each of one concern, so that an operation goes
// into the part it belongs to. Paths and names are UTF-8 on Windows and
// plain bytes on POSIX; each host converts at its edge.

// The files and folders, and what the running program is.
class file_system {
 public:
  virtual ~file_system() = default;

  // Full path of the running executable, however long; nullopt when the
  // host cannot tell it.
  virtual std::optional<std::string> executable_path() = 0;

  // Whether a file or a directory stands at the path, a link followed to
  // what it leads to: a link that leads nowhere is not one.
  [[nodiscard]] virtual bool exists(const std::string& path) = 0;

  // Opens an existing regular file for reading, leaving others to read it
  // and, as asked, to write it. Anything else (a directory, a pipe, a
  // device) does not open, and no open ever waits.
  virtual std::unique_ptr<readable_file> open_file(const std::string& path,
                                                   sharing others) = 0;

  // Opens the directory at the path, which ends with a separator, links
  // followed, to list it and to work in it by the names it lists.
  [[nodiscard]] virtual opened_directory open_directory(
      const std::string& path) = 0;

  // Fills the buffer from the host's source of random bytes; false when
  // it gives none.
  virtual bool fill_random(void* buffer, std::size_t size) = 0;
};

// The console the report goes to.
class console {
 public:
  virtual ~console() = default;

  // Writes the bytes to standard output at once, each '\n' the host's way.
  // False when not all of them went out; what did not is dropped.
  virtual bool write_output(std::string_view bytes) = 0;

  // Whether the output shows UTF-8 as it is: on Windows always, since the
  // host converts it; on POSIX where the locale's character set is UTF-8.
  virtual bool output_in_utf8() = 0;

  // Where the output is not in UTF-8: the length of the character at the
  // start of the bytes where the output shows it as itself, as the
  // locale's LC_CTYPE tells; 0 where it is a control, or no character of
  // the locale's.
  virtual std::size_t printable_length(std::string_view bytes) = 0;

  // Waits for a key press, the way the host's console does it.
  virtual void pause() = 0;
};

// How the game's own files spell names, and how its file system matches
// them.
class game_text {
 public:
  virtual ~game_text() = default;

  // A file name as the game's own files spell it, or nothing where no
  // spelling can be told: on Windows its bytes in the ANSI code page,
  // nothing where that code page cannot hold it exactly; on POSIX the name
  // itself, nothing where it has a byte outside ASCII, since no code page
  // tells how the game would spell it. The spelling is the name itself
  // where its bytes are the same, else it lasts until the next call.
  virtual std::optional<std::string_view> to_game_spelling(
      std::string_view name) = 0;

  // How the game's narrow file calls take a spelling's bytes apart into
  // characters: on Windows the ANSI code page's rule, on POSIX a byte each
  // (no name outside ASCII has a spelling there).
  virtual code_page game_code_page() = 0;

  // A spelling of to_game_spelling's with every letter as the file system
  // folds it when it opens a file (a letter_case_fold): on Windows the
  // UTF-8 of its upper case by the system's own mapping, so that "é" and
  // "É" fold alike as they open one file; on POSIX nothing, since names
  // outside ASCII have no spelling there. Lasts until the next call.
  virtual std::optional<std::string_view> fold_letter_case(
      std::string_view spelling) = 0;
};

// The whole host, as a run takes it.
class system : public file_system, public console, public game_text {};

// Calls visit with the name and kind of every entry of the directory at
// the path, which ends with a separator, but itself and its parent, in the
// host's order, until visit answers false: missing or refused as
// open_directory tells, else as the directory's list does.
[[nodiscard]] inline listing list_directory(
    file_system& host, const std::string& path,
    function_ref<bool(std::string_view name, entry_kind kind)> visit) {
  const opened_directory opened = host.open_directory(path);
  if (!opened.held) return opened.status;
  return opened.held->list([&](const directory_entry& entry) {
    return visit(entry.name, entry.kind);
  });
}

// The host the tool runs on, with standard output ready for the report.
std::unique_ptr<system> make_system();

}  // namespace trimwell::host
