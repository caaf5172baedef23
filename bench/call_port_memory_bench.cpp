// Memory per call leg with its media port: a two-leg call of ours (two
// records of the port table set up for their Call-IDs, each with its RTP and
// RTCP socket pair open and its session description written) beside
// libsofia-sip-ua's nua keeping two call handles (signalling state only, no
// media), and beside a minimal baseline leg (Call-ID, both parties, the
// socket pair and the description, nothing else). Memory is the record plus
// the growth of the bytes handed out per leg; time is one leg's set-up and
// clearing. The aim is a two-leg call under 64 KB. Ratios are printed after
// Google Benchmark's table.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sofia-sip/nua.h>
#include <sofia-sip/sip_tag.h>
#include <sofia-sip/su_wait.h>

#include "bench/bench_ratio.h"
#include "bench/heap_in_use.h"
#include "foundation/mutex.h"
#include "foundation/net_info.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "server/call_port/port_table.h"
#include "server/sip/sdp.h"

namespace {

constexpr int legs = 400;  // 200 two-leg calls

std::string call_id_of(int i) { return "bench-" + std::to_string(i) + "@192.0.2.1"; }

// One leg of ours, as a call brings it up.
int32_t start_leg(int i) {
  const std::string call_id = call_id_of(i);
  const int32_t index = allocate_call_port(str(call_id.c_str()), str("a1"));
  if (index < 0) return -1;
  call_port& leg = *call_port_at(index);
  leg.setup(str(call_id.c_str()));
  leg.local_party.set(str("\"Alice\" <sip:alice@example.com>;tag=a1"));
  leg.remote_party.set(str("<sip:bob@example.com>"));
  leg.available_codecs = {0, 2, codec_id_telephone_event};
  leg.allocate_ports();
  leg.write_media_attributes();
  return index;
}

double ours_bytes_per_leg() {
  std::vector<int32_t> started;
  const size_t before = heap_in_use();
  for (int i = 0; i < legs; ++i) started.push_back(start_leg(i));
  const size_t after = heap_in_use();
  for (int32_t index : started) call_port::erase_call_port(index);
  return static_cast<double>(sizeof(call_port)) + static_cast<double>(after - before) / legs;
}

// The least a leg with media must hold.
struct baseline_leg {
  str call_id;
  name_addr local_party;
  name_addr remote_party;
  udp_socket rtp;
  udp_socket rtcp;
  sdp local_sdp;
};

double baseline_bytes_per_leg() {
  std::vector<baseline_leg> kept(legs);
  const size_t before = heap_in_use();
  for (int i = 0; i < legs; ++i) {
    baseline_leg& leg = kept[static_cast<size_t>(i)];
    leg.call_id = str(call_id_of(i).c_str());
    leg.local_party.set(str("\"Alice\" <sip:alice@example.com>;tag=a1"));
    leg.remote_party.set(str("<sip:bob@example.com>"));
    leg.rtp.open(0, str(), false);
    leg.rtcp.open(0, str(), false);
    sdp_media audio;
    audio.media_type = sdp_media_audio;
    audio.port = str("{x-pre-lport}");
    audio.transport = sdp_transport_avp;
    audio.formats = {str("0"), str("8"), str("101")};
    audio.attributes = {str("a=rtpmap:0 PCMU/8000"), str("a=rtpmap:8 PCMA/8000"),
                        str("a=rtpmap:101 telephone-event/8000"), str("a=fmtp:101 0-15"), str("a=sendrecv")};
    leg.local_sdp.media.push_back(audio);
  }
  return static_cast<double>(sizeof(baseline_leg)) + static_cast<double>(heap_in_use() - before) / legs;
}

bool sofia_shut_down = false;

void ignore_events(nua_event_t event, int status, char const*, nua_t*, nua_magic_t*, nua_handle_t*, nua_hmagic_t*,
                   sip_t const*, tagi_t[]) {
  if (event == nua_r_shutdown && status >= 200) sofia_shut_down = true;
}

struct sofia_ua {
  su_root_t* root = nullptr;
  nua_t* nua = nullptr;
  sofia_ua() {
    su_init();
    root = su_root_create(nullptr);
    if (root) nua = nua_create(root, ignore_events, nullptr, NUTAG_URL("sip:127.0.0.1:*"), TAG_END());
  }
  ~sofia_ua() {
    if (nua) {
      nua_shutdown(nua);
      for (int i = 0; i < 500 && !sofia_shut_down; ++i) su_root_step(root, 10);
      nua_destroy(nua);
    }
    if (root) su_root_destroy(root);
    su_deinit();
  }
};

nua_handle_t* sofia_handle(nua_t* nua, int i) {
  const std::string call_id = call_id_of(i);
  return nua_handle(nua, nullptr, SIPTAG_FROM_STR("\"Alice\" <sip:alice@example.com>;tag=a1"),
                    SIPTAG_TO_STR("<sip:bob@example.com>"), SIPTAG_CALL_ID_STR(call_id.c_str()), TAG_END());
}

double sofia_bytes_per_leg(nua_t* nua) {
  std::vector<nua_handle_t*> live;
  const size_t before = heap_in_use();
  for (int i = 0; i < legs; ++i) live.push_back(sofia_handle(nua, i));
  const size_t after = heap_in_use();
  for (nua_handle_t* h : live)
    if (h) nua_handle_destroy(h);
  return static_cast<double>(after - before) / legs;
}

sofia_ua* sofia = nullptr;

void leg_ours(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    const int32_t index = start_leg(i++);
    call_port::erase_call_port(index);
  }
}
BENCHMARK(leg_ours)->Name("call_leg/tellmar");

void leg_sofia(benchmark::State& state) {
  if (!sofia->nua) {
    state.SkipWithError("nua not created");
    return;
  }
  int i = 0;
  for (auto _ : state) nua_handle_destroy(sofia_handle(sofia->nua, i++));
}
BENCHMARK(leg_sofia)->Name("call_leg/sofia_nua");

}  // namespace

int main(int argc, char** argv) {
  srv_run_mutex.lock("call_port_memory_bench", 1);
  ipv6_enabled = false;  // one pair per leg, as on an IPv4-only host
  reserve_call_ports();
  sofia_ua ua;
  sofia = &ua;
  const double ours = ours_bytes_per_leg();
  const double baseline = baseline_bytes_per_leg();
  const double nua = ua.nua ? sofia_bytes_per_leg(ua.nua) : 0;
  const int rc = run_with_ratios(argc, argv, {{"call_leg/tellmar", "call_leg/sofia_nua", "time per leg set up and cleared"}});
  std::printf("memory per call leg with its media port: tellmar %.0f bytes (record %zu), baseline leg %.0f bytes, "
              "sofia nua handle (no media) %.0f bytes\n",
              ours, sizeof(call_port), baseline, nua);
  std::printf("two-leg call: tellmar %.0f bytes (aim below 65536)\n", 2 * ours);
  if (baseline > 0) std::printf("call_leg_memory/tellmar / call_leg_memory/baseline = %.2f\n", ours / baseline);
  if (nua > 0) std::printf("call_leg_memory/tellmar / call_leg_memory/sofia_nua = %.2f\n", ours / nua);
  srv_run_mutex.unlock("call_port_memory_bench", 2);
  return rc;
}
