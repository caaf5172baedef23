// The catalogue of message kinds and the shared tag numbers, checked against
// the lists the two halves are built from.
#include "bus/soap_tags.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(SoapKinds, CatalogueHasEachKindOnceInEachDirection) {
  std::set<int32_t> down, up;
  for (int i = 0; i < soap_kind_catalogue_size; i++) {
    const soap_kind_row& row = soap_kind_catalogue[i];
    SCOPED_TRACE(row.kind);
    ASSERT_GE(row.kind, 0);
    ASSERT_LE(row.kind, 87);
    EXPECT_TRUE((row.direction == soap_down ? down : up).insert(row.kind).second) << "listed twice";
    EXPECT_NE(row.message[0], '\0');
  }
  EXPECT_EQ(down.size(), 56u);
  EXPECT_EQ(up.size(), 30u);
  for (int32_t kind : down) {
    if (kind == soap_kind_add_fax_page) continue;
    EXPECT_EQ(up.count(kind), 0u) << kind << " both ways";
  }
  EXPECT_EQ(up.count(soap_kind_fax_progress), 1u);
}

TEST(SoapKinds, DirectionLookups) {
  struct row {
    int32_t kind;
    bool down;
    bool up;
  } const cases[] = {
      {soap_kind_pcap_sip_packet, true, false}, {soap_kind_admin_email, false, true},
      {soap_kind_setting, true, false},         {soap_kind_call_response, false, true},
      {soap_kind_add_fax_page, true, true},     {27, false, false},
      {28, false, false},                       {29, false, false},
      {88, false, false},                       {255, false, false},
      {-1, false, false},                       {256, false, false},
      {soap_kind_end_conf_recording, true, false}, {soap_kind_sip_transmit, false, true},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(soap_kind_goes_down(c.kind), c.down);
    EXPECT_EQ(soap_kind_goes_up(c.kind), c.up);
  }
}

TEST(SoapKinds, SharedTagNumbers) {
  const std::pair<int32_t, int32_t> tags[] = {
      {soap_tag_call_id, 19},      {soap_tag_address, 4},         {soap_tag_port, 101},
      {soap_tag_source, 134},      {soap_tag_destination, 45},    {soap_tag_domain_id, 43},
      {soap_tag_port_index, 64},   {soap_tag_max_duration, 48},   {soap_tag_name, 85},
      {soap_tag_value, 159},       {soap_tag_body, 15},           {soap_tag_from, 57},
      {soap_tag_to, 144},          {soap_tag_transport, 145},     {soap_tag_trunk, 146},
      {soap_tag_connection, 132},  {soap_tag_connection_name, 66}, {soap_tag_packet, 73},
      {soap_tag_record_type, 149}, {soap_tag_user_name, 153},     {soap_tag_password, 95},
      {soap_tag_code, 26},         {soap_tag_reason, 51},         {soap_tag_cseq, 36},
      {soap_tag_expires, 50},      {soap_tag_add_listener, 2},    {soap_tag_remove_listener, 139},
      {soap_tag_prompt_list, 99},  {soap_tag_end_notice, 98},     {soap_tag_loop, 100},
      {soap_tag_cache, 16},        {soap_tag_domain_name, 6},
  };
  for (const auto& [constant, number] : tags) EXPECT_EQ(constant, number);
}

}  // namespace
