#include "db/accounts/passwords.h"

#include <cstdlib>
#include <vector>

#include "crypto/digest.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/clock.h"
#include "foundation/encoding.h"
#include "foundation/str_util.h"
#include "foundation/time_text.h"

namespace {

constexpr int password_medium_score = 120;
constexpr int password_high_score = 200;

struct char_class {
  const char* chars;
  int size;
};

// A counted character adds the size of its class: the number of guesses an
// attacker needs for that position.
const char_class password_classes[] = {
    {"0123456789", 10},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26},
    {"abcdefghijklmnopqrstuvwxyz", 26},
    {";:-_=+\\|/?^&!.@#*()%~<$>{}[]", 28},
};

enum class policy_level { none, medium, high };

policy_level current_policy() {
  str policy = ctrl_read_registry(reg_password_policy);
  if (policy.equals_cstring("medium")) return policy_level::medium;
  if (policy.equals_cstring("high")) return policy_level::high;
  return policy_level::none;
}

std::vector<str> history_entries(int32_t sub_id, const str& column) {
  return split_to_vector(extensions.get(sub_id, column), ' ');
}

}  // namespace

int password_class_score(const str& password, const str& chars, int size) {
  int score = 0;
  int previous = -1;
  for (int32_t i = 0; i < password.length(); i++) {
    int c = password.at(i);
    bool run = previous >= 0 && std::abs(c - previous) <= 1;
    previous = c;
    if (!run && chars.contains_char(static_cast<char>(c))) score += size;
  }
  return score;
}

bool check_password_strength(const str& password) {
  policy_level policy = current_policy();
  if (policy == policy_level::none) return true;
  int score = 0;
  for (const char_class& cls : password_classes) {
    score += password_class_score(password, str(cls.chars), cls.size);
  }
  return score >= (policy == policy_level::high ? password_high_score : password_medium_score);
}

bool check_pin_strength(const str& pin) {
  policy_level policy = current_policy();
  if (policy == policy_level::none) return true;
  int score = 0;
  for (int32_t i = 1; i < pin.length(); i++) {
    int d = std::abs(static_cast<int>(pin.at(i)) - static_cast<int>(pin.at(i - 1)));
    score += d >= 2 ? 2 : d;
  }
  int needed = policy == policy_level::high ? 6 : 4;
  return pin.length() >= needed && score >= needed;
}

str password_digest_text(const str& password) {
  return hex_encode(sha256_binary(password), false);
}

bool password_in_history(int32_t sub_id, const str& column, const str& password) {
  str digest = password_digest_text(password);
  for (const str& entry : history_entries(sub_id, column)) {
    int32_t slash = entry.find_char('/');
    if ((slash < 0 ? entry : entry.left(slash)) == digest) return true;
  }
  return false;
}

void add_password_history(int32_t sub_id, const str& column, const str& password) {
  int keep = ctrl_read_registry(reg_password_history).to_int();
  int duration = ctrl_read_registry(reg_password_duration).to_int();
  std::vector<str> entries = history_entries(sub_id, column);
  str entry = password_digest_text(password);
  if (duration > 0) {
    uint64_t expiry = now_ms();
    ms_add_seconds(expiry, duration);
    entry.append_char('/');
    entry += format_time_ms(expiry);
  }
  entries.insert(entries.begin(), entry);
  if (keep < 0) keep = 0;
  if (entries.size() > static_cast<size_t>(keep)) entries.resize(static_cast<size_t>(keep));
  extensions.set(sub_id, column, join_vector(entries, ' '), true, true);
}
