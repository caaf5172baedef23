// The music-on-hold and address-book loaders of the page variables (the
// trunk loader is covered beside trunk administration).
#include <gtest/gtest.h>

#include <string>

#include "pbx/trunks/trunk_variables.h"
#include "tests/pbx/trunks/trunk_world.h"

namespace {

using namespace call_test;

class page_variables : public trunk_world {
 protected:
  std::string var(const char* name) {
    const str v = session.get(str(name));
    return std::string(v.data(), static_cast<size_t>(v.length()));
  }
};

TEST_F(page_variables, MusicOnHoldOfARowOfNoRowAndOfANewEntry) {
  const int32_t f = row(audiofiles, {{&col_audiofiles_name, "Jazz"},
                                     {&col_audiofiles_atype, "moh"},
                                     {&col_audiofiles_domain, n(d)}});
  session.set(str("keep"), str("me"));
  load_moh_variables(session, f);
  EXPECT_EQ(var("moh_id"), n(f));
  EXPECT_EQ(var("moh_name"), "Jazz");
  EXPECT_EQ(var("moh_type"), "moh");
  EXPECT_EQ(var("moh_file"), "");
  EXPECT_EQ(var("moh_domain"), n(d));
  EXPECT_EQ(var("keep"), "me");

  // An id without a row keeps its number; the cells read empty.
  load_moh_variables(session, f + 1000);
  EXPECT_EQ(var("moh_id"), n(f + 1000));
  EXPECT_EQ(var("moh_name"), "");
  EXPECT_EQ(var("moh_domain"), "");

  // A new entry empties all five, the id too.
  load_moh_variables(session, f);
  load_moh_variables(session, 0);
  for (const char* name : {"moh_id", "moh_name", "moh_type", "moh_file", "moh_domain"}) EXPECT_EQ(var(name), "") << name;
  EXPECT_EQ(var("domain"), n(d));
}

TEST_F(page_variables, AddressBookNumbersShowTheirTypedFormWhereKept) {
  const int32_t e = row(adrbook, {{&col_adrbook_first, "Ada"},
                                  {&col_adrbook_name, "Lovelace"},
                                  {&col_adrbook_number, "+15551234567"},
                                  {&col_adrbook_display_number, "+1 555 123-4567"},
                                  {&col_adrbook_mobile, "+15557654321"},
                                  {&col_adrbook_fax, "+15550000000"},
                                  {&col_adrbook_display_fax, "(555) 000-0000"},
                                  {&col_adrbook_speed, "12"},
                                  {&col_adrbook_type, "pub"},
                                  {&col_adrbook_cmc, "77"},
                                  {&col_adrbook_comment, "analyst"}});
  load_adrbook_variables(session, str(n(e).c_str()));
  const struct {
    const char* name;
    std::string value;
  } cases[] = {{"adrbook", n(e)},         {"first", "Ada"},        {"last", "Lovelace"},
               {"number", "+1 555 123-4567"}, {"mobile", "+15557654321"}, {"fax", "(555) 000-0000"},
               {"speed", "12"},           {"type", "pub"},          {"cmc", "77"},
               {"comment", "analyst"}};
  for (const auto& c : cases) EXPECT_EQ(var(c.name), c.value) << c.name;

  // The id text stays as given; a missing entry empties the rest.
  load_adrbook_variables(session, str(" 9999x"));
  EXPECT_EQ(var("adrbook"), " 9999x");
  EXPECT_EQ(var("first"), "");
  EXPECT_EQ(var("number"), "");
  EXPECT_EQ(var("domain"), n(d));
}

}  // namespace
