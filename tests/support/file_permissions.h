#pragma once
// Makes root obey file permission bits, as tests of unwritable files need.

namespace test_support {

// Drops the capabilities that let root pass permission bits
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER) from this process and
// from every program it starts afterwards (the bounding and inheritable
// sets). The user stays the same, so the build tree stays reachable wherever
// it is. True when the process now obeys permission bits: at once for a user
// that is not root or holds none of them.
bool ObeyFilePermissions();

}  // namespace test_support
