// A stand-in program for a disk: a tiny DOS executable (an "MZ" file) that,
// run on DOS, prints that it needs the host and ends with status 1. The host
// never runs it: under dos every program found on a drive runs as this
// system's program of the same name. Disk sets with
// stand-ins stay small whatever size the host programs are (a build with
// sanitizers makes programs of several megabytes).
#pragma once

#include <cstdint>
#include <vector>

namespace zarn {

std::vector<uint8_t> dos_stub_program();

}  // namespace zarn
