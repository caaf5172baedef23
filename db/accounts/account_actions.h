// The extension log (a per-account audit trail of changes made from outside,
// kept for one week) and the account actions of the administrator's account
// list: disable, enable, and reboot the registered phones.
//
// No state of its own: the log lives in the on-disk table `extlog`. Control
// side only, with ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

struct web_session;

constexpr uint64_t extlog_retention_ms = 604800ull * 1000;  // 7 days

// Adds the entry; the session gives the address ("ipadr") and the login name
// ("login_name"), an empty session gives empty ones.
void extlog_add(int32_t account, const web_session& session, const str& text);
// Removes the account's entries older than the retention, oldest first.
void extlog_prune(int32_t account, uint64_t now_ms);

void disable_account(int32_t account);
void enable_account(int32_t account);
void reboot_account_phones(int32_t account);

// One line to the system log and, for a domain above 0, to the domain's log.
void log_account_line(int category, int level, int32_t domain, const str& text);
