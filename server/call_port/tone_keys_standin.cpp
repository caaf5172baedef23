#include "server/call_port/call_port.h"
#include "server/call_port/signalling_standin.h"

// Stand-in: notes the key and SSRC the send context would be keyed with.
void call_port::rekey_srtp_tx() {
  if (srtp_tx_key == srtp_tx_key_used && local_ssrc == srtp_tx_ssrc_used) return;
  srtp_tx_key_used = srtp_tx_key;
  srtp_tx_ssrc_used = local_ssrc;
}

// Stand-in: notes the key the receive context would be keyed with.
void call_port::rekey_srtp_rx() { srtp_rx_key_used = srtp_rx_key; }


// Stand-in: notes the key the receive context would be keyed with.
void call_port::set_srtp_rx_keys() {
  if (srtp_rx_key == srtp_rx_key_used) return;
  srtp_rx_key_used = srtp_rx_key;
  if (call_port_action_observer) call_port_action_observer(port_index, str("set_srtp_rx_keys"));
}
