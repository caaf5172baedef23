// TCP server connections of the HTTP server: one http_request per accepted
// connection (HTTP, HTTPS, SIP over TCP or TLS, LDAP, CSTA, FTP, WebSocket or
// tunnel traffic), kept in connection_table under its id.
//
// This version holds the connection state that the control loop and
// connection acceptance work on; the protocol handling joins it with the
// HTTP server. Control side only: the control thread and the callback
// thread (idle timers), with ctrl_run_mutex held.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "foundation/tcp_socket.h"
#include "foundation/timer.h"
#include "server/audio/wav_stream.h"

struct bound_port;

// The connection's TLS state as acceptance and the loop use it.
struct connection_tls {
  bool session_cache = false;  // store sessions of full handshakes, resume them
  void set_session_cache(bool on) { session_cache = on; }
};

// Lengthens the cached TLS session of the connection to the setting
// tls_session_duration. No session is kept for these connections yet, so
// nothing changes; tests observe the calls through
// tls_session_refresh_observer, null in the program.
void tls_session_refresh(connection_tls& state);
extern void (*tls_session_refresh_observer)(connection_tls& state);

struct http_request {
  uint32_t id = 0;
  bool tls_on = false;
  int32_t protocol = 0;  // the listener kind; 6 for connections without idle timer
  tcp_socket socket;
  connection_tls tls;
  int32_t idle_timeout_ms = 60000;
  timer idle_timer;  // removes the connection when it runs
  // A refused peer's connection held open until its idle timer ends it: the
  // deadline is fixed at acceptance, nothing raises or re-arms it.
  bool held = false;
  bool close_after_response = false;
  int32_t streamed_file = -1;   // descriptor of a file sent in pieces
  bool streamed_audio = false;  // a wav file is being sent in pieces
  wav_file wav;                 // the audio file streamed as 16-bit PCM
  bool slowed_down = false;
  str input;  // received bytes not yet handled
  int32_t user_id = 0;  // the account logged in on a WebSocket connection, 0 for none
  str push_token;       // the push token an app announced on its WebSocket connection

  // Accepts the listener's pending connection into socket; on failure the
  // socket has no descriptor.
  void accept_from(const bound_port& listener);
  // Appends text to the connection's output.
  void send(const str& text);
};

extern std::map<uint32_t, http_request> connection_table;

// Input of one read, with the pass time (monotonic ns). A SIP connection's
// input goes to the SIP intake; other input from a peer that the access
// lists refuse for the connection's access kind is dropped.
void on_input(http_request& connection, const str& data, uint64_t now);

// Removes the connection with its protocol's clean-up; an unknown id is
// ignored.
void remove_tcp_connection(uint32_t id);

// Sets the idle time-out to ms when forced or when ms is larger, then
// re-arms the idle timer with the time-out. Nothing for protocol 6 or for a
// held connection.
void set_connection_timeout(http_request& connection, int32_t ms, bool forced);

// Raises a connection's idle time-out to seconds (never lowers it) and
// re-arms its idle timer; 0 keeps the time-out and only re-arms.
void set_idle_timeout(http_request& connection, int32_t seconds);
void restart_idle_timer(http_request& connection);

// Answers with the head of the WAV file opened in the connection's wav_file
// (wav_stream_open) and starts streaming its body; attachment names the
// file for download when not empty.
void send_wav(http_request& connection, const str& attachment = str());

// Writes queued output unless the connection is slowed down.
void flush_connection(http_request& connection);
// Queues the next piece of a streamed file or audio; true when it did. An
// audio file that turns out shorter than its head announced ends the
// connection once what was read has gone out.
bool refill_output(http_request& connection);
bool is_slowed_down(const http_request& connection);
