#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "db/accounts/adrbook_json.h"
#include "tests/db/accounts/account_removal_fixture.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

using account_removal_test::account_tables;

// The ids python's json module reads from each listing, blank-separated;
// one python run for all listings.
std::vector<std::string> ids_of_all(const std::vector<str>& listings) {
  std::vector<std::string> texts;
  for (const str& listing : listings) texts.push_back(to_std(listing));
  std::vector<std::string> out;
  const bool ok = python_peer::run(
      "items = json.loads(data)\n"
      "assert isinstance(items, list)\n"
      "out = ' '.join(str(e['id']) for e in items).encode()\n",
      texts, out);
  EXPECT_TRUE(ok) << ::testing::PrintToString(texts);
  out.resize(listings.size());
  return out;
}

class adrbook_json : public account_tables {
 protected:
  void SetUp() override { account_tables::SetUp(); }

  static int32_t entry(const char* domain, const char* user,
                       std::initializer_list<std::pair<const char*, str>> cells) {
    int32_t id = add_row(adrbook, {{"domain", domain}, {"user", user}});
    for (const auto& [column, value] : cells) adrbook.set(id, column, value, false, false);
    return id;
  }
  static std::string ids(std::initializer_list<int32_t> list) {
    std::string out;
    for (int32_t id : list) out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
  }
};

TEST_F(adrbook_json, entries_sort_bytewise_by_first_and_last_name_then_by_id) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  const int32_t adam = entry("1", "", {{"first", "adam"}, {"name", "Smith"}});
  const int32_t zed = entry("1", "", {{"first", "Zed"}});
  const int32_t nobody = entry("1", "", {{"company", "ACME"}});
  const int32_t twin1 = entry("1", "", {{"first", "Bo"}, {"name", "Li"}});
  const int32_t only_last = entry("1", "", {{"name", "Bo"}});  // sorts as "Bo"
  const int32_t twin2 = entry("1", "", {{"first", "Bo"}, {"name", "Li"}});
  const int32_t blanks = entry("1", "", {{"first", " \t"}, {"name", "\r\nAl"}});
  EXPECT_EQ(ids_of_all({adrbook_to_json(1, 0, "", 10, 0, true)})[0],
            ids({nobody, blanks, only_last, twin1, twin2, zed, adam}));
}

TEST_F(adrbook_json, every_cell_comes_out_as_python_reads_it) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  const int32_t id = entry("1", "", {{"number", "+4930\"1\""},
                                     {"mobile", "back\\slash"},
                                     {"fax", str("nul\0byte", 8)},
                                     {"first", "tab\there\nline"},
                                     {"name", "M\xc3\xbcller"},
                                     {"company", "ctl\x01\x1f\x7f"},
                                     {"position", "</script>"},
                                     {"cmc", "7"},
                                     {"speed", "12"},
                                     {"email", "a@b.c"},
                                     {"type", "work"},
                                     {"dnc", "true"},
                                     {"melody", "ring\\\"2"},
                                     {"category", "\b\f\r"},
                                     {"display_number", "shown only"},
                                     {"comment", "not listed"}});
  const str listing = adrbook_to_json(1, 0, "", 10, 0, true);
  const std::string script = std::string(R"(import json, sys
items = json.loads(sys.stdin.buffer.read())
expected = [{"id": )") + std::to_string(id) + R"(, "number": "+4930\"1\"", "mobile": "back\\slash",
  "fax": "nul\x00byte", "first": "tab\there\nline", "last": "M\u00fcller",
  "company": "ctl\x01\x1f\x7f", "position": "</script>", "cmc": "7", "speed": "12",
  "email": "a@b.c", "type": "work", "dnc": True, "melody": "ring\\\"2", "category": "\b\f\r"}]
print("ok" if items == expected else repr(items))
print(",".join(items[0].keys()))
print(type(items[0]["id"]).__name__, type(items[0]["dnc"]).__name__)
)";
  int status = -1;
  const std::string out = python_peer::script_output(script, to_std(listing), "", &status);
  ASSERT_EQ(status, 0) << to_std(listing);
  EXPECT_EQ(out,
            "ok\n"
            "id,number,mobile,fax,first,last,company,position,cmc,speed,email,type,dnc,melody,"
            "category\n"
            "int bool\n")
      << to_std(listing);
}

TEST_F(adrbook_json, the_do_not_call_flag_is_set_only_by_the_exact_word_true) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"true", true}, {"", false}, {"TRUE", false}, {"True", false},
      {"1", false},   {"true ", false}, {" true", false}, {"yes", false},
  };
  for (const auto& [cell, flag] : cases) {
    SCOPED_TRACE(cell);
    adrbook.clear();
    entry("1", "", {{"dnc", cell}});
    const std::string listing = to_std(adrbook_to_json(1, 0, "", 10, 0, true));
    EXPECT_NE(listing.find(flag ? "\"dnc\":true," : "\"dnc\":false,"), std::string::npos)
        << listing;
  }
}

TEST_F(adrbook_json, pages_cut_the_sorted_entries) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  std::vector<int32_t> all;
  for (int k = 0; k < 25; k++) {
    char name[8];
    snprintf(name, sizeof name, "n%02d", 24 - k);  // inserted in reverse name order
    all.insert(all.begin(), entry("1", "", {{"first", name}}));
  }
  auto range = [&](size_t from, size_t to) {
    std::string out;
    for (size_t k = from; k < to && k < all.size(); k++)
      out += (out.empty() ? "" : " ") + std::to_string(all[k]);
    return out;
  };
  struct row {
    int32_t length;
    int32_t page;
    std::string ids;
  };
  const std::vector<row> rows = {
      {10, 0, range(0, 10)},  {10, 1, range(10, 20)}, {10, 2, range(20, 25)},
      {10, 3, ""},            {0, 0, range(0, 10)},   {-5, 1, range(10, 20)},
      {7, -3, range(0, 7)},   {1, 24, range(24, 25)}, {25, 0, range(0, 25)},
      {2147483647, 2147483647, ""}, {3, 2147483647, ""}, {2147483647, 0, range(0, 25)},
  };
  std::vector<str> listings;
  for (const row& r : rows) listings.push_back(adrbook_to_json(1, 0, "", r.length, r.page, true));
  const std::vector<std::string> got = ids_of_all(listings);
  for (size_t k = 0; k < rows.size(); k++) {
    SCOPED_TRACE(std::to_string(rows[k].length) + " " + std::to_string(rows[k].page));
    EXPECT_EQ(got[k], rows[k].ids);
    if (rows[k].ids.empty()) {
      EXPECT_EQ(to_std(listings[k]), "[]");
    }
  }
}

TEST_F(adrbook_json, the_search_tries_each_field_by_itself_in_any_case) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  const int32_t ann = entry("1", "", {{"first", "Ann"}, {"name", "Lee"}, {"company", "ACME Corp"},
                                      {"category", "Family"}, {"email", "ann@example.com"}});
  const int32_t shown = entry("1", "", {{"first", "Bob"},
                                        {"display_number", "030 555"},
                                        {"number", "+4930555"},
                                        {"display_mobile", "0170 1"},
                                        {"mobile", "+491701"},
                                        {"fax", "0899"},
                                        {"melody", "jingle"},
                                        {"type", "mobiletype"}});
  const int32_t coded = entry("1", "", {{"first", "Cy"}, {"cmc", "Cost42"}, {"speed", "*77"},
                                        {"position", "Head Chef"}});
  struct row {
    const char* term;
    std::string ids;
  };
  const std::vector<row> rows = {
      {"", ids({ann, shown, coded})},
      {"ann", ids({ann})},
      {"ANN", ids({ann})},
      {"aNn", ids({ann})},
      {"ann lee", ""},  // no single field holds both names
      {"acme corp", ids({ann})},
      {"family", ids({ann})},
      {"example.com", ids({ann})},
      {"030 555", ids({shown})},   // display number
      {"+4930555", ids({shown})},  // stored number, though the display form is set
      {"0170", ids({shown})},      // display mobile
      {"+491701", ""},             // stored mobile is not searched when a display form is set
      {"0899", ids({shown})},      // shown fax (no display form)
      {"jingle", ""},              // melody is not searched
      {"mobiletype", ""},          // nor the type
      {"cost42", ids({coded})},
      {"*77", ids({coded})},
      {"chef", ids({coded})},
      {"\"", ""},
      {"\xff\xfe", ""},  // not UTF-8: matches nothing, breaks nothing
  };
  std::vector<str> listings;
  for (const row& r : rows) listings.push_back(adrbook_to_json(1, 0, r.term, 10, 0, true));
  const std::vector<std::string> got = ids_of_all(listings);
  for (size_t k = 0; k < rows.size(); k++) {
    SCOPED_TRACE(rows[k].term);
    EXPECT_EQ(got[k], rows[k].ids);
  }
}

TEST_F(adrbook_json, each_book_lists_only_its_own_entries) {
  if (!python_peer::available()) GTEST_SKIP() << "python3 not found";
  const int32_t shared = entry("1", "", {{"first", "a"}});
  const int32_t mine = entry("1", "17", {{"first", "b"}});
  const int32_t mine_elsewhere = entry("2", "17", {{"first", "c"}});
  const int32_t other_user = entry("1", "18", {{"first", "d"}});
  const int32_t other_shared = entry("2", "", {{"first", "e"}});
  const std::vector<std::string> got = ids_of_all({
      adrbook_to_json(1, 17, "", 10, 0, true),
      adrbook_to_json(2, 17, "", 10, 0, true),
      // The account's book goes by `user` alone; the domain id is not used.
      adrbook_to_json(1, 17, "", 10, 0, false),
      adrbook_to_json(99, 18, "", 10, 0, false),
  });
  EXPECT_EQ(got, (std::vector<std::string>{ids({shared}), ids({other_shared}),
                                           ids({mine, mine_elsewhere}), ids({other_user})}));
  EXPECT_EQ(to_std(adrbook_to_json(1, 19, "", 10, 0, false)), "[]");
  EXPECT_EQ(to_std(adrbook_to_json(3, 0, "", 10, 0, true)), "[]");
}

TEST(adrbook_search, matches_search_cases) {
  struct row {
    const char* term;
    const char* text;
    bool match;
  };
  const std::vector<row> rows = {
      {"", "", true},          {"", "anything", true},   {"abc", "xABCx", true},
      {"abc", "ab", false},    {"ABC", "abc", false},    // the term is taken as given
      {"m\xc3\xbc", "M\xc3\x9c" "LLER", true},          // lower-casing is UTF-8 aware
      {"a", "", false},        {"x", "\xff\xfe\xfd", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.term) + " in " + r.text);
    EXPECT_EQ(matches_search(r.term, r.text), r.match);
  }
}

}  // namespace
