#include "pbx/routing_services_standin.h"

void (*new_call_action_url_observer)(int32_t cobj, const str& url, const str& destination) = nullptr;

str night_service_destination(int32_t, const str&, const str&) { return str(); }

void send_new_call_action_url(int32_t cobj, int32_t, int32_t, const str& url, const str& destination, bool, int32_t,
                              int32_t) {
  if (!url.empty() && new_call_action_url_observer) new_call_action_url_observer(cobj, url, destination);
}

void add_request_uri_to_history(std::vector<str>& history, const uri& request_uri) {
  ::uri target = request_uri;
  if (history.empty()) {
    name_addr entry(target);
    entry.set_parameter("index", "1");
    history.push_back(entry.compose());
    return;
  }
  name_addr last(history.back());
  if (last.get_uri() == target) return;
  const str index = last.get_parameter("index");
  name_addr entry(target);
  entry.set_parameter("index", index.empty() ? str("1") : index + str(".1"));
  history.push_back(entry.compose());
}

str history_text(const std::vector<str>& history) {
  str text;
  for (size_t i = 0; i < history.size(); ++i) {
    if (i > 0) text.append_char(' ');
    text += history[i];
  }
  return text;
}
