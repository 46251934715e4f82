// sipprobe: the SIP message layer on the command line, for shell checks.
//
//   sipprobe parse FILE          one line per field, or "error: ..." (exit 2)
//   sipprobe roundtrip FILE      the message as the serializer writes it
//   sipprobe uri TEXT            the parts of a URI
//   sipprobe uricmp A B          "equal" or "different"
//   sipprobe addr TEXT [--tag T] the parts of an address value
//   sipprobe sdp FILE [--crypto] [--dump]
//   sipprobe loop N FILE         parse and serialize N times (cost checks)
//   sipprobe resolve NAME TYPE [--blocking] [--log]   (see sipprobe_net.h)
//   sipprobe serve --dir D [...]                      (see sipprobe_serve.h)
//   sipprobe send URI [--method M] [...]              (see sipprobe_send.h)
//   sipprobe answer [--code C] [...]                  (see sipprobe_answer.h)
//
// Test support only: not part of the installed program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sip/name_addr.h"
#include "sip/params.h"
#include "sip/sdp.h"
#include "sip/sip_packet.h"
#include "sip/uri.h"
#include "sipprobe_answer.h"
#include "sipprobe_net.h"
#include "sipprobe_send.h"
#include "sipprobe_serve.h"

namespace {

bool read_whole(const char* path, str& out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  std::string data;
  char buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, got);
  fclose(f);
  out = str(data.data(), int(data.size()));
  return true;
}

void put(const char* key, const str& value) {
  fputs(key, stdout);
  fputc('=', stdout);
  fwrite(value.data(), 1, value.length(), stdout);
  fputc('\n', stdout);
}

void put_indexed(const char* key, size_t i, const str& value) {
  char name[192];
  snprintf(name, sizeof name, "%s[%zu]", key, i);
  put(name, value);
}

void put_named(const char* key, const str& name, const str& value) {
  std::string k(key);
  k += '[';
  k.append(name.data(), name.length());
  k += ']';
  put(k.c_str(), value);
}

void dump_uri(const char* prefix, const uri& u) {
  std::string p(prefix);
  put((p + "scheme").c_str(), u.scheme());
  put((p + "user").c_str(), u.user());
  if (!u.password().empty()) put((p + "password").c_str(), u.password());
  put((p + "host").c_str(), u.host());
  put((p + "port").c_str(), u.port());
  for (const sip_param& x : u.params())
    put_named((p + "param").c_str(), x.name, x.value);
  for (const sip_param& x : u.headers())
    put_named((p + "header").c_str(), x.name, u.header(x.name));
}

void dump_addr(const char* prefix, const name_addr& a) {
  std::string p(prefix);
  put(p.c_str(), a.to_string());
  put((p + ".display").c_str(), a.display_name());
  put((p + ".uri").c_str(), a.get_uri().to_string());
  put((p + ".tag").c_str(), a.tag());
  for (const sip_param& x : a.params())
    put_named((p + ".param").c_str(), x.name, x.value);
}

void dump_sdp(const char* prefix, const sdp& s) {
  std::string p(prefix);
  put((p + ".o").c_str(), s.origin_user + str(" ") + s.origin_id + str(" ") +
                              s.origin_version + str(" ") + s.origin_address);
  put((p + ".s").c_str(), s.name);
  put((p + ".c").c_str(), s.connection_address);
  if (!s.bandwidth.empty()) put((p + ".b").c_str(), s.bandwidth);
  put((p + ".t").c_str(), s.time);
  for (size_t i = 0; i < s.attributes.size(); ++i)
    put_indexed((p + ".a").c_str(), i, s.attributes[i]);
  put((p + ".direction").c_str(), s.audio_direction());
  for (size_t i = 0; i < s.media.size(); ++i) {
    const m_line& m = s.media[i];
    str line = m.media + str(" ") + m.port + str(" ") + m.profile;
    for (const str& pt : m.payloads) {
      line += ' ';
      line += pt;
    }
    put_indexed((p + ".m").c_str(), i, line);
    char key[160];
    snprintf(key, sizeof key, "%s.m[%zu].a", prefix, i);
    for (size_t k = 0; k < m.attributes.size(); ++k)
      put_indexed(key, k, m.attributes[k]);
    snprintf(key, sizeof key, "%s.m[%zu].direction", prefix, i);
    put(key, m.direction);
  }
}

void dump_packet(const sip_packet& m) {
  if (m.request) {
    put("method", m.method);
    put("ruri", m.request_uri.to_string());
    put("ruri.user", m.request_uri.user());
    put("max-forwards", str(m.max_forwards, 0));
  } else {
    put("code", str(m.code, 0));
    put("reason", m.reason);
  }
  dump_addr("from", m.from);
  dump_addr("to", m.to);
  put("call-id", m.call_id);
  put("cseq", str(m.cseq, 0) + str(" ") + m.cseq_method);
  if (!m.expires.empty()) put("expires", m.expires);
  for (size_t i = 0; i < m.vias.size(); ++i) put_indexed("via", i, m.vias[i]);
  for (size_t i = 0; i < m.routes.size(); ++i)
    put_indexed("route", i, m.routes[i].to_string());
  for (size_t i = 0; i < m.record_routes.size(); ++i)
    put_indexed("record-route", i, m.record_routes[i].to_string());
  for (size_t i = 0; i < m.contacts.size(); ++i)
    put_indexed("contact", i, m.contacts[i].to_string());
  for (const sip_header& h : m.headers) put_named("hdr", h.name, h.value);
  if (!m.content_type.empty()) put("content-type", m.content_type);
  for (size_t i = 0; i < m.sdps().size(); ++i) {
    char key[32];
    snprintf(key, sizeof key, "sdp%zu", i);
    dump_sdp(i == 0 ? "sdp" : key, m.sdps()[i]);
  }
  for (size_t i = 0; i < m.bodies().size(); ++i) {
    char key[64];
    snprintf(key, sizeof key, "body[%zu].type", i);
    put(key, m.bodies()[i].type);
    snprintf(key, sizeof key, "body[%zu].length", i);
    put(key, str(m.bodies()[i].text.length(), 0));
  }
}

// Parses and serializes text n times; kept out of line so that profilers can
// collect exactly this loop.
__attribute__((noinline)) size_t sip_probe_loop(const str& text, int n) {
  size_t total = 0;
  for (int i = 0; i < n; ++i) {
    sip_packet m;
    m.parse(text);
    total += size_t(m.to_string().length());
  }
  return total;
}

int usage() {
  fputs(
      "usage: sipprobe parse|roundtrip FILE | uri TEXT | uricmp A B | addr "
      "TEXT [--tag T] | "
      "sdp FILE [--crypto] [--dump] | resolve NAME TYPE [--blocking] | send "
      "URI [--method M] | serve "
      "--dir D\n",
      stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  if (cmd == "parse" || cmd == "roundtrip") {
    str text;
    if (!read_whole(argv[2], text)) {
      fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    sip_packet m;
    str error;
    sip_parse_result r = m.parse(text, &error);
    if (r != sip_parse_ok) {
      printf("error: %.*s (%s)\n", error.length(), error.data(),
             r == sip_parse_bad ? "answer 400" : "drop");
      return 2;
    }
    if (cmd == "parse") {
      dump_packet(m);
    } else {
      str out = m.to_string(argc > 3 && strcmp(argv[3], "--compact") == 0);
      fwrite(out.data(), 1, out.length(), stdout);
    }
    return 0;
  }
  if (cmd == "loop") {
    if (argc < 4) return usage();
    str text;
    if (!read_whole(argv[3], text)) return 1;
    printf("%zu\n", sip_probe_loop(text, atoi(argv[2])));
    return 0;
  }
  if (cmd == "resolve") return probe_net::resolve(argc, argv);
  if (cmd == "serve") return probe_serve::serve(argc, argv);
  if (cmd == "send") return probe_send::send(argc, argv);
  if (cmd == "answer") return probe_answer::answer(argc, argv);
  if (cmd == "uri") {
    uri u{str(argv[2])};
    dump_uri("", u);
    put("valid", str(u.valid() ? "true" : "false"));
    put("text", u.to_string());
    return 0;
  }
  if (cmd == "uricmp") {
    if (argc < 4) return usage();
    puts(uri(str(argv[2])) == uri(str(argv[3])) ? "equal" : "different");
    return 0;
  }
  if (cmd == "addr") {
    name_addr a{str(argv[2])};
    if (argc > 4 && strcmp(argv[3], "--tag") == 0) a.set_tag(str(argv[4]));
    put("valid", str(a.valid() ? "true" : "false"));
    dump_addr("addr", a);
    dump_uri("uri.", a.get_uri());
    put("text", a.rebuild());
    return 0;
  }
  if (cmd == "sdp") {
    str text;
    if (!read_whole(argv[2], text)) {
      fprintf(stderr, "cannot read %s\n", argv[2]);
      return 1;
    }
    bool crypto = false, dump = false;
    for (int i = 3; i < argc; ++i) {
      if (strcmp(argv[i], "--crypto") == 0) crypto = true;
      if (strcmp(argv[i], "--dump") == 0) dump = true;
    }
    sdp s;
    if (!s.parse(text)) {
      puts("error: not an SDP description");
      return 2;
    }
    if (dump) {
      dump_sdp("sdp", s);
    } else {
      str out = s.to_string(crypto);
      fwrite(out.data(), 1, out.length(), stdout);
    }
    return 0;
  }
  return usage();
}
