// Shared set-up of the media tests of the server core: call legs in the
// port table under their Call-IDs, loopback sockets, and records of what
// the media port's stand-ins and the up queue were handed.
//
// Header-only, for the server tests alone. The fixture holds srv_run_mutex
// for the whole test, as the server threads do; everything runs on the
// test's thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/soap_message.h"
#include "bus/soap_queues.h"
#include "foundation/run_mutexes.h"
#include "foundation/str.h"
#include "foundation/udp_socket.h"
#include "server/call_port/port_table.h"
#include "server/codecs/confmix.h"
#include "tests/server/call_port_wipe.h"
#include "server/call_port/signalling_standin.h"
#include "server/media/media_standin.h"
#include "server/media/media_timeouts.h"
#include "server/media/rtp_destination.h"
#include "server/media_files_standin.h"
#include "server/access_list.h"
#include "server/media/rtp_stream.h"
#include "bus/post_configuration.h"
#include "bus/setting_names.h"
#include "server/core/server_settings.h"
#include "tests/support/test_util.h"

namespace media_test {

inline str s(const char* text) { return str(text); }
inline std::string t(const str& text) { return to_std(text); }

struct datagram_record {
  int32_t port;
  int kind;
  std::string data;
};

inline std::vector<datagram_record>& datagrams() {
  static std::vector<datagram_record> records;
  return records;
}
inline std::vector<std::string>& up_posts() {
  static std::vector<std::string> records;
  return records;
}
// The legs in use that have been hung up, by port index, with the reason
// word of their hang-up.
inline std::vector<std::pair<int32_t, std::string>> hangups() {
  std::vector<std::pair<int32_t, std::string>> out;
  for (int32_t index = 0; index < call_port_count; ++index) {
    const call_port* leg = call_port_at(index);
    if (!leg->is_free() && leg->hangup_sent) out.push_back({index, t(leg->end_reason)});
  }
  return out;
}
struct file_request_record {
  int kind;
  std::string file;
  bool flag;
};
inline std::vector<file_request_record>& file_requests() {
  static std::vector<file_request_record> records;
  return records;
}
// Sets one setting of the server's copy through its message handler; the
// caller holds srv_run_mutex (the fixture does).
inline void put_setting(int index, const str& value) {
  str message = build_setting(str(setting_names[index]), value);
  int32_t kind = 0;
  str payload;
  soap_next_tlv(message, kind, payload);
  soap_setting(payload);
}

// A socket bound to 127.0.0.1 on a free port.
inline bool open_loopback(udp_socket& socket) { return socket.open(0, address_of("127.0.0.1"), true); }

inline ip_endpoint endpoint_of(const udp_socket& socket) {
  return ip_endpoint(address_of("127.0.0.1"), socket.local_port());
}

// The next datagram waiting on the socket, empty when none came.
inline str receive_now(udp_socket& socket) {
  str data;
  ip_endpoint source;
  for (int tries = 0; tries < 200; ++tries) {
    if (socket.receive(data, source) && !data.empty()) return data;
    usleep(1000);
  }
  return str();
}

// Nothing waiting on the socket.
inline bool nothing_waiting(udp_socket& socket) {
  str data;
  ip_endpoint source;
  return !socket.receive(data, source) || data.empty();
}

class media_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_run_mutex.lock("media_fixture", 1);
    datagrams().clear();
    up_posts().clear();
    file_requests().clear();
    on_media_datagram = [](int32_t port, int kind, const str& data, const ip_endpoint&) {
      datagrams().push_back({port, kind, t(data)});
    };
    saved_out_post_observer_ = out_post_observer;
    out_post_observer = [](const str& message) { up_posts().push_back(t(message)); };
    on_file_writer_request = [](int kind, const str& file, bool flag) {
      file_requests().push_back({kind, t(file), flag});
    };
  }

  void TearDown() override {
    for (int32_t index = 0; index < call_port_count; ++index)
      if (!call_port_at(index)->is_free()) wipe_call_port(index);
    callid_ports.clear();
    conference_mixers.clear();
    rtp_streams.clear();
    multicast_sockets4.clear();
    multicast_sockets6.clear();
    on_media_datagram = nullptr;
    // Put back what the test program observes with (posted_messages.h).
    out_post_observer = saved_out_post_observer_;
    on_file_writer_request = nullptr;
    access_lists_clear();
    srv_run_mutex.unlock("media_fixture", 2);
  }

  void (*saved_out_post_observer_)(const str&) = nullptr;

  // A leg in use at the index under the Call-ID.
  call_port& make_leg(int32_t index, const char* call_id) {
    call_port& leg = *call_port_at(index);
    leg.port_index = index;
    leg.call_id = s(call_id);
    callid_ports.emplace(leg.call_id, index);
    return leg;
  }

};

// The kind and the inner fields of a whole message, as (tag, value) pairs.
struct parsed_message {
  int32_t kind = -1;
  std::vector<std::pair<int32_t, std::string>> fields;
};
inline parsed_message parse_message(const str& message) {
  parsed_message out;
  str rest = message;
  str payload;
  if (!soap_next_tlv(rest, out.kind, payload)) return out;
  EXPECT_TRUE(rest.empty()) << "one outer field";
  int32_t tag = 0;
  str value;
  while (soap_next_tlv(payload, tag, value)) out.fields.push_back({tag, t(value)});
  return out;
}

}  // namespace media_test
