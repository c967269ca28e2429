// Mounting an archive disk whose members sit in one folder, by the number of
// members: the mount (index with every member's start decoded, then the
// layout), the back end built over it (open_archive_files: the folder tree)
// and one lookup of the last member, in another case than the archive's.
// The archive is a zip of stored members ALL/F0000000.DAT ..., with
// README.TXT at its top beside the folder (readme:1) or without (readme:0);
// either way the layout looks through the one folder (a readme beside it is
// left out) and the disk is the folder. Made once per case in a temporary
// directory by libarchive's writer. Each iteration moves the archive's modification time,
// so neither the index nor the back end comes from the caches of an earlier
// one. Besides the whole (the benchmark's own time), the counters give each
// part's share: mount_ms, back_end_ms, look_up_us.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/archive_files.h"
#include "platform/dos/ascii_case.h"
#include "platform/dos/dos_path_parser.h"

namespace {

using namespace zarn::host;
using Clock = std::chrono::steady_clock;

// A temporary directory of the benchmark's own, removed with what it holds.
class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/zarn-bench-XXXXXX";
        if (mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string member_name(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "ALL/F%07d.DAT", n);
    return name;
}

void add_file(archive* out, const std::string& name, const std::string& bytes) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(out, entry);
    archive_write_data(out, bytes.data(), bytes.size());
    archive_entry_free(entry);
}

// A zip at `path` of `members` files in ALL/, each holding its own name,
// and README.TXT when asked for; false when it cannot be written.
bool write_zip(const std::string& path, int members, bool readme) {
    archive* out = archive_write_new();
    archive_write_set_format_zip(out);
    archive_write_set_options(out, "zip:compression=store");
    bool ok = archive_write_open_filename(out, path.c_str()) == ARCHIVE_OK;
    if (ok) {
        if (readme) add_file(out, "README.TXT", "one folder of many members\r\n");
        for (int n = 0; n < members; ++n) add_file(out, member_name(n), member_name(n));
    }
    ok = archive_write_close(out) == ARCHIVE_OK && ok;
    archive_write_free(out);
    return ok;
}

// The archive's modification time set to `seconds` past the epoch.
bool set_modified(const std::string& path, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::shared_ptr<const DriveFiles> no_image(FatVolume) { return nullptr; }

void BM_MountOneFolder(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const bool readme = state.range(1) != 0;
    const ScratchDir dir;
    const std::string zip = dir.path() + "/many.zip";
    if (dir.path().empty() || !write_zip(zip, members, readme)) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    // The last member, spelled in lower case.
    DosPathNames wanted;
    // The one folder is looked through, with a README.TXT beside it or not.
    wanted.names = {to_ascii_lower(member_name(members - 1).substr(4))};
    double mounting = 0;
    double building = 0;
    double looking = 0;
    long stamp = 1000000000;
    for (auto _ : state) {
        state.PauseTiming();
        if (!set_modified(zip, ++stamp)) {
            state.SkipWithError("cannot set the archive's time");
            return;
        }
        state.ResumeTiming();
        Clock::time_point start = Clock::now();
        const ArchiveMount mount = mount_archive(zip, zip, false);
        mounting += since(start);
        if (!mount.ok() || mount.disks.size() != 1) {
            state.SkipWithError(("not one disk: " + mount.error).c_str());
            return;
        }
        start = Clock::now();
        const std::shared_ptr<const DriveFiles> files =
            open_archive_files(split_archive_disk(mount.disks[0]), {}, no_image);
        building += since(start);
        if (files == nullptr) {
            state.SkipWithError("no back end");
            return;
        }
        start = Clock::now();
        const DrivePath found = files->look_up(wanted);
        looking += since(start);
        if (found.kind != NodeKind::file) {
            state.SkipWithError("the last member is not found");
            return;
        }
    }
    const auto per_iteration = [&](double seconds, double unit) {
        return benchmark::Counter(seconds * unit, benchmark::Counter::kAvgIterations);
    };
    state.counters["mount_ms"] = per_iteration(mounting, 1e3);
    state.counters["back_end_ms"] = per_iteration(building, 1e3);
    state.counters["look_up_us"] = per_iteration(looking, 1e6);
}
BENCHMARK(BM_MountOneFolder)
    ->ArgsProduct({{4000, 16000, 32000, 65000}, {1, 0}})
    ->ArgNames({"members", "readme"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
