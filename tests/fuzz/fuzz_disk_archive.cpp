// Any bytes as an archive of disks: indexing (with every member's start
// decoded), the layout of its disks and reading every member to its end
// must neither crash nor read out of bounds, and must end, and what
// check_disk_archive checks must hold (tests/support/disk_archive_check.h;
// the tests run the same checks on fixed inputs).
#include <cstdint>

#include "tests/support/disk_archive_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!zarn::test::check_disk_archive({data, size}).broken.empty()) __builtin_trap();
    return 0;
}
