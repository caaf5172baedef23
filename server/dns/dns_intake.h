// The control side's intake of DNS answers: the server side's answers to
// the control-side clients (up kind 24) are written by the handler of that
// kind, on the callback thread, into one of a pair of connected UDP sockets
// on 127.0.0.1; the control thread's poll loop, which serves the clients'
// connections, reads them from the other socket and hands each to the
// client waiting for it. A one-byte datagram on the same pair ("X", sent by
// the SIP transmission after it opened an outgoing connection) only ends
// the control thread's wait in poll.
//
// The client token of a question names its client: "email KEY" (an SMTP
// client connection), "imap N" (an IMAP client by number), "wc KEY" (a web
// client connection), "pc KEY" (a plain TCP client connection); KEY is the
// token from its second word on, blanks and all. The clients live above
// this layer: their result operations are hooks that start-up installs.
// An answer for a kind or a client that is not there is dropped without a
// log line.
//
// Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"
#include "foundation/udp_socket.h"

extern udp_socket dns_loopback_in;   // polled by the control loop; destination dns_loopback_out
extern udp_socket dns_loopback_out;  // written by the kind 24 handler; destination dns_loopback_in

// Opens both sockets on 127.0.0.1 with ports the host picks and points
// each at the other; failures are logged by the socket layer.
void open_loopback_sockets();

// Handler of kind 24: sends its payload unchanged as one datagram on
// dns_loopback_out.
void process_dns_result(const str& payload);

// One datagram read from dns_loopback_in (the caller has checked that it
// came from dns_loopback_out): finds the client and hands it the answer.
void dns_response_input(const str& data);

// The clients' result operations, null until start-up installs them. Each
// finds its client by the key (number) and returns whether one was there.
extern bool (*email_dns_result_hook)(const str& key, const str& type, const str& name, const str& result);
extern bool (*imap_dns_result_hook)(int32_t number, const str& type, const str& result);
extern bool (*webclient_dns_result_hook)(const str& key, const str& type, const str& name, const str& result);
extern bool (*plain_client_dns_result_hook)(const str& key, const str& type, const str& name,
                                            const str& result);
