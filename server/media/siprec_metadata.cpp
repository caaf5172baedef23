#include "server/media/siprec_metadata.h"

#include <set>

#include "foundation/clock.h"
#include "server/call_port/port_table.h"

namespace {

// "    <tag>value</tag>\n", the value escaped; nothing for an empty value.
void optional_line(str& out, const char* tag, const str& value) {
  if (value.empty()) return;
  out += str::format("    <%s>%m</%s>\n", fmt_cstring(tag), fmt_str(value), fmt_cstring(tag));
}

// The association times of a group or an association element.
str association_times(const str& associate_time, const str& disassociate_time) {
  str out;
  optional_line(out, "associate-time", associate_time);
  optional_line(out, "disassociate-time", disassociate_time);
  return out;
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void civil_from_days(int64_t days, int32_t& year, int32_t& month, int32_t& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  day = static_cast<int32_t>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  month = static_cast<int32_t>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  year = static_cast<int32_t>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

str rs_time(uint32_t seconds) {
  int32_t year = 0, month = 0, day = 0;
  civil_from_days(seconds / 86400, year, month, day);
  const uint32_t in_day = seconds % 86400;
  return str::format("%04d-%02d-%02dT%02d:%02d:%02dZ", fmt_int(year), fmt_int(month), fmt_int(day),
                     fmt_int(static_cast<int>(in_day / 3600)), fmt_int(static_cast<int>(in_day / 60 % 60)),
                     fmt_int(static_cast<int>(in_day % 60)));
}

str rs_group::to_xml() const {
  return str::format("  <group group_id=\"%m\">\n%s  </group>\n", fmt_str(group_id),
                     fmt_str(association_times(associate_time, disassociate_time)));
}

str rs_session::to_xml() const {
  str inner;
  for (const str& id : sip_session_ids) inner += str::format("    <sipSessionID>%m</sipSessionID>\n", fmt_str(id));
  for (const str& reason : reasons) inner += str::format("    <reason>%m</reason>\n", fmt_str(reason));
  optional_line(inner, "group-ref", group_ref);
  optional_line(inner, "start-time", start_time);
  optional_line(inner, "stop-time", stop_time);
  return str::format("  <session session_id=\"%m\">\n%s  </session>\n", fmt_str(session_id), fmt_str(inner));
}

str rs_participant::to_xml() const {
  str inner;
  for (const rs_name_id& name_id : name_ids)
    inner += str::format("    <nameID aor=\"%m\"><name>%m</name></nameID>\n", fmt_str(name_id.aor),
                         fmt_str(name_id.name));
  return str::format("  <participant participant_id=\"%m\">\n%s  </participant>\n", fmt_str(participant_id),
                     fmt_str(inner));
}

str rs_stream::to_xml() const {
  str inner;
  optional_line(inner, "label", label);
  return str::format("  <stream stream_id=\"%m\" session_id=\"%m\">\n%s  </stream>\n", fmt_str(stream_id),
                     fmt_str(session_id), fmt_str(inner));
}

str rs_session_recording_assoc::to_xml() const {
  return str::format("  <sessionrecordingassoc session_id=\"%m\">\n%s  </sessionrecordingassoc>\n",
                     fmt_str(session_id), fmt_str(association_times(associate_time, disassociate_time)));
}

str rs_participant_session_assoc::to_xml() const {
  return str::format(
      "  <participantsessionassoc participant_id=\"%m\" session_id=\"%m\">\n%s  </participantsessionassoc>\n",
      fmt_str(participant_id), fmt_str(session_id), fmt_str(association_times(associate_time, disassociate_time)));
}

str rs_participant_stream_assoc::to_xml() const {
  str inner;
  for (const str& stream : send) inner += str::format("    <send>%m</send>\n", fmt_str(stream));
  for (const str& stream : recv) inner += str::format("    <recv>%m</recv>\n", fmt_str(stream));
  return str::format("  <participantstreamassoc participant_id=\"%m\">\n%s  </participantstreamassoc>\n",
                     fmt_str(participant_id), fmt_str(inner));
}

str rs_metadata::to_xml() const {
  str body;
  if (!start_time.empty()) body += str::format("  <start-time>%m</start-time>\n", fmt_str(start_time));
  if (!end_time.empty()) body += str::format("  <end-time>%m</end-time>\n", fmt_str(end_time));
  for (const rs_group& group : groups) body += group.to_xml();
  body += session.to_xml();
  for (const rs_participant& participant : participants) body += participant.to_xml();
  for (const rs_stream& stream : streams) body += stream.to_xml();
  for (const auto& assoc : session_recording_assocs) body += assoc.to_xml();
  for (const auto& assoc : participant_session_assocs) body += assoc.to_xml();
  for (const auto& assoc : participant_stream_assocs) body += assoc.to_xml();
  return str::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<recording xmlns=\"urn:ietf:params:xml:ns:recording:1\">\n"
      "  <datamode>complete</datamode>\n%s</recording>",
      fmt_str(body));
}

void rs_metadata::clear() { *this = rs_metadata(); }

void fill_recording_metadata(rs_metadata& metadata, const str& call_id, int32_t recorded_index) {
  metadata.start_time = rs_time(static_cast<uint32_t>(now_ms() / 1000));
  metadata.session.session_id = call_id;
  call_port* recorded = call_port_at(recorded_index);
  if (recorded == nullptr) return;
  std::set<int32_t> legs = recorded->rtp_destinations;
  legs.insert(recorded_index);
  for (int32_t index : legs) {
    call_port* leg = call_port_at(index);
    if (leg == nullptr || leg->is_free()) continue;
    rs_participant participant;
    participant.participant_id = leg->call_id;
    participant.name_ids.push_back({leg->remote_party.get_uri().to_string(), leg->remote_party.get_display_name()});
    metadata.participants.push_back(participant);
  }
}
