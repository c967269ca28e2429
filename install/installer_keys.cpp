#include "install/installer_keys.h"

namespace zarn {

uint8_t read_installer_key(DosServices& dos) {
    const auto key = static_cast<uint8_t>(dos.read_key());
    if (key == KEY_EXTENDED) {
        dos.read_key();  // the scan code: not a key of its own
    }
    return key;
}

}  // namespace zarn
