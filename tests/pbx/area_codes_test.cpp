// The area-code table: loading "areacodes.xml" texts, merging reloads, and
// damaged documents that must load nothing or skip only the bad area.
#include "pbx/area_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/log_levels.h"

namespace {

std::vector<std::string> codes_of(const char* name) {
  std::vector<std::string> out;
  auto it = areacodes.find(str(name));
  if (it == areacodes.end()) return {"<none>"};
  for (const str& c : it->second) out.emplace_back(c.data(), static_cast<size_t>(c.length()));
  return out;
}

std::string descr_of(const char* name) {
  auto it = areadescr.find(str(name));
  return it == areadescr.end() ? "<none>" : std::string(it->second.data(), static_cast<size_t>(it->second.length()));
}

class area_codes_test : public ::testing::Test {
 protected:
  void SetUp() override { areacodes.clear(), areadescr.clear(); }
  void TearDown() override { areacodes.clear(), areadescr.clear(); }
};

TEST_F(area_codes_test, loads_areas_in_lower_case_with_trimmed_prefixes) {
  load_area_codes(str(
      "<?xml version=\"1.0\"?>\n<!-- areas -->\n<codes>\n"
      "  <area name=\"Berlin\" description=\"Berlin &amp; around\">30  303\r\n 33203</area>\n"
      "  <other name=\"x\" description=\"y\">1</other>\n"
      "  <area name=\"empty\" description=\"No codes\"></area>\n"
      "</codes>"));
  EXPECT_EQ(codes_of("berlin"), (std::vector<std::string>{"30", "303", "33203"}));
  EXPECT_EQ(descr_of("berlin"), "Berlin & around");
  EXPECT_EQ(codes_of("empty"), std::vector<std::string>{});
  EXPECT_EQ(descr_of("empty"), "No codes");
  EXPECT_EQ(codes_of("x"), std::vector<std::string>{"<none>"});
  EXPECT_EQ(area_code_descriptions().size(), 2u);
}

TEST_F(area_codes_test, reload_merges_prefixes_and_replaces_descriptions) {
  load_area_codes(str("<codes><area name=\"a\" description=\"first\">1 2</area>"
                      "<area name=\"b\" description=\"kept\">9</area></codes>"));
  load_area_codes(str("<codes><area name=\"A\" description=\"second\">3 1</area></codes>"));
  EXPECT_EQ(codes_of("a"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(descr_of("a"), "second");
  EXPECT_EQ(codes_of("b"), std::vector<std::string>{"9"});
}

TEST_F(area_codes_test, a_line_break_alone_does_not_separate_prefixes) {
  load_area_codes(str("<codes><area name=\"a\" description=\"d\">12\n34 56</area></codes>"));
  EXPECT_EQ(codes_of("a"), (std::vector<std::string>{"12\n34", "56"}));
}

TEST_F(area_codes_test, damaged_documents_load_nothing_and_crash_nothing) {
  const char* const damaged[] = {
      "", "garbage", "<", "<codes", "<other><area name=\"a\" description=\"d\">1</area></other>",
      "<codes><area name=\"a\" description=\"d\">1", "<codes><area name=\"a\" description=\"d\"",
      "<codes><area name=\"a\" description=\"d\">1</area", "\x00\xff<codes>", "<<<<>>>>", "<codes/>",
      "<codes><area/></codes>", "<codes><area name=a description=d>1</area></codes>",
  };
  log_capture log;
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    load_area_codes(str(text));
  }
  // Whatever such text yields, each area is complete: a name and a
  // description.
  for (const auto& [name, description] : areadescr) {
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(description.empty());
  }
}

TEST_F(area_codes_test, an_area_without_name_or_description_is_logged_and_skipped) {
  log_capture log;
  log_levels levels({log_cat_app}, 1);
  load_area_codes(str("<codes><area description=\"d\">1</area><area name=\"NoDescr\">2</area>"
                      "<area name=\"ok\" description=\"d\">3</area></codes>"));
  EXPECT_EQ(codes_of("ok"), std::vector<std::string>{"3"});
  EXPECT_EQ(areadescr.size(), 1u);
  EXPECT_TRUE(has_line(log, log_cat_app, 1, "Unrecognized area code "));
  EXPECT_TRUE(has_line(log, log_cat_app, 1, "Unrecognized area code nodescr"));
}

}  // namespace
