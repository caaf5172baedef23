// The server fixture for the call-leg tests, which run before the tests of
// the server core: the observers that other test files install once at
// start-up are put back afterwards instead of being left null.
#pragma once

#include "bus/soap_queues.h"
#include "server/standin_observer_standin.h"
#include "server/transport/send_path.h"
#include "tests/server/server_standins.h"

class leg_fixture : public server_test::server_fixture {
 protected:
  void SetUp() override {
    saved_up_ = out_post_observer;
    saved_standin_ = standin_observer;
    saved_send_ = send_packet_observer;
    server_fixture::SetUp();
  }
  void TearDown() override {
    server_fixture::TearDown();
    out_post_observer = saved_up_;
    standin_observer = saved_standin_;
    send_packet_observer = saved_send_;
  }

 private:
  decltype(out_post_observer) saved_up_ = nullptr;
  decltype(standin_observer) saved_standin_ = nullptr;
  decltype(send_packet_observer) saved_send_ = nullptr;
};
