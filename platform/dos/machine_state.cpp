#include "platform/dos/machine_state.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace zarn::host {

namespace {

constexpr uint32_t MAGIC = 0x314D435A;  // "ZCM1"

struct DriveSlot {
    uint16_t disk_in_drive;
    uint16_t dir_length;
    std::array<char, MAX_CURRENT_DIR> dir;
};

struct Slot {
    uint32_t magic;
    uint32_t generation;
    int32_t current_drive;
    MachineCounts counts;
    std::array<DriveSlot, DRIVE_COUNT> drives;
    uint32_t checksum;  // over every byte before it
};

// Every byte of a slot is a field's (no padding), so the checksum covers
// what was written and nothing else.
static_assert(offsetof(Slot, checksum) == 12 + sizeof(MachineCounts) + DRIVE_COUNT * sizeof(DriveSlot));
static_assert(std::is_trivially_copyable_v<Slot>);

struct Shared {
    std::array<Slot, 2> slots;
};

// FNV-1a over the slot's bytes before its checksum.
uint32_t checksum_of(const Slot& slot) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&slot);
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < offsetof(Slot, checksum); ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// The shared state that the environment names, mapped; nullptr when none.
Shared* map_from_environment() {
    const char* text = std::getenv(MACHINE_VARIABLE);
    if (text == nullptr || *text == '\0') return nullptr;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    if (*end != '\0' || fd < 0 || fd > 1 << 20) return nullptr;
    struct stat st {};
    if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != static_cast<off_t>(sizeof(Shared)))
        return nullptr;
    void* at = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(fd), 0);
    return at == MAP_FAILED ? nullptr : static_cast<Shared*>(at);
}

// The shared state of this process: mapped once the environment names one
// (dos names its own when it makes it).
Shared* shared() {
    static Shared* mapped = nullptr;
    if (mapped == nullptr) mapped = map_from_environment();
    return mapped;
}

// The newest slot that checks, copied out (a writer may be at the other),
// and which one it is; none when neither checks.
std::optional<Slot> newest(const Shared& state, size_t* which = nullptr) {
    std::optional<Slot> best;
    for (size_t i = 0; i < state.slots.size(); ++i) {
        Slot slot;
        std::memcpy(&slot, &state.slots[i], sizeof slot);
        if (slot.magic != MAGIC || slot.checksum != checksum_of(slot)) continue;
        if (best && slot.generation <= best->generation) continue;
        best = slot;
        if (which != nullptr) *which = i;
    }
    return best;
}

// Writes `slot` as the newest: into the slot that is not the newest now.
void write_newest(Shared& state, Slot slot) {
    size_t current = 1;
    const std::optional<Slot> now = newest(state, &current);
    slot.magic = MAGIC;
    slot.generation = now ? now->generation + 1 : 1;
    slot.checksum = checksum_of(slot);
    std::memcpy(&state.slots[1 - current], &slot, sizeof slot);
}

// `slot` with the drives of `table`; a directory too long for it keeps
// what the slot had.
void put_table(Slot& slot, const DriveTable& table) {
    slot.current_drive = table.current_drive;
    for (int number = 1; number <= DRIVE_COUNT; ++number) {
        const Drive& drive = table.entry(number);
        DriveSlot& out = slot.drives[static_cast<size_t>(number - 1)];
        out.disk_in_drive = static_cast<uint16_t>(drive.disk_in_drive);
        if (drive.current_dir.size() > MAX_CURRENT_DIR) continue;
        out.dir.fill('\0');
        std::memcpy(out.dir.data(), drive.current_dir.data(), drive.current_dir.size());
        out.dir_length = static_cast<uint16_t>(drive.current_dir.size());
    }
}

Slot empty_slot() { return Slot{}; }

}  // namespace

bool make_machine(const DriveTable& table, const MachineCounts& counts) {
    const int made = memfd_create("zarn-machine", 0);
    if (made < 0) return false;
    // Above the standard descriptors and the ones a program opens first.
    const int fd = made >= 10 ? made : fcntl(made, F_DUPFD, 10);
    if (fd != made) close(made);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(sizeof(Shared))) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    Shared state{};
    Slot slot = empty_slot();
    put_table(slot, table);
    slot.counts = counts;
    write_newest(state, slot);
    if (pwrite(fd, &state, sizeof state, 0) != static_cast<ssize_t>(sizeof state)) {
        close(fd);
        errno = EIO;
        return false;
    }
    setenv(MACHINE_VARIABLE, std::to_string(fd).c_str(), 1);
    return shared() != nullptr;
}

bool have_machine() { return shared() != nullptr; }

void refresh_from_machine(DriveTable& table) {
    Shared* state = shared();
    if (state == nullptr) return;
    const std::optional<Slot> slot = newest(*state);
    if (!slot) return;
    if (table.drive(slot->current_drive) != nullptr) table.current_drive = slot->current_drive;
    for (int number = 1; number <= DRIVE_COUNT; ++number) {
        Drive* drive = table.drive(number);
        if (drive == nullptr) continue;
        const DriveSlot& in = slot->drives[static_cast<size_t>(number - 1)];
        if (in.disk_in_drive < drive->disks.size()) drive->disk_in_drive = in.disk_in_drive;
        if (in.dir_length <= MAX_CURRENT_DIR && std::memchr(in.dir.data(), '\0', in.dir_length) == nullptr)
            drive->current_dir.assign(in.dir.data(), in.dir_length);
    }
}

void publish_to_machine(const DriveTable& table) {
    Shared* state = shared();
    if (state == nullptr) return;
    Slot slot = newest(*state).value_or(empty_slot());
    put_table(slot, table);
    write_newest(*state, slot);
}

std::optional<MachineCounts> machine_counts() {
    Shared* state = shared();
    if (state == nullptr) return std::nullopt;
    const std::optional<Slot> slot = newest(*state);
    if (!slot) return MachineCounts{};
    return slot->counts;
}

bool change_machine_counts(const std::function<void(MachineCounts&)>& change) {
    Shared* state = shared();
    if (state == nullptr) return false;
    Slot slot = newest(*state).value_or(empty_slot());
    change(slot.counts);
    write_newest(*state, slot);
    return true;
}

void note_output_failure(int error) {
    change_machine_counts([error](MachineCounts& c) {
        if (c.output_error == 0) c.output_error = static_cast<uint32_t>(error);
    });
}

std::optional<DriveTable> load_machine_table() {
    std::optional<DriveTable> table = load_from_environment();
    if (table) refresh_from_machine(*table);
    return table;
}

}  // namespace zarn::host
