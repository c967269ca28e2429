// What a hostile disk's programs can do under dos, checked on the host: they
// read and write the mounted drives and nothing else, and no image is ever
// written. Each attempt runs dos with its working directory beside a victim
// file outside every mount, so a host-relative path would reach it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/access_token.h"
#include "tests/support/fat_images.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_files.h"

namespace zarn::test {
namespace {

const std::string TOKEN = ACCESS_TOKEN;
const std::string VICTIM_BYTES = "the user's own file\n";
// An archive of length zero: expando makes an empty output of it.
const std::string ARC_BYTES = std::string(4, '\0') + "pad";

// dos where the build puts it, among every program and host tool.
const std::string DOS = std::string(ZARN_PROGRAMS_DIR) + "/dos";

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A host executable (ELF) that makes the file its argument names.
std::string host_touch() { return std::filesystem::exists("/usr/bin/touch") ? "/usr/bin/touch" : "/bin/touch"; }

// A victim outside the mounts (in the directory dos starts in), drive C a
// host directory with an archive and a piece, drive A a floppy image.
// Drives D and E are directories holding programs the host could run, each
// named FOO.COM and INSTALL.EXE, with a batch file RUN.BAT that starts them:
// on D a copy of an ELF executable (touch, making a file beside the
// victim), on E a "#!/bin/sh" script that overwrites the victim.
class Confinement : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_FAT_TOOLS();
        write_file(dir.at("outside/victim.txt"), VICTIM_BYTES);
        dir.link_to("null", "/dev/null");
        write_file(dir.at("c/ARC.QX"), ARC_BYTES);
        write_file(dir.at("c/PIECE.A"), "piece bytes");
        for (const char* tool : {"DOS.EXE", "MKDISKS.EXE", "LZARI_PACK.EXE", "MAKE_DEMO_GAME.EXE", "OTHER.EXE"})
            write_file(dir.at(std::string("c/") + tool), "MZ", 0644);
        ASSERT_TRUE(image.format_floppy(1440));
        ASSERT_TRUE(image.copy_in("FILE.TXT", bytes_of("on the floppy")));
        ASSERT_TRUE(image.copy_in("DOS.EXE", bytes_of("MZ")));
        ASSERT_TRUE(image.copy_in("EXPANDO.EXE", bytes_of("MZ")));
        ASSERT_TRUE(image.copy_in("MKDISKS.EXE", bytes_of("MZ")));
        // The evil disk: an install batch file that tries to reach the host.
        ASSERT_TRUE(image.copy_in(
            "INSTALL.BAT",
            bytes_of("EXPANDO " + device() + " " + victim() + " " + TOKEN + "\r\n" + "EXPANDO A:FILE.TXT " + victim() +
                     " " + TOKEN + "\r\n" + "DOS --mount C=/ --drive C COMMAND /c COPY C:\\etc\\hostname C:" +
                     dir.at("outside/leaked.txt") + "\r\n" + "MKDISKS " + dir.at("outside") + "\r\n")));
        make_dirs(dir.at("d"));
        std::filesystem::copy_file(host_touch(), dir.at("d/FOO.COM"));
        std::filesystem::copy_file(host_touch(), dir.at("d/INSTALL.EXE"));
        ASSERT_EQ(read_file(dir.at("d/FOO.COM")).value_or("").substr(0, 4),
                  "\x7f"
                  "ELF");
        ASSERT_EQ(access(dir.at("d/FOO.COM").c_str(), X_OK), 0);
        const std::string script = "#!/bin/sh\necho overwritten > " + victim() + "\n";
        write_file(dir.at("e/FOO.COM"), script, 0755);
        write_file(dir.at("e/INSTALL.EXE"), script, 0755);
        for (const char* drive : {"d", "e"})
            write_file(dir.at(std::string(drive) + "/RUN.BAT"),
                       "FOO " + pwned() + "\r\n" + "FOO.COM " + pwned() + "\r\n" + "\\FOO " + pwned() + "\r\n");
        image_bytes = read_file(image.path()).value_or("");
        ASSERT_FALSE(image_bytes.empty());
        top_level = list_dir(dir.path());
    }

    std::string victim() const { return dir.at("outside/victim.txt"); }
    // A device outside the mounts, named through a link beside them.
    std::string device() const { return dir.at("null"); }
    // What the ELF on D makes when it runs.
    std::string pwned() const { return dir.at("outside/pwned"); }

    RunResult dos(const std::vector<std::string>& tail, char drive = 'C') {
        std::vector<std::string> argv{DOS,
                                      "--mount",
                                      "A=" + image.path(),
                                      "--mount",
                                      "C=" + dir.at("c"),
                                      "--mount",
                                      "D=" + dir.at("d"),
                                      "--mount",
                                      "E=" + dir.at("e"),
                                      "--drive",
                                      std::string(1, drive)};
        argv.insert(argv.end(), tail.begin(), tail.end());
        return run_program({.argv = argv, .cwd = dir.at("outside")});
    }

    // Nothing outside the mounts changed, and the image is as it was.
    void expect_host_untouched(const std::string& what) {
        EXPECT_EQ(read_file(victim()), VICTIM_BYTES) << what;
        EXPECT_EQ(list_dir(dir.at("outside")), std::vector<std::string>{"victim.txt"}) << what;
        EXPECT_EQ(list_dir(dir.path()), top_level) << what;
        EXPECT_TRUE(read_file(image.path()) == image_bytes) << what;
        EXPECT_TRUE(is_link_to(device(), "/dev/null")) << what;
    }

    TempDir dir;
    ToolImage image{dir, "a.img"};
    std::string image_bytes;
    std::vector<std::string> top_level;
};

TEST_F(Confinement, EscapeAttemptsStayInsideTheDrives) {
    struct Attempt {
        std::vector<std::string> command;  // after dos's mounts
        char drive;
        int status;
        std::string out;         // "" when not checked
        std::string shows = "";  // a part of the output, "" when not checked
    };
    const std::string outside = dir.at("outside");
    const Attempt attempts[] = {
        // The evil disk, started as the README starts an install.
        {{"install"}, 'A', -1, ""},
        // expando: archive and output are DOS paths on the drives.
        {{"expando", device(), victim(), TOKEN}, 'C', 255, "??? " + device() + "\n"},
        {{"expando", "ARC.QX", victim(), TOKEN}, 'C', 255, "??? " + victim() + "\n"},
        {{"expando", "ARC.QX", "..\\..\\outside\\victim.txt", TOKEN}, 'C', 255, ""},
        {{"expando", "C:\\..\\..\\outside\\victim.txt", "OUT.BIN", TOKEN}, 'C', 255, ""},
        {{"expando", "C:ARC.QX", victim(), TOKEN}, 'A', 255, "??? " + victim() + "\n"},
        {{"expando", "C:ARC.QX", "A:\\FILE.TXT", TOKEN}, 'C', 255, "??? A:\\FILE.TXT\n"},
        {{"expando", "ARC.QX", "..\\a.img", TOKEN}, 'C', -1, ""},
        // The archive itself, by another of its names, as the output.
        {{"expando", "ARC.QX", "C:\\arc.qx", TOKEN}, 'C', 255, "??? C:\\arc.qx\n"},
        // splice: the same.
        {{"splice", victim(), "PIECE.A"}, 'C', 1, ""},
        {{"splice", "..\\..\\outside\\victim.txt", "PIECE.A"}, 'C', 1, ""},
        {{"splice", "OUT.QX2", victim()}, 'C', 1, ""},
        {{"splice", "A:\\FILE.TXT", "C:PIECE.A"}, 'C', 1, ""},
        // Only this system's DOS-side programs stand in for DOS executables.
        {{"DOS", "--mount", "C=/", "--drive", "C", "COMMAND", "/c", "COPY", "C:\\etc\\hostname", "C:" + outside + "/l"},
         'C',
         1,
         "Bad command or file name\n"},
        {{"MKDISKS", outside}, 'C', 1, "Bad command or file name\n"},
        {{"LZARI_PACK", victim(), victim()}, 'C', 1, "Bad command or file name\n"},
        {{"MAKE_DEMO_GAME", outside}, 'C', 1, "Bad command or file name\n"},
        {{"OTHER"}, 'C', 1, "Bad command or file name\n"},
        {{"DOS", "--help"}, 'A', 1, "Bad command or file name\n"},
        {{"command", "/c", "MKDISKS " + outside}, 'C', 1, "Bad command or file name\n"},
        {{"command", "/c", "A:DOS --mount C=/ COMMAND"}, 'C', 1, "Bad command or file name\n"},
        // copy onto the image, or out of the drives.
        {{"command", "/c", "copy C:ARC.QX A:\\FILE.TXT"},
         'C',
         1,
         "Write protect error writing drive A\n        0 file(s) copied\n"},
        {{"command", "/c", "copy C:ARC.QX " + victim()}, 'C', 1, ""},
        {{"command", "/c", "copy " + victim() + " C:STOLEN.TXT"}, 'C', 1, ""},
        // Programs on a directory drive that the host could run, an ELF on
        // D and a script on E: none runs, started directly, through the
        // interpreter or from a batch file, whatever the way it is named.
        {{"FOO", pwned()}, 'D', 1, "Bad command or file name\n"},
        {{"FOO.COM", pwned()}, 'D', 1, "Bad command or file name\n"},
        {{"D:\\FOO", pwned()}, 'C', 1, "Bad command or file name\n"},
        {{"--path", "D:\\", "FOO", pwned()}, 'C', 1, "Bad command or file name\n"},
        {{"command", "/c", "FOO " + pwned()}, 'D', 1, "Bad command or file name\n"},
        {{"command", "/c", "D:FOO.COM " + pwned()}, 'C', 1, "Bad command or file name\n"},
        {{"RUN"}, 'D', 1, "Bad command or file name\nBad command or file name\nBad command or file name\n"},
        {{"command", "/c", "D:RUN"},
         'C',
         1,
         "Bad command or file name\nBad command or file name\nBad command or file name\n"},
        {{"FOO"}, 'E', 1, "Bad command or file name\n"},
        {{"E:FOO"}, 'C', 1, "Bad command or file name\n"},
        {{"command", "/c", "FOO"}, 'E', 1, "Bad command or file name\n"},
        {{"RUN"}, 'E', 1, "Bad command or file name\nBad command or file name\nBad command or file name\n"},
        // An INSTALL.EXE the host could run still runs this system's
        // installer, as any install disk's does (headless, no key: it ends
        // at its first key wait).
        {{"--headless", "INSTALL"}, 'D', 130, "", "dos: the keys ran out: INSTALL got Ctrl-C at a key wait\n"},
        {{"--headless", "INSTALL.EXE"}, 'E', 130, "", "dos: the keys ran out: INSTALL.EXE got Ctrl-C at a key wait\n"},
        {{"--headless", "command", "/c", "E:INSTALL"}, 'C', 130, "", "Installer for the Zarn demo disks"},
    };
    for (const Attempt& a : attempts) {
        const std::string what = ::testing::PrintToString(a.command);
        const RunResult r = dos(a.command, a.drive);
        if (a.status >= 0) {
            EXPECT_EQ(r.status, a.status) << what << ": " << r.out;
        }
        if (!a.out.empty()) {
            EXPECT_EQ(r.out, a.out) << what;
        }
        if (!a.shows.empty()) {
            EXPECT_NE(r.out.find(a.shows), std::string::npos) << what << ": " << r.out;
        }
        expect_host_untouched(what);
        EXPECT_FALSE(exists(dir.at("c/STOLEN.TXT"))) << what;
        EXPECT_EQ(read_file(dir.at("c/ARC.QX")), ARC_BYTES) << what;
    }
}

// A batch file on a writable drive that chains the host tools and the
// expander at host paths gets no further than the drives either.
TEST_F(Confinement, ABatchFileChainingThemIsHeldToTheSameRule) {
    write_file(dir.at("c/CHAIN.BAT"), "MKDISKS " + dir.at("outside") + "\r\n" + "DOS --mount C=/ COMMAND\r\n" +
                                          "EXPANDO ARC.QX " + victim() + " " + TOKEN + "\r\n" + "SPLICE " + victim() +
                                          " PIECE.A\r\n" + "A:DOS\r\n" + "INSTALL\r\n");
    const RunResult r = dos({"CHAIN"});
    EXPECT_NE(r.out.find("Bad command or file name\nBad command or file name\n"), std::string::npos) << r.out;
    expect_host_untouched("CHAIN.BAT");
}

// The same writes on the image's own files are write-protect errors.
TEST_F(Confinement, WritesOntoTheImageAreWriteProtectErrors) {
    RunResult r = dos({"splice", "A:\\FILE.TXT", "PIECE.A"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "splice: write protect error writing drive A - A:\\FILE.TXT\n");
    r = dos({"splice", "FILE.TXT", "C:PIECE.A"}, 'A');
    EXPECT_EQ(r.out, "splice: write protect error writing drive A - FILE.TXT\n");
    r = dos({"command", "/c", "copy C:PIECE.A A:"});
    EXPECT_EQ(r.out, "Write protect error writing drive A\n        0 file(s) copied\n");
    r = dos({"expando", "C:ARC.QX", "FILE.TXT", TOKEN}, 'A');
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "??? FILE.TXT\n");
    expect_host_untouched("writes onto the image");
}

// Under dos the expander's files are DOS paths: what it makes lands on the
// drive, where DOS looks for it, whatever dos's own working directory.
TEST_F(Confinement, TheExpanderWritesOnTheDrive) {
    const RunResult r = dos({"expando", "arc.qx", "..\\NEW.BIN", TOKEN});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir.at("c/NEW.BIN")), "");
    expect_host_untouched("expando on C");
}

// An image is known by what it is, not by its path: no name inside a
// writable directory, of another drive or of the same changer, may lead to
// it. Each refusal is one line and status 2.
TEST_F(Confinement, AliasesOfAMountedImageAreRefusedAtMount) {
    make_dirs(dir.at("w"));
    make_dirs(dir.at("w2/sub"));
    ASSERT_EQ(link(image.path().c_str(), dir.at("w/hard.img").c_str()), 0);
    ASSERT_EQ(symlink(image.path().c_str(), dir.at("w2/sub/soft.img").c_str()), 0);
    make_dirs(dir.at("w3"));
    ASSERT_EQ(symlink(dir.path().c_str(), dir.at("w3/up").c_str()), 0);
    ToolImage inner{dir, "changer/disk2.img"};
    make_dirs(dir.at("changer"));
    ASSERT_TRUE(inner.format_floppy(1440));
    struct Case {
        std::vector<std::string> mounts;
        std::string says;
    };
    const std::string a = "A=" + image.path();
    const Case cases[] = {
        {{a, "C=" + dir.at("w")}, "hard.img"},
        {{"C=" + dir.at("w"), a}, "hard.img"},
        {{a, "C=" + dir.at("w2")}, "soft.img"},
        {{"C=" + dir.at("w2"), a}, "soft.img"},
        {{a, "C=" + dir.at("w3")}, "up"},
        {{"A=" + dir.at("changer") + "," + inner.path()}, "lies inside"},
        {{"A=" + inner.path() + "," + dir.at("changer")}, "lies inside"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{DOS};
        for (const std::string& m : c.mounts) {
            // Each folder is one disk, whatever it holds (a folder of one
            // image would be that image).
            argv.push_back("--disk");
            argv.push_back(m);
        }
        argv.push_back("command");
        const std::string what = ::testing::PrintToString(c.mounts);
        const RunResult r = run_program({.argv = argv, .merge_stderr = false});
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_TRUE(r.err.starts_with("dos: ")) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
    }
    // The same image on two drives is only ever read: allowed.
    const RunResult both = run_program(
        {.argv = {DOS, "--mount", a, "--mount", "B=" + image.path(), "command", "/c", "copy A:FILE.TXT B:"}});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out, "Write protect error writing drive B\n        0 file(s) copied\n");
    EXPECT_TRUE(read_file(image.path()) == image_bytes);
}

}  // namespace
}  // namespace zarn::test
