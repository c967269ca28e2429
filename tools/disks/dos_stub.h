// A stand-in program for a disk: a tiny DOS executable (an "MZ" file) that,
// run on DOS, prints that it needs the host and ends with status 1. The host
// never runs it: under dos every program found on a drive runs as this
// system's program of the same name. mkdisks puts it on disk 1 for install,
// expando and splice, so disk 1 keeps its room for the game whatever size
// the host programs are.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn {

std::vector<uint8_t> dos_stub_program();

}  // namespace zarn
