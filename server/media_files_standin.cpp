#include "server/media_files_standin.h"

#include "foundation/log.h"

std::map<int32_t, rtp_stream> rtp_streams;
void (*on_rtp_stream_datagram)(const str& data, const ip_endpoint& source) = nullptr;

void rtp_stream::on_rtp(const str& data, const ip_endpoint& source) {
  if (on_rtp_stream_datagram && !data.empty()) on_rtp_stream_datagram(data, source);
}
void drop_file_stream(int32_t) {}

