#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/accounts/account_macs.h"
#include "tests/db/accounts/account_write_fixture.h"
#include "tests/support/user_mac_rows.h"

namespace {

using account_write_test::account_tables;

class account_macs : public account_tables {
 protected:
  // An account row of the given type and domain, at a chosen id.
  static void make_account(int32_t id, int32_t domain, const char* type = "extensions") {
    users.set(id, "type", type, false, false);
    users.set(id, "domain", str::str_int(domain), false, false);
  }
  static int32_t row_of(const char* adr) { return macs.find("adr", adr); }
  static std::vector<int32_t> index_of(int32_t account) {
    std::vector<int32_t> out;
    for (int32_t row : user_mac_rows(account)) out.push_back(row);
    return out;
  }
};

TEST_F(account_macs, normalising_addresses) {
  struct mac_case {
    str text;
    const char* mac;
  };
  const std::vector<mac_case> cases = {
      {"00:04:13:ab:cd:ef", "000413ABCDEF"},
      {"000413abcdef", "000413ABCDEF"},
      {"0004:13AB:CDEF", "000413ABCDEF"},
      {":::000413ABCDEF:", "000413ABCDEF"},
      {"00-04-13-AB-CD-EF", ""},
      {"000413ABCDEG", ""},
      {"00 04 13 AB CD EF", ""},
      {"000413ABCDEF0", ""},
      {"000413ABCDE", ""},
      {"", ""},
      {":", ""},
      {"../../etc/pa", ""},
      {str("000413ABCD\0F", 12), ""},
      {str("\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_std(c.text));
    EXPECT_EQ(normalize_mac(c.text), str(c.mac));
  }
}

TEST_F(account_macs, a_new_address_makes_one_row_written_complete) {
  // Every save of a row file, and whether the row held all four cells then.
  static std::vector<bool> saves;
  saves.clear();
  store_on_disk(macs, "macs");
  macs.set_on_change([](const str&, int32_t id) {
    saves.push_back(!macs.get(id, "adr").empty() && !macs.get(id, "pass").empty() &&
                    !macs.get(id, "domain").empty() && !macs.get(id, "user").empty());
  });
  make_account(5, 1);
  EXPECT_TRUE(update_account_macs(5, 1, {"aa:bb:cc:dd:ee:ff"}));
  ASSERT_FALSE(saves.empty());
  for (bool complete : saves) EXPECT_TRUE(complete);
  const int32_t row = row_of("AABBCCDDEEFF");
  ASSERT_NE(row, 0);
  EXPECT_EQ(macs.get(row, "user"), str("5"));
  EXPECT_EQ(macs.get(row, "domain"), str("1"));
  const str pass = macs.get(row, "pass");
  ASSERT_EQ(pass.length(), 16);
  for (int32_t i = 0; i < pass.length(); ++i)
    EXPECT_TRUE((pass.at(i) >= '0' && pass.at(i) <= '9') || (pass.at(i) >= 'a' && pass.at(i) <= 'z'));
  EXPECT_EQ(index_of(5), std::vector<int32_t>{row});
  // The password is stored encrypted in the row file.
  const std::string file = file_text(to_std(macs.name) + "/" + std::to_string(row) + ".xml");
  EXPECT_NE(file.find("AABBCCDDEEFF"), std::string::npos);
  EXPECT_EQ(file.find(to_std(pass)), std::string::npos);

  // The same list in another spelling changes nothing.
  EXPECT_FALSE(update_account_macs(5, 1, {"aabbccddeeff"}));
  EXPECT_EQ(macs.size(), 1);
  EXPECT_EQ(macs.get(row, "user"), str("5"));
  EXPECT_EQ(macs.get(row, "pass"), pass);
}

TEST_F(account_macs, garbage_addresses_are_skipped) {
  make_account(5, 1);
  EXPECT_FALSE(update_account_macs(
      5, 1, {"", "GGGGGGGGGGGG", "00-04-13-AB-CD-EF", "000413ABCDEF00", "aabbccddeef"}));
  EXPECT_EQ(macs.size(), 0);
  EXPECT_TRUE(update_account_macs(5, 1, {"xyz", "00:04:13:ab:cd:ef"}));
  EXPECT_EQ(macs.size(), 1);
  EXPECT_NE(row_of("000413ABCDEF"), 0);
}

TEST_F(account_macs, extensions_of_a_domain_share_a_row_in_text_order) {
  make_account(17, 1);
  make_account(9, 1);
  make_account(5, 1);
  ASSERT_TRUE(update_account_macs(17, 1, {"001122334455"}));
  ASSERT_TRUE(update_account_macs(9, 1, {"001122334455"}));
  const int32_t row = row_of("001122334455");
  EXPECT_EQ(macs.get(row, "user"), str("17 9"));
  ASSERT_TRUE(update_account_macs(5, 1, {"00:11:22:33:44:55"}));
  EXPECT_EQ(macs.get(row, "user"), str("17 5 9"));
  EXPECT_EQ(macs.get(row, "domain"), str("1"));
  EXPECT_EQ(macs.size(), 1);
  for (int32_t account : {17, 9, 5}) EXPECT_EQ(index_of(account), std::vector<int32_t>{row});
}

TEST_F(account_macs, a_phone_of_another_domain_is_left_alone) {
  make_account(7, 2);
  make_account(5, 1);
  ASSERT_TRUE(update_account_macs(7, 2, {"001122334455"}));
  const int32_t row = row_of("001122334455");
  EXPECT_FALSE(update_account_macs(5, 1, {"001122334455"}));
  EXPECT_EQ(macs.get(row, "user"), str("7"));
  EXPECT_EQ(macs.get(row, "domain"), str("2"));
  EXPECT_TRUE(index_of(5).empty());
}

TEST_F(account_macs, stale_and_non_extension_ids_leave_a_rewritten_row) {
  make_account(99, 1);
  ASSERT_TRUE(update_account_macs(99, 1, {"001122334455"}));
  users.delete_row(99);
  make_account(8, 1, "hunts");
  make_account(5, 1);
  const int32_t row = row_of("001122334455");
  EXPECT_TRUE(update_account_macs(5, 1, {"001122334455"}));
  EXPECT_EQ(macs.get(row, "user"), str("5"));

  std::set<str> ids = {"0", "5", "8", "99", "abc", "5x"};
  remove_non_extension_ids(ids);
  EXPECT_EQ(ids, (std::set<str>{"5", "5x"}));
}

TEST_F(account_macs, leaving_rows_deletes_only_unshared_ones) {
  make_account(5, 1);
  make_account(6, 1);
  ASSERT_TRUE(update_account_macs(5, 1, {"000000000001", "000000000002"}));
  ASSERT_TRUE(update_account_macs(6, 1, {"000000000002"}));
  const int32_t own = row_of("000000000001");
  const int32_t shared = row_of("000000000002");

  EXPECT_TRUE(update_account_macs(5, 1, {}));
  EXPECT_FALSE(macs.row_exists(own));
  EXPECT_EQ(macs.get(shared, "user"), str("6"));
  EXPECT_TRUE(index_of(5).empty());
  EXPECT_EQ(index_of(6), std::vector<int32_t>{shared});
  EXPECT_FALSE(update_account_macs(5, 1, {}));

  // Moving to another address: the old row goes, a new one comes.
  EXPECT_TRUE(update_account_macs(6, 1, {"000000000003"}));
  EXPECT_FALSE(macs.row_exists(shared));
  EXPECT_EQ(macs.size(), 1);
  EXPECT_EQ(macs.get(row_of("000000000003"), "user"), str("6"));
}

}  // namespace
