// ACD queues: the outbound dialer's periodic pass.
//
// Callback thread, ctrl_run_mutex held.
#pragma once

// One pass of the outbound dialer of the ACD queues.
void acd_outbound_tick();
