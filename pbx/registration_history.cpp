#include "pbx/registration_history.h"

#include <algorithm>
#include <vector>

#include "foundation/clock.h"
#include "foundation/json.h"
#include "pbx/user_accessors.h"
#include "pbx/user_macs.h"

std::map<int32_t, std::vector<registration_event>> registration_history;

namespace {

constexpr size_t history_keep = 60;  // events kept before a new one is added

str event_json(const registration_event& e) {
  return str::format("{\"time\":%d,\"registered\":%j,\"ua\":%j,\"adr\":%j,\"contact\":%j,\"registrations\":%d}",
                     fmt_uint64(e.time / 1000), fmt_bool(e.registered), fmt_str(e.ua), fmt_str(e.adr),
                     fmt_str(e.contact), fmt_int(e.registrations));
}

str events_json(const std::vector<registration_event>& events, int64_t now, int64_t window,
                bool all) {
  str out("[");
  bool first = true;
  for (const registration_event& e : events) {
    if (!all && now - static_cast<int64_t>(e.time / 1000) > window) continue;
    if (!first) out.append_char(',');
    out += event_json(e);
    first = false;
  }
  out.append_char(']');
  return out;
}

// Drops the unregistered moments shorter than the gap: a loss of every
// registration followed by a new one within the gap, and a loss of every
// registration younger than the gap.
void drop_flaps(std::vector<registration_event>& events, int64_t now, int64_t gap) {
  if (gap <= 0 || events.empty()) return;
  std::vector<bool> marked(events.size(), false);
  for (size_t i = 1; i < events.size(); ++i) {
    const int64_t span = static_cast<int64_t>(events[i].time / 1000) -
                         static_cast<int64_t>(events[i - 1].time / 1000);
    if (events[i - 1].registrations == 0 && events[i].registrations > 0 && span < gap)
      marked[i - 1] = marked[i] = true;
  }
  const registration_event& newest = events.back();
  if (newest.registrations == 0 && now - static_cast<int64_t>(newest.time / 1000) < gap)
    marked.back() = true;
  std::vector<registration_event> kept;
  kept.reserve(events.size());
  for (size_t i = 0; i < events.size(); ++i)
    if (!marked[i]) kept.push_back(events[i]);
  events.swap(kept);
}

struct summary {
  bool registered;
  int64_t total;
  int64_t percent;
};

summary summarise(const std::vector<registration_event>& events, int64_t now, int64_t window) {
  auto age = [now](const registration_event& e) { return now - static_cast<int64_t>(e.time / 1000); };
  int64_t total = 0;
  for (size_t i = 1; i < events.size(); ++i)
    if (events[i - 1].registrations > 0)
      total += std::min(age(events[i - 1]), window) - std::min(age(events[i]), window);
  if (!events.empty() && events.back().registrations > 0) total += std::min(age(events.back()), window);
  // An empty window has no share to speak of: 0 percent rather than a
  // division by zero.
  const int64_t percent = window > 0 ? (total * 100 + 50) / window : 0;
  return {total >= window, total, percent};
}

str summary_json(const summary& s) {
  return str::format("{\"registered\":%j,\"total\":%d,\"percent\":%d}", fmt_bool(s.registered),
                     fmt_int64(s.total), fmt_int64(s.percent));
}

// The summary of one account, its JSON text in `text`.
summary account_summary(int32_t account, int32_t window, int32_t gap, str& text);

str history_json(int32_t account, int32_t window, int32_t gap, const str& mode, summary* out) {
  // A question about an account without events adds no entry for it.
  const auto found = registration_history.find(account);
  std::vector<registration_event> events;
  if (found != registration_history.end()) events = found->second;
  if (mode.equals_cstring("raw")) return events_json(events, 0, 0, true);
  const int64_t now = static_cast<int64_t>(now_ms() / 1000);
  int64_t span = window;
  if (span == 0 && !events.empty()) span = now - static_cast<int64_t>(events.front().time / 1000);
  drop_flaps(events, now, gap);
  if (mode.equals_cstring("summary")) {
    summary s = summarise(events, now, span);
    if (out) *out = s;
    return summary_json(s);
  }
  return events_json(events, now, span, false);
}

summary account_summary(int32_t account, int32_t window, int32_t gap, str& text) {
  summary s{false, 0, 0};
  text = history_json(account, window, gap, str("summary"), &s);
  return s;
}

}  // namespace

void add_registration_history(int32_t account, uint64_t time_ms, bool registered, const str& ua,
                              const str& adr, const str& contact, int32_t registrations) {
  std::vector<registration_event>& events = registration_history[account];
  if (events.size() > history_keep) events.erase(events.begin(), events.end() - history_keep);
  events.push_back({time_ms, registered, ua, adr, contact, registrations});
}

str registration_history_json(int32_t account, int32_t window, int32_t gap, const str& mode) {
  return history_json(account, window, gap, mode, nullptr);
}

str registration_summary_json(const resultset& accounts, int32_t window, int32_t gap) {
  bool all = true;
  str members;
  for (int32_t account : accounts) {
    str text;
    if (!account_summary(account, window, gap, text).registered) all = false;
    if (!members.empty()) members.append_char(',');
    members += str::format("%j:%s", fmt_str(user_name(account)), fmt_str(text));
  }
  return str::format("{\"registered\":%j,\"extensions\":{%s}}", fmt_bool(all), fmt_str(members));
}

str registrations_meminfo() {
  std::vector<str> members;
  if (!registration_history.empty())
    members.push_back(str::format("\"reg_histories\":%d", fmt_int(static_cast<int>(registration_history.size()))));
  if (user2mac_size() > 0) members.push_back(str::format("\"user2mac\":%d", fmt_int(user2mac_size())));
  str out("{");
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) out.append_char(',');
    out += members[i];
  }
  out.append_char('}');
  return out;
}
