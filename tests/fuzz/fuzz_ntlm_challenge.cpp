// NTLM challenge messages from a server (mail, web and SIP peers): the
// parse ends on any bytes, takes nothing longer than the message, and an
// answer can always be built from what it understood.
#include <cstdint>
#include <cstdlib>

#include "crypto/ntlm.h"
#include "foundation/encoding.h"
#include "foundation/str.h"

namespace {

void check_answer(ntlm_context& context, int32_t input_length) {
  const int32_t most = input_length;
  if (context.server_challenge.length() != 8) abort();
  for (const str* field : {&context.domain, &context.target_info, &context.netbios_domain,
                           &context.netbios_computer, &context.dns_domain, &context.dns_computer,
                           &context.timestamp})
    if (field->length() > most) abort();
  const str answer = base64_decode(ntlm_authenticate_message(context, str("dom\\user"), str("password")));
  if (answer.length() < 64 || answer.left(8) != str("NTLMSSP\0", 8) || answer.at(8) != 3) abort();
  // The NT response is a 16-byte proof and a blob of at least 28 bytes.
  const int32_t nt_length = answer.at(20) | answer.at(21) << 8;
  if (nt_length < 16 + 28) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const str bytes(data, static_cast<int32_t>(size));
  // As the raw message a peer sent, and as the text of its header.
  ntlm_context raw(base64_encode(bytes, 0), 0);
  if (raw.valid) check_answer(raw, bytes.length());
  ntlm_context text(bytes, 0);
  if (text.valid) check_answer(text, bytes.length());
  return 0;
}
