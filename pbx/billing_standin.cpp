#include "pbx/billing_standin.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/music_on_hold.h"
#include "foundation/json.h"
#include "pbx/user_accessors.h"

namespace {

constexpr int max_digits = 18;

// a * 10^n, false on overflow.
bool scale_up(__int128& a, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    a *= 10;
    if (a > static_cast<__int128>(INT64_MAX) * 1000 || a < -static_cast<__int128>(INT64_MAX) * 1000) return false;
  }
  return true;
}

str xml_text(const str& text) {
  return text.replace_all(str("&"), str("&amp;")).replace_all(str("<"), str("&lt;")).replace_all(str(">"), str("&gt;"));
}

}  // namespace

decimal decimal::parse(const str& text) {
  decimal d;
  int32_t i = 0, n = text.length();
  bool negative = false;
  if (i < n && text.at(i) == '-') {
    negative = true;
    ++i;
  }
  int digits = 0;
  bool dot = false;
  for (; i < n; ++i) {
    unsigned char c = text.at(i);
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > max_digits) return decimal{};
    d.value = d.value * 10 + (c - '0');
    if (dot) ++d.places;
  }
  if (negative) d.value = -d.value;
  return d;
}

str decimal::format() const {
  uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
  str digits = str::str_uint64(magnitude, static_cast<int>(places) + 1);
  str out = value < 0 ? str("-") : str();
  if (places == 0) return out + digits;
  out += digits.left(digits.length() - static_cast<int32_t>(places));
  out.append_char('.');
  return out + digits.right(static_cast<int32_t>(places));
}

decimal decimal::add(const decimal& other) const {
  __int128 a = value, b = other.value;
  uint32_t p = places > other.places ? places : other.places;
  if (!scale_up(a, p - places) || !scale_up(b, p - other.places)) return *this;
  __int128 sum = a + b;
  while (p > 0 && sum % 10 == 0) {
    sum /= 10;
    --p;
  }
  if (sum > INT64_MAX || sum < INT64_MIN) return *this;
  return decimal{static_cast<int64_t>(sum), p};
}

int decimal::compare(const decimal& other) const {
  __int128 a = value, b = other.value;
  uint32_t p = places > other.places ? places : other.places;
  scale_up(a, p - places);
  scale_up(b, p - other.places);
  return a < b ? -1 : a > b ? 1 : 0;
}

bool account_has_credit(int32_t account, const decimal& amount) {
  str credit = users.get(account, col_users_credit);
  if (credit.empty()) credit = domains.get(user_domain(account), col_domains_credit);
  if (credit.empty()) return true;
  return decimal::parse(credit).compare(amount) >= 0;
}

void debit_account_credit(int32_t account, const decimal& amount) {
  decimal minus{-amount.value, amount.places};
  str credit = users.get(account, col_users_credit);
  if (!credit.empty()) {
    users.set(account, col_users_credit, decimal::parse(credit).add(minus).format(), true, true);
    return;
  }
  int32_t domain = user_domain(account);
  credit = domains.get(domain, col_domains_credit);
  if (!credit.empty()) domains.set(domain, col_domains_credit, decimal::parse(credit).add(minus).format(), true, true);
}

str aoc_d_body(const str& amount, const str& currency) {
  return str::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<aoc><aoc-d><charging-info>subtotal</charging-info>"
      "<recorded-charges><recorded-currency-units><currency-id>%s</currency-id><currency-amount>%s"
      "</currency-amount></recorded-currency-units></recorded-charges><billing-id>normal-charging</billing-id>"
      "</aoc-d></aoc>",
      fmt_str(xml_text(currency)), fmt_str(xml_text(amount)));
}

str domain_currency(int32_t domain) {
  int32_t plan = domains.get(domain, col_domains_bill_plan).to_int();
  if (plan <= 0) return str();
  return json_value(billcfg.get(plan, col_billcfg_data)).get_string(str("currency"));
}

void owner_moh_source(int32_t, int32_t domain, str& source, str& seek, int32_t& volume, int32_t& row_id) {
  get_moh_source(domain, source, seek, volume, row_id);
}
