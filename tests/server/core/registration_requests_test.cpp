#include "server/core/registration_requests.h"

#include <gtest/gtest.h>

#include "bus/post_in_dialog.h"
#include "bus/soap_message.h"
#include "server/registrar/publishers.h"
#include "tests/server/core/dialog_fixture.h"

namespace {

using RegistrationRequests = DialogFixture;

TEST_F(RegistrationRequests, NotifyGoesToTheRegistration) {
  registration("reg-1@phone");
  kadmel_dispatch(build_send_notify(str("reg-1@phone"), str("check-sync"), str("text/plain"), str("x")));
  ASSERT_EQ(registrar_targets(), std::vector<std::string>{"reg-1"});
  sip_message& notify = records().registrar_sent[0];
  EXPECT_EQ(raw_text(notify.method), "NOTIFY");
  EXPECT_EQ(raw_text(notify.get_header(str("Event"), str("o"))), "check-sync");
  ASSERT_EQ(notify.bodies.size(), 1u);
  EXPECT_EQ(raw_text(notify.bodies[0].content_type), "text/plain");
  EXPECT_EQ(raw_text(notify.bodies[0].texts[0]), "x");
}

TEST_F(RegistrationRequests, MessageGoesOnceToEachKnownRegistration) {
  registration("r1");
  registration("r3");
  str message = build_send_message({str("r3"), str("r2"), str("r1")}, str("MESSAGE"), str("<sip:a@x>"),
                                   str("<sip:b@x>"), str("im-1"), str("text/plain"), str("hi"),
                                   {{str("Subject"), str("s")}});
  // A repeated registration counts once; a later header of one name wins.
  str payload;
  {
    str rest = message;
    int32_t kind = 0;
    soap_next_tlv(rest, kind, payload);
  }
  payload += soap_tlv(64, str("r1"));
  payload += soap_tlv(89, soap_tlv(85, str("Subject")) + soap_tlv(159, str("t")));
  kadmel_dispatch(soap_tlv(52, payload));
  ASSERT_EQ(registrar_targets(), (std::vector<std::string>{"r1", "r3"}));
  for (sip_message& m : records().registrar_sent) {
    EXPECT_EQ(raw_text(m.method), "MESSAGE");
    EXPECT_EQ(raw_text(m.to.get_uri().to_string()), "sip:b@x");
    EXPECT_EQ(raw_text(m.from.get_uri().to_string()), "sip:a@x");
    EXPECT_EQ(raw_text(m.call_id), "im-1");
    EXPECT_EQ(raw_text(m.get_header(str("Subject"), str())), "t");
    ASSERT_EQ(m.bodies.size(), 1u);
    EXPECT_EQ(raw_text(m.bodies[0].texts[0]), "hi");
  }
  EXPECT_TRUE(logged("Send Message: Did not find call-id im-1", log_cat_general, 8));
  EXPECT_EQ(log.count(), 1u);
}

TEST_F(RegistrationRequests, RegistrationCredentialsForceTheNextDigestCheck) {
  reg_instance& r = registration("reg-1@phone");
  r.auth_countdown = 100;
  r.credentials = {{str("old"), str("old")}};
  kadmel_dispatch(build_set_registration_credentials(str("unknown"), {{str("x"), str("y")}}));
  EXPECT_EQ(r.auth_countdown, 100);
  EXPECT_EQ(reg_ins.size(), 1u);
  kadmel_dispatch(build_set_registration_credentials(str("reg-1@phone"), {{str("40"), str("new")}}));
  EXPECT_EQ(r.auth_countdown, 0);
  ASSERT_EQ(r.credentials.size(), 1u);
  EXPECT_EQ(raw_text(r.credentials[0].second), "new");
}

TEST_F(RegistrationRequests, PublicationPasswordAndUaProfileAnswer) {
  // No request waits under the key: nothing is answered, no entry is made.
  kadmel_dispatch(build_send_password(str("pub-key"), str("u"), str("p")));
  EXPECT_TRUE(records().leg_actions.empty());
  EXPECT_EQ(publishers_count(), 0);

  kadmel_dispatch(build_ua_profile_answer(str("0004F2ABCDEF"), str("http://p/cfg"), true));
  kadmel_dispatch(build_ua_profile_answer(str("0004F2ABCDEF"), str("http://p/cfg"), false));
  kadmel_dispatch(soap_tlv(81, soap_tlv(71, str("0004F2ABCDEF")) + soap_tlv(151, str("u")) + soap_tlv(34, str("TRUE"))));
  EXPECT_EQ(records().ua_profile_answers,
            (std::vector<std::string>{"0004F2ABCDEF http://p/cfg contact", "0004F2ABCDEF http://p/cfg source",
                                      "0004F2ABCDEF u source"}));
}

}  // namespace
