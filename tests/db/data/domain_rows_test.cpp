// Readers of the domain backup document: row elements, element lists, file
// restores from the archive and account names back to ids, including
// hostile and broken documents.

#include "db/data/domain_rows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "db/schema/tables.h"
#include "tests/db/accounts/accounts_tables_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_util.h"

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

pairs as_pairs(const std::map<str, str>& row) {
  pairs out;
  for (const auto& [k, v] : row) out.emplace_back(to_std(k), to_std(v));
  return out;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> as_std(const std::vector<str>& list) { return to_std(list); }

TEST(domain_rows, ReadRowElementDecodesChildrenAndKeepsTheLaterOfTwo) {
  struct test_case {
    const char* label;
    const char* content;
    pairs want;
  } cases[] = {
      {"plain", "<name>201</name><display>Ann</display>", {{"display", "Ann"}, {"name", "201"}}},
      {"later wins", "<name>a</name><x>1</x><name>b</name>", {{"name", "b"}, {"x", "1"}}},
      {"entities decoded", "<c>a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt;</c>",
       {{"c", "a<b & \"c\" 'd' >"}}},
      {"unknown entity kept", "<c>&copy;&#65;</c>", {{"c", "&copy;&#65;"}}},
      {"empty and self-closing", "<a></a><b/>", {{"a", ""}, {"b", ""}}},
      {"text and comments between", "junk<a>1</a> <!-- c --> more<b>2</b>tail",
       {{"a", "1"}, {"b", "2"}}},
      {"white space kept in text", "<a> 1 \r\n</a>", {{"a", " 1 \r\n"}}},
      {"empty content", "", {}},
      {"dashes in names", "<primary-name>x</primary-name>", {{"primary-name", "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::map<str, str> row{{str("stale"), str("old")}};
    read_row_element(str(c.content), row);
    EXPECT_EQ(as_pairs(row), c.want);
  }
}

TEST(domain_rows, ElementListsCollectRawContentInDocumentOrder) {
  const str doc(
      "<name>Sales</name><member><user>a&amp;b</user></member><permission><name>park</name>"
      "</permission><member><user>*</user></member><access><user>c</user></access>"
      "<owner>x</owner>");
  std::vector<str> members{str("earlier")}, permissions, access;
  std::map<str, str> row;
  read_row_element_lists(doc, row, str("member"), members, str("permission"), permissions,
                         str("access"), access);
  EXPECT_EQ(as_pairs(row), (pairs{{"name", "Sales"}, {"owner", "x"}}));
  // Appended, not cleared; entities stay as written.
  EXPECT_EQ(as_std(members),
            (std::vector<std::string>{"earlier", "<user>a&amp;b</user>", "<user>*</user>"}));
  EXPECT_EQ(as_std(permissions), std::vector<std::string>{"<name>park</name>"});
  EXPECT_EQ(as_std(access), std::vector<std::string>{"<user>c</user>"});

  std::vector<str> entries;
  read_row_element_lists(
      str("<name>P</name><dial_plan_entry><pattern>1</pattern></dial_plan_entry><x>2</x>"
          "<dial_plan_entry></dial_plan_entry>"),
      row, str("dial_plan_entry"), entries);
  EXPECT_EQ(as_pairs(row), (pairs{{"name", "P"}, {"x", "2"}}));
  EXPECT_EQ(as_std(entries), (std::vector<std::string>{"<pattern>1</pattern>", ""}));

  // The general form: the first matching name wins.
  const str a("a"), b("a");
  const str* names[] = {&a, &b};
  std::vector<str> first, second;
  std::vector<str>* lists[] = {&first, &second};
  read_row_element_lists(str("<a>1</a><c>3</c>"), row, names, lists, 2);
  EXPECT_EQ(as_std(first), std::vector<std::string>{"1"});
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(as_pairs(row), (pairs{{"c", "3"}}));
}

// Broken and hostile documents: the readers return without a crash, and
// whatever they put into the map has a name.
TEST(domain_rows, GarbageDocumentsAreReadWithoutHarm) {
  std::vector<std::string> docs = {
      "<", ">", "<<<<>>>>", "</a>", "<a>", "<a><b>", "<a>1</b>", "<a>1</a", "<a x='1>2</a>",
      "<a/><", "<!--", "<![CDATA[<a>1</a>]]>", "<?xml version=\"1.0\"?><a>1</a>",
      "<a>&amp</a>", "<a>&;</a>", "<a b=\"&quot;\">x</a>", "<\x01>1</\x01>",
      std::string("<a>\0\0</a>", 9), std::string(1, '\0'), "\xff\xfe<a>\xc3</a>",
      "<dial_plan_entry><dial_plan_entry>", "<member><member><member></member>",
  };
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  docs.push_back(deep);
  std::string wide;
  for (int i = 0; i < 5000; ++i) wide += "<c" + std::to_string(i % 50) + ">v</c" + std::to_string(i % 50) + ">";
  docs.push_back(wide);
  for (const std::string& text : docs) {
    SCOPED_TRACE(text.substr(0, 40));
    std::map<str, str> row;
    read_row_element(from_std(text), row);
    for (const auto& cell : row) EXPECT_FALSE(cell.first.empty());
    std::vector<str> one, two, three;
    read_row_element_lists(from_std(text), row, str("member"), one, str("a"), two, str("c0"), three);
    for (const auto& cell : row) EXPECT_FALSE(cell.first.empty());
  }
  std::map<str, str> row;
  read_row_element(from_std(wide), row);
  EXPECT_EQ(row.size(), 50u);
}

class domain_rows_files : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.create("domain_rows_"));
    ASSERT_TRUE(dir.enter());
  }
  temp_dir dir;
};

TEST_F(domain_rows_files, ImportRowFileRestoresOnlyNonEmptyArchiveEntries) {
  const std::map<str, str> files{{str("1"), str("RIFF")}, {str("2"), str()},
                                 {str("$s/x.wav"), str("SYS")}};
  struct test_case {
    const char* label;
    const char* value;  // null: no such column
    bool restored;
  } cases[] = {
      {"entry restored", "1", true},   {"empty entry", "2", false},
      {"missing entry", "3", false},   {"empty value", "", false},
      {"system prompt", "$s/x.wav", false}, {"no column", nullptr, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::map<str, str> row{{str("other"), str("o")}};
    if (c.value) row[str("wav")] = str(c.value);
    std::string path = "recordings/sub/alias" + std::to_string(++n) + ".wav";
    EXPECT_EQ(import_row_file(str("wav"), row, files, from_std(path)), c.restored);
    EXPECT_EQ(exists(path), c.restored);
    if (c.restored) {
      EXPECT_EQ(to_std(row[str("wav")]), path);
      EXPECT_EQ(dir.read(path), "RIFF");
    } else if (c.value) {
      EXPECT_EQ(to_std(row[str("wav")]), c.value);
    } else {
      EXPECT_EQ(row.count(str("wav")), 0u);
    }
    EXPECT_EQ(to_std(row[str("other")]), "o");
  }
}

class domain_rows_accounts : public accounts_test::accounts_tables {};

TEST_F(domain_rows_accounts, ImportRowAccountFindsOnlyEnabledAccountsOfTheDomain) {
  int32_t domain = add_domain({"a.example"});
  int32_t other = add_domain({"b.example"});
  int32_t ann = add_account(domain, "extensions", {"ann", "201"});
  add_account(domain, "extensions", {"gone"}, true);
  add_account(other, "extensions", {"bob"});
  const std::pair<const char*, int32_t> cases[] = {
      {"ann", ann}, {"ANN", ann}, {"201", ann}, {"gone", 0}, {"bob", 0}, {"nobody", 0}, {"", 0},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    std::map<str, str> row{{str("owner"), str(name)}, {str("x"), str("1")}};
    import_row_account(domain, row, str("owner"));
    if (want)
      EXPECT_EQ(to_std(row[str("owner")]), std::to_string(want));
    else
      EXPECT_EQ(row.count(str("owner")), 0u);
    EXPECT_EQ(row.size(), want ? 2u : 1u);
  }
  std::map<str, str> row{{str("x"), str("1")}};
  import_row_account(domain, row, str("owner"));
  EXPECT_EQ(row.size(), 1u);
}

}  // namespace
