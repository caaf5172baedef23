// RTP relay between two connected call legs on one core, over loopback
// sockets: a phone sends G.711 packets to leg A, A relays them to leg B,
// and B sends them on to the other phone. Two of our modes (RTP
// pass-through, and media-aware, where B builds its packets from A's 10 ms
// frames on its own clock) run beside a bare relay: recvmmsg of the same
// datagrams, the header rewritten, sendto the other phone.
//
// Each iteration moves one batch of 32 datagrams through; items are packets.
// The timed figure is the relay's own work (its receives, its processing and
// its sends): the phone's sends into the relay and the far phone's reads
// run with the timers paused, on both sides alike, since on a real server
// the phones are other machines.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "foundation/clock.h"
#include "foundation/run_mutexes.h"
#include "foundation/udp_socket.h"
#include "server/call_port/call_port.h"
#include "server/call_port/port_table.h"
#include "server/core/media_loop.h"
#include "server/codecs/codec_state.h"
#include "server/media/rtp_clock.h"
#include "server/media/rtp_packet.h"

namespace {

constexpr int batch = 32;
constexpr int payload_bytes = 160;  // 20 ms of G.711

str loopback() {
  const unsigned char a[4] = {127, 0, 0, 1};
  return str(a, 4);
}
ip_endpoint endpoint_of(const udp_socket& s) { return ip_endpoint(loopback(), s.local_port()); }

struct phone {
  udp_socket socket;
  uint16_t seq = 1000;
  uint32_t ts = 5000;
  std::vector<unsigned char> packet = std::vector<unsigned char>(rtp_header_size + payload_bytes, 0xD5);
  phone() { socket.open(0, loopback(), true); }
  void send_batch(const ip_endpoint& to) {
    socket.set_destination(to);
    const unsigned char ssrc[4] = {1, 2, 3, 4};
    for (int i = 0; i < batch; ++i) {
      write_rtp_header(packet.data(), 0, 8, seq++, ts, ssrc);
      ts += payload_bytes;
      socket.send_bytes(packet.data(), static_cast<int>(packet.size()));
    }
  }
  // Reads what arrived; the count.
  int drain() {
    static thread_local std::vector<char> buf(2048);
    int n = 0;
    for (;;) {
      const ssize_t r = recv(socket.fd(), buf.data(), buf.size(), MSG_DONTWAIT);
      if (r <= 0) return n;
      ++n;
    }
  }
};

struct legs {
  phone far_a, far_b;
  call_port* a;
  call_port* b;
  int32_t pcma = default_codec_of_payload_type(8);

  call_port& make(int32_t index, const char* id, phone& far) {
    call_port& leg = *call_port_at(index);
    leg.port_index = index;
    leg.call_id = str(id);
    callid_ports.emplace(leg.call_id, index);
    leg.packet_size = 20;
    leg.payload_map.set(8, pcma);
    leg.tx_codec = pcma;
    const unsigned char ssrc[4] = {9, 9, 9, static_cast<unsigned char>(index)};
    leg.local_ssrc = str(ssrc, 4);
    leg.rtp_socket4.open(0, loopback(), true);
    leg.sdp_rtp_dest = endpoint_of(far.socket);
    leg.announce_rtp();
    return leg;
  }
  explicit legs(bool passthrough) {
    a = &make(1, "bench-a", far_a);
    b = &make(2, "bench-b", far_b);
    a->set_rtp_dest({2});
    b->set_rtp_dest({1});
    if (passthrough) {
      a->determine_pt_mode();
      b->determine_pt_mode();
    }
  }
  ~legs() {
    a->clear();
    b->clear();
  }
};

void relay_batch(benchmark::State& state, legs& l, bool media_aware, media_loop& loop) {
  state.PauseTiming();
  l.far_a.send_batch(endpoint_of(l.a->rtp_socket4));
  state.ResumeTiming();
  // The media loop's read of A's readable RTP socket, once per datagram;
  // in media-aware mode B's clock runs after each (one packet per frame pair).
  int got = 0;
  // Loopback does not lose datagrams at this rate; the bound only keeps a
  // broken run from spinning for ever.
  for (int spins = 0; got < batch && spins < 1000000; ++spins) {
    const int32_t before = l.a->rx_packets;
    read_leg_rtp(loop, *l.a, l.a->rtp_socket4, clock_ns());
    if (l.a->rx_packets == before) continue;
    ++got;
    if (media_aware) send_rtp(*l.b);
  }
  state.PauseTiming();
  int out = 0;
  for (int spins = 0; out < got && spins < 1000000; ++spins) out += l.far_b.drain();
  state.ResumeTiming();
}

void tellmar_relay(benchmark::State& state, bool media_aware) {
  srv_run_mutex.lock("rtp_relay_bench", 1);
  {
    legs l(!media_aware);
    if (media_aware) {
      l.a->send_paused = 0;
      l.b->send_paused = 0;
    }
    media_loop loop;
    for (auto _ : state) relay_batch(state, l, media_aware, loop);
    state.SetItemsProcessed(state.iterations() * batch);
    if (l.b->tx_packets == 0) state.SkipWithError("nothing relayed");
  }
  srv_run_mutex.unlock("rtp_relay_bench", 2);
}

void passthrough(benchmark::State& state) { tellmar_relay(state, false); }
void media_aware(benchmark::State& state) { tellmar_relay(state, true); }

// recvmmsg a batch, rewrite sequence number, time stamp and SSRC, sendto.
void bare_relay(benchmark::State& state) {
  phone far_a, far_b;
  udp_socket in, out;
  in.open(0, loopback(), true);
  out.open(0, loopback(), true);
  const sockaddr_in to = endpoint_of(far_b.socket).to_sockaddr_in();
  std::vector<std::vector<char>> bufs(batch, std::vector<char>(2048));
  std::vector<mmsghdr> msgs(batch);
  std::vector<iovec> iov(batch);
  uint16_t seq = 7;
  uint32_t ts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    far_a.send_batch(endpoint_of(in));
    state.ResumeTiming();
    int got = 0;
    for (int spins = 0; got < batch && spins < 1000000; ++spins) {
      for (int i = 0; i < batch; ++i) {
        iov[i] = {bufs[i].data(), bufs[i].size()};
        std::memset(&msgs[i], 0, sizeof(mmsghdr));
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
      }
      const int n = recvmmsg(in.fd(), msgs.data(), batch - got, MSG_DONTWAIT, nullptr);
      if (n <= 0) continue;
      for (int i = 0; i < n; ++i) {
        auto* p = reinterpret_cast<unsigned char*>(bufs[i].data());
        write_be16(p + 2, seq++);
        write_be32(p + 4, ts);
        ts += payload_bytes;
        p[8] = 9;
        sendto(out.fd(), p, msgs[i].msg_len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
      }
      got += n;
    }
    state.PauseTiming();
    int drained = 0;
    for (int spins = 0; drained < got && spins < 1000000; ++spins) drained += far_b.drain();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

BENCHMARK(passthrough)->Name("rtp_relay_passthrough/tellmar");
BENCHMARK(bare_relay)->Name("rtp_relay_passthrough/bare_recvmmsg");
BENCHMARK(media_aware)->Name("rtp_relay_g711_media_aware/tellmar");
BENCHMARK(bare_relay)->Name("rtp_relay_g711_media_aware/bare_recvmmsg");

}  // namespace

int main(int argc, char** argv) {
  reserve_call_ports();
  return run_with_suffix_ratios(argc, argv, "tellmar", "bare_recvmmsg");
}
