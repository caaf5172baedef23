// Parsing and writing SIP messages (an INVITE with SDP, a REGISTER with
// credentials, a 200 with three Vias) beside libsofia-sip-ua, and parsing a
// session description alone. Prints time ratios at the end: ours divided by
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
#include "server/sip/sdp.h"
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

void parse_ours(benchmark::State& state, int which) {
  const str text = as_str(sample(which));
  for (auto _ : state) {
    sip_message m(text);
    benchmark::DoNotOptimize(m.cseq);
  }
}

void parse_sofia(benchmark::State& state, int which) {
  const std::string& text = sample(which);
  for (auto _ : state) {
    msg_t* msg = msg_make(sip_default_mclass(), 0, text.data(), static_cast<ssize_t>(text.size()));
    sip_t* sip = sip_object(msg);
    benchmark::DoNotOptimize(sip);
    msg_destroy(msg);
  }
}

// Writing: both sides turn a parsed message back into its packet form.
void write_ours(benchmark::State& state, int which) {
  sip_message m(as_str(sample(which)));
  const str transport("udp");
  for (auto _ : state) {
    str packet = m.write(transport);
    benchmark::DoNotOptimize(packet);
  }
}

void write_sofia(benchmark::State& state, int which) {
  const std::string& text = sample(which);
  msg_t* msg = msg_make(sip_default_mclass(), 0, text.data(), static_cast<ssize_t>(text.size()));
  sip_t* sip = sip_object(msg);
  su_home_t home[1] = {SU_HOME_INIT(home)};
  for (auto _ : state) {
    // Forget the received text of every header so each one is encoded again.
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

void sdp_parse_ours(benchmark::State& state) {
  const std::string& invite = sip_samples::invite();
  const str body = as_str(invite.substr(invite.find("\r\n\r\n") + 4));
  for (auto _ : state) {
    sdp d(body);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(sdp_parse_ours);

const char* const names[] = {"invite", "register", "200"};

void register_all() {
  for (int i = 0; i < 3; i++) {
    std::string n = names[i];
    benchmark::RegisterBenchmark(("parse/" + n + "/ours").c_str(), parse_ours, i);
    benchmark::RegisterBenchmark(("parse/" + n + "/sofia").c_str(), parse_sofia, i);
    benchmark::RegisterBenchmark(("write/" + n + "/ours").c_str(), write_ours, i);
    benchmark::RegisterBenchmark(("write/" + n + "/sofia").c_str(), write_sofia, i);
  }
}

}  // namespace

int main(int argc, char** argv) {
  install_hooks();
  register_all();
  return run_with_suffix_ratios(argc, argv, "ours", "sofia");
}
