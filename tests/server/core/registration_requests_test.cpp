#include "server/core/registration_requests.h"

#include <gtest/gtest.h>

#include "bus/post_in_dialog.h"
#include "bus/soap_message.h"
#include "tests/server/core/dialog_fixture.h"

namespace {

using RegistrationRequests = DialogFixture;

TEST_F(RegistrationRequests, NotifyGoesToTheRegistration) {
  registration("reg-1@phone");
  kadmel_dispatch(build_send_notify(str("reg-1@phone"), str("check-sync"), str("text/plain"), str("x")));
  ASSERT_EQ(records().registrar_actions.size(), 1u);
  EXPECT_EQ(records().registrar_actions[0],
            (std::pair<std::string, std::string>{"reg-1@phone", "notify check-sync text/plain x"}));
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
  ASSERT_EQ(records().registrar_actions.size(), 2u);
  EXPECT_EQ(records().registrar_actions[0].first, "r1");
  EXPECT_EQ(records().registrar_actions[1].first, "r3");
  EXPECT_EQ(records().registrar_actions[0].second,
            "MESSAGE to=<sip:b@x> from=<sip:a@x> call-id=im-1 text/plain hi Subject: t");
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
  kadmel_dispatch(build_send_password(str("pub-key"), str("u"), str()));
  ASSERT_EQ(records().registrar_actions.size(), 1u);
  EXPECT_EQ(records().registrar_actions[0], (std::pair<std::string, std::string>{"pub-key", "publication u "}));

  kadmel_dispatch(build_ua_profile_answer(str("0004F2ABCDEF"), str("http://p/cfg"), true));
  kadmel_dispatch(build_ua_profile_answer(str("0004F2ABCDEF"), str("http://p/cfg"), false));
  kadmel_dispatch(soap_tlv(81, soap_tlv(71, str("0004F2ABCDEF")) + soap_tlv(151, str("u")) + soap_tlv(34, str("TRUE"))));
  EXPECT_EQ(records().ua_profile_answers,
            (std::vector<std::string>{"0004F2ABCDEF http://p/cfg contact", "0004F2ABCDEF http://p/cfg source",
                                      "0004F2ABCDEF u source"}));
}

}  // namespace
