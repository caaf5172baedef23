// What the deletion stand-ins were asked to do during a test: the files and
// trunks posted for deletion to the server side and the host names whose
// certificates were dropped, in order.
//
// A deletion_recorder installs itself in the stand-ins' observer hooks for
// its lifetime and removes itself again; one at a time, on the test's
// thread. Header-only, for tests alone.
#pragma once

#include <cstdint>
#include <vector>

#include "bus/post_media.h"
#include "bus/post_trunk.h"
#include "foundation/str.h"
#include "scripting/acme_delete_standin.h"

struct posted_file_deletion {
  int32_t domain;
  str file;
};

class deletion_recorder {
 public:
  deletion_recorder() {
    clear();
    on_post_delete_file = [](int32_t domain, const str& file) {
      files().push_back({domain, file});
    };
    on_post_delete_trunk = [](const str& trunk_id) { trunks().push_back(trunk_id); };
    on_acme_domain_delete = [](const std::vector<str>& names) {
      dropped_names().insert(dropped_names().end(), names.begin(), names.end());
    };
  }
  ~deletion_recorder() {
    on_post_delete_file = nullptr;
    on_post_delete_trunk = nullptr;
    on_acme_domain_delete = nullptr;
    clear();
  }
  deletion_recorder(const deletion_recorder&) = delete;
  deletion_recorder& operator=(const deletion_recorder&) = delete;

  static void clear() {
    files().clear();
    trunks().clear();
    dropped_names().clear();
  }

  static std::vector<posted_file_deletion>& files() {
    static std::vector<posted_file_deletion> v;
    return v;
  }
  static std::vector<str>& trunks() {
    static std::vector<str> v;
    return v;
  }
  static std::vector<str>& dropped_names() {
    static std::vector<str> v;
    return v;
  }
};
