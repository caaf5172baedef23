#include "server/transport/known_callids.h"

#include <cstdlib>

#include "foundation/log.h"
#include "server/sip/sip_message.h"

std::map<str, known_callid> known_callids;

namespace {

str dialog_key(const str& call_id, const str& tag) {
  if (tag.empty()) return call_id;
  return call_id + str(" ") + tag;
}

bool carries_invite_number(const str& method) {
  return method == method_ack || method == method_cancel;
}

}  // namespace

void add_known_callid(const str& call_id, const str& tag) {
  str key = dialog_key(call_id, tag);
  if (known_callids.count(key)) return;
  known_callid entry;
  entry.next_number = static_cast<uint32_t>(rand() & 0x7fff);
  known_callids.emplace(key, entry);
}

void (*remove_known_callid_observer)(const str& call_id, const str& tag) = nullptr;

void remove_known_callid(const str& call_id, const str& tag) {
  if (remove_known_callid_observer) remove_known_callid_observer(call_id, tag);
  known_callids.erase(dialog_key(call_id, tag));
}

void rename_known_callid(const str& call_id, const str& old_tag, const str& new_tag) {
  auto it = known_callids.find(dialog_key(call_id, old_tag));
  if (it == known_callids.end()) return;
  known_callid entry = it->second;
  known_callids.erase(it);
  known_callids[dialog_key(call_id, new_tag)] = entry;
}

uint32_t next_cseq(const str& method, const str& call_id, const str& tag) {
  auto it = known_callids.find(dialog_key(call_id, tag));
  if (it == known_callids.end()) {
    if (method == method_notify && should_log(log_cat_sip, 1))
      log_add_message_global(log_cat_sip, 1, 0,
                             str::format("Unregistered subscription %s (tag=%s)", fmt_str(call_id),
                                         fmt_str(tag)),
                             empty_str);
    return static_cast<uint32_t>(rand() % 0x7fffffff) + 1;  // below 2^31, RFC 3261
  }
  known_callid& entry = it->second;
  if (carries_invite_number(method)) return entry.invite_cseq;
  uint32_t number = entry.next_number++;
  if (method == method_invite) entry.invite_cseq = number;
  return number;
}

uint32_t peek_cseq(const str& method, const str& call_id, const str& tag) {
  auto it = known_callids.find(dialog_key(call_id, tag));
  if (it == known_callids.end()) return 0;
  return carries_invite_number(method) ? it->second.invite_cseq : it->second.next_number;
}
