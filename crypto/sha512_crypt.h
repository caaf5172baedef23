// Password hashing in the "$6$" form of the SHA-crypt scheme (SHA-512).
//
// sha512_crypt(key, setting) gives "$6$[rounds=N$]salt$" and 86 characters
// of hash. Passing a stored hash as the setting reproduces it for the right
// key, which is how a password is checked. The setting's "$6$" prefix is
// optional; a round count outside 1000..999999999 is ignored (5000 rounds,
// not written back); the salt is cut at "$" and to 16 bytes.
//
// Threads: no state; callable from any thread.
#pragma once

class str;

str sha512_crypt(const str& key, const str& setting);
