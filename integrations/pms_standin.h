// The hotel PMS links of the domains, connected once at start.
//
// Stand-in until the hotel PMS subsystem exists: no link is opened. Control
// thread only.
#pragma once

// Connects the PMS link of every domain that has one configured.
void uhll_connect_all();
