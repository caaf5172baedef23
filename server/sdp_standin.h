// sdp: one session description.
//
// Stand-in until the SDP model exists: it keeps the text it was built from
// and writes that text back unchanged, with or without crypto attributes.
// A plain value; used under srv_run_mutex.
#pragma once

#include "foundation/str.h"

class sdp {
 public:
  sdp() = default;
  explicit sdp(const str& text) : text_(text) {}

  // The description as packet text; `with_crypto` selects crypto attributes.
  str write(bool with_crypto) const;

 private:
  str text_;
};
