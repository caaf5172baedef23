// Fills the control side's table of up-kind handlers; run once at start-up.
#pragma once

void install_up_handlers();
