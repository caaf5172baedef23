#include "pbx/history_info.h"

#include "db/schema/names.h"
#include "db/schema/tables.h"

name_addr history_info_entry(const std::vector<str>& history, const uri& target, int32_t n) {
  str index;
  if (!history.empty()) {
    name_addr last(history.back());
    const str parent = last.get_parameter(str("index"));
    if (!parent.empty()) index = str::format("%s.%d", fmt_str(parent), fmt_int(n));
  }
  if (index.empty()) index = str::str_int(n);
  name_addr entry(target);
  entry.set_parameter(str("index"), index);
  return entry;
}

void append_history_info(std::vector<str>& history, const uri& target, int32_t n, const str& reason) {
  uri marked = target;
  if (!reason.empty()) marked.set_header(str("Reason"), reason);
  history.push_back(history_info_entry(history, marked, n).compose());
}

void add_incoming_history_info(std::vector<str>& history, const uri& target) {
  if (!history.empty()) {
    name_addr last(history.back());
    uri wanted = target;
    if (!(last.get_uri() != wanted)) return;
  }
  history.push_back(history_info_entry(history, target, 1).compose());
}

void add_outgoing_history_info(int32_t cobj, const uri& target, const str& reason, std::vector<str>& history) {
  const int32_t primary = cobjs.get(cobj, col_cobjs_leg).to_int();
  history_info_split(primary != 0 ? legs.get(primary, col_legs_history) : str(), history);
  const int32_t n = cobjs.get(cobj, col_cobjs_history).to_int() + 1;
  cobjs.set(cobj, col_cobjs_history, str::str_int(n), true, true);
  append_history_info(history, target, n, reason);
}

void history_info_split(const str& text, std::vector<str>& history) {
  history.clear();
  bool quoted = false, escaped = false, bracketed = false, closed = false, colon = false;
  int32_t from = 0;
  for (int32_t i = 0; i <= text.length(); ++i) {
    const char c = i < text.length() ? static_cast<char>(text.at(i)) : ' ';
    if (quoted) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') quoted = false;
      if (i < text.length()) continue;
    }
    if (bracketed) {
      if (c == '>') bracketed = false, closed = true;
      if (i < text.length()) continue;
    }
    if (c == '"') quoted = true;
    else if (c == '<') bracketed = true;
    else if (c == ':') colon = true;
    if (c != ' ') continue;
    // A piece that has neither its <URI> nor, without brackets, a scheme's
    // ":" is the start of an unquoted display name: the entry goes on.
    if (i < text.length() && !closed && !colon) continue;
    const str piece = text.substr(from, i - from).trim_set(str(" "));
    if (!piece.empty()) history.push_back(piece);
    from = i + 1;
    quoted = escaped = bracketed = closed = colon = false;
  }
}

str history_info_text(const std::vector<str>& history) {
  str text;
  for (size_t i = 0; i < history.size(); ++i) {
    if (i > 0) text.append_char(' ');
    text += history[i];
  }
  return text;
}
