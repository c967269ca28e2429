// Key input for every installer screen. A key is one 8-bit character.
//
// An extended key (an arrow, a function key, Home, ...) arrives from
// read_key as 0 followed by its scan code. Taken raw, the scan codes would
// pass for letters (Up is 'H', F9 is 'C'), so the installer reads the pair as
// one key: the scan code is consumed and dropped, and the key comes back as
// KEY_EXTENDED, which fits no rule on any screen.
#pragma once

#include <cstdint>

#include "system/dos_services.h"

namespace zarn {

// Waits for one key. An extended key is returned as KEY_EXTENDED with its
// scan code already read.
uint8_t read_installer_key(DosServices& dos);

// a to z become A to Z; every other key is returned unchanged.
constexpr uint8_t upper_case_key(uint8_t key) {
    return (key >= 'a' && key <= 'z') ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

}  // namespace zarn
