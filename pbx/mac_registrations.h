// Phones registered by their MAC address without an account, while the
// provisioning knows that MAC: kept in memory with an expiry, and told to
// fetch their configuration again (check-sync) when asked.
//
// The map owns its records; an entry lives until its timer runs out, and the
// timer callback erases it. Control side only (ctrl_run_mutex held; the
// expiry runs on the callback thread).
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"
#include "foundation/timer.h"

struct mac_registration {
  str user_agent;
  str call_id;   // of the device's REGISTER
  str address;   // source address, brackets for IPv6, no port
  timer expiry;  // on ctrl_timer_queue
};

// By MAC text as the device wrote it in its From (12 hex digits).
extern std::map<str, mac_registration> mac_registrations;

// Arms or re-arms the entry's expiry: mac_registration_expired(mac) after
// the given seconds.
void arm_mac_registration_expiry(mac_registration& entry, const str& mac, uint32_t seconds);
void mac_registration_expired(const str& mac);
// Posts a NOTIFY (kind 53) in the device's registration dialog whose Event
// the check-sync script chooses from its user agent.
void send_check_sync(const mac_registration& entry);
// send_check_sync for the device registered under that MAC; false when none.
bool check_sync_device(const str& mac);
bool is_provisional_device(const str& mac);
