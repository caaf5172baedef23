// TFTP: requests are refused until provisioning files exist; a transfer ends
// at an ERROR packet from its peer.
#include "provisioning/tftp_standin.h"

#include "foundation/log.h"

std::list<tftp_transfer> tftp_transfers;

void tftp_request(udp_socket& socket, const str& data, const ip_endpoint& sender) {
  (void)socket;
  (void)data;
  (void)sender;
}

void tftp_transfer_input(tftp_transfer& transfer, const str& data, const ip_endpoint& sender) {
  (void)sender;
  const bool error_packet = data.length() >= 4 && data.at(0) == 0 && data.at(1) == 5;
  if (!error_packet) return;
  if (should_log(log_cat_prov, 5))
    log_add_message_global(log_cat_prov, 5, 0, str("TFTP: Transfer aborted by peer"), empty_str);
  for (auto it = tftp_transfers.begin(); it != tftp_transfers.end(); ++it) {
    if (&*it == &transfer) {
      tftp_transfers.erase(it);
      return;
    }
  }
}
