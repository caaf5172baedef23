#include "server/call_port/call_port.h"

// Stand-in: notes the key and SSRC the send context would be keyed with.
void call_port::rekey_srtp_tx() {
  if (srtp_tx_key == srtp_tx_key_used && local_ssrc == srtp_tx_ssrc_used) return;
  srtp_tx_key_used = srtp_tx_key;
  srtp_tx_ssrc_used = local_ssrc;
}
