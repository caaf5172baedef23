#include "pbx/trunks/co_lines.h"

#include "bus/setting_numbers.h"
#include "db/accounts/lookup.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/profiler.h"
#include "pbx/presence_standin.h"
#include "pbx/user_accessors.h"

namespace {

const str& colines_type() {
  static const str* type = new str("colines");
  return *type;
}

void mark_line_dirty(int32_t line) {
  const int32_t account = co_line_account(line);
  if (account != 0) mark_dialog_state_dirty(account);
}

// 16 hex digits back into the time; anything else is time 0.
uint64_t time_from_text(const str& text) {
  if (text.length() != 16) return 0;
  uint64_t value = 0;
  for (int32_t i = 0; i < 16; ++i) {
    const unsigned char c = text.at(i);
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace

int32_t co_line_account(int32_t line) {
  return users.find2(col_users_id, str::str_int(line), col_users_type, colines_type());
}

str co_line_time_text(uint64_t monotonic_ns) {
  static const char digits[] = "0123456789abcdef";
  char text[16];
  for (int i = 15; i >= 0; --i, monotonic_ns >>= 4) text[i] = digits[monotonic_ns & 15];
  return str(text, 16);
}

void release_co_line(int32_t line) {
  colines.set(line, col_colines_user, str(), false, false);
  colines.set(line, col_colines_ts, str(), true, true);
  mark_line_dirty(line);
}

void release_co_line_of_account(int32_t domain, const str& name) {
  const int32_t account = find_account(domain, name);
  if (account != 0) release_co_line(users.get(account, col_users_id).to_int());
}

bool release_co_line_if_expired(int32_t line) {
  const uint64_t since = time_from_text(colines.get(line, col_colines_ts));
  const int64_t elapsed = ns_diff_s(now_ns(), since);
  if (elapsed <= ctrl_read_registry(reg_seize_timeout).to_int64()) return false;
  release_co_line(line);
  return true;
}

void process_co_lines() {
  static const str scope_name("Process CO lines");
  profiling_scope scope(scope_name);
  for (int32_t line : colines.select_not_equal(col_colines_user, str())) release_co_line_if_expired(line);
}

void co_line_list(int32_t trunk, str& out) {
  out.clear();
  for (int32_t line : colines.select(col_colines_trunk, str::str_int(trunk))) {
    const int32_t account = co_line_account(line);
    if (account == 0) continue;
    if (!out.empty()) out.append_char(' ');
    out += user_name(account);
    const str type = colines.get(line, col_colines_type);
    if (!type.empty()) out.append_char(':') += type;
  }
}

void seize_coline(uint32_t co_line, uint32_t leg) {
  const int32_t line = static_cast<int32_t>(co_line);
  colines.set(line, col_colines_user, str(), false, false);
  colines.set(line, col_colines_ts, str(), false, false);
  colines.set(line, col_colines_leg, str::str_unsigned(leg), true, true);
  mark_line_dirty(line);
}

void release_co_lines_of_leg(int32_t leg) {
  for (int32_t line : colines.select(col_colines_leg, str::str_int(leg))) {
    colines.set(line, col_colines_user, str(), false, false);
    colines.set(line, col_colines_ts, str(), false, false);
    colines.set(line, col_colines_leg, str(), true, true);
    mark_line_dirty(line);
  }
}
