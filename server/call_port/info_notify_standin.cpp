#include "server/call_port/standin_tell.h"

void call_port::send_info(const str& content_type, const str& body) {
  standin_tell(*this, str("info ") + content_type + str(" ") + body);
}

void call_port::send_aoc(const str& document) { standin_tell(*this, str("aoc ") + document); }

void call_port::send_notify_event(const str& event) { standin_tell(*this, str("notify ") + event); }
