// tellmar-setup: prepares a working directory for `tellmar --dir DIR`
// without the web interface. One action per run on DIR's table database,
// through the same operations the administration interfaces use:
//
//   settings [--address IP] [--sip-port N] [--tls-port N] [--rtp-ports LOW-HIGH]
//            [--http-port N] [--https-port N]
//   domain NAME [ALIAS...]
//   extension DOMAIN NUMBER [PASSWORD]
//   trunk DOMAIN NAME --carrier HOST[:PORT] [--user U] [--password P] [--register] [--did EXT]
//   dialplan DOMAIN PREFIX TRUNK
//
// The database is opened as the server's start-up opens it (a first run in
// an empty directory makes the settings file and its key material), the
// action is applied, and every row and the settings file are on disk before
// the run ends. The server must not be running on DIR meanwhile: it keeps
// its own copy of the tables and would not see the changes.
//
// An extension without PASSWORD gets 16 characters from the secure random
// source, appended as "NUMBER@DOMAIN PASSWORD" to DIR/accounts.txt (mode
// 0600); such a password is never printed.
//
// Runs on one thread that owns the whole process for the run (it takes
// ctrl_run_mutex); the working directory is DIR during the run and the
// caller's again afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Exit statuses of the program.
constexpr int setup_done = 0;
constexpr int setup_refused = 1;  // one line on standard error says why
constexpr int setup_misused = 2;  // the line and the usage text

// The file the drawn passwords go to, inside DIR.
extern const char setup_accounts_file[];

// One run: words are the command line after the program name (DIR ACTION
// ARGS...). What the program prints goes to out (standard output) and err
// (standard error); the answer is the exit status. Nothing is written when
// the words are refused for their form (status 2) or a value is out of
// range (status 1) before the database is opened.
int run_setup(const std::vector<std::string>& words, std::string& out, std::string& err);

std::string setup_usage_text();

// The extension action's work on a database already open, for a program
// that makes many extensions in one process (the run above opens and saves
// the whole database each time): the account NUMBER in the domain (row id),
// its settings row and its SIP password, saved as the tables save. False
// with why = "exists" (the number is taken), "number" (not a valid number)
// or the password setting's refusal; the account stays made in the last
// case. The caller holds ctrl_run_mutex.
bool setup_add_extension(int32_t domain, const std::string& number, const std::string& password, std::string& why);
