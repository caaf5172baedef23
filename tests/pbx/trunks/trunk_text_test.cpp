#include "pbx/trunks/trunk_text.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "pbx/trunks/co_lines.h"
#include "tests/pbx/trunks/category_levels.h"
#include "tests/pbx/trunks/trunk_world.h"
#include "tests/support/log_capture.h"
#include "web/trunk_form.h"

namespace {

using namespace call_test;

std::string text_of(const str& s) { return std::string(s.data(), static_cast<size_t>(s.length())); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

class trunk_text : public trunk_world {};

TEST_F(trunk_text, WrittenTextHasEverySettingAndNoSecret) {
  const int32_t t = trunk("Carrier", d);
  trunks.set(t, col_trunks_outbound_proxy, str("sip:192.0.2.10:5060;transport=tcp"), false, false);
  co_line(t, "701");
  co_line(t, "702", "in");
  const std::string text = text_of(trunk_to_text(t));
  const auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 83u);
  EXPECT_EQ(lines[0], "# Trunk " + n(t) + " in domain a.example");
  EXPECT_EQ(lines[1], "Name: Carrier");
  EXPECT_EQ(lines[3], "RegPass: ********");
  EXPECT_EQ(lines[20], "OutboundProxy: sip:192.0.2.10:5060;transport=tcp");
  EXPECT_EQ(lines[27], "BehindNat: ");
  EXPECT_EQ(lines[82], "Colines: 701 702:in");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Neither the password nor the line secret nor the uuid leaves in the text.
  EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(text.find("urn:uuid"), std::string::npos);

  // An empty password is masked all the same; a domain that does not exist
  // leaves the header's name empty; a missing row gives no text at all.
  const int32_t orphan = trunk("Lost", 999);
  trunks.set(orphan, col_trunks_reg_pass, str(), false, false);
  const auto orphan_lines = lines_of(text_of(trunk_to_text(orphan)));
  EXPECT_EQ(orphan_lines[0], "# Trunk " + n(orphan) + " in domain ");
  EXPECT_EQ(orphan_lines[3], "RegPass: ********");
  EXPECT_TRUE(trunk_to_text(orphan + 100).empty());
}

TEST_F(trunk_text, ReadLinesTable) {
  struct Case {
    const char* name;
    const char* line;
    const str* column;
    const char* stored;
  } cases[] = {
      {"Name is not a reader key", "Name: Other", &col_trunks_name, "Carrier"},
      {"tname renames without any test", "tname: Oth#er", &col_trunks_name, "Oth#er"},
      {"BehindNat is not a reader key", "BehindNat: true", &col_trunks_behind_nat, ""},
      {"behind_nat is", "behind_nat: true", &col_trunks_behind_nat, "true"},
      {"any case, blanks around key and value", "  WRTCDESTNAME  :  1001  ", &col_trunks_wrtc_dest_name, "1001"},
      {"lower case", "wrtcdestnumber: 1002", &col_trunks_wrtc_dest_number, "1002"},
      {"colons inside the value stay", "OutboundProxy: sip:192.0.2.10:5060;transport=tcp",
       &col_trunks_outbound_proxy, "sip:192.0.2.10:5060;transport=tcp"},
      {"a run of colons separates", "Prefix::9", &col_trunks_prefix, "9"},
      {"colons before the key are skipped", "::Prefix: 8", &col_trunks_prefix, "8"},
      {"no colon: empty value", "prefix", &col_trunks_prefix, ""},
      {"comment", "# Prefix: 7", &col_trunks_prefix, "0"},
      {"unknown key", "Prefixx: 7", &col_trunks_prefix, "0"},
      {"masked password keeps it", "RegPass: ********", &col_trunks_reg_pass, "s3cr3t-pass"},
      {"empty password clears it", "RegPass:", &col_trunks_reg_pass, ""},
      {"another password replaces it", "regpass: n3w", &col_trunks_reg_pass, "n3w"},
      {"the domain has no key", "domain: 77", &col_trunks_domain, nullptr},
      {"the line secret has no key", "line: guessed", &col_trunks_line, "l1n3s3cr3tl1n3s3"},
      {"the uuid has no key", "uuid: urn:uuid:2", &col_trunks_uuid, "urn:uuid:1"},
      {"a key given twice: the last stays", "Prefix: 1\nprefix: 2\r\n", &col_trunks_prefix, "2"},
      {"lone CR ends a line", "Prefix: 1\rCode: x", &col_trunks_prefix, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trunks.clear();
    const int32_t t = trunk("Carrier", d);
    trunk_from_text(t, str(c.line), session);
    EXPECT_EQ(cell(trunks, t, *c.column), c.stored ? c.stored : n(d));
  }
}

TEST_F(trunk_text, ReadBackIntoTheSameTrunkChangesNothing) {
  const int32_t t = trunk("Carrier", d);
  trunks.set(t, col_trunks_other_headers, str("X-A: 1"), false, false);
  trunks.set(t, col_trunks_behind_nat, str("true"), false, false);
  co_line(t, "701", "out");
  const str before = trunk_to_text(t);
  const std::string pass = cell(trunks, t, col_trunks_reg_pass);
  trunk_from_text(t, before, session);
  EXPECT_EQ(text_of(trunk_to_text(t)), text_of(before));
  EXPECT_EQ(cell(trunks, t, col_trunks_reg_pass), pass);
  EXPECT_EQ(colines_seen(), std::vector<std::string>{n(t) + "=701:out"});
}

TEST_F(trunk_text, CoLinesFollowTheLastColinesLine) {
  const int32_t t = trunk("Carrier", d);
  const int32_t keep = co_line(t, "701");
  const int32_t drop = co_line(t, "703");
  trunk_from_text(t, str("Colines: 1\nColines: 701:in 702\n"), session);
  EXPECT_EQ(colines_seen(), std::vector<std::string>{n(t) + "=701:in 702"});
  EXPECT_TRUE(colines.row_exists(keep));
  EXPECT_EQ(cell(colines, keep, col_colines_type), "in");
  EXPECT_FALSE(colines.row_exists(drop));

  // Without a Colines line every line goes; a missing trunk is not touched.
  colines_seen().clear();
  trunk_from_text(t, str("Prefix: 5\n"), session);
  EXPECT_EQ(colines_seen(), std::vector<std::string>{n(t) + "="});
  EXPECT_FALSE(colines.row_exists(keep));
  colines_seen().clear();
  const int32_t other = co_line(t + 50, "704");
  trunk_from_text(t + 50, str("Prefix: 5\n"), session);
  EXPECT_TRUE(colines_seen().empty());
  EXPECT_TRUE(colines.row_exists(other));
}

// Uploaded text is outside input: whatever bytes it holds, the reader ends,
// writes only the columns it has keys for, and never the secrets it hides.
TEST_F(trunk_text, GarbageNeverReachesHiddenColumns) {
  std::mt19937 rng(14);
  const char* pieces[] = {":", "::", "\r", "\n", "\r\n", " ", "\t", "#", "RegPass", "tname", "domain",
                          "line", "uuid", "Colines", "prefix", "\xff", "\x01", "é"};
  for (int round = 0; round < 300; ++round) {
    trunks.clear();
    const int32_t t = trunk("Carrier", d);
    std::string text;
    const int parts = static_cast<int>(rng() % 40);
    for (int i = 0; i < parts; ++i) {
      if (rng() % 3 == 0) text.push_back(static_cast<char>(rng() & 0xFF));
      else text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    }
    if (round == 0) text = std::string(100000, ':');
    if (round == 1) text = std::string(100000, '\n');
    trunk_from_text(t, str(text.data(), static_cast<int32_t>(text.size())), session);
    ASSERT_EQ(cell(trunks, t, col_trunks_domain), n(d)) << round;
    ASSERT_EQ(cell(trunks, t, col_trunks_line), "l1n3s3cr3tl1n3s3") << round;
    ASSERT_EQ(cell(trunks, t, col_trunks_uuid), "urn:uuid:1") << round;
    ASSERT_EQ(trunks.row_count(), 1) << round;
  }
}

TEST_F(trunk_text, FormRefusesTrunksOfOtherDomains) {
  const int32_t mine = trunk("Mine", d);
  const int32_t theirs = trunk("Theirs", named_domain("b.example"));
  struct Case {
    const char* name;
    std::string id;
    int32_t row;
    bool applied;
  } cases[] = {
      {"own domain", n(mine), mine, true},
      {"another domain", n(theirs), theirs, false},
      {"no such trunk", n(theirs + 10), 0, false},
      {"not a number", "x", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    colines_seen().clear();
    log_capture logs;
    category_levels web({log_cat_webserver}, 9);
    save_trunk_form(session, {{str("trunk"), str(c.id.c_str())}, {str("text"), str("Prefix: 42")}});
    if (c.row) {
      EXPECT_EQ(cell(trunks, c.row, col_trunks_prefix), c.applied ? "42" : "0");
    }
    EXPECT_EQ(colines_seen().size(), c.applied ? 1u : 0u);
    EXPECT_EQ(logs.has("Could not save trunk because it affects another domain"), !c.applied);
  }
}

}  // namespace
