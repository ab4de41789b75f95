// Stands in for the DOS command interpreter. No shell is ever started: the one
// command line the program runs, "dir PATTERN/w", is carried out here on the
// current directory; anything else is refused with status 1. The listing goes
// to the host as console text, every name in its shown form (pc/printable_text.h),
// so a file's name cannot drive the terminal or break the listing's lines.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/printable_text.h"

namespace {

// A line of 80 holds five columns of 16.
constexpr size_t wide_column = 16;
constexpr size_t wide_line = 80;

// DOS matches names without regard to case; '*' is any run, '?' one character.
bool matches(const char* pattern, const char* name) {
  if (*pattern == 0) return *name == 0;
  // Tries every tail of the name, the empty one included: for "*.v10" and "A.V10" the star takes
  // "A" and the rest matches without regard to case.
  if (*pattern == '*') {
    for (const char* rest = name;; ++rest) {
      if (matches(pattern + 1, rest)) return true;
      if (*rest == 0) return false;
    }
  }
  // Has to follow the star's case, since a star at the end of the pattern still matches when the
  // name is used up.
  if (*name == 0) return false;
  if (*pattern != '?' &&
      std::toupper(static_cast<unsigned char>(*pattern)) != std::toupper(static_cast<unsigned char>(*name)))
    return false;
  return matches(pattern + 1, name + 1);
}

bool before(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int ua = std::toupper(static_cast<unsigned char>(a[i]));
    const int ub = std::toupper(static_cast<unsigned char>(b[i]));
    if (ua != ub) return ua < ub;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Names that differ only in case can stand side by side on the host; comparing the bytes gives
  // them a fixed order whatever order readdir returns.
  return a < b;
}

struct Listing {
  std::vector<std::string> names;
  long long bytes = 0;
};

Listing list_matching(const std::string& pattern) {
  Listing listing;
  DIR* directory = opendir(".");
  // A directory that cannot be opened looks like one without matches, and the caller reports "File
  // not found".
  if (directory == nullptr) return listing;
  while (dirent* entry = readdir(directory)) {
    if (!matches(pattern.c_str(), entry->d_name)) continue;
    struct stat status {};
    // Drops folders, "." and ".." among them, and anything stat fails on. stat follows links, so a
    // link to a regular file is listed with that file's size.
    if (stat(entry->d_name, &status) != 0 || !S_ISREG(status.st_mode)) continue;
    listing.names.emplace_back(entry->d_name);
    listing.bytes += static_cast<long long>(status.st_size);
  }
  closedir(directory);
  std::sort(listing.names.begin(), listing.names.end(), before);
  return listing;
}

void append_total(const Listing& listing, std::string& out) {
  char total[64];
  // Even 20 characters for each number make 56 in all, which fits in the 64 bytes.
  std::snprintf(total, sizeof total, "%9zu file(s) %14lld bytes\n", listing.names.size(), listing.bytes);
  out += total;
}

std::string shown_name(const std::string& name) {
  std::string shown(name.size() * 4 + 1, '\0');  // at most four bytes ("\x1B") for each of the name's
  const int32_t length = append_printable_bytes(shown.data(), static_cast<int32_t>(shown.size()), 0, name.data(),
                                                static_cast<int32_t>(name.size()));
  shown.resize(static_cast<size_t>(length));
  return shown;
}

// The columns a shown name takes: one for each character, whatever its bytes.
size_t columns_of(const std::string& shown) {
  size_t columns = 0;
  for (const char c : shown) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

void end_line(std::string& line, size_t& line_columns, std::string& out) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (!line.empty()) out += line + "\n";
  line.clear();
  line_columns = 0;
}

// Each name in as many 16-column fields as it needs with a blank behind it, so a long
// name (or a long escape) takes two or more; one wider than a line stands on a line of its
// own, whole.
void append_wide(const Listing& listing, std::string& out) {
  std::string line;
  size_t line_columns = 0;
  for (const std::string& name : listing.names) {
    const std::string shown = shown_name(name);
    const size_t columns = columns_of(shown);
    const size_t width = (columns / wide_column + 1) * wide_column;
    if (line_columns > 0 && line_columns + width > wide_line) end_line(line, line_columns, out);
    line += shown;
    line.append(width - columns, ' ');
    line_columns += width;
  }
  end_line(line, line_columns, out);
  append_total(listing, out);
}

// Splits "dir *.v10/w" or "dir *.v10 /w" into its pattern and switches.
bool parse_dir(const char* command_line, std::string& pattern, bool& wide) {
  std::string line(command_line);
  // The lower-case copy serves only to recognise the command and the switch. It has the same
  // length as the original, so a position found in one holds in the other.
  for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = line.find_first_not_of(' ');
  if (at == std::string::npos || line.compare(at, 3, "dir") != 0) return false;
  at += 3;
  // "dir/w" passes, but a longer word such as "dirx" is another command and is refused.
  if (at < line.size() && line[at] != ' ' && line[at] != '/') return false;
  pattern.clear();
  wide = false;
  const std::string original(command_line);
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
    } else if (line[at] == '/') {
      if (at + 1 >= line.size()) return false;
      if (line[at + 1] != 'w') return false;
      wide = true;
      at += 2;
    } else {
      const size_t end = line.find_first_of(" /", at);
      // Taken from the original to keep its case: in "dir *.V10/w" the pattern starts at 4 and
      // ends before the slash at 9. A second pattern replaces the first.
      pattern = original.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? line.size() : end;
    }
  }
  if (pattern.empty()) pattern.assign(1, '*');
  return true;
}

}  // namespace

int32_t command_interpreter_run(const char* command_line) {
  std::string pattern;
  bool wide = false;
  if (command_line == nullptr || !parse_dir(command_line, pattern, wide)) return 1;
  const Listing listing = list_matching(pattern);
  std::string out;
  if (listing.names.empty()) {
    out = "File not found\n";
  } else if (wide) {
    append_wide(listing, out);
  } else {
    for (const std::string& name : listing.names) out += shown_name(name) + "\n";
    append_total(listing, out);
  }
  machine_host().write_console_text(out.data(), out.size());
  return listing.names.empty() ? 1 : 0;
}
