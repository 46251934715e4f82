// The HTTP client's request text and its incremental response parser.
// Pure functions and a parser value; no locks.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/str.h"
#include "records/http_client.h"

// Longest header block and body of a response; a configuration download
// (http_get) takes the larger body.
constexpr int64_t web_header_limit = 64 * 1024;
constexpr int64_t web_body_limit = 1024 * 1024;
constexpr int64_t web_large_body_limit = 16 * 1024 * 1024;

// The bytes sent for a request: mode 2 the body alone; otherwise the request
// line, Host (bare host for port 80), Content-Length (non-empty body only),
// the extra lines, the fixed block and the body. CR, LF and NUL in the
// method, the path and the address are written as blanks.
str web_request_text(const web_request& r);

// The status: the decimal value of the second space-separated word of the
// header text, 0 when there is none.
int web_response_status(const str& header);
// The Content-Type (compact "c") value, trimmed; empty when none.
str web_response_content_type(const str& header);

// Parses a response as its bytes arrive. Feed each read with add(); the
// results equal a parse of all bytes fed from the start, but each byte is
// looked at a bounded number of times.
struct web_response_parser {
  enum result { incomplete, complete, too_large };
  explicit web_response_parser(int64_t body_limit = web_body_limit)
      : limit(body_limit) {}
  // Appends bytes and parses; final: the server closed the connection.
  // complete: header and body hold the response and the bytes after it
  // stay for the next response (start_next()). incomplete on final means
  // the body was cut short.
  result add(const char* bytes, size_t n, bool final);
  // Drops the finished response, keeping the bytes that followed it.
  void start_next();

  std::string header;
  std::string body;
  bool body_cut = false;  // final came before the body was whole

 private:
  result parse(bool final);
  result parse_chunks();
  static constexpr size_t compact_size = 65536;
  std::string buffer;
  size_t pos = 0;  // first byte not consumed
  bool have_header = false;
  bool chunked = false;
  int64_t length = -1;  // Content-Length, -1 none
  int64_t limit;
};

// Reads a decimal length without overflow; -1 when the text is not a
// number, values above the largest 63-bit number are clamped.
int64_t web_parse_length(const str& text);
