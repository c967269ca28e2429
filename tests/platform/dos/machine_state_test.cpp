// The machine's shared state, in a process of its own (making it sets the
// process's environment): what one writes another reads, a write cut short
// leaves the state before it, and a state the drive table does not allow is
// not taken.
#include "platform/dos/machine_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zarn::test {
namespace {

using namespace zarn::host;

// Drive A a changer of three disks, C one; A current.
DriveTable three_and_one() {
    DriveTable table;
    table.entry(1).disks = {"/a1", "/a2", "/a3"};
    table.entry(1).identities.resize(3);
    table.entry(3).disks = {"/c"};
    table.entry(3).identities.resize(1);
    table.current_drive = 1;
    return table;
}

int machine_fd() { return std::atoi(std::getenv(MACHINE_VARIABLE)); }

// The bytes of the state file, to damage them as a program dying in the
// middle of a write would.
std::string state_bytes() {
    std::string bytes(64 * 1024, '\0');
    const ssize_t got = pread(machine_fd(), bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

void put_state_bytes(const std::string& bytes) {
    ASSERT_EQ(pwrite(machine_fd(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

TEST(MachineState, WhatOneWritesTheNextReadsAndADamagedWriteIsNotTaken) {
    DriveTable table = three_and_one();
    if (!have_machine()) {
        ASSERT_TRUE(make_machine(table, MachineCounts{0, 0, 0, 2}));
        EXPECT_EQ(machine_counts()->archive_indexes, 2u);
    }
    ASSERT_TRUE(have_machine());

    // A program changes the state...
    table.current_drive = 3;
    table.entry(1).disk_in_drive = 2;
    table.entry(3).current_dir = "GAMES\\ZARN";
    publish_to_machine(table);
    // ...and another, started from the table as it was at mount, sees it.
    DriveTable other = three_and_one();
    refresh_from_machine(other);
    EXPECT_EQ(other.current_drive, 3);
    EXPECT_EQ(other.entry(1).disk_in_drive, 2);
    EXPECT_EQ(other.entry(3).current_dir, "GAMES\\ZARN");

    // A later write cut short: whichever slot the newest write went to,
    // damaging it leaves the state before it in force.
    const std::string before = state_bytes();
    table.entry(3).current_dir = "ELSEWHERE";
    publish_to_machine(table);
    const std::string after = state_bytes();
    ASSERT_EQ(before.size(), after.size());
    size_t changed = 0;
    while (changed < after.size() && before[changed] == after[changed]) ++changed;
    ASSERT_LT(changed, after.size());
    std::string damaged = after;
    damaged[changed + 40] ^= 0x55;  // within the slot just written
    put_state_bytes(damaged);
    other = three_and_one();
    refresh_from_machine(other);
    EXPECT_EQ(other.entry(3).current_dir, "GAMES\\ZARN");

    // Both slots damaged: nothing is taken, the table stays as it was.
    put_state_bytes(std::string(after.size(), '\x5a'));
    other = three_and_one();
    refresh_from_machine(other);
    EXPECT_EQ(other.current_drive, 1);
    EXPECT_EQ(other.entry(3).current_dir, "");
    put_state_bytes(after);
}

TEST(MachineState, WhatTheTableDoesNotAllowIsNotTaken) {
    ASSERT_TRUE(have_machine() || make_machine(three_and_one(), MachineCounts{}));
    // A state written for a table with more drives and disks than the one
    // that reads it.
    DriveTable wider = three_and_one();
    wider.entry(1).disks.push_back("/a4");
    wider.entry(1).disk_in_drive = 3;
    wider.entry(4).disks = {"/d"};
    wider.current_drive = 4;
    publish_to_machine(wider);
    DriveTable table = three_and_one();
    table.entry(1).disk_in_drive = 1;
    refresh_from_machine(table);
    EXPECT_EQ(table.current_drive, 1);           // D is not mounted here
    EXPECT_EQ(table.entry(1).disk_in_drive, 1);  // A has no fourth disk here
    EXPECT_EQ(table.drive(4), nullptr);

    // A directory longer than the state holds is not written; the one
    // before stays.
    DriveTable deep = three_and_one();
    deep.entry(3).current_dir = "KEPT";
    publish_to_machine(deep);
    deep.entry(3).current_dir = std::string(MAX_CURRENT_DIR + 1, 'X');
    publish_to_machine(deep);
    table = three_and_one();
    refresh_from_machine(table);
    EXPECT_EQ(table.entry(3).current_dir, "KEPT");
}

TEST(MachineState, CountsChangeInPlace) {
    ASSERT_TRUE(have_machine() || make_machine(three_and_one(), MachineCounts{}));
    const MachineCounts before = *machine_counts();
    ASSERT_TRUE(change_machine_counts([](MachineCounts& c) {
        ++c.running;
        c.started += 3;
    }));
    EXPECT_EQ(machine_counts()->running, before.running + 1);
    EXPECT_EQ(machine_counts()->started, before.started + 3);
    // The drives are left as they were.
    DriveTable table = three_and_one();
    const DriveTable as_published = table;
    publish_to_machine(as_published);
    change_machine_counts([](MachineCounts& c) { c.refused = 7; });
    refresh_from_machine(table);
    EXPECT_EQ(table.current_drive, as_published.current_drive);
    EXPECT_EQ(machine_counts()->refused, 7u);
}

}  // namespace
}  // namespace zarn::test
