#include "pbx/soap/trunks.h"

#include <vector>

#include "bus/soap_message.h"
#include "crypto/certificate.h"
#include "db/schema/names.h"
#include "db/schema/tables.h"
#include "db/settings/registry.h"
#include "foundation/log.h"
#include "foundation/str_util.h"
#include "mail/notification_standin.h"
#include "server/access_list.h"

using namespace trunk_msg;

uint32_t rtp_timeout_notifications = 0;
uint32_t call_timeout_notifications = 0;

void process_trusted_address(const str& payload) {
  ip_endpoint endpoint;
  int32_t bits = 0, list = 0, duration = 0;
  str comment;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_address: endpoint.address = value; break;
      case tag_prefix_bits: bits = value.to_int(); break;
      case tag_port: endpoint.port = value.to_int(); break;
      case tag_access_list: list = value.to_int(); break;
      case tag_max_duration: duration = value.to_int(); break;
      case tag_comment: comment = value; break;
      default: break;
    }
  }
  const int32_t n = endpoint.address.length();
  if ((n != 4 && n != 16) || bits <= 0 || bits > 8 * n + 16 ||
      (list != access_sip_udp && list != access_sip_tcp)) {
    // A malformed entry could open far more than the trunk's addresses: a
    // missing prefix length would read as 0 bits, which covers everyone.
    if (should_log(log_cat_trunk, 2))
      log_add_message_global(log_cat_trunk, 2, 0,
                             str::format("Trusted address ignored: %d address bytes, %d bits, list %d",
                                         fmt_int(n), fmt_int(bits), fmt_int(list)),
                             empty_str);
    return;
  }
  access_list_add(endpoint, bits, true, list, duration, comment);
}

void soap_admin_email(const str& payload) {
  str subject, body, attachment, type;
  int32_t domain = 0;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_subject: subject = value; break;
      case tag_body: body = value; break;
      case tag_attachment: attachment = value; break;
      case tag_record_type: type = value; break;
      case tag_domain_id: domain = value.to_int(); break;
      default: break;
    }
  }
  // Only the notification settings name a notification type.
  if (!type.left(6).equals_nocase_cstring("email_")) return;
  const int setting = find_registry_index(type);
  if (setting == registry_no_index) return;
  send_system_notification(domain, setting, subject, body, attachment);
  if (setting == reg_email_rtp_timeout) ++rtp_timeout_notifications;
  if (setting == reg_email_call_timeout) ++call_timeout_notifications;
}

void process_rejected_certificate(const str& payload) {
  str subject, type, text;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_subject: subject = value; break;
      case tag_record_type: type = value; break;
      case tag_certificate: text = value; break;
      default: break;
    }
  }
  if (certificates.find2(col_certificates_subject, subject, col_certificates_type, type) > 0) return;
  // The list is for manual approval: a text that holds no certificate would
  // only show up there as an entry nobody can approve.
  const std::vector<str> blocks =
      pem_blocks(text, str("BEGIN CERTIFICATE"), str("END CERTIFICATE"));
  if (blocks.empty() || blocks.front().empty()) {
    if (should_log(log_cat_tls, 4))
      log_add_message_global(log_cat_tls, 4, 0,
                             str::format("Rejected certificate for %s is not a PEM certificate",
                                         fmt_str(subject)),
                             empty_str);
    return;
  }
  if (should_log(log_cat_tls, 6))
    log_add_message_global(
        log_cat_tls, 6, 0,
        str::format("Adding rejected certificate for %s to the certificate list for manual approval",
                    fmt_str(subject)),
        empty_str);
  const int32_t row = certificates.create_row(false);
  certificates.set(row, col_certificates_public, text, false, true);
  certificates.set(row, col_certificates_subject, subject, false, true);
  certificates.set(row, col_certificates_type, type, true, true);
}

namespace {

struct trunk_status_message {
  int32_t trunk = 0;
  str packet;
  str detail;
  str metrics;
  std::vector<str> addresses;  // in arrival order
};

trunk_status_message read_trunk_status(const str& payload) {
  trunk_status_message m;
  str rest = payload;
  int32_t tag;
  str value;
  while (soap_next_tlv(rest, tag, value)) {
    switch (tag) {
      case tag_trunk: m.trunk = value.to_int(); break;
      case tag_packet: m.packet = value; break;
      case tag_detail: m.detail = value; break;
      case tag_comment: m.metrics = value; break;
      case tag_address: m.addresses.push_back(value); break;
      default: break;
    }
  }
  return m;
}

void log_trunk_change(int32_t domain, const str& change) {
  const str line = str::format("Trunk status %s", fmt_str(change));
  if (should_log(log_cat_trunk, 2)) log_add_message_global(log_cat_trunk, 2, domain, line, empty_str);
  if (domain > 0 && should_log_domain(log_cat_trunk, 2, domain))
    log_add_message_domain(log_cat_trunk, 2, domain, line, empty_str);
}

}  // namespace

void process_trunk_status(const str& payload) {
  const trunk_status_message m = read_trunk_status(payload);
  const int32_t id = m.trunk;
  if (id <= 0 || !trunks.row_exists(id)) return;
  const str send_email = trunks.get(id, col_trunks_send_email);
  const str status = trunks.get(id, col_trunks_status);
  const str name = trunks.get(id, col_trunks_name);
  const int32_t domain = trunks.get(id, col_trunks_domain).to_int();
  const str addresses = join_vector(m.addresses, ' ');
  if (m.packet == status) {
    if (m.detail != trunks.get(id, col_trunks_minor))
      trunks.set(id, col_trunks_minor, m.detail, true, false);
    if (addresses != trunks.get(id, col_trunks_staadr))
      trunks.set(id, col_trunks_staadr, addresses, true, false);
  } else {
    str change;
    if (!m.packet.empty()) {
      change = m.detail.empty()
                   ? str::format("%s (%d) changed to \"%s\"", fmt_str(name), fmt_int(id),
                                 fmt_str(m.packet))
                   : str::format("%s (%d) changed to \"%s\" (%s)", fmt_str(name), fmt_int(id),
                                 fmt_str(m.packet), fmt_str(m.detail));
      log_trunk_change(domain, change);
      trunks.set(id, col_trunks_status, m.packet, false, false);
    }
    trunks.set(id, col_trunks_minor, m.detail, false, false);
    trunks.set(id, col_trunks_staadr, addresses, true, false);
    if (send_email.equals_cstring("true") || send_email.equals_cstring("all")) {
      const str body = str::format("Trunk %s. This is a notification email. Do not reply.",
                                   fmt_str(change));
      send_system_notification(domain, reg_email_trunk_change,
                               str::format("Status change on trunk %s", fmt_str(name)),
                               wrap_lines(body, 72), str());
    }
  }
  if (!m.metrics.empty() &&
      (send_email.equals_cstring("metrics") || send_email.equals_cstring("all")))
    send_system_notification(domain, reg_email_trunk_change,
                             str::format("Registration Metrics for trunk %s", fmt_str(name)),
                             m.metrics, str());
}
