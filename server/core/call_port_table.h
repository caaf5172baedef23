// Start-up sizing of the table of call legs: 1024 slots, port indexes 0 to
// 1023, made once before the settings are posted and any thread starts, and
// never resized, so a slot's address stays valid for the whole process.
#pragma once

void reserve_call_ports();
