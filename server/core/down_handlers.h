// Fills the server side's table of down-kind handlers; run once at start-up.
#pragma once

void install_down_handlers();
