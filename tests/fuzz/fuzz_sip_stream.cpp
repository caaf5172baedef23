// The SIP intake's framing of a TCP stream: the input, cut into reads at
// points its first bytes choose, never crashes, and what is posted and what
// stays in the buffer always add up to the stream: every posted message is a
// complete message of the stream in order, and the buffer keeps only an
// unread tail (or is emptied when the connection is closed).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/encoding.h"
#include "foundation/run_mutexes.h"
#include "pbx/sip_transmit/sip_intake.h"
#include "server/access_list.h"
#include "server/blacklist.h"
#include "web/http_connection_standin.h"

namespace {

std::vector<str>* posted = nullptr;

void observe(const str& message) {
  str rest = message, payload;
  int32_t kind = 0;
  if (!soap_next_tlv(rest, kind, payload) || kind != 38) return;
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(payload, tag, value))
    if (tag == 73) posted->push_back(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 100000) return 0;
  std::vector<str> seen;
  posted = &seen;
  kadmel_post_observer = observe;
  http_request c;
  c.protocol = 7;
  const str stream(data + 1, static_cast<int32_t>(size - 1));
  const int32_t step = 1 + data[0] * 37 % 4096;
  for (int32_t at = 0; at < stream.length() && c.idle_timeout_ms != 0; at += step) {
    c.input += stream.substr(at, step);
    sip_tcp_receive(c);
    if (c.input.length() > sip_stream_backlog_limit) abort();
  }
  c.idle_timer.clear();
  // Posted messages are complete and appear in the stream in order.
  std::string rest(stream.data(), static_cast<size_t>(stream.length()));
  size_t from = 0;
  for (const str& m : seen) {
    if (!(complete_message(m) == m)) abort();
    size_t where = rest.find(std::string(m.data(), static_cast<size_t>(m.length())), from);
    if (where == std::string::npos) abort();
    from = where + static_cast<size_t>(m.length());
  }
  // What stays is the stream's tail.
  const std::string tail(c.input.data(), static_cast<size_t>(c.input.length()));
  if (tail.size() > rest.size() || rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0) abort();
  kadmel_post_observer = nullptr;
  posted = nullptr;
  // Empty the down queue, as the server side would.
  bool (*saved)(const str&) = down_dispatcher;
  down_dispatcher = [](const str&) { return false; };
  srv_run_mutex.lock("fuzz_sip_stream", 1);
  kadmel_soap();
  srv_run_mutex.unlock("fuzz_sip_stream", 2);
  down_dispatcher = saved;
  blacklist_clear();
  return 0;
}
