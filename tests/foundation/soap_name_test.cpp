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

}  // namespace
