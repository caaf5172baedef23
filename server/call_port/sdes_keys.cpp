// SRTP keys of a leg's peer from the SDES crypto attributes (RFC 4568) of a
// description received over TLS.
#include "server/call_port/call_port.h"
#include "server/call_port/sdp_offer_answer.h"

void take_sdes_keys(call_port& leg, const sdp_media& media) {
  static const str name_crypto("crypto");
  sdes_crypto chosen;
  if (!choose_sdes_crypto(sdp_attribute_values(media, name_crypto), chosen)) return;
  leg.srtp_suite = chosen.suite;
  leg.sdp_profile = media.transport;
  leg.crypto_tag = chosen.tag;
  if (chosen.key != leg.srtp_rx_key) {
    leg.srtp_rx_key = chosen.key;
    leg.rekey_srtp_rx();
  }
  leg.srtp_rx.tag_length = chosen.tag_length;
  leg.srtp_tx.tag_length = chosen.tag_length;
  if (chosen.has_mki) {
    leg.srtp_rx.mki = chosen.mki;
    leg.srtp_rx.mki_length = chosen.mki_length;
  }
}
