#include "web/ssi_lists.h"

#include "template_fixture.h"

namespace {

using ssi_list = template_fixture;

TEST_F(ssi_list, every_command_name_is_known) {
  login(level_user);
  for (int i = 0; i < ssi_command_count(); ++i) {
    str name = ssi_command_name(i);
    request.suppress_depth = 0;
    ssi(std::string(name.c_str()) == "permission" ? "lang" : name.c_str());
  }
  EXPECT_EQ(count_containing("Unknown SSI command"), 0);
  EXPECT_EQ(ssi_command_count(), 109);
}

}  // namespace
