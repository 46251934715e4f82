#include "config/tar.h"

#include <cstring>

#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace {

constexpr int block = 512;
constexpr int end_blocks = 2 * block;

const char zero_bytes[end_blocks] = {};

void put_octal(char* out, uint32_t value, int n) {
  for (int i = n - 1; i >= 0; i--) {
    out[i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
}

// Sum of the header bytes as unsigned values (the checksum field holding
// eight spaces while it is computed).
uint32_t tar_checksum(const char* h) {
  uint32_t sum = 0;
  for (int i = 0; i < block; i++) sum += static_cast<unsigned char>(h[i]);
  return sum;
}

// A header block as written: every byte not set here is 0.
void make_header(char* h, const str& name, const char* mode, uint32_t size,
                 int32_t mtime, char type) {
  memset(h, 0, block);
  int n = name.length() > 100 ? 100 : name.length();
  if (n > 0) memcpy(h, name.data(), n);
  memcpy(h + 100, mode, 7);
  put_octal(h + 108, 500, 7);
  put_octal(h + 116, 100, 7);
  put_octal(h + 124, size, 11);
  put_octal(h + 136, static_cast<uint32_t>(mtime), 11);
  memset(h + 148, ' ', 8);
  h[156] = type;
  put_octal(h + 148, tar_checksum(h), 6);
  h[154] = 0;  // h[155] keeps its space
}

// A member name that tar_member_name reads back: 1 to 98 bytes, none of them
// 32 or less or 128 or more.
bool name_reads_back(const str& name) {
  if (name.empty() || name.length() > 98) return false;
  for (int i = 0; i < name.length(); i++)
    if (name[i] <= 32 || name[i] >= 128) return false;
  return true;
}

void log_not_tar() {
  if (log_enabled(log_general, 0))
    log_write(log_general, 0, str("Configuration: This is not a tar file"),
              str::null);
}

}  // namespace

str tar_octal(uint32_t value, int n) {
  if (n <= 0) return str::null;
  str out(' ', n);
  put_octal(reinterpret_cast<char*>(out.writable_data()), value, n);
  return out;
}

tar_writer::tar_writer()
    : text_(zero_bytes, end_blocks),
      mtime_(static_cast<int32_t>(now_seconds())) {}

void tar_writer::set_max_size(int bytes) { max_size_ = bytes; }

int tar_writer::archive_length() const { return text_.length() - end_blocks; }

bool tar_writer::fits(int64_t added) {
  if (max_size_ <= 0 ||
      max_size_ >= static_cast<int64_t>(archive_length()) + added)
    return true;
  refused_++;
  if (log_enabled(log_web, 5))
    log_write(
        log_web, 5,
        str("tar: Cannot add file because it would exceed the total size"),
        str::null);
  return false;
}

void tar_writer::append_member(const char* header, const str& content) {
  // Drop the end blocks, append the member, put them back: the finished
  // archive is then the text itself and never needs a copy.
  text_ = text_.left(archive_length());
  text_.append_bytes(header, block);
  if (!content.empty()) {
    text_ += content;
    int rest = content.length() % block;
    if (rest != 0) text_.append_bytes(zero_bytes, block - rest);
  }
  text_.append_bytes(zero_bytes, end_blocks);
}

void tar_writer::add_directory(const str& path) {
  if (!fits(block)) return;
  char header[block];
  make_header(header, path + str("/"), "0040755", 0, mtime_, '5');
  append_member(header, str::null);
}

void tar_writer::add_file(const str& name, const str& content) {
  if (!fits(static_cast<int64_t>(content.length()) + block)) return;
  char header[block];
  make_header(header, name, "0100644", static_cast<uint32_t>(content.length()),
              mtime_, '0');
  append_member(header, content);
}

void tar_writer::add_file_from_disk(const str& path) {
  str content = read_file(path, false);
  if (content.empty()) return;
  add_file(path, content);
}

void tar_writer::add_tree(const str& path) {
  add_directory(path);
  str listing = list_directory(path, true);
  while (!listing.empty()) {
    str line = listing.pop_line();
    // "name dir size" or "name file size"; the name itself may hold blanks.
    int size_at = line.length() - 1;
    while (size_at >= 0 && line[size_at] != ' ') size_at--;
    int type_at = size_at - 1;
    while (type_at >= 0 && line[type_at] != ' ') type_at--;
    if (type_at <= 0) continue;
    str name = line.left(type_at);
    str type = line.substr(type_at + 1, size_at - type_at - 1);
    str child = path + str("/") + name;
    if (is_rewrite_temporary(name)) continue;  // a crashed rewrite's leftover
    bool dir = type == str::c_dir;
    if (!name_reads_back(dir ? child + str("/") : child)) {
      if (log_enabled(log_general, 0))
        log_write(
            log_general, 0,
            str::format(
                "tar: Leaving out %s because its name cannot be read back",
                &child),
            str::null);
      continue;
    }
    if (dir)
      add_tree(child);
    else
      add_file_from_disk(child);
  }
}

str tar_writer::finish() const {
  if (max_size_ > 0 &&
      max_size_ < static_cast<int64_t>(archive_length()) + end_blocks)
    return str::null;
  return text_;
}

str tar_member_name(const str& header) {
  for (int i = 0; i < 99 && i < header.length(); i++) {
    unsigned char b = header[i];
    if (b == 0) return header.left(i);
    if (b <= 32 || b >= 128) return str::null;
  }
  return str::null;
}

int tar_parse_octal(const str& digits) {
  int64_t v = 0;
  for (int i = 0; i < digits.length(); i++) {
    unsigned char c = digits[i];
    if (c < '0' || c > '7') return -1;
    v = v * 8 + (c - '0');
    // Leading zeros add nothing; past an int the value can only grow.
    if (v > INT32_MAX) return -1;
  }
  return static_cast<int>(v);
}

bool tar_name_is_safe(const str& name) {
  int n = name.length();
  if (n == 0 || name[0] == '/' || name[0] == '\\') return false;
  int segment = 0;
  for (int i = 0; i <= n; i++) {
    unsigned char c = i < n ? name[i] : '/';
    if (c == 0) return false;
    if (c == '/' || c == '\\') {
      if (i - segment == 2 && name[segment] == '.' && name[segment + 1] == '.')
        return false;
      segment = i + 1;
    }
  }
  return true;
}

bool tar_read_members(const str& archive, std::map<str, str>& members) {
  bool clean = true;
  str rest = archive;
  while (!rest.empty()) {
    str name = tar_member_name(rest);
    if (name.empty()) {
      if (rest.length() >= block &&
          memcmp(rest.data(), zero_bytes, block) == 0) {
        rest = rest.substr(block);
        continue;
      }
      log_not_tar();
      return false;
    }
    int size = tar_parse_octal(rest.substr(124, 11));
    if (size < 0) {
      log_not_tar();
      return false;
    }
    if (rest[156] != '0' || size == 0) {
      if (log_enabled(log_general, 0))
        log_write(log_general, 0, str("Configuration: Can not read tar file"),
                  str::null);
      return false;
    }
    if (tar_name_is_safe(name)) {
      members[name] = rest.substr(block, size);
    } else {
      clean = false;
      if (log_enabled(log_general, 0))
        log_write(log_general, 0,
                  str::format("Configuration: Refusing tar member %s outside "
                              "the working directory",
                              &name),
                  str::null);
    }
    int64_t skip =
        block + (static_cast<int64_t>(size) + block - 1) / block * block;
    if (skip >= rest.length()) break;  // the archive ends inside this member
    rest = rest.substr(static_cast<int>(skip));
  }
  return clean;
}
