#include "db/accounts/star_codes.h"

#include "db/schema/tables.h"
#include "foundation/str.h"

// "*60" alone is no code: it starts the three-digit codes "*601" to "*608".
const default_star_code default_star_codes[] = {
    {"*00", "code_callcell"},    {"*51", "code_c1"},           {"*52", "code_c2"},
    {"*608", "code_c3"},         {"*53", "code_conf"},         {"*54", "code_cm"},
    {"*55", "code_ob"},          {"*56", "code_echo"},         {"*57", "code_roomcleaned"},
    {"*58", "code_play_recs"},   {"*601", "code_connect"},     {"*602", "code_seize"},
    {"*603", "code_unseize"},    {"*604", "code_readvm"},      {"*61", "code_credit"},
    {"*62", "code_wakeup"},      {"*63", "code_trace"},        {"*59", "code_sa"},
    {"*64", "code_agent_login"}, {"*65", "code_agent_logout"}, {"*605", "code_agent_toggle"},
    {"*66", "code_redial"},      {"*67", "code_bcide"},        {"*68", "code_bcidd"},
    {"*69", "code_return"},      {"*70", "code_cfr"},          {"*71", "code_cfae"},
    {"*72", "code_cfad"},        {"*607", "code_cfat"},        {"*73", "code_cfbe"},
    {"*74", "code_cfbd"},        {"*75", "code_cfne"},         {"*76", "code_cfnd"},
    {"*77", "code_transfer"},    {"*78", "code_dnde"},         {"*79", "code_dndd"},
    {"*606", "code_dndt"},       {"*80", "code_cfaa"},         {"*81", "code_barge"},
    {"*82", "code_teach"},       {"*83", "code_listen"},       {"*84", "code_cleanup"},
    {"*85", "code_park"},        {"*86", "code_retrieve"},     {"*87", "code_pickup"},
    {"*88", "code_banoe"},       {"*89", "code_banod"},        {"*90", "code_intercom"},
    {"*91", "code_white"},       {"*92", "code_black"},        {"*50", "code_dnc"},
    {"*95", "code_vme"},         {"*96", "code_vmd"},          {"*97", "code_govm"},
    {"*98", "code_rec"},         {"*99", "code_clrvm"},        {"*93", "record_start"},
    {"*94", "record_end"},
};
const int default_star_code_count = sizeof default_star_codes / sizeof default_star_codes[0];

void set_default_star_codes(int32_t domain_id) {
  for (int i = 0; i < default_star_code_count; ++i)
    domains.set(domain_id, str(default_star_codes[i].column), str(default_star_codes[i].code),
                false, true);
  domains.save_row(domain_id, true);
}
