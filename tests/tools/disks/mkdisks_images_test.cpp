// mkdisks --images run as a program: each image passes fsck.fat, mtools
// list and copy back from it exactly the files of the directory set made
// from the same game, two runs give the same bytes, a game too big fails as
// for the directory set, what it does with an existing OUTDIR, and what a
// signal or a killed run leaves. The demo images the build made hold the
// demo disks' files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/ascii_case.h"
#include "tests/support/fat_images.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/disks/mkdisks_games.h"
#include "tools/disks/disk_layout.h"
#include "tools/disks/fat_image_writer.h"
#include "tools/disks/image_set_writer.h"

namespace zarn::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> MTOOLS_ENV = {"MTOOLS_SKIP_CHECK=1"};

const std::set<std::string> IMAGE_NAMES = {"disk1.img", "disk2.img", "disk3.img", "disk4.img"};

class MkdisksImages : public MkdisksTest {
protected:
    // Each image is a sound floppy (fsck.fat when there is one) that holds
    // exactly the files of the same disk in the directory set `disks`, byte
    // for byte (mtools when there are).
    void expect_images_hold(const fs::path& images, const fs::path& disks) {
        EXPECT_EQ(names_in(images), IMAGE_NAMES);
        const std::string fsck = find_tool("fsck.fat");
        const std::string mdir = find_tool("mdir");
        const std::string mcopy = find_tool("mcopy");
        if (fsck.empty()) std::printf("fsck.fat not found (dosfstools): the images are not checked with it\n");
        if (mdir.empty() || mcopy.empty()) std::printf("mdir or mcopy not found (mtools): files not read back\n");
        for (int disk = 1; disk <= DISK_COUNT; ++disk) {
            const fs::path image = images / ("disk" + std::to_string(disk) + ".img");
            const fs::path dir = disks / disk_directory_name(disk);
            SCOPED_TRACE(image.string());
            EXPECT_EQ(fs::file_size(image), 1'474'560u);
            if (!fsck.empty()) {
                const RunResult check = run_program({.argv = {fsck, "-n", image}});
                EXPECT_EQ(check.status, 0) << check.out;
            }
            if (mdir.empty() || mcopy.empty()) continue;
            std::set<std::string> expected;
            for (const std::string& name : names_in(dir)) expected.insert("::/" + host::to_ascii_upper(name));
            const RunResult listing = run_program({.argv = {mdir, "-b", "-i", image, "::"}, .env = MTOOLS_ENV});
            ASSERT_EQ(listing.status, 0) << listing.out;
            std::set<std::string> listed;
            std::istringstream lines(listing.out);
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty()) listed.insert(line);
            }
            EXPECT_EQ(listed, expected);
            for (const std::string& name : names_in(dir)) {
                const fs::path copy = scratch_ / "copied";
                fs::remove(copy);
                const RunResult got = run_program(
                    {.argv = {mcopy, "-i", image, "::" + host::to_ascii_upper(name), copy}, .env = MTOOLS_ENV});
                ASSERT_EQ(got.status, 0) << got.out;
                EXPECT_TRUE(read_bytes(copy) == read_bytes(dir / name)) << name;
                fs::remove(copy);
            }
        }
    }
};

TEST_F(MkdisksImages, ImagesHoldTheDirectorySetsFilesAndTwoRunsAreTheSame) {
    for (const FittingCase& c : FITTING_CASES) {
        SCOPED_TRACE(c.what);
        const std::string tag = c.spans ? "big" : "small";
        const fs::path game_dir = make_game("game-" + tag, fitting_game(c));
        const std::string programs = make_programs("programs-" + tag, c.programs);
        const fs::path disks = scratch_ / ("disks-" + tag);
        const fs::path images = scratch_ / ("images-" + tag);
        const fs::path again = scratch_ / ("again-" + tag);

        const RunResult set = mkdisks({"--programs", programs, game_dir, disks});
        ASSERT_EQ(set.status, 0) << set.out;
        const RunResult run = mkdisks({"--images", "--programs", programs, game_dir, images});
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(images.string() + "/disk1.img: INSTALL.EXE EXPANDO.EXE SPLICE.EXE _.QX1 _.0XA ("),
                  std::string::npos)
            << run.out;
        expect_images_hold(images, disks);

        const RunResult second = mkdisks({"--programs", programs, "--images", game_dir, again});
        ASSERT_EQ(second.status, 0) << second.out;
        for (const std::string& name : IMAGE_NAMES)
            EXPECT_TRUE(read_bytes(images / name) == read_bytes(again / name)) << name;
    }
}

TEST_F(MkdisksImages, AGameTooBigFailsAsForTheDirectorySet) {
    struct TooBig {
        const char* what;
        std::array<size_t, 3> programs;
        Game game;
        const char* message;
    };
    const TooBig cases[] = {
        {"programs fill disk 1",
         {1'450'000, 20'000, 60'000},
         {text(3000, 1), text(10'000, 2), text(10, 3)},
         "leave no room for _.0XA"},
        {"third archive beyond a disk",
         {2000, 1000, 1500},
         {text(3000, 1), text(10'000, 2), noise(1'500'000, 3)},
         "_.QX3 (zarn.fsd packed) is"},
    };
    for (const TooBig& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path game = make_game(std::string("game-") + c.what, c.game);
        const std::string programs = make_programs(std::string("programs-") + c.what, c.programs);
        const std::set<std::string> before = names_in(scratch_);
        const fs::path out = scratch_ / "out";

        const RunResult images = mkdisks({"--images", "--programs", programs, game, out});
        const RunResult directories = mkdisks({"--programs", programs, game, out});
        EXPECT_EQ(images.status, 1) << images.out;
        EXPECT_NE(images.out.find("mkdisks: the game does not fit: "), std::string::npos) << images.out;
        EXPECT_NE(images.out.find(c.message), std::string::npos) << images.out;
        EXPECT_EQ(images.out, directories.out);
        EXPECT_EQ(names_in(scratch_), before);
    }
}

// OUTDIR missing, empty or an earlier image set: written. Anything else,
// a directory set among it: refused and left exactly as it was.
TEST_F(MkdisksImages, UsesOnlyAMissingEmptyOrEarlierImageDirectory) {
    const fs::path game_a = make_game("game-a", {text(3000, 1), text(5000, 2), text(700, 3)});
    const fs::path game_b = make_game("game-b", {text(4000, 4), text(6000, 5), text(800, 6)});
    const std::string programs = make_programs("programs", {2000, 1000, 1500});
    const auto run_into = [&](const fs::path& game, const std::string& out) {
        return mkdisks({"--images", "--programs", programs, game, out});
    };
    const auto images_of = [&](const fs::path& game, const std::string& name) {
        const fs::path out = scratch_ / name;
        const RunResult run = run_into(game, out);
        EXPECT_EQ(run.status, 0) << run.out;
        return out;
    };
    const fs::path reference_a = images_of(game_a, "reference-a");
    const fs::path reference_b = images_of(game_b, "reference-b");
    ASSERT_FALSE(read_bytes(reference_a / "disk1.img") == read_bytes(reference_b / "disk1.img"));
    const auto expect_images_of = [&](const fs::path& out, const fs::path& reference) {
        EXPECT_EQ(names_in(out), IMAGE_NAMES);
        for (const std::string& name : IMAGE_NAMES)
            EXPECT_TRUE(read_bytes(out / name) == read_bytes(reference / name)) << name;
    };

    {
        SCOPED_TRACE("missing, with a trailing slash");
        const RunResult run = run_into(game_a, (scratch_ / "new").string() + "/");
        ASSERT_EQ(run.status, 0) << run.out;
        expect_images_of(scratch_ / "new", reference_a);
    }
    {
        SCOPED_TRACE("empty directory");
        fs::create_directory(scratch_ / "empty");
        const RunResult run = run_into(game_a, scratch_ / "empty");
        ASSERT_EQ(run.status, 0) << run.out;
        expect_images_of(scratch_ / "empty", reference_a);
    }
    {
        SCOPED_TRACE("an earlier image set is replaced");
        const RunResult run = run_into(game_b, scratch_ / "new");
        ASSERT_EQ(run.status, 0) << run.out;
        expect_images_of(scratch_ / "new", reference_b);
    }
    {
        SCOPED_TRACE("an earlier image set of fewer images is replaced");
        fs::copy(scratch_ / "new", scratch_ / "partial", fs::copy_options::recursive);
        fs::remove(scratch_ / "partial" / "disk3.img");
        const RunResult run = run_into(game_a, scratch_ / "partial");
        ASSERT_EQ(run.status, 0) << run.out;
        expect_images_of(scratch_ / "partial", reference_a);
    }
    EXPECT_EQ(names_in(scratch_), (std::set<std::string>{"game-a", "game-b", "programs", "reference-a", "reference-b",
                                                         "new", "empty", "partial"}));

    struct Refused {
        const char* what;
        fs::path out;
        fs::path file;  // a file of the user's that must stay
    };
    fs::create_directory(scratch_ / "mine");
    write_file(scratch_ / "mine" / "notes.txt", text(100, 7));
    fs::copy(scratch_ / "new", scratch_ / "set-plus", fs::copy_options::recursive);
    write_file(scratch_ / "set-plus" / "readme.txt", text(100, 8));
    // The user's own floppy image under a name mkdisks uses, of the same size.
    fs::create_directory(scratch_ / "foreign");
    write_file(scratch_ / "foreign" / "disk1.img", noise(1'474'560, 9));
    fs::copy(scratch_ / "new", scratch_ / "truncated", fs::copy_options::recursive);
    fs::resize_file(scratch_ / "truncated" / "disk2.img", 1'474'048);
    fs::create_directory(scratch_ / "directories");
    ASSERT_EQ(mkdisks({"--programs", programs, game_a, scratch_ / "directories"}).status, 0);
    write_file(scratch_ / "plain-file", text(100, 10));
    const Refused refused[] = {
        {"a directory with the user's file", scratch_ / "mine", scratch_ / "mine" / "notes.txt"},
        {"an image set with another file", scratch_ / "set-plus", scratch_ / "set-plus" / "readme.txt"},
        {"an image mkdisks did not make", scratch_ / "foreign", scratch_ / "foreign" / "disk1.img"},
        {"an image cut short", scratch_ / "truncated", scratch_ / "truncated" / "disk2.img"},
        {"a directory set", scratch_ / "directories", scratch_ / "directories" / "disk1" / "_.QX1"},
        {"a regular file", scratch_ / "plain-file", scratch_ / "plain-file"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        const std::set<std::string> before = names_in(scratch_);
        const std::set<std::string> inside = fs::is_directory(r.out) ? names_in(r.out) : std::set<std::string>{};
        const std::optional<Bytes> kept = read_bytes(r.file);
        const RunResult run = run_into(game_a, r.out);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("mkdisks: " + r.out.string() +
                               " exists and is neither empty nor an earlier set of disk images; it is left as it is"),
                  std::string::npos)
            << run.out;
        EXPECT_TRUE(read_bytes(r.file) == kept);
        EXPECT_EQ(names_in(scratch_), before);
        if (fs::is_directory(r.out)) {
            EXPECT_EQ(names_in(r.out), inside);
        }
    }

    // Nor does the directory set take an image set's place.
    const RunResult over_images = mkdisks({"--programs", programs, game_a, scratch_ / "new"});
    EXPECT_EQ(over_images.status, 1) << over_images.out;
    expect_images_of(scratch_ / "new", reference_b);
}

// Every file of the set, 5000 bytes of words each: small enough for in-process writes.
const Bytes& small_file() {
    static const Bytes bytes = text(5000, 11);
    return bytes;
}

zarn::DiskSetContents small_contents() {
    zarn::DiskSetContents contents;
    for (zarn::DiskFileContent& content : contents) content = {small_file(), 0644};
    return contents;
}

// The image the FAT writer makes of a disk of small_contents().
Bytes small_image(int disk) {
    std::vector<std::string> names;
    std::vector<zarn::FloppyFile> files;
    names.reserve(zarn::DISK_FILES.size());
    for (const zarn::DiskFile& file : zarn::DISK_FILES) {
        if (file.disk != disk) continue;
        names.push_back(zarn::floppy_name(file.name));
        files.push_back({names.back(), small_file()});
    }
    const zarn::FloppyImage image = zarn::make_floppy_image(files, "ZARN DISK " + std::to_string(disk));
    EXPECT_EQ(image.error, "");
    return image.value;
}

// Writes the image set into `out` in a child process, which `sig` ends
// once `after_images` images are written; how the child ended.
int write_images_until_signal(const fs::path& out, int sig, int after_images) {
    return write_until_signal(sig, after_images, [&](const zarn::DiskFileWritten& written) {
        zarn::write_image_set(out.string(), small_contents(), written);
    });
}

// A signal while the images are written: the program ends by it, as it
// would have, and leaves OUTDIR as it was (missing, or the earlier set)
// with nothing beside it. The child raises the signal itself after a chosen
// image, before the set is in place.
TEST_F(MkdisksImages, ASignalWhileWritingLeavesNothingBehind) {
    const zarn::SetOutcome first_set = zarn::write_image_set(scratch_ / "earlier", small_contents());
    ASSERT_TRUE(first_set.ok()) << first_set.error;
    // The staged write gives exactly the FAT writer's images.
    std::array<Bytes, DISK_COUNT> earlier;
    for (int disk = 1; disk <= DISK_COUNT; ++disk) {
        earlier[static_cast<size_t>(disk - 1)] =
            read_bytes(scratch_ / "earlier" / disk_image_name(disk)).value_or(Bytes{});
        EXPECT_TRUE(earlier[static_cast<size_t>(disk - 1)] == small_image(disk)) << disk;
    }
    struct Case {
        int sig;
        int after_images;
        const char* out;  // below scratch_
    };
    const Case cases[] = {
        {SIGINT, 1, "new"}, {SIGTERM, 4, "new"}, {SIGHUP, 2, "new"}, {SIGINT, 2, "earlier"}, {SIGTERM, 4, "earlier"},
    };
    const std::set<std::string> before = names_in(scratch_);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + " after " + std::to_string(c.after_images) + " into " + c.out);
        const int status = write_images_until_signal(scratch_ / c.out, c.sig, c.after_images);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_EQ(names_in(scratch_), before);
        EXPECT_EQ(names_in(scratch_ / "earlier"), IMAGE_NAMES);
        for (int disk = 1; disk <= DISK_COUNT; ++disk)
            EXPECT_TRUE(read_bytes(scratch_ / "earlier" / disk_image_name(disk)) ==
                        earlier[static_cast<size_t>(disk - 1)])
                << disk;
    }
}

// What runs of either kind left beside OUTDIR, killed where nothing could
// clean up, goes with the next run: images whole or cut short, empty ones,
// disk directories. Folders with anything else, or another OUTDIR's, stay.
TEST_F(MkdisksImages, ClearsStaleStagingFoldersOfImagesAndDirectories) {
    const fs::path game = make_game("game", {text(3000, 1), text(5000, 2), text(700, 3)});
    const std::string programs = make_programs("programs", {2000, 1000, 1500});
    // An image run killed after two images.
    const int killed = write_images_until_signal(scratch_ / "out", SIGKILL, 2);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    std::set<std::string> left;
    for (const std::string& name : names_in(scratch_)) {
        if (name.starts_with("out.mkdisks-")) left.insert(name);
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(names_in(scratch_ / *left.begin()), (std::set<std::string>{"disk1.img", "disk2.img"}));

    const Bytes image = small_image(1);
    const Bytes cut_short(image.begin(), image.begin() + 700);
    const Bytes name_cut(image.begin(), image.begin() + 6);  // "MKD" of the maker's name
    struct Folder {
        const char* name;
        std::vector<std::pair<const char*, Bytes>> files;  // a name ending in '/' is a directory
        bool cleared;
    };
    const Folder folders[] = {
        {"out.mkdisks-Cut001", {{"disk1.img", image}, {"disk2.img", cut_short}}, true},
        {"out.mkdisks-Cut002", {{"disk3.img", name_cut}, {"disk4.img", {}}}, true},
        {"out.mkdisks-Dir001", {{"disk1/", {}}, {"disk1/_.QX1", text(10, 1)}}, true},
        {"out.mkdisks-Alien1", {{"disk1.img", noise(1000, 5)}}, false},
        {"out.mkdisks-Large1",
         {{"disk2.img",
           [&] {
               Bytes large = image;
               large.push_back(0);
               return large;
           }()}},
         false},
        {"out.mkdisks-Extra1", {{"disk1.img", image}, {"notes.txt", text(10, 2)}}, false},
        {"out.mkdisks-Mixed1", {{"disk1.img", image}, {"disk2/", {}}}, false},
        {"out.mkdisks-Dirimg", {{"disk1.img/", {}}}, false},
        {"other.mkdisks-Cut001", {{"disk1.img", image}}, false},
    };
    std::set<std::string> stays = {"game", "programs", "out"};
    for (const Folder& folder : folders) {
        fs::create_directory(scratch_ / folder.name);
        for (const auto& [name, bytes] : folder.files) {
            const std::string_view file = name;
            if (file.ends_with('/')) {
                fs::create_directory(scratch_ / folder.name / file.substr(0, file.size() - 1));
            } else {
                write_file(scratch_ / folder.name / file, bytes);
            }
        }
        if (!folder.cleared) stays.insert(folder.name);
    }
    const RunResult run = mkdisks({"--images", "--programs", programs, game, scratch_ / "out"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(names_in(scratch_ / "out"), IMAGE_NAMES);
    EXPECT_EQ(names_in(scratch_), stays);
    EXPECT_EQ(names_in(scratch_ / "out.mkdisks-Extra1"), (std::set<std::string>{"disk1.img", "notes.txt"}));

    // A run of the directory set clears an image run's leftovers too.
    ASSERT_TRUE(WIFSIGNALED(write_images_until_signal(scratch_ / "dirs", SIGKILL, 3)));
    const RunResult directories = mkdisks({"--programs", programs, game, scratch_ / "dirs"});
    ASSERT_EQ(directories.status, 0) << directories.out;
    stays.insert("dirs");
    EXPECT_EQ(names_in(scratch_), stays);
}

// The demo images hold the demo disks' files: the same game and the same
// stand-ins as the directory set.
TEST_F(MkdisksImages, DemoImagesHoldTheDemoDisks) {
    const fs::path images = DEMO_IMAGES_DIR;
    ASSERT_TRUE(fs::is_directory(images)) << images;
    expect_images_hold(images, DEMO_DISKS_DIR);
}

}  // namespace
}  // namespace zarn::test
