#include "foundation/xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "../support/text.h"

namespace {

TEST(xml_pop, pieces_and_remainders) {
  struct c {
    const char* text;
    const char* piece;
    const char* rest;
  } cases[] = {
      {"  <a/><b>x</b>", "  <a/>", "<b>x</b>"},
      {"<a><b/></a>tail", "<a><b/></a>", "tail"},
      {"<a", "<a", ""},
      {"", "", ""},
      {"<?xml version=\"1.0\"?><r/>", "<?xml version=\"1.0\"?>", "<r/>"},
      {"<!-- c --><r/>", "<!-- c -->", "<r/>"},
      {"<a><!-- c --><b>t</b></a><z/>", "<a><!-- c --><b>t</b></a>", "<z/>"},
      {"<a x=\"1\">y</a> <b/>", "<a x=\"1\">y</a>", " <b/>"},
      // "->" in the direct content of the outermost element ends the piece.
      {"<a>x-></a>", "<a>x->", "</a>"},
      // CDATA opens a level that "]]>" does not close.
      {"<a><![CDATA[x]]></a><b/>", "<a><![CDATA[x]]></a><b/>", ""},
  };
  for (const c& k : cases) {
    str text(k.text);
    str piece = xml_pop_element(text);
    EXPECT_EQ(s(piece), k.piece) << k.text;
    EXPECT_EQ(s(text), k.rest) << k.text;
  }
}

TEST(xml_parse, names_attributes_content) {
  struct c {
    const char* text;
    bool skip;
    const char* name;
    std::vector<std::string> attributes;
    const char* raw;
  } cases[] = {
      {"", false, "", {}, ""},
      {" \t\r\n ", true, "", {}, ""},
      {"<a/>", false, "a", {}, ""},
      {"<a></a>", false, "a", {}, ""},
      {"<a> x </a>", false, "a", {}, " x "},
      {"<a>text", false, "a", {}, ""},
      {"  <qmx:SetupTrunk id=\"5\">v</qmx:SetupTrunk>  ",
       false,
       "qmx:SetupTrunk",
       {"id=\"5\""},
       "v"},
      {"<?xml version=\"1.0\"?><!-- c --><r a=\"1\"><b/></r>",
       true,
       "r",
       {"a=\"1\""},
       "<b/>"},
      {"<?xml version=\"1.0\"?><!-- c --><r a=\"1\"><b/></r>",
       false,
       "",
       {},
       ""},
      {"junk<c/>", false, "", {}, ""},
      {"<!-- only a comment -->", true, "", {}, ""},
      // Content runs to the last '<'; the end tag's name is not checked.
      {"<a><b>1</b><b>2</b></x>", false, "a", {}, "<b>1</b><b>2</b>"},
      // Blanks around '=' split the attribute into three entries.
      {"<a x = \"1\"/>", false, "a", {"x", "=", "\"1\""}, ""},
      // Apostrophes do not protect blanks; double quotes do, and hide '>'.
      {"<a x='p q' y=\"r >s\">c</a>",
       false,
       "a",
       {"x='p", "q'", "y=\"r >s\""},
       "c"},
      // Unterminated start tags stop at the end of the text.
      {"<a x=\"1", false, "a", {"x=\"1"}, ""},
      {"<a b", false, "a", {"b"}, ""},
      {"<", false, "", {}, ""},
      {"<a.b/>", false, "a", {".b"}, ""},
  };
  for (const c& k : cases) {
    xml_element e(str(k.text), k.skip);
    EXPECT_EQ(s(e.name()), k.name) << k.text;
    std::vector<std::string> got;
    for (const str& a : e.attributes()) got.push_back(s(a));
    EXPECT_EQ(got, k.attributes) << k.text;
    EXPECT_EQ(s(e.raw_content()), k.raw) << k.text;
  }
}

TEST(xml_attribute, lookup_and_decoding) {
  xml_element e(str("<a x=\"1\" X=\"2\" x=\"3\" q='v' amp=\"a&amp;b\" "
                    "raw=b&amp;c sp = \"z\" eq=\"p=q\"/>"),
                false);
  struct c {
    const char* name;
    const char* value;
  } cases[] = {
      {"x", "1"},  // first of two entries
      {"X", "2"},  // case counts
      {"q", "v"},         {"amp", "a&b"},
      {"raw", "b&amp;c"},  // not quoted: unchanged, not decoded
      {"sp", ""},          // split at the blanks around '='
      {"eq", "p=q"},      {"missing", ""},
  };
  for (const c& k : cases)
    EXPECT_EQ(s(e.attribute(str(k.name))), k.value) << k.name;
}

TEST(xml_text, escape_unescape_quote) {
  EXPECT_EQ(s(xml_escape(str("a'b\"c&d<e>f\x01\xc3\xa9"))),
            "a&apos;b&quot;c&amp;d&lt;e&gt;f\x01\xc3\xa9");
  EXPECT_EQ(s(xml_escape(str("&lt;"))), "&amp;lt;");

  struct c {
    const char* in;
    const char* out;
  } unescapes[] = {
      {"&amp;lt;", "&lt;"},
      {"&aquot;", "\""},
      {"&apos;&quot;&amp;&lt;&gt;", "'\"&<>"},
      {"&#65; &nbsp;", "A &nbsp;"},
      {"a & b", "a & b"},
      {"x&lt", "x<"},
      {"&", "&"},
      {"no entity", "no entity"},
  };
  for (const c& k : unescapes)
    EXPECT_EQ(s(xml_unescape(str(k.in))), k.out) << k.in;

  EXPECT_EQ(s(xml_quote_attr(str("a<b"))), "\"a<b\"");
  EXPECT_EQ(s(xml_quote_attr(str("a\"<'"))), "\"a&quot;&lt;&apos;\"");
  EXPECT_EQ(s(xml_unquote_attr(str("'x'"))), "x");
  EXPECT_EQ(s(xml_unquote_attr(str("\"a&lt;\""))), "a<");
  EXPECT_EQ(s(xml_unquote_attr(str("\"open"))), "\"open");
  EXPECT_EQ(s(xml_unquote_attr(str("\""))), "");
  EXPECT_TRUE(xml_unquote_attr(str::null).empty());
}

TEST(xml_text, unescape_of_hostile_texts) {
  // A million "&" that never close, then one entity that does; a name as
  // long as the text; an entity right after a long run of ";".
  std::string amps(1000000, '&');
  EXPECT_EQ(s(xml_unescape(str((amps + "&amp;").c_str()))), amps + "&");
  std::string name = "&" + std::string(1000000, 'a') + ";&lt;";
  EXPECT_EQ(s(xml_unescape(str(name.c_str()))),
            name.substr(0, name.size() - 4) + "<");
  std::string semis = "&" + std::string(100000, ';') + "gt;x";
  // Leading ";" are skipped, but only name length + 1 bytes are replaced.
  EXPECT_EQ(s(xml_unescape(str(semis.c_str()))),
            ">" + std::string(100000 - 3, ';') + "gt;x");
  struct c {
    const char* in;
    const char* out;
  } bounds[] = {
      {"&aquot;", "\""},         // the longest name
      {"&aquotx;", "&aquotx;"},  // one byte longer: unknown
      {"&aquot", "\""},          // ends with the text
      {"&amp\r\n", "&\n"},       // ends at CR
      {"&;amp;", "&;"},          // skipped ";" are not counted
  };
  for (const c& k : bounds)
    EXPECT_EQ(s(xml_unescape(str(k.in))), k.out) << k.in;
}

TEST(xml_text, numeric_references_for_xml_chars_only) {
  struct c {
    const char* in;
    const char* out;
  } cases[] = {
      {"&#65;&#x42;&#X43;", "AB&#X43;"},  // "X" is no hex mark
      {"&#233;", "\xc3\xa9"},
      {"&#x20AC;", "\xe2\x82\xac"},
      {"&#x1F600;", "\xf0\x9f\x98\x80"},
      {"&#x10FFFF;", "\xf4\x8f\xbf\xbf"},
      {"&#13;&#10;&#9;", "\r\n\t"},
      {"&#0000065;", "A"},               // leading zeros within the digit bound
      {"&#000000065;", "&#000000065;"},  // too many digits
      {"&#0;", "&#0;"},
      {"&#1;&#x1F;", "&#1;&#x1F;"},
      {"&#xD800;&#xDFFF;", "&#xD800;&#xDFFF;"},  // surrogates
      {"&#xFFFE;&#xFFFF;", "&#xFFFE;&#xFFFF;"},
      {"&#x110000;", "&#x110000;"},
      {"&#4294967361;", "&#4294967361;"},  // would wrap to 65 in 32 bits
      {"&#65", "&#65"},                    // no ';'
      {"&#;&#x;&#-1;&#6 5;", "&#;&#x;&#-1;&#6 5;"},
      {"&#38;lt;", "&lt;"},  // one pass: a decoded '&' is not read again
      {"&amp;#65;", "&#65;"},
  };
  for (const c& k : cases) EXPECT_EQ(s(xml_unescape(str(k.in))), k.out) << k.in;

  xml_element e(str("<r a=\"&#x41;\">&#13;&#10;X-Evil: 1</r>"), false);
  EXPECT_EQ(s(e.attribute(str("a"))), "A");
  EXPECT_EQ(s(e.content()), "\r\nX-Evil: 1");
  // Linear however many references the text holds.
  std::string many;
  for (int i = 0; i < 200000; i++) many += "&#65;&#";
  EXPECT_EQ(s(xml_unescape(str(many.c_str()))).size(), 200000u * 3);
}

TEST(xml_children, last_wins_and_missing_keep_value) {
  xml_element e(
      str("<r><a>1</a><!-- c --><b>x&amp;y</b>junk<c>hidden</c><a>2</a></r>"),
      true);
  str a, b, c("keep"), d("untouched");
  e.child_content(str("a"), a, str("b"), b, str("c"), c, str("d"), d);
  EXPECT_EQ(s(a), "2");
  EXPECT_EQ(s(b), "x&y");
  // "junk<c>hidden</c>" pops as one piece that parses without a name.
  EXPECT_EQ(s(c), "keep");
  EXPECT_EQ(s(d), "untouched");
  str rb;
  e.child_raw_content(str("b"), rb);
  EXPECT_EQ(s(rb), "x&amp;y");
}

TEST(xml_build, serialisation) {
  EXPECT_EQ(s(xml_element(str("a"), str("")).to_string(false)), "<a/>");
  EXPECT_EQ(s(xml_element(str("a"), "").to_string(true)),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a/>");
  EXPECT_EQ(s(xml_element().to_string(true)), "");

  xml_element root(str("row"), str::null);
  root.add_attribute(str("id"), str("a<b"));
  root.add_attribute(str("q"), str("say \"hi\""));
  root.add_child(xml_element(str("x"), str("1 < 2")));
  root.add_child(xml_element(str("y"), str::null));
  root.add_text(str("&"));
  EXPECT_EQ(s(root.to_string(false)),
            "<row id=\"a<b\" q=\"say &quot;hi&quot;\"><x>1 &lt; "
            "2</x><y/>&amp;</row>");

  xml_element back(root.to_string(true), true);
  EXPECT_EQ(s(back.attribute(str("q"))), "say \"hi\"");
  str x;
  back.child_content(str("x"), x);
  EXPECT_EQ(s(x), "1 < 2");
}

// Random texts (no control bytes) built into elements must pass xmllint and
// read back unchanged.
TEST(xml_build, random_documents_pass_xmllint) {
  temp_dir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const std::string& dir = tmp.path;

  std::mt19937 rng(12345);
  const char* multibyte[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x93\x9e",
                             "\xd0\x96"};
  auto random_text = [&](bool attribute) {
    std::string t;
    int n = rng() % 24;
    for (int i = 0; i < n; i++) {
      int k = rng() % 10;
      if (k == 0)
        t += multibyte[rng() % 4];
      else if (k == 1)
        t += "'\"&<>"[rng() % 5];
      else
        t += (char)(32 + rng() % 95);
    }
    if (attribute) {
      // An attribute value without '"' is written raw: keep '&' and '<'
      // out for xmllint, and '>' for popping, which does not see quotes.
      for (char& ch : t)
        if (ch == '&' || ch == '<' || ch == '>') ch = '_';
    }
    return t;
  };

  std::vector<std::string> values;
  for (int doc = 0; doc < 40; doc++) {
    xml_element root(str("doc"), str::null);
    root.add_attribute(str("v"), str(random_text(true).c_str()));
    std::vector<std::string> texts;
    for (int i = 0; i < 8; i++) {
      std::string t = random_text(false);
      texts.push_back(t);
      xml_element child(str("c"), str(t.c_str()));
      child.add_attribute(str("n"), str(random_text(true).c_str()));
      root.add_child(child);
    }
    str text = root.to_string(true);
    std::string path = dir + "/" + std::to_string(doc) + ".xml";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.length(), f);
    fclose(f);

    // Read back: every child's decoded content is the text it was built from.
    xml_element back(text, true);
    ASSERT_EQ(s(back.name()), "doc");
    str rest = back.raw_content();
    size_t k = 0;
    while (!rest.empty()) {
      xml_element child(xml_pop_element(rest), false);
      ASSERT_LT(k, texts.size());
      EXPECT_EQ(s(child.content()), texts[k]);
      k++;
    }
    EXPECT_EQ(k, texts.size());
  }
  std::string cmd = "xmllint --noout " + dir + "/*.xml";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
