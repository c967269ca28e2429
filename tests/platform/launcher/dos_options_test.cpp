// dos's command line read into its record, as a table of argument vectors;
// and the one usage text against the man page and the README.
#include "platform/launcher/dos_options.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// Lays the words out as main's argv: the program's name first, then each word, then a null. The
// pointers lead into the strings of `words`, taken by value so that the parser gets writable
// characters belonging to this call.
Result<DosOptions> parse(std::vector<std::string> words) {
    // Comes before the pointers are gathered: an insert moves the strings, and a short one may
    // hold its characters inside itself, so a pointer taken earlier could dangle.
    words.insert(words.begin(), "dos");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // The null stands just past the span, where C's argv has it: one word gives three pointers,
    // and the span covers two.
    argv.push_back(nullptr);
    return parse_dos_options(std::span<char* const>(argv.data(), argv.size() - 1));
}

TEST(DosOptions, CommandLinesFillTheRecord) {
    struct Case {
        std::vector<std::string> words;
        std::function<void(const DosOptions&)> check;
    };
    const Case cases[] = {
        {{"--mount", "A=d1,d2", "--disk", "C=c", "install", "/x"},
         [](const DosOptions& o) {
             // An ASSERT in a lambda returns from the lambda alone: it guards the indexing below,
             // and the loop goes on to the next case.
             ASSERT_EQ(o.mounts.size(), 2u);
             EXPECT_EQ(o.mounts[0].text, "A=d1,d2");
             // --mount and --disk fill one list in the order given, and `as` tells them apart. The
             // text is kept whole: "d1,d2" is not split at this stage.
             EXPECT_EQ(o.mounts[0].as, MountAs::set);
             EXPECT_EQ(o.mounts[1].text, "C=c");
             EXPECT_EQ(o.mounts[1].as, MountAs::one_disk);
             EXPECT_EQ(o.program, (std::vector<std::string>{"install", "/x"}));
             EXPECT_EQ(o.action, DosAction::run);
             // Without --drive the field stays 0, which cannot be mistaken for a drive: "c:" gives
             // 3 in a later case, so A is 1.
             EXPECT_EQ(o.start_drive, 0);
         }},
        // The options end at PROGRAM: what follows is its own.
        {{"--mount", "A=d", "command", "/c", "--headless"},
         [](const DosOptions& o) {
             EXPECT_FALSE(o.headless);
             EXPECT_EQ(o.program, (std::vector<std::string>{"command", "/c", "--headless"}));
         }},
        {{"--drive", "c:", "--mount", "C=c", "--path", "C:\\TOOLS;D:\\", "--auto-swap", "--code-page-437", "--headless",
          "--screen-log", "log", "--keys", "x{Enter}", "install"},
         [](const DosOptions& o) {
             EXPECT_EQ(o.start_drive, 3);
             EXPECT_EQ(o.dos_path, "C:\\TOOLS;D:\\");
             EXPECT_TRUE(o.auto_swap);
             EXPECT_TRUE(o.code_page_437);
             EXPECT_TRUE(o.headless);
             EXPECT_EQ(o.screen_log, "log");
             EXPECT_EQ(o.keys, "x{Enter}");
             EXPECT_FALSE(o.keys_file);
         }},
        {{"--program", "PROBE=/bin/true", "--keys-file", "k", "--mount", "A=a", "probe"},
         [](const DosOptions& o) {
             ASSERT_EQ(o.user_programs.size(), 1u);
             // The name is what stands before the '='.
             EXPECT_EQ(o.user_programs[0].name, "PROBE");
             EXPECT_EQ(o.keys_file, "k");
         }},
        {{"--list", "--mount", "A=a"}, [](const DosOptions& o) { EXPECT_EQ(o.action, DosAction::list); }},
        // Abbreviations, as getopt takes them; help and version before all.
        {{"--hel"}, [](const DosOptions& o) { EXPECT_EQ(o.action, DosAction::help); }},
        {{"--mount", "A=a", "--version", "--bogus"},
         [](const DosOptions& o) { EXPECT_EQ(o.action, DosAction::version); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const Result<DosOptions> r = parse(c.words);
        // Ends the test at a refused line, so that no check reads the value of a failed parse.
        ASSERT_TRUE(r.ok()) << r.error;
        c.check(r.value);
    }
}

TEST(DosOptions, BadUseIsOneLine) {
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    // The empty log name is tried with --headless, so that the lack of that option cannot be what
    // is refused. Program names are compared without regard to case: p repeats P, and the message
    // has the later spelling. An unknown option and a missing argument both give the fixed
    // SAID_BY_GETOPT.
    const Case cases[] = {
        {{"install"}, "no drive mounted: give --mount X=DISK (see dos --help)"},
        {{"--mount", "A=a"}, "no program given: name it after the options (see dos --help)"},
        {{"--list", "--mount", "A=a", "install"}, "--list starts no program: install"},
        {{"--drive", "AB", "--mount", "A=a", "x"}, "bad drive letter 'AB'"},
        {{"--drive", "1", "--mount", "A=a", "x"}, "bad drive letter '1'"},
        {{"--keys", "x", "--keys-file", "k", "--mount", "A=a", "x"}, "give --keys or --keys-file once"},
        {{"--screen-log", "log", "--mount", "A=a", "x"}, "--screen-log needs --headless"},
        {{"--headless", "--screen-log", "", "--mount", "A=a", "x"}, "--screen-log needs a file name"},
        {{"--program", "P=/bin/true", "--program", "p=/bin/false", "--mount", "A=a", "x"},
         "--program p is given twice"},
        {{"--bogus", "--mount", "A=a", "x"}, std::string(SAID_BY_GETOPT)},
        {{"--mount"}, std::string(SAID_BY_GETOPT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        const Result<DosOptions> r = parse(c.words);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
    }
}

// The long options a text names ("--mount", "\-\-mount" in a man page).
std::set<std::string> options_in(std::string text) {
    // A man page writes its hyphens as "\-". Unescaping them first lets one pattern serve all the
    // texts; a text without the escape passes unchanged.
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    std::set<std::string> found;
    // Starts with a letter and ends with a letter or digit, so "--code-page-437" is taken whole
    // while a hyphen or a full stop after an option is left off.
    const std::regex option(R"(--[a-z][a-z0-9-]*[a-z0-9])");
    // The iterator refers to `text` and `option` rather than copying them, so both have to outlive
    // the loop; a default-made iterator marks the end.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// The usage is written once; --help, the man page's synopsis and the
// README's usage block all name the same options.
TEST(DosOptions, TheUsageIsTheSameEverywhere) {
    // The space keeps the last word of one usage from running into the first word of the other.
    const std::set<std::string> usage = options_in(std::string(DOS_USAGE) + " " + std::string(DOS_LIST_USAGE));
    // Guards the comparisons below: if the pattern found nothing, empty sets would agree with each
    // other and prove nothing.
    EXPECT_TRUE(usage.count("--mount") && usage.count("--disk") && usage.count("--list"));
    const std::string help = dos_help();
    // The seven spaces are the width of "usage: ", so the second form lines up under the first.
    EXPECT_TRUE(help.starts_with("usage: " + std::string(DOS_USAGE) + "\n       " + std::string(DOS_LIST_USAGE)));
    // Every option of the usage has its line in --help.
    for (const std::string& o : usage) EXPECT_NE(help.find("\n  " + o), std::string::npos) << o;

    const std::optional<std::string> man = read_file(std::string(SOURCE_DIR) + "/man/dos.1");
    ASSERT_TRUE(man);
    // substr wants a length, hence the difference of the two places. Stopping at the next heading
    // keeps options that only the description names out of the set.
    const std::string synopsis =
        man->substr(man->find(".SH SYNOPSIS"), man->find(".SH DESCRIPTION") - man->find(".SH SYNOPSIS"));
    std::set<std::string> in_synopsis = options_in(synopsis);
    // The synopsis lists these two but the usage constants do not, so they go before the sets are
    // compared.
    in_synopsis.erase("--help");
    in_synopsis.erase("--version");
    EXPECT_EQ(in_synopsis, usage);

    const std::optional<std::string> readme = read_file(std::string(SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme);
    // The block runs from its first indented command to the "dos --help" line. That line is looked
    // for from `from` onwards, so an earlier mention cannot end the block, and it stays outside
    // the range, which keeps --help out of the set.
    const size_t from = readme->find("\n    dos --mount A=DISK");
    ASSERT_NE(from, std::string::npos);
    const size_t to = readme->find("\n    dos --help", from);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(options_in(readme->substr(from, to - from)), usage);
}

}  // namespace
}  // namespace zarn::test
