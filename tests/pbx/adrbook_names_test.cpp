// The name under which an address-book entry is shown.
#include "pbx/adrbook_names.h"

#include <gtest/gtest.h>

#include "tests/pbx/routing_world.h"

namespace call_test {
namespace {

class adrbook_names : public routing_world {};

TEST_F(adrbook_names, first_and_last_name_else_the_company) {
  struct {
    const char* first;
    const char* last;
    const char* company;
    const char* shown;
  } cases[] = {
      {"Ann", "Lee", "Acme", "Ann Lee"},
      {"", "Lee", "Acme", "Lee"},
      {"Ann", "", "Acme", "Ann"},
      {"", "", "Acme", "Acme"},
      {"", "", "", ""},
      {" ", "", "Acme", " "},                   // a cell of blanks counts as a name
      {"Mary Ann", "van der Berg", "", "Mary Ann van der Berg"},
      {"J\xc3\xb6rg", "M\xc3\xbcller", "", "J\xc3\xb6rg M\xc3\xbcller"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.last + "|" + c.company);
    const int32_t entry =
        row(adrbook, {{&col_adrbook_first, c.first}, {&col_adrbook_name, c.last}, {&col_adrbook_company, c.company}});
    EXPECT_EQ(t(adrbook_display_name(entry)), c.shown);
  }
}

TEST_F(adrbook_names, a_missing_entry_shows_nothing) {
  EXPECT_EQ(t(adrbook_display_name(0)), "");
  EXPECT_EQ(t(adrbook_display_name(424242)), "");
}

}  // namespace
}  // namespace call_test
