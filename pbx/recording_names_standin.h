// File names of call recordings and the recordings list of a leg.
//
// Stand-in until the rest of call control's recording services exist: the
// file-name template is expanded with every placeholder, the list keeps one
// record per file name. Control side, ctrl_run_mutex held.
#pragma once

#include <cstdint>

#include "foundation/str.h"

// Expands the template (system setting record_location): $a account name,
// $o domain name, $r "recordings", $i direction, $n from number, $u to
// number, $p the remote party, $k / $s the domain's customer and site ids
// (nothing when without_site), $x the extra text (when empty the literal
// text before it goes too), $d $t $y $m $w $h $b $e local date and time in
// the zone, $g GMT time, $c the client matter code or "%cmc%", $l the call
// id, $$ a dollar sign; any other letter gives nothing.
str expand_recording_name(const str& pattern, int32_t domain, int32_t account, const str& direction,
                          const str& from_number, const str& to_number, const str& zone, const str& cmc,
                          const str& call_id, const str& extra, bool without_site);

// Appends a record to the leg's reci list; false (nothing written) when a
// record of that file name is already there.
bool add_call_recording(int32_t leg, int32_t group, int32_t extension, const str& id, const str& file_name,
                        const str& codec, bool automatic);
