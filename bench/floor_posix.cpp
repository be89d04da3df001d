// The least a run can cost: only the system calls that the tool's job needs,
// each check through the cheapest call that makes it, with nothing in
// between. It follows a plan made from the tool's own report on the same
// client, one step per line:
//   W text   write the text and a newline, in one write
//   P text   write the text, then read one byte of standard input
//   T path   read the file whole, with one read into a buffer of its size,
//            and look at it again by its path, to tell that no one wrote
//            to it meanwhile
//   C path   look at that file by its path once more, to tell that it is
//            still the one read
//   L path   open the directory and list it, and hold it for the deletes
//   E path   open the directory, list it and read each of its files in
//            64 KiB pieces: an open relative to it, a look at the file's
//            type, length and identity, reads until the end; then list it
//            again, looking at each file by its name (a listing's number
//            is not the file's on every drive), to tell that no entry changed
//            and no file was written since its read, and look at it and
//            its path, to tell that it stands there still
//   R path   delete the file in the directory held: a look at its type and
//            mode (directories and files their owner may not write are
//            refused), then the unlink. Only models are deleted: the plan
//            names no other file
//   floor PLAN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string read_whole(const char* path) {
  std::string bytes;
  const int file = open(path, O_RDONLY);
  if (file < 0) return bytes;
  struct stat status;
  if (fstat(file, &status) == 0) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    if (read(file, bytes.data(), bytes.size()) < 0) bytes.clear();
  }
  close(file);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: floor PLAN\n", stderr);
    return 2;
  }
  // The plan is taken apart in place first, so that the run itself is
  // system calls: a W line is written straight from the plan with its own
  // newline, and the other lines get a zero where their newline stood.
  struct step {
    char kind;
    char* text;
    std::size_t length;  // for W, the newline included
  };
  std::vector<step> steps;
  std::string plan = read_whole(argv[1]);
  for (std::size_t at = 0; at + 1 < plan.size();) {
    std::size_t end = plan.find('\n', at);
    if (end == std::string::npos) break;
    const char kind = plan[at];
    if (kind == 'W') {
      steps.push_back({kind, &plan[at + 2], end + 1 - (at + 2)});
    } else {
      plan[end] = '\0';
      steps.push_back({kind, &plan[at + 2], end - (at + 2)});
    }
    at = end + 1;
  }

  DIR* held = nullptr;  // the model directory, from its listing on
  for (const step& s : steps) {
    switch (s.kind) {
      case 'W':
      case 'P':
        if (write(1, s.text, s.length) < 0) return 1;
        if (s.kind == 'P') {
          char key;
          if (read(0, &key, 1) < 0) return 1;
        }
        break;
      case 'T':
      case 'C': {
        if (s.kind == 'T') read_whole(s.text);
        struct stat status;
        stat(s.text, &status);
        break;
      }
      case 'L':
        if (held) closedir(held);
        held = opendir(s.text);
        if (held)
          while (readdir(held)) {
          }
        break;
      case 'E':
        if (DIR* directory = opendir(s.text)) {
          const int at = dirfd(directory);
          static char piece[64 * 1024];
          while (const dirent* entry = readdir(directory)) {
            if (entry->d_type == DT_DIR) continue;
            const int file = openat(at, entry->d_name, O_RDONLY | O_NONBLOCK);
            if (file < 0) continue;
            struct stat status;
            if (fstat(file, &status) == 0 && S_ISREG(status.st_mode))
              while (read(file, piece, sizeof piece) > 0) {
              }
            close(file);
          }
          rewinddir(directory);
          while (const dirent* entry = readdir(directory)) {
            if (entry->d_type == DT_DIR) continue;
            struct stat status;
            fstatat(at, entry->d_name, &status, 0);
          }
          struct stat held_status, there;
          fstat(at, &held_status);
          stat(s.text, &there);
          closedir(directory);
        }
        break;
      case 'R': {
        if (!held) break;
        const char* name = std::strrchr(s.text, '/');
        name = name ? name + 1 : s.text;
        struct stat status;
        if (fstatat(dirfd(held), name, &status, AT_SYMLINK_NOFOLLOW) == 0)
          unlinkat(dirfd(held), name, 0);
        break;
      }
    }
  }
  return 0;
}
