// Memory and time per pending client transaction: our send path keeping an
// INVITE as a pending packet (the record, its message, the rendered template,
// both timers and the table entry) beside libsofia-sip-ua's nta keeping an
// outgoing INVITE transaction, and beside the plain baseline of one
// std::string copy of the message per transaction. Memory is the growth of
// the bytes handed out per live transaction; the ratios are printed
// after Google Benchmark's table.
#include <malloc.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sofia-sip/nta.h>
#include <sofia-sip/sip_tag.h>
#include <sofia-sip/su_wait.h>

#include "bench/bench_ratio.h"
#include "bench/heap_in_use.h"
#include "foundation/mutex.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "foundation/timer.h"
#include "server/sip/sip_message.h"
#include "server/transport/destination_resolution.h"
#include "server/transport/pending_packet.h"
#include "server/transport/send_path.h"

namespace {

constexpr int transactions = 5000;

sip_message invite_of(int i) {
  std::string call_id = "bench-" + std::to_string(i) + "@192.0.2.1";
  sip_message m(str("INVITE"), name_addr(str("\"Alice\" <sip:alice@example.com>;tag=a1")),
                name_addr(str("<sip:bob@example.com>")), str(call_id.c_str()), str());
  m.request_uri = uri(str("sip:bob@127.0.0.1:9"));
  m.contact.emplace_back(str("<sip:alice@{x-pre-adr}:{x-pre-port}>"));
  m.add_header(str("User-Agent"), str("bench"));
  m.resolve_preset = str("udp 127.0.0.1 9");
  return m;
}

void resolve_send_steps(const pending_packet_ref& ref) { resend_packet(ref); }

void drop_all_pending() {
  for (auto& entry : pending_packets) {
    entry.second.get()->retransmit_timer.clear();
    entry.second.get()->timeout_timer.clear();
  }
  pending_packets.clear();
}

// The text a transaction of ours sends, as the baseline's copy.
std::string wire_text() {
  sip_message m = invite_of(0);
  str text = m.write(str("udp"));
  return std::string(text.data(), static_cast<size_t>(text.length()));
}

double ours_bytes_per_transaction() {
  drop_all_pending();
  size_t before = heap_in_use();
  for (int i = 0; i < transactions; ++i) send_packet(invite_of(i));
  size_t after = heap_in_use();
  drop_all_pending();
  return static_cast<double>(after - before) / transactions;
}

double string_bytes_per_transaction() {
  std::string text = wire_text();
  std::vector<std::string> kept;
  kept.reserve(transactions);
  size_t before = heap_in_use();
  for (int i = 0; i < transactions; ++i) kept.push_back(text);
  return static_cast<double>(heap_in_use() - before) / transactions;
}

struct sofia_agent {
  su_root_t* root = nullptr;
  nta_agent_t* agent = nullptr;
  nta_leg_t* leg = nullptr;  // outside any dialog: each request names its own
  sofia_agent() {
    su_init();
    root = su_root_create(nullptr);
    agent = nta_agent_create(root, URL_STRING_MAKE("sip:127.0.0.1:*"), nullptr, nullptr, TAG_END());
    if (agent) leg = nta_leg_tcreate(agent, nullptr, nullptr, NTATAG_NO_DIALOG(1), TAG_END());
  }
  ~sofia_agent() {
    if (leg) nta_leg_destroy(leg);
    if (agent) nta_agent_destroy(agent);
    if (root) su_root_destroy(root);
    su_deinit();
  }
};

int no_answer(nta_outgoing_magic_t*, nta_outgoing_t*, sip_t const*) { return 0; }

nta_outgoing_t* sofia_invite(nta_leg_t* leg, int i) {
  std::string call_id = "bench-" + std::to_string(i) + "@192.0.2.1";
  return nta_outgoing_tcreate(leg, no_answer, nullptr, nullptr, SIP_METHOD_INVITE,
                              URL_STRING_MAKE("sip:bob@127.0.0.1:9"),
                              SIPTAG_FROM_STR("\"Alice\" <sip:alice@example.com>;tag=a1"),
                              SIPTAG_TO_STR("<sip:bob@example.com>"), SIPTAG_CALL_ID_STR(call_id.c_str()),
                              SIPTAG_CONTACT_STR("<sip:alice@127.0.0.1:5060>"),
                              SIPTAG_USER_AGENT_STR("bench"), TAG_END());
}

double sofia_bytes_per_transaction(nta_leg_t* leg) {
  std::vector<nta_outgoing_t*> live;
  live.reserve(transactions);
  size_t before = heap_in_use();
  for (int i = 0; i < transactions; ++i) live.push_back(sofia_invite(leg, i));
  size_t after = heap_in_use();
  for (nta_outgoing_t* o : live)
    if (o) nta_outgoing_destroy(o);
  return static_cast<double>(after - before) / transactions;
}

sofia_agent* sofia = nullptr;

void pending_invite_ours(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    send_packet(invite_of(i));
    if (++i % 1000 == 0) {
      state.PauseTiming();
      drop_all_pending();
      state.ResumeTiming();
    }
  }
  drop_all_pending();
}
BENCHMARK(pending_invite_ours)->Name("pending_invite/tellmar");

void pending_invite_sofia(benchmark::State& state) {
  if (!sofia->leg) {
    state.SkipWithError("nta agent not created");
    return;
  }
  std::vector<nta_outgoing_t*> live;
  int i = 0;
  for (auto _ : state) {
    live.push_back(sofia_invite(sofia->leg, i++));
    if (live.size() == 1000) {
      state.PauseTiming();
      for (nta_outgoing_t* o : live)
        if (o) nta_outgoing_destroy(o);
      live.clear();
      state.ResumeTiming();
    }
  }
  for (nta_outgoing_t* o : live)
    if (o) nta_outgoing_destroy(o);
}
BENCHMARK(pending_invite_sofia)->Name("pending_invite/sofia_nta");

void pending_invite_string(benchmark::State& state) {
  std::string text = wire_text();
  std::vector<std::string> kept;
  for (auto _ : state) {
    kept.push_back(text);
    if (kept.size() == 1000) {
      state.PauseTiming();
      kept.clear();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(pending_invite_string)->Name("pending_invite/string_copy");

}  // namespace

int main(int argc, char** argv) {
  route_pending_packet_observer = resolve_send_steps;  // the preset destination is sent at once
  srv_run_mutex.lock("pending_packet_bench", 1);
  sofia_agent agent;
  sofia = &agent;
  double ours = ours_bytes_per_transaction();
  double copy = string_bytes_per_transaction();
  double nta = agent.leg ? sofia_bytes_per_transaction(agent.leg) : 0;
  int rc = run_with_ratios(argc, argv,
                           {{"pending_invite/tellmar", "pending_invite/sofia_nta", "time per new INVITE transaction"},
                            {"pending_invite/tellmar", "pending_invite/string_copy", "time per new INVITE transaction"}});
  std::printf("memory per pending INVITE: tellmar %.0f bytes, sofia nta %.0f bytes, string copy %.0f bytes\n", ours,
              nta, copy);
  if (nta > 0) std::printf("pending_invite_memory/tellmar / pending_invite_memory/sofia_nta = %.2f\n", ours / nta);
  if (copy > 0) std::printf("pending_invite_memory/tellmar / pending_invite_memory/string_copy = %.2f\n", ours / copy);
  srv_run_mutex.unlock("pending_packet_bench", 2);
  return rc;
}
