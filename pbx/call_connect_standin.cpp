// Stand-in until the call control's connection of legs exists: the three
// steps the ringing code relies on, nothing more.
#include "pbx/call_connect.h"

#include "bus/post_media.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "pbx/soap/dialog_state.h"
#include "pbx/soap/media.h"

namespace {

void answer(const str& port) {
  int32_t leg = port.empty() ? 0 : legs.find(col_legs_id, port);
  post_dialog_state_set(leg, port, str(), false, false, false, str(), 200, str("Ok"), false, str());
}

}  // namespace

void connect_call_ports(const str& a, const str& b, bool answered) {
  post_set_mohfile(b, str(), str(), 0, -512);
  post_set_mohfile(a, str(), str(), 0, -512);
  if (answered) {
    answer(b);
    answer(a);
  }
  post_connect_calls(b, a);
}
