// The rules of disk sets on tops given as names: what is left out, what a
// disk folder is, and which shape each top makes.
#include "platform/dos/disk_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zarn::test {
namespace {

using namespace zarn::host;

// "NAME/" is a folder, "NAME" a file.
std::vector<SetEntry> top_of(const std::vector<std::string>& names) {
    std::vector<SetEntry> top;
    for (const std::string& name : names) {
        const bool folder = name.ends_with('/');
        top.push_back({folder ? name.substr(0, name.size() - 1) : name, folder});
    }
    return top;
}

std::string kind_name(SetKind kind) {
    switch (kind) {
        case SetKind::one_disk: return "one disk";
        case SetKind::changer: return "changer";
        case SetKind::wrapper: return "wrapper";
        case SetKind::single: return "single";
    }
    return "?";
}

TEST(DiskSet, EachTopMakesItsShape) {
    struct Case {
        std::vector<std::string> top;
        bool archives_are_disks;
        SetKind kind;
        std::vector<std::string> disks;
        std::vector<std::string> left_out;
    };
    const Case cases[] = {
        // Disk folders by "disk" and a number, in natural order.
        {{"disk2/", "disk10/", "disk1/"}, true, SetKind::changer, {"disk1", "disk2", "disk10"}, {}},
        {{"Zarn (Disk 2 of 2)/", "Zarn (Disk 1 of 2)/"},
         true,
         SetKind::changer,
         {"Zarn (Disk 1 of 2)", "Zarn (Disk 2 of 2)"},
         {}},
        {{"DISK_3/", "Disk 1/", "disk-2/"}, true, SetKind::changer, {"Disk 1", "disk-2", "DISK_3"}, {}},
        // A gap is still a changer (the missing disk is said later).
        {{"disk1/", "disk2/", "disk4/"}, true, SetKind::changer, {"disk1", "disk2", "disk4"}, {}},
        // Folders numbered exactly 1 to N.
        {{"ZARN2/", "ZARN1/"}, true, SetKind::changer, {"ZARN1", "ZARN2"}, {}},
        {{"2/", "1/", "3/"}, true, SetKind::changer, {"1", "2", "3"}, {}},
        // Stray files beside the disks are left out, and say why.
        {{"disk1/", "disk2/", "README.TXT", ".DS_Store", "__MACOSX/", "._disk1", "Thumbs.db", "desktop.ini", ".git/",
          "cover.JPG", "scan.png", "info.nfo", "file_id.diz", "manual.pdf", "index.html", "site.URL", "readme"},
         true,
         SetKind::changer,
         {"disk1", "disk2"},
         {"README.TXT", ".DS_Store", "__MACOSX", "._disk1", "Thumbs.db", "desktop.ini", ".git", "cover.JPG", "scan.png",
          "info.nfo", "file_id.diz", "manual.pdf", "index.html", "site.URL", "readme"}},
        // Images and archives, mixed with disk folders.
        {{"disk2.img", "disk1.IMA", "readme.txt"}, true, SetKind::changer, {"disk1.IMA", "disk2.img"}, {"readme.txt"}},
        {{"disk1.zip", "disk2.7z", "disk3/"}, true, SetKind::changer, {"disk1.zip", "disk2.7z", "disk3"}, {}},
        // Inside an archive, an archive is a file like any other.
        {{"disk1.zip", "disk2.zip"}, false, SetKind::one_disk, {}, {}},
        // One of each.
        {{"zarn.img", "README"}, true, SetKind::single, {"zarn.img"}, {"README"}},
        {{"disks.zip"}, true, SetKind::single, {"disks.zip"}, {}},
        {{"Zarn/", "__MACOSX/"}, true, SetKind::wrapper, {"Zarn"}, {"__MACOSX"}},
        // Anything else makes one disk: a file that is no disk, folders
        // that are no disk folders, a disk folder beside one that is not.
        {{"INSTALL.EXE", "_.QX1", "README.TXT"}, true, SetKind::one_disk, {}, {"README.TXT"}},
        {{"disk1/", "disk2/", "setup.exe"}, true, SetKind::one_disk, {}, {}},
        {{"GAMES/", "UTILS/"}, true, SetKind::one_disk, {}, {}},
        {{"DOS6/", "WIN31/"}, true, SetKind::one_disk, {}, {}},
        {{"disk1/", "disk2/", "EXTRAS/"}, true, SetKind::one_disk, {}, {}},
        {{"ZARN1/", "ZARN3/"}, true, SetKind::one_disk, {}, {}},
        {{"diskette1/", "diskette3/"}, true, SetKind::one_disk, {}, {}},
        {{"diskette1/", "diskette2/"}, true, SetKind::changer, {"diskette1", "diskette2"}, {}},
        {{"disk1/"}, true, SetKind::wrapper, {"disk1"}, {}},
        {{}, true, SetKind::one_disk, {}, {}},
        {{"README.TXT"}, true, SetKind::one_disk, {}, {"README.TXT"}},
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.top);
        const SetShape shape = shape_of(top_of(c.top), c.archives_are_disks);
        EXPECT_EQ(kind_name(shape.kind), kind_name(c.kind)) << what;
        std::vector<std::string> disks;
        for (const SetEntry& disk : shape.disks) {
            disks.push_back(disk.name);
            // A disk is a folder as the top has it.
            const bool listed_as_folder = std::find(c.top.begin(), c.top.end(), disk.name + "/") != c.top.end();
            EXPECT_EQ(disk.folder, listed_as_folder) << disk.name;
        }
        EXPECT_EQ(disks, c.disks) << what;
        std::vector<std::string> left;
        for (const LeftOut& out : shape.left_out) {
            left.push_back(out.name);
            EXPECT_FALSE(out.why.empty()) << out.name;
        }
        EXPECT_EQ(left, c.left_out) << what;
    }
}

// A disk's own files are never taken for strays: only names beside the
// disks are, and a folder is never a document by its name.
TEST(DiskSet, OnlyTheListedNamesAreLeftOut) {
    for (const char* kept : {"INSTALL.EXE", "_.0XA", "README.EXE" /* by its name, a readme */, "TXT", "notes.txt.exe"})
        EXPECT_EQ(left_out_because(kept, false).empty(), std::string(kept) != "README.EXE") << kept;
    EXPECT_TRUE(left_out_because("README", true).empty());
    EXPECT_TRUE(left_out_because("docs.txt", true).empty());
    EXPECT_FALSE(left_out_because("__macosx", true).empty());
}

TEST(DiskSet, DiskNumbersAndWhatASetLacks) {
    struct Number {
        const char* name;
        int number;
    };
    for (const Number& n :
         {Number{"disk1", 1}, Number{"Disk 2", 2}, Number{"DISK_3", 3}, Number{"Zarn (Disk 4 of 4)", 4},
          Number{"disk#12", 12}, Number{"disks", 0}, Number{"diskette 1", 0}, Number{"ZARN1", 0}, Number{"disk0", 0}})
        EXPECT_EQ(disk_number(n.name), n.number) << n.name;
    EXPECT_EQ(missing_disk_numbers(std::vector<std::string>{"Disk 1", "Disk 2", "Disk 4"}), (std::vector<int>{3}));
    EXPECT_EQ(missing_disk_numbers(std::vector<std::string>{"disk2.img", "disk5.img"}), (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(missing_disk_numbers(std::vector<std::string>{"disk1", "disk2"}).empty());
    // A name with no number says nothing of what is missing.
    EXPECT_TRUE(missing_disk_numbers(std::vector<std::string>{"disk1", "extras"}).empty());
}

}  // namespace
}  // namespace zarn::test
