// Built-in files and the one lookup of web files: a file of the same name in
// the web directory on disk takes precedence over the built-in one.
#pragma once

#include <map>

#include "foundation/str.h"

// One built-in file: its bytes lie in the program's initialised data; the
// store never copies or frees them.
struct embedded_file {
  const unsigned char* bytes = nullptr;
  int length = 0;
};

// A built-in file as the build step emits it: stored form (each byte increased
// by its offset, modulo 256). The generated table ends with a null name.
struct embedded_file_source {
  const char* name;
  unsigned char* bytes;
  int length;
};
extern embedded_file_source embedded_file_sources[];

// Built-in files by name; filled once by embedded_files_register_all at
// start-up and only read afterwards (no lock).
extern std::map<str, embedded_file> embedded_files;

// The folder of the disk overrides, "html/" unless --http-dir names another.
extern str web_directory;

// Sets web_directory from the --http-dir value: a value that does not end in
// "/" or "\" gets "\" appended when it holds a "\", else "/".
void set_web_directory(const str& dir);

// Enters a built-in file under its name (a later registration of the same
// name replaces the entry) and restores its bytes in place: byte i becomes
// byte i - i (mod 256). Each buffer must be registered exactly once.
void embedded_file_register(const str& name, unsigned char* bytes, int length);

// Registers every built-in file of the program; once per process run. A
// second call does nothing.
void embedded_files_register_all();

// True when the name may be read from the web directory: after trimming
// blanks and line ends it is not empty, holds only letters, digits, ".", "_",
// "-" and "/", does not start with "/" or ".", holds no "..", no empty path
// segment (so no "//" and no "/" at the end) and no NUL byte. Other names can
// still name a built-in file.
bool safe_file_name(const str& name);

// The content of the web file: the disk file web_directory + name when the
// name is safe and the file is not empty, else a copy of the built-in file,
// else empty after logging "Web Server: File %s not found" (category 5,
// level 5).
str web_file(const str& name);
