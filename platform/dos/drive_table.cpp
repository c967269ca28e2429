/*
 * Applies disk changes to the drive table and carries the table through an environment variable as
 * one line of text. environment_with_table stores what encode_drive_table writes;
 * load_from_environment hands it to decode_drive_table, which reads it with Reader in the same
 * field order, so writer and reader have to change together. Decoding is all or nothing: the first
 * unexpected byte gives no table. Both disk-changing functions clear the drive's current
 * directory, because it belonged to the disk taken out.
 */
#include "platform/dos/drive_table.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace zarn::host {

Drive* DriveTable::drive(int number) {
    // The range is tested before entry() is called, so 0, which stands for no drive, gives
    // nullptr.
    if (number < 1 || number > DRIVE_COUNT || !entry(number).mounted()) return nullptr;
    return &entry(number);
}

const Drive* DriveTable::drive(int number) const {
    if (number < 1 || number > DRIVE_COUNT || !entry(number).mounted()) return nullptr;
    return &entry(number);
}

int swap_disk(DriveTable& table, int number) {
    Drive* drive = table.drive(number);
    if (drive == nullptr || drive->disks.size() < 2) return -1;
    // Wraps round: with 3 disks, index 2 becomes (2 + 1) % 3 = 0.
    drive->disk_in_drive = (drive->disk_in_drive + 1) % static_cast<int>(drive->disks.size());
    drive->current_dir.clear();
    return drive->disk_in_drive;
}

bool put_disk(DriveTable& table, int number, int index) {
    Drive* drive = table.drive(number);
    if (drive == nullptr || index < 0 || index >= static_cast<int>(drive->disks.size())) return false;
    // Putting in the disk that is already there still sends the drive back to its root.
    drive->disk_in_drive = index;
    drive->current_dir.clear();
    return true;
}

int first_changer(const DriveTable& table) {
    for (int number = 1; number <= DRIVE_COUNT; ++number) {
        const Drive* drive = table.drive(number);
        if (drive != nullptr && drive->disks.size() > 1) return number;
    }
    return 0;
}

// The encoding: "ZD2;" then the current drive's letter ("-" for none), "*"
// when changers swap by themselves, and ";", then for each mounted drive in letter order: its letter, the index of
// the disk in it, "," and the number of disks, "," and each disk's directory
// with "@", its device, "." and its inode, "," and its current directory,
// and ";". Every string is written as its
// length, ":" and its bytes, so a name may hold any byte but NUL.
namespace {

constexpr std::string_view MAGIC = "ZD2;";

// "GAMES" becomes "5:GAMES". The reader counts bytes, so commas, semicolons and colons in a name
// need no escaping.
void put_string(std::string& out, std::string_view s) {
    out += std::to_string(s.size());
    out += ':';
    out += s;
}

// Reads the encoding back, strictly: anything unexpected fails.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    // Moves on only when the character matches, so a failed call can be followed by a try at
    // something else, as decoding does with "-" or a letter.
    bool expect(char c) {
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }
    bool letter(char& c) {
        if (pos_ >= text_.size() || text_[pos_] < 'A' || text_[pos_] > 'Z') return false;
        c = text_[pos_++];
        return true;
    }
    // A decimal number without sign or leading zeros, at most `limit`.
    template <typename Number>
    bool number(Number limit, Number& value) {
        const size_t start = pos_;
        value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            const auto digit = static_cast<Number>(text_[pos_] - '0');
            if (value > (limit - digit) / 10) return false;
            value = static_cast<Number>(value * 10 + digit);
            ++pos_;
        }
        // No digits at all fails, "0" passes and "07" fails, so each value has just one accepted
        // spelling.
        if (pos_ == start) return false;
        return !(text_[start] == '0' && pos_ - start > 1);
    }
    bool string(std::string& s) {
        size_t length = 0;
        if (!number<size_t>(text_.size() - pos_, length) || !expect(':')) return false;
        // The limit above was taken before the length's own digits and ":" were read, so the
        // length is checked again. "4:abc" passes the first test (4 of 5 bytes) and fails here,
        // with 3 left.
        if (length > text_.size() - pos_) return false;
        s.assign(text_.substr(pos_, length));
        pos_ += length;
        return s.find('\0') == std::string::npos;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// A current directory as this table keeps it: names separated by single
// backslashes, no leading or trailing one, no "." or "..", nothing a host
// path would read differently.
bool valid_current_dir(std::string_view dir) {
    if (dir.empty()) return true;
    size_t start = 0;
    while (true) {
        const size_t end = dir.find('\\', start);
        const std::string_view name = dir.substr(start, end == std::string_view::npos ? end : end - start);
        // The empty-name test covers a leading, a trailing and a doubled backslash alike: "A\"
        // splits into "A" and "".
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/:") != std::string_view::npos)
            return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

}  // namespace

std::string encode_drive_table(const DriveTable& table) {
    std::string out(MAGIC);
    // A current drive that is 0 or not mounted is written as "-", since drive() gives nullptr for
    // both.
    out += table.drive(table.current_drive) != nullptr ? drive_letter(table.current_drive) : '-';
    if (table.auto_swap) out += '*';
    out += ';';
    for (int number = 1; number <= DRIVE_COUNT; ++number) {
        const Drive* drive = table.drive(number);
        if (drive == nullptr) continue;
        out += drive_letter(number);
        out += std::to_string(drive->disk_in_drive);
        out += ',';
        out += std::to_string(drive->disks.size());
        for (size_t i = 0; i < drive->disks.size(); ++i) {
            out += ',';
            put_string(out, drive->disks[i]);
            // The list of identities may be shorter than the list of disks; a default identity
            // fills the gap, because the reader expects "@" after each disk.
            const FileIdentity id = i < drive->identities.size() ? drive->identities[i] : FileIdentity{};
            out += '@';
            out += std::to_string(id.device);
            out += '.';
            out += std::to_string(id.inode);
        }
        out += ',';
        put_string(out, drive->current_dir);
        out += ';';
    }
    return out;
}

std::optional<DriveTable> decode_drive_table(std::string_view text) {
    // Also makes sure the text is long enough for the substr below, which would throw on a shorter
    // one.
    if (text.substr(0, MAGIC.size()) != MAGIC) return std::nullopt;
    Reader in(text.substr(MAGIC.size()));
    DriveTable result;
    // Stays 0 when the text has "-" in place of a letter; the check at the end relies on it.
    char current = 0;
    if (!in.expect('-') && !in.letter(current)) return std::nullopt;
    result.auto_swap = in.expect('*');
    if (!in.expect(';')) return std::nullopt;
    int last_number = 0;
    while (!in.at_end()) {
        char letter = 0;
        size_t in_drive = 0;
        size_t count = 0;
        // The index comes before the count in the text, so the two can be compared only after both
        // are read. A drive with no disks is refused.
        if (!in.letter(letter) || !in.number(MAX_DISKS_A_DRIVE, in_drive) || !in.expect(',') ||
            !in.number(MAX_DISKS_A_DRIVE, count) || count == 0 || in_drive >= count)
            return std::nullopt;
        const int number = drive_number(letter);
        // Ascending letters also mean that each entry is filled once, so the disks below are
        // appended to an empty list.
        if (number <= last_number) return std::nullopt;  // letters ascend, each once
        last_number = number;
        Drive& drive = result.entry(number);
        for (size_t i = 0; i < count; ++i) {
            std::string disk;
            FileIdentity id;
            constexpr uint64_t ANY = std::numeric_limits<uint64_t>::max();
            // A disk must be an absolute host path; a relative one would depend on the working
            // directory of whichever program reads it.
            if (!in.expect(',') || !in.string(disk) || disk.empty() || disk[0] != '/' || !in.expect('@') ||
                !in.number(ANY, id.device) || !in.expect('.') || !in.number(ANY, id.inode))
                return std::nullopt;
            drive.disks.push_back(std::move(disk));
            drive.identities.push_back(id);
        }
        drive.disk_in_drive = static_cast<int>(in_drive);
        if (!in.expect(',') || !in.string(drive.current_dir) || !valid_current_dir(drive.current_dir) ||
            !in.expect(';'))
            return std::nullopt;
    }
    // "-" is accepted only for a table with no drives, and a letter only when its drive was among
    // those decoded.
    if (current == 0) {
        if (last_number != 0) return std::nullopt;
    } else {
        result.current_drive = drive_number(current);
        if (result.drive(result.current_drive) == nullptr) return std::nullopt;
    }
    return result;
}

std::optional<DriveTable> load_from_environment() {
    const char* value = std::getenv(DRIVE_TABLE_VARIABLE);
    if (value == nullptr) return std::nullopt;
    // A damaged value gives the same answer as a variable that is not set: no table.
    return decode_drive_table(value);
}

std::vector<std::string> environment_with_table(const char* const* base, const DriveTable& table) {
    const std::string entry_start = std::string(DRIVE_TABLE_VARIABLE) + "=";
    std::vector<std::string> environment;
    // `base` must end with a null pointer. An earlier table is left out so that only the new one
    // is present, and the "=" in the compared text spares variables whose names merely begin the
    // same way.
    for (const char* const* e = base; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with(entry_start)) environment.emplace_back(*e);
    environment.push_back(entry_start + encode_drive_table(table));
    return environment;
}

}  // namespace zarn::host
