#include "server/call_port/standin_tell.h"

bool call_port::process_message_sdp(sip_message&) {
  standin_tell(*this, str("process_message_sdp"));
  return true;
}

void call_port::note_remote_capabilities(const sip_message&) { standin_tell(*this, str("note_remote_capabilities")); }
