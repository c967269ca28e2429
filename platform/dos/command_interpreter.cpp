/*
 * Runs a command line by splitting it into words and trying the built-ins first, then a program or
 * batch file found by the first word. A batch file is read whole, and each of its lines has its
 * parameters filled in and goes back through the same path one level deeper, so the two functions
 * call each other until the depth limit stops them. The status is passed back up as an int, and
 * messages go to the console.
 */
#include "platform/dos/command_interpreter.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/copy_command.h"
#include "platform/dos/drive_paths.h"

namespace zarn::host {

namespace {

// Batch files that start batch files nest this deep at most.
constexpr int BATCH_DEPTH_LIMIT = 8;

// The words are views into `line`, so its text must outlive them. Runs of blanks count as one
// separator, and a blank line gives no words.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        const size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
        // Trailing blanks leave `start` at the end of the line, and this test keeps them from
        // adding an empty word.
        if (pos > start) words.push_back(line.substr(start, pos - start));
    }
    return words;
}

// "%0" to "%9" stand for the batch file's name and arguments, "%%" for "%".
std::string substitute_parameters(std::string_view line, std::span<const std::string_view> params) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '%' && i + 1 < line.size()) {
            const char next = line[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (next >= '0' && next <= '9') {
                const size_t n = static_cast<size_t>(next - '0');
                // Only one digit is read: "%12" is parameter 1 followed by "2". A parameter that
                // was not given becomes nothing.
                if (n < params.size()) out += params[n];
                ++i;
                continue;
            }
        }
        // A "%" that ends the line or stands before any other character is kept as it is.
        out += line[i];
    }
    return out;
}

int run_line(HostDos& dos, Console& console, std::string_view line, int depth);

int run_batch(HostDos& dos, Console& console, const FoundProgram& found, std::span<const std::string_view> params,
              int depth) {
    // The command line runs at depth 0 and a batch file's lines one deeper, so eight nested files
    // run (depths 0 to 7) and a ninth is refused. This also ends a batch file that starts itself.
    if (depth >= BATCH_DEPTH_LIMIT) {
        console.print("Batch files nested too deep\n");
        return 1;
    }
    // Read through the drive's back end: the batch file may be on an image.
    const std::optional<std::string> content = read_drive_file(resolve_drive_path(dos.table(), found.dos_path));
    if (!content) {
        console.print("Batch file missing\n");
        return 1;
    }
    std::istringstream file(*content);
    int status = 0;
    std::string text;
    while (std::getline(file, text)) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::string_view line = text;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '@'))
            line.remove_prefix(1);
        const std::vector<std::string_view> words = split_words(line);
        // Tested before substitution, so a parameter that expands to REM does not make a comment.
        // Skipped lines leave the status of the last command in place.
        if (words.empty() || same_name_ignoring_case(words[0], "REM")) continue;
        // The substituted string is a temporary that lives until run_line returns, which keeps the
        // views taken from it valid, even through nested batch files.
        status = run_line(dos, console, substitute_parameters(line, params), depth + 1);
    }
    return status;
}

int run_line(HostDos& dos, Console& console, std::string_view line, int depth) {
    const std::vector<std::string_view> words = split_words(line);
    if (words.empty()) return 0;
    const std::span<const std::string_view> args = std::span(words).subspan(1);
    // Built-ins are matched before any search, so a program called just COPY or SUBST is not
    // reached by that bare word.
    if (same_name_ignoring_case(words[0], "COPY")) return copy_command(dos.table(), args, console);
    if (same_name_ignoring_case(words[0], "SUBST")) return subst_command(args, console);

    if (const std::optional<FoundProgram> found = dos.find(words[0])) {
        // Passes all the words, not `args`, so that "%0" is the name as typed.
        if (found->kind == ProgramKind::batch) return run_batch(dos, console, *found, words, depth);
        const HostResult<int> status = dos.run_found(*found, words[0], args);
        // A program that was found but could not be run falls through to the same message as one
        // not found.
        if (status.ok()) return status.value;
    }
    console.print(BAD_COMMAND);
    return 1;
}

}  // namespace

int subst_command(std::span<const std::string_view> args, Console& console) {
    if (args.empty()) return 0;
    if (args.size() != 2) {
        console.print("Incorrect number of parameters\n");
        return 1;
    }
    // The size is tested first, so the two indexes that follow stay in range.
    if (args[0].size() != 2 || args[0][1] != ':' || drive_number(args[0][0]) == 0) {
        console.print("Invalid parameter - " + std::string(args[0]) + "\n");
        return 1;
    }
    if (!same_name_ignoring_case(args[1], "/D")) {
        console.print("Substituted drives are not available on this machine\n");
        return 1;
    }
    return 0;
}

int run_command_line(HostDos& dos, Console& console, std::string_view line) { return run_line(dos, console, line, 0); }

}  // namespace zarn::host
