// XML on strings: bus-message parsing with field lookups, escaping and
// unescaping of a 4 KB text, popping the children of a 100-child document.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/xml.h"

namespace {

// A bus message of about 1.5 KB: envelope, body, one message with 15 fields.
str bus_message() {
  std::string m =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:qmx=\"urn:bus\"><soap:Body><qmx:DialogResponse>";
  const char* fields[] = {"callid", "code", "reason", "cseq",    "method",
                          "state",  "from", "to",     "contact", "sdp",
                          "trunk",  "port", "codec",  "remote",  "tag"};
  for (int i = 0; i < 15; i++) {
    m += "<";
    m += fields[i];
    m += ">";
    m += i == 9 ? std::string(
                      "v=0&#13;o=- 1 1 IN IP4 192.168.1.10 s=- c=IN IP4 "
                      "192.168.1.10 t=0 0 "
                      "m=audio 49170 RTP/AVP 0 8 18 101 a=rtpmap:101 "
                      "telephone-event/8000 "
                      "a=fmtp:101 0-15 a=sendrecv a=ptime:20 &lt;x&gt;")
                : std::string("value-") + std::to_string(i) +
                      "-abcdefghij@pbx.example.com;tag=1234";
    m += "</";
    m += fields[i];
    m += ">";
  }
  m += "</qmx:DialogResponse></soap:Body></soap:Envelope>";
  return str(m.c_str());
}

void parse_and_lookup(benchmark::State& state) {
  str text = bus_message();
  const str names[10] = {
      str("callid"), str("code"), str("reason"), str("cseq"), str("method"),
      str("state"),  str("from"), str("to"),     str("sdp"),  str("tag")};
  bool single = state.range(0) == 1;
  for (auto _ : state) {
    xml_element envelope(text, true);
    str body_text = envelope.raw_content();
    xml_element body(xml_pop_element(body_text), false);
    str msg_text = body.raw_content();
    xml_element msg(xml_pop_element(msg_text), false);
    str v[10];
    if (single) {
      for (int i = 0; i < 10; i++) msg.child_content(names[i], v[i]);
    } else {
      msg.child_content(names[0], v[0], names[1], v[1], names[2], v[2],
                        names[3], v[3], names[4], v[4]);
      msg.child_content(names[5], v[5], names[6], v[6], names[7], v[7],
                        names[8], v[8], names[9], v[9]);
    }
    benchmark::DoNotOptimize(v[9]);
  }
  state.SetBytesProcessed(state.iterations() * text.length());
  state.SetLabel(single ? "10 one-field lookups" : "2 five-field lookups");
}
BENCHMARK(parse_and_lookup)->Arg(1)->Arg(5);

str special_text() {
  std::string t;
  const char specials[] = "<>&'\"";
  while (t.size() < 4096) {
    t += "Some plain text of a voicemail note ";
    t += specials[t.size() % 5];
  }
  return str(t.c_str());
}

void escape_4k(benchmark::State& state) {
  str text = special_text();
  for (auto _ : state) benchmark::DoNotOptimize(xml_escape(text));
  state.SetBytesProcessed(state.iterations() * text.length());
}
BENCHMARK(escape_4k);

void unescape_4k(benchmark::State& state) {
  str text = xml_escape(special_text());
  for (auto _ : state) benchmark::DoNotOptimize(xml_unescape(text));
  state.SetBytesProcessed(state.iterations() * text.length());
}
BENCHMARK(unescape_4k);

void pop_100_children(benchmark::State& state) {
  xml_element root(str("Config"), str::null);
  for (int i = 0; i < 100; i++) {
    xml_element child(str("SetSetting"), str("value number ") + str(i, 0));
    child.add_attribute(str("name"), str("setting_") + str(i, 0));
    root.add_child(child);
  }
  str text = root.to_string(true);
  for (auto _ : state) {
    xml_element doc(text, true);
    str rest = doc.raw_content();
    int n = 0;
    while (!rest.empty()) {
      xml_element child(xml_pop_element(rest), false);
      n += child.name().length();
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * text.length());
}
BENCHMARK(pop_100_children);

}  // namespace

BENCHMARK_MAIN();
