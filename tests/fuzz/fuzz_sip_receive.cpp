// SIP reception on arbitrary packets: the whole path from the packet text
// through the filters, the logs and request or response routing, over each
// transport, must neither crash nor hang, and whatever it answers is a
// response.
//
// Byte 0 chooses the transport (udp, tcp, tls, ws) and whether the sender
// holds a registration; the rest is the packet text.
#include <cstdint>
#include <cstdlib>

#include "bus/setting_numbers.h"
#include "foundation/run_mutexes.h"
#include "server/call_port/port_table.h"
#include "tests/server/call_port_wipe.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/registrar/reg_instance_standin.h"
#include "bus/post_configuration.h"
#include "bus/soap_message.h"
#include "bus/setting_names.h"
#include "server/core/server_settings.h"
#include "server/sip/sip_reception.h"
#include "server/transport/send_path.h"
#include "server/transport/pending_packet.h"

namespace {

void put_setting(int index, const char* value) {
  str message = build_setting(str(setting_names[index]), str(value));
  int32_t kind = 0;
  str payload;
  soap_next_tlv(message, kind, payload);
  soap_setting(payload);
}

// The settings the reception reads, set once through their message.
void fuzz_settings() {
  srv_run_mutex.lock("fuzz_settings", 1);
  put_setting(reg_blacklist_user_agent, "scanner \"bad agent\"");
  put_setting(reg_ignore_wrong_domain, "true");
  put_setting(reg_log_sip_watchlist, "192.0.2.7 ::1");
  put_setting(reg_max_udp_invite, "1000");
  put_setting(reg_out_of_dialog_options, "true");
  srv_run_mutex.unlock("fuzz_settings", 2);
}

void check_sent(const sip_message& m) {
  if (m.is_request || m.status < 100) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  static const bool configured = (fuzz_settings(), true);
  (void)configured;
  send_packet_observer = check_sent;
  static const char* const transports[] = {"udp", "tcp", "tls", "ws"};
  const str text(data + 1, static_cast<int32_t>(size - 1));
  const ip_endpoint source(str("\xc0\x00\x02\x07", 4), 5060);
  const ip_endpoint local(str("\xc0\x00\x02\x01", 4), 5060);
  if (data[0] & 4) {
    reg_instance& r = reg_ins[str("fuzz-reg")];
    r.call_id = str("fuzz-reg");
    r.registered = true;
    r.number = 1;
    ipadr2regs.emplace(str("udp:192.0.2.7:5060"), str("fuzz-reg"));
  }
  srv_run_mutex.lock("fuzz_sip_receive", 1);
  sip_receive(str("udp:1"), text, source, local, str(transports[data[0] & 3]), str());
  srv_run_mutex.unlock("fuzz_sip_receive", 2);
  // Each input starts from empty tables.
  wipe_call_ports();
  reg_ins.clear();
  ipadr2regs.clear();
  return 0;
}
