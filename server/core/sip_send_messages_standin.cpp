#include "server/core/sip_send_messages_standin.h"

#include "server/standin_observer_standin.h"

void out_sip_send(int32_t domain, int32_t port, const str& connection, const ip_endpoint& destination,
                  const str& packet, const str& cseq_method, int32_t media_port, bool trusted) {
  standin_report("out_sip_send",
                 {str::str_int(domain), str::str_int(port), connection, destination.to_string(), packet,
                  cseq_method, str::str_int(media_port), str(trusted ? "true" : "false")});
}

void out_im_response(const str& call_id) { standin_report("out_im_response", {call_id}); }

void out_incoming_im(const str& from, const str& to, const str& content_type, const str& body,
                     const str& subject, const str& registration) {
  standin_report("out_incoming_im", {from, to, content_type, body, subject, registration});
}
