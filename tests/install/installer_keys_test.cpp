#include "install/installer_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tests/fakes/fake_dos.h"

namespace zarn::test {
namespace {

TEST(InstallerKeys, ExtendedKeyIsOneKeyWithItsScanCodeDropped) {
    test::FakeDos dos;
    dos.push_key('a');
    dos.push_extended('H');  // Up
    dos.push_key(27);
    dos.push_extended(0x43);  // F9, whose scan code is 'C'
    dos.push_extended(0x1B);  // Alt+], whose scan code is ESC
    dos.push_key('5');

    std::vector<uint8_t> keys;
    for (int i = 0; i < 5; ++i) keys.push_back(read_installer_key(dos));

    EXPECT_EQ(keys, (std::vector<uint8_t>{'a', KEY_EXTENDED, 27, KEY_EXTENDED, KEY_EXTENDED}));
    EXPECT_EQ(dos.keys_left(), 1u);  // '5' is still waiting, as it should
    EXPECT_EQ(read_installer_key(dos), '5');
}

// The fake's key script fails the test when it runs out, also in the middle
// of an extended key, instead of waiting for a key that never comes.
TEST(InstallerKeys, UsedUpScriptFailsLoudly) {
    test::FakeDos dos;
    EXPECT_THROW(read_installer_key(dos), std::logic_error);
    dos.push_key(0);
    EXPECT_THROW(read_installer_key(dos), std::logic_error);
}

TEST(InstallerKeys, UpperCaseTouchesOnlyAToZ) {
    struct Case {
        uint8_t key, upper;
    };
    constexpr Case cases[] = {
        {'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {'`', '`'},   {'{', '{'},   {'@', '@'},
        {'[', '['}, {'A', 'A'}, {'Z', 'Z'}, {'5', '5'},   {'\\', '\\'}, {0, 0},
        {8, 8},     {13, 13},   {27, 27},   {0x81, 0x81}, {0xE1, 0xE1},
    };
    for (const Case& c : cases) EXPECT_EQ(upper_case_key(c.key), c.upper) << int(c.key);
}

}  // namespace
}  // namespace zarn::test
