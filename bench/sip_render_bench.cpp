// Rendering server packets for the wire (render_sip_packet: placeholders
// filled for the sending socket, the length header from the filled body)
// beside libsofia-sip-ua's serialisation of a parsed message (msg_as_string
// with every header encoded again), for an INVITE with SDP, a REGISTER and a
// 200 with three Vias. Prints time ratios at the end: ours divided by
// sofia-sip's, below 1 is faster.
#include <benchmark/benchmark.h>
#include <sofia-sip/msg.h>
#include <sofia-sip/msg_header.h>
#include <sofia-sip/sip.h>
#include <sofia-sip/sip_header.h>
#include <sofia-sip/su_alloc.h>

#include <string>

#include "app/hooks.h"
#include "bench/bench_ratio.h"
#include "foundation/run_mutexes.h"
#include "pbx/sip_transmit/sip_render.h"
#include "server/sip/sip_message.h"
#include "tests/server/sip/sip_sample_messages.h"

namespace {

const std::string& sample(int which) {
  switch (which) {
    case 0: return sip_samples::invite();
    case 1: return sip_samples::register_request();
    default: return sip_samples::ok_response();
  }
}

str as_str(const std::string& s) { return str(s.data(), static_cast<int32_t>(s.size())); }

// The render fields the server side posts up for the sample: its Via and
// Contact carry the address placeholders, as the send path writes them.
str fields_of(int which) {
  sip_message m(as_str(sample(which)));
  if (!m.via.empty()) m.via[0] = str("SIP/2.0/UDP {x-pre-adr}:{x-pre-port};branch=z9hG4bK-bench");
  m.contact.clear();
  m.contact.emplace_back(str("<sip:100@{x-pre-adr}:{x-pre-port};transport={x-pre-trans}>"));
  return m.write(str("udp"));
}

void render_ours(benchmark::State& state, int which) {
  const str fields = fields_of(which);
  const ip_endpoint local(str("\xc0\x00\x02\x02", 4), 5060);
  const str media("40000"), transport("udp");
  ctrl_run_mutex.lock("render_ours", 1);
  for (auto _ : state) {
    str method;
    str packet = render_sip_packet(fields, local, media, transport, method);
    benchmark::DoNotOptimize(packet);
  }
  ctrl_run_mutex.unlock("render_ours", 2);
}

void render_sofia(benchmark::State& state, int which) {
  const std::string& text = sample(which);
  msg_t* msg = msg_make(sip_default_mclass(), 0, text.data(), static_cast<ssize_t>(text.size()));
  sip_t* sip = sip_object(msg);
  su_home_t home[1] = {SU_HOME_INIT(home)};
  for (auto _ : state) {
    for (msg_header_t* h = reinterpret_cast<msg_header_t*>(sip->sip_request ? static_cast<void*>(sip->sip_request)
                                                                                 : static_cast<void*>(sip->sip_status));
         h; h = reinterpret_cast<msg_header_t*>(h->sh_succ))
      msg_fragment_clear(h->sh_common);
    size_t length = 0;
    char* out = msg_as_string(home, msg, reinterpret_cast<msg_pub_t*>(sip), 0, &length);
    benchmark::DoNotOptimize(out);
    su_free(home, out);
  }
  su_home_deinit(home);
  msg_destroy(msg);
}

const char* const names[] = {"invite", "register", "200"};

void register_all() {
  for (int i = 0; i < 3; i++) {
    std::string n = names[i];
    benchmark::RegisterBenchmark(("render/" + n + "/ours").c_str(), render_ours, i);
    benchmark::RegisterBenchmark(("render/" + n + "/sofia").c_str(), render_sofia, i);
  }
}

}  // namespace

int main(int argc, char** argv) {
  install_hooks();
  register_all();
  return run_with_suffix_ratios(argc, argv, "ours", "sofia");
}
