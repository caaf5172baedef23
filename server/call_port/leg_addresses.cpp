// A description passed on from another leg made this leg's own: the audio
// stream carries the placeholders that the sending transport fills with
// the local address and ports at the last moment; every other stream gets
// the local ports of the leg's own socket pair for it, or port 0 (refused)
// when the leg has none.
#include "server/call_port/call_port.h"

namespace {

const str local_port_placeholder("{x-pre-lport}");
const str rtcp_port_line("a=rtcp:{x-pre-cport}");
const str connection_line("c=IN {x-pre-ipv} {x-pre-adrs}");
const str refused_port("0");
const str rtcp_prefix("a=rtcp:");

}  // namespace

void call_port::localize_sdp(sdp& description) {
  description.origin_address = sdp_address_placeholder;
  description.connection = sdp_address_placeholder;
  for (size_t i = 0; i < description.media.size(); i++) {
    sdp_media& media = description.media[i];
    const bool audio = media.media_type == sdp_media_audio;
    // Looked up, never created: a stream the leg has no sockets for opens none here.
    auto found = other_media.find(static_cast<uint32_t>(i));
    const passthrough_stream* stream = found == other_media.end() ? nullptr : &found->second;
    if (audio)
      media.port = local_port_placeholder;
    else if (stream != nullptr)
      media.port = str::str_int(stream->rtp_socket.local_port());
    else
      media.port = refused_port;
    for (str& line : media.attributes) {
      if (line.at(0) == 'c') {
        line = connection_line;
      } else if (line.left(rtcp_prefix.length()) == rtcp_prefix) {
        // A refused stream keeps its line: its port says it all.
        if (audio)
          line = rtcp_port_line;
        else if (stream != nullptr)
          line = str::format("a=rtcp:%d", fmt_int(stream->rtcp_socket.local_port()));
      }
    }
  }
}
