// Whether a log line shows a secret the way a careless line would: its hex
// in full (either case), or summarised as its first and last four bytes
// around ".." as the step lines render longer data. Matching whole
// summaries keeps chance hits on other hex data out.
// Header-only, for tests.
#pragma once

#include <cctype>
#include <string>

#include "foundation/str.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace secret_in_log {

inline std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

inline bool shows(const std::string& line, const str& secret) {
  if (secret.empty()) return false;
  const std::string whole = python_peer::to_hex(to_std(secret));
  std::string forms[4] = {whole, upper(whole), "", ""};
  if (secret.length() > 8) {
    forms[2] = python_peer::to_hex(to_std(secret.left(4))) + ".." + python_peer::to_hex(to_std(secret.right(4)));
    forms[3] = upper(forms[2]);
  }
  for (const std::string& form : forms)
    if (!form.empty() && line.find(form) != std::string::npos) return true;
  return false;
}

}  // namespace secret_in_log
