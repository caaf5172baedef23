// The framing of an outgoing SIP connection's input: a stream, cut into reads
// at points its first byte chooses, never crashes; every posted message is a
// complete message of the stream, in order; the connection never holds more
// unframed input than its limit plus one read; once closed it holds nothing
// and takes nothing more; and every message carries the one trunk of the
// connection.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/encoding.h"
#include "foundation/run_mutexes.h"
#include "pbx/trunks/sip_client.h"

namespace {

std::vector<str>* posted = nullptr;
bool wrong_trunk = false;

void observe(const str& message) {
  str rest = message, payload;
  int32_t kind = 0;
  if (!soap_next_tlv(rest, kind, payload) || kind != 38) return;
  int32_t tag = 0;
  str value;
  bool trunk_seen = false;
  while (soap_next_tlv(payload, tag, value)) {
    if (tag == 73) posted->push_back(value);
    if (tag == 146) trunk_seen = value.equals_cstring("7");
  }
  wrong_trunk = wrong_trunk || !trunk_seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  std::vector<str> seen;
  posted = &seen;
  wrong_trunk = false;
  kadmel_post_observer = observe;
  ctrl_run_mutex.lock("fuzz_sip_client_input", 1);
  sip_client c;
  c.remote = ip_endpoint(str("\xc0\x00\x02\x07", 4), 5060);
  c.trunks.insert(str("7"));
  const str stream(data + 1, static_cast<int32_t>(size - 1));
  const int32_t step = 1 + data[0] * 131 % 32768;
  int32_t fed = 0;
  for (int32_t at = 0; at < stream.length() && !c.closed; at += step) {
    c.receive_bytes(stream.substr(at, step));
    fed = at + step;
    if (c.input.length() > sip_client_input_limit + 32768) abort();
  }
  if (c.closed) {
    if (!c.input.empty()) abort();
    c.receive_bytes(str("OPTIONS sip:a SIP/2.0\r\n\r\n"));
    if (!c.input.empty()) abort();
  }
  ctrl_run_mutex.unlock("fuzz_sip_client_input", 2);
  kadmel_post_observer = nullptr;
  posted = nullptr;
  if (wrong_trunk) abort();
  // Posted messages are complete and appear in the stream in order.
  const std::string whole(stream.data(), static_cast<size_t>(stream.length()));
  const std::string rest = whole.substr(0, std::min(whole.size(), static_cast<size_t>(fed)));
  size_t from = 0;
  for (const str& m : seen) {
    if (!(complete_message(m) == m)) abort();
    size_t where = rest.find(std::string(m.data(), static_cast<size_t>(m.length())), from);
    if (where == std::string::npos) abort();
    from = where + static_cast<size_t>(m.length());
  }
  // What an open connection keeps is the stream's tail.
  if (!c.closed) {
    const std::string tail(c.input.data(), static_cast<size_t>(c.input.length()));
    if (tail.size() > rest.size() || rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0) abort();
  }
  // Empty the down queue, as the server side would.
  bool (*saved)(const str&) = down_dispatcher;
  down_dispatcher = [](const str&) { return false; };
  srv_run_mutex.lock("fuzz_sip_client_input", 3);
  kadmel_soap();
  srv_run_mutex.unlock("fuzz_sip_client_input", 4);
  down_dispatcher = saved;
  return 0;
}
