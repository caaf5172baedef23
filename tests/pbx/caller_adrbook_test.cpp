// Callers an ACD remembers: look-up in the personal and shared books by
// every number column, new entries with names and expiry, and the bounded
// sweep of expired entries.
#include "pbx/caller_adrbook.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "bus/setting_numbers.h"
#include "db/settings/registry.h"
#include "system/domain_time_standin.h"
#include "tests/pbx/routing_world.h"
#include "web/user_caches_standin.h"

namespace call_test {
namespace {

std::vector<int32_t>& dropped_accounts() {
  static std::vector<int32_t> v;
  return v;
}
std::vector<int32_t>& dropped_domains() {
  static std::vector<int32_t> v;
  return v;
}

std::string day(int32_t offset_days) {
  return t(local_date_yyyymmdd(static_cast<uint32_t>(std::time(nullptr) + offset_days * 86400),
                               ctrl_read_registry(reg_timezone)));
}

class caller_adrbook : public routing_world {
 protected:
  void SetUp() override {
    routing_world::SetUp();
    d = named_domain("example.com");
    queue = ext(d, "800");
    c = call(d, "\"Anna Maria Lee\" <sip:+12125551234@example.com>;tag=1", "<sip:800@example.com>");
    dropped_accounts().clear();
    dropped_domains().clear();
    adrbook_cache_drop_observer = [](int32_t a) { dropped_accounts().push_back(a); };
    adrbook_domain_cache_drop_observer = [](int32_t dom) { dropped_domains().push_back(dom); };
  }
  void TearDown() override {
    adrbook_cache_drop_observer = nullptr;
    adrbook_domain_cache_drop_observer = nullptr;
    routing_world::TearDown();
  }
  std::string cell(uint32_t entry, const str& column) { return t(adrbook.get(static_cast<int32_t>(entry), column)); }
  int32_t d = 0, queue = 0, c = 0;
};

TEST_F(caller_adrbook, ExistingEntriesAreFoundByAnyNumberColumn) {
  const int32_t other = ext(d, "801");
  struct find_case {
    const char* name;
    const str* column;
    bool personal;  // else the domain's shared book
    int32_t owner;  // the personal book's account
    bool found;
  } cases[] = {
      {"own book, mobile", &col_adrbook_mobile, true, queue, true},
      {"own book, fax", &col_adrbook_fax, true, queue, true},
      {"shared book, number", &col_adrbook_number, false, 0, true},
      {"shared book, mobile", &col_adrbook_mobile, false, 0, true},
      {"another account's book is not searched", &col_adrbook_number, true, other, false},
  };
  for (const find_case& k : cases) {
    SCOPED_TRACE(k.name);
    adrbook.clear();
    const int32_t entry =
        row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_user, k.personal ? n(k.owner) : ""},
                      {k.column, "+12125551234"}});
    const uint32_t got = add_caller_to_address_book(c, queue, d, 30);
    if (k.found) {
      EXPECT_EQ(got, static_cast<uint32_t>(entry));
      EXPECT_EQ(adrbook.row_count(), 1);
    } else {
      EXPECT_NE(got, static_cast<uint32_t>(entry));
      EXPECT_EQ(adrbook.row_count(), 2);
    }
  }
}

TEST_F(caller_adrbook, NewEntriesCarryNumberNamesAndExpiry) {
  struct add_case {
    const char* name;
    const char* from;
    uint32_t account;
    int32_t days;
    const char* first;
    const char* last;
    std::string expires;
  } cases[] = {
      {"three words, 30 days", "\"Anna Maria Lee\" <sip:+12125551234@example.com>", 1, 30, "Anna Maria", "Lee",
       day(30)},
      {"no display name, no expiry", "<sip:+12125551235@example.com>", 1, 0, "", "", ""},
      {"one word, negative days", "\"Lee\" <sip:+12125551236@example.com>", 0, -3, "", "Lee", ""},
      {"double blank kept in the first names", "\"A  B C\" <tel:+12125551237>", 0, 1, "A  B", "C", day(1)},
  };
  for (const add_case& k : cases) {
    SCOPED_TRACE(k.name);
    cobjs.set(c, col_cobjs_from, str(k.from), false, false);
    dropped_accounts().clear();
    dropped_domains().clear();
    const uint32_t account = k.account ? static_cast<uint32_t>(queue) : 0;
    const uint32_t entry = add_caller_to_address_book(c, account, d, k.days);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(cell(entry, col_adrbook_domain), n(d));
    EXPECT_EQ(cell(entry, col_adrbook_user), account ? n(queue) : "");
    EXPECT_EQ(cell(entry, col_adrbook_first), k.first);
    EXPECT_EQ(cell(entry, col_adrbook_name), k.last);
    EXPECT_EQ(cell(entry, col_adrbook_expires), k.expires);
    EXPECT_EQ(cell(entry, col_adrbook_number).substr(0, 2), "+1");
    EXPECT_EQ(dropped_accounts(), account ? std::vector<int32_t>{queue} : std::vector<int32_t>{});
    EXPECT_EQ(dropped_domains(), std::vector<int32_t>{d});
    EXPECT_EQ(add_caller_to_address_book(c, account, d, k.days), entry);  // found the second time
  }
}

TEST_F(caller_adrbook, CallersWithoutNumberAddNothing) {
  for (const char* from : {"\"Anonymous\" <sip:example.com>", "", "garbage <<<"}) {
    SCOPED_TRACE(from);
    cobjs.set(c, col_cobjs_from, str(from), false, false);
    EXPECT_EQ(add_caller_to_address_book(c, queue, d, 30), 0u);
  }
  EXPECT_EQ(add_caller_to_address_book(987654, queue, d, 30), 0u);
  EXPECT_EQ(adrbook.row_count(), 0);
}

TEST_F(caller_adrbook, SweepDeletesAtMostTenExpiredEntries) {
  for (int i = 0; i < 12; ++i)
    row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_user, n(queue)}, {&col_adrbook_expires, day(-2)}});
  const int32_t today_entry =
      row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_user, n(queue)}, {&col_adrbook_expires, day(0)}});
  const int32_t keep =
      row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_user, n(queue)}, {&col_adrbook_expires, ""}});
  const int32_t shared = row(adrbook, {{&col_adrbook_domain, n(d)}, {&col_adrbook_expires, day(-5)}});

  EXPECT_EQ(t(expire_caller_address_book(queue, d, str())), day(0));
  EXPECT_EQ(adrbook.row_count(), 5);  // 2 expired left, today's, the undated one, the shared one
  EXPECT_EQ(dropped_accounts(), std::vector<int32_t>{queue});
  EXPECT_EQ(t(expire_caller_address_book(queue, d, str())), day(0));
  EXPECT_EQ(adrbook.row_count(), 3);
  EXPECT_TRUE(adrbook.row_exists(today_entry));  // expiring today survives the day
  EXPECT_TRUE(adrbook.row_exists(keep));
  EXPECT_TRUE(adrbook.row_exists(shared));  // not the account's book
  dropped_accounts().clear();
  dropped_domains().clear();
  expire_caller_address_book(queue, d, str());
  EXPECT_TRUE(dropped_domains().empty());  // nothing deleted: no drop
  expire_caller_address_book(0, d, str());  // the whole domain
  EXPECT_FALSE(adrbook.row_exists(shared));
}

}  // namespace
}  // namespace call_test
