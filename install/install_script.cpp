#include "install/install_script.h"

#include <array>
#include <cstddef>

#include "config/access_token.h"
#include "install/installer_keys.h"
#include "install/path_editor.h"

namespace zarn {

namespace {

// A command line or path on the source drive: the lower-case x at
// `letter_at` stands for the source letter.
struct SourceTemplate {
    std::string_view text;
    std::size_t letter_at;
};

constexpr SourceTemplate SUBST_SOURCE{"subst x: /d", 6};
constexpr SourceTemplate COPY_SPLICE{"copy x:splice.exe", 5};
constexpr SourceTemplate COPY_EXPANDO{"copy x:expando.exe", 5};
constexpr SourceTemplate COPY_FIRST_ARCHIVE{"copy x:_.QX1 _.QX1", 5};
constexpr SourceTemplate FIRST_PIECE{"x:_.0XA", 0};
constexpr SourceTemplate SECOND_PIECE{"x:_.0XB", 0};
constexpr SourceTemplate THIRD_PIECE{"x:_.0XC", 0};
constexpr SourceTemplate THIRD_ARCHIVE{"x:_.QX3", 0};
constexpr SourceTemplate COPY_THIRD_ARCHIVE{"copy x:_.QX3 _.QX3", 5};

constexpr std::size_t SOURCE_LINE_MAX = 18;  // the longest template

constexpr bool well_formed(const SourceTemplate& t) {
    return t.text.size() <= SOURCE_LINE_MAX && t.letter_at < t.text.size() && t.text[t.letter_at] == 'x';
}
static_assert(well_formed(SUBST_SOURCE) && well_formed(COPY_SPLICE) && well_formed(COPY_EXPANDO) &&
              well_formed(COPY_FIRST_ARCHIVE) && well_formed(FIRST_PIECE) && well_formed(SECOND_PIECE) &&
              well_formed(THIRD_PIECE) && well_formed(THIRD_ARCHIVE) && well_formed(COPY_THIRD_ARCHIVE));

// The one buffer a command line or source path is built in.
class SourceLine {
public:
    explicit SourceLine(char source_letter) : letter_(source_letter) {}

    std::string_view fill(const SourceTemplate& t) {
        t.text.copy(buffer_.data(), t.text.size());
        buffer_[t.letter_at] = letter_;
        buffer_[t.text.size()] = '\0';
        return {buffer_.data(), t.text.size()};
    }

private:
    char letter_;
    std::array<char, SOURCE_LINE_MAX + 1> buffer_{};
};

constexpr std::string_view EXPANDO = "expando";
constexpr std::string_view SPLICE = "splice";
constexpr std::string_view SECOND_ARCHIVE = "_.QX2";

// One archive and the game file expando makes of it.
struct Expansion {
    std::string_view archive;
    std::string_view output;
    std::string_view failure;  // written when expando did not succeed
};

constexpr std::array<Expansion, 3> EXPANSIONS = {{
    {"_.QX1", "zarn.exe", "\n\nInstallation failed: zarn.exe could not be installed.\n"},
    {"_.QX2", "zarn.dat", "\n\nInstallation failed: zarn.dat could not be installed.\n"},
    {"_.QX3", "zarn.fsd", "\n\nInstallation failed: zarn.fsd could not be installed.\n"},
}};

constexpr std::array<std::string_view, 3> DISK_PROMPTS = {
    "\n\nInsert Disk 2 and Press Any Key.\n\n",
    "\n\nInsert Disk 3 and Press Any Key.\n\n",
    "\n\nInsert Disk 4 and Press Any Key.\n\n",
};

// Runs expando on one archive; true when it reports success. A status of -1
// (it could not be started) is a failure as much as its own 255.
bool expand(DosServices& dos, const Expansion& e) {
    const std::array<std::string_view, 3> args = {e.archive, e.output, ACCESS_TOKEN};
    return dos.start_program(EXPANDO, args) == 0;
}

void splice_piece(DosServices& dos, std::string_view piece) {
    const std::array<std::string_view, 2> args = {SECOND_ARCHIVE, piece};
    dos.start_program(SPLICE, args);
}

// Enters each component of the typed path in turn, making the ones that
// cannot be entered. A component that can be neither entered nor made (a
// file of that name is in the way) ends the walk: the components after it
// would be made in the directory last entered, where the user never asked
// for them, and the composed path cannot be reached anyway.
void make_target_directories(DosServices& dos, std::string_view typed_path) {
    while (!typed_path.empty()) {
        const std::size_t end = typed_path.find('\\');
        const std::string_view component = typed_path.substr(0, end);
        if (!component.empty() && dos.change_directory(component) != 0) {
            dos.make_directory(component);
            if (dos.change_directory(component) != 0) return;
        }
        if (end == std::string_view::npos) break;
        typed_path.remove_prefix(end + 1);
    }
}

void report_unreachable_target(DosServices& dos, std::string_view composed_path) {
    constexpr std::string_view head = "\n\nCannot create directory ";
    constexpr std::string_view tail = ".\n";
    std::array<char, head.size() + TARGET_PATH_MAX + tail.size()> text{};
    if (composed_path.size() > TARGET_PATH_MAX) composed_path = composed_path.substr(0, TARGET_PATH_MAX);
    std::size_t at = head.copy(text.data(), head.size());
    at += composed_path.copy(text.data() + at, composed_path.size());
    at += tail.copy(text.data() + at, tail.size());
    dos.console_print({text.data(), at});
}

// The script is in the target directory with its temporaries about.
bool working_in_target = false;

}  // namespace

void remove_script_temporaries(DosServices& dos) {
    if (!working_in_target) return;
    for (const std::string_view name : SCRIPT_TEMPORARIES) dos.delete_file(name);
}

void wait_for_disk(DosServices& dos, int disk, std::string_view path) {
    const std::string_view prompt = DISK_PROMPTS[static_cast<std::size_t>(disk - 2)];
    for (;;) {
        dos.console_print(prompt);
        read_installer_key(dos);
        int16_t handle = 0;
        if (dos.open_for_reading(path, handle) == 0) {
            dos.close_handle(handle);
            return;
        }
    }
}

int run_install_script(TextScreen& screen, DosServices& dos, char source_letter, char target_letter,
                       std::string_view typed_path, std::string_view composed_path) {
    dos.set_current_drive(static_cast<int16_t>(drive_number(target_letter)));
    dos.change_directory("\\");
    make_target_directories(dos, typed_path);
    screen.clear_screen(0);

    // Copying into a directory other than the one asked for would leave the
    // game where the user does not look for it: stop before anything moves.
    if (dos.change_directory(composed_path) != 0) {
        report_unreachable_target(dos, composed_path);
        return INSTALL_FAILED;
    }

    SourceLine line(source_letter);
    dos.run_command(line.fill(SUBST_SOURCE));
    screen.clear_screen(0);
    working_in_target = true;
    dos.run_command(line.fill(COPY_SPLICE));
    dos.run_command(line.fill(COPY_EXPANDO));
    dos.run_command(line.fill(COPY_FIRST_ARCHIVE));

    std::array<bool, EXPANSIONS.size()> expanded{};
    expanded[0] = expand(dos, EXPANSIONS[0]);
    dos.delete_file(EXPANSIONS[0].archive);
    dos.console_print("\n");

    splice_piece(dos, line.fill(FIRST_PIECE));
    wait_for_disk(dos, 2, line.fill(SECOND_PIECE));
    splice_piece(dos, line.fill(SECOND_PIECE));
    wait_for_disk(dos, 3, line.fill(THIRD_PIECE));
    splice_piece(dos, line.fill(THIRD_PIECE));
    expanded[1] = expand(dos, EXPANSIONS[1]);
    dos.delete_file(EXPANSIONS[1].archive);

    wait_for_disk(dos, 4, line.fill(THIRD_ARCHIVE));
    dos.run_command(line.fill(COPY_THIRD_ARCHIVE));
    expanded[2] = expand(dos, EXPANSIONS[2]);

    dos.delete_file(EXPANSIONS[2].archive);
    dos.delete_file("splice.exe");
    dos.delete_file("expando.exe");
    working_in_target = false;

    int status = INSTALL_SUCCEEDED;
    for (std::size_t i = 0; i < EXPANSIONS.size(); ++i) {
        if (!expanded[i]) {
            dos.console_print(EXPANSIONS[i].failure);
            status = INSTALL_FAILED;
        }
    }
    if (status == INSTALL_SUCCEEDED) dos.console_print(CLOSING_MESSAGE);
    return status;
}

}  // namespace zarn
