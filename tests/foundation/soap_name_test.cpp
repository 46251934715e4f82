#include <gtest/gtest.h>

#include "foundation/xml.h"

namespace {

TEST(SoapLocalName, PrefixIsCutWhenSomethingFollowsIt) {
  struct {
    const char* name;
    const char* local;
  } cases[] = {
      {"qmx:SetupTrunk", "SetupTrunk"},
      {"SetupTrunk", "SetupTrunk"},
      {"qmx:", "qmx:"},
      {"", ""},
      {"a:b:c", "b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(soap_local_name(str(c.name)), c.local) << c.name;
}

TEST(SoapChildNamed, LastChildOfTheLocalNameInAnyCase) {
  xml_element root(str("<e:Envelope><e:Body>1</e:Body><x/><BODY>2</BODY>"
                       "</e:Envelope>"),
                   true);
  xml_element out;
  ASSERT_TRUE(soap_child_named(root, "body", out));
  EXPECT_EQ(out.content(), "2");
  xml_element kept(str("<k>3</k>"), true);
  EXPECT_FALSE(soap_child_named(root, "Header", kept));
  EXPECT_EQ(kept.content(), "3");
}

}  // namespace
