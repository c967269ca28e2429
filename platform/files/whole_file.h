// Writing a file whole or not at all: the one way the programs and tools of
// this system put a file in place (expando's output, `copy`, lzari_pack,
// make_demo_game, the files of mkdisks' staged sets).
//
// The bytes go into a new temporary file beside the final one (in its
// directory, so on its file system), named by a prefix and six random
// letters and digits. Only once every write and the close have succeeded is
// it renamed over the final name, in one step. Until then a file that had
// the final name is left as it was, and nothing under the final name can
// pass for complete. On every failure the temporary file is removed, and
// should SIGINT, SIGTERM or SIGHUP end the program meanwhile it is removed
// first (remove_on_signal, platform/files/posix_files.h).
//
// A final name that is no regular file (a directory, a FIFO, a socket, a
// device) is refused before anything is made. The final file itself is never
// opened, so nothing blocks on a FIFO there.
//
// Where the files are is a WholeFilePlace: the host's own paths (host_place
// here) or a drive's back end (drive_place, platform/dos/drive_paths.h). The
// bytes go through the place's writer to the end: a drive's file is never
// written through a descriptor handed out past its back end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/files/file_writer.h"

struct stat;

namespace zarn::host {

// The steps that differ from one kind of place to another. Each returns 0 or
// an errno-style code (base/result.h).
class WholeFilePlace {
public:
    virtual ~WholeFilePlace() = default;
    // 0 when the final name is free or names a regular file that may be
    // replaced; else why not (EISDIR, EACCES for a FIFO, socket or device
    // or a file the user may not write, EROFS where nothing can be written,
    // ...).
    virtual int check_final() const = 0;
    // Creates the temporary file `name` beside the final one: new (EEXIST
    // when anything has that name), open for writing, with permission bits
    // 0666 less the umask.
    virtual HostResult<std::unique_ptr<FileWriter>> create_temporary(std::string_view name) = 0;
    // Has the temporary removed should a signal end the program
    // (remove_on_signal, platform/files/posix_files.h); false when it cannot.
    virtual bool remove_temporary_on_signal() const = 0;
    // Once all is written, before the temporary is closed: when a regular
    // file has the final name, refuses (EACCES) when the user may not write
    // it, and gives the temporary its permission bits and, where the user
    // may, its owner and group (adopt_final). 0 when the name is free.
    virtual int adopt_final_of(FileWriter& temporary) = 0;
    // Renames the temporary over the final name.
    virtual int put_in_place() = 0;
    // Removes the temporary.
    virtual void remove_temporary() = 0;
};

// The host file `final_path`, a host path as it stands (symbolic links are
// replaced, not written through).
std::unique_ptr<WholeFilePlace> host_place(std::string final_path);

// For the places: why a final name that is there as `st` says may not be
// replaced (EISDIR, EACCES for a FIFO, socket or device, and for a file the
// user may not write), 0 when it may.
int refusal_of_final(const struct stat& st);

// For the places: the temporary made as the final file `st` is (its
// permission bits; its owner and group where the user may), or why the
// final may not be replaced.
int adopt_final(const struct stat& st, FileWriter& temporary);

// A place where nothing can be written whole: the final name is refused with
// `error` before anything is made.
std::unique_ptr<WholeFilePlace> refusing_place(int error);

// One file being written whole. Not copyable; the destructor abandons a file
// that was started and not finished.
class WholeFile {
public:
    // `prefix` begins the temporary's name (".copy-", ".expando-").
    WholeFile(std::unique_ptr<WholeFilePlace> place, std::string_view prefix);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Makes the temporary file and has it removed on a signal: 0, or the
    // code of the final name's refusal or of the creation (nothing made).
    int start();
    // A binary C stream writing the temporary through its place, made on the
    // first call (nullptr before start, or when it cannot be made); it is
    // closed by finish or abandon, and a write that failed through it fails
    // finish.
    std::FILE* stream();
    // Writes all of `bytes` after what was written before (the stream's
    // bytes first): 0 or the code (EIO for a write that wrote nothing).
    int write(std::span<const uint8_t> bytes);
    // Writes `bytes` at `offset` (over the start of the file, say), leaving
    // where write goes on as it was: 0 or the code.
    int write_at(uint64_t offset, std::span<const uint8_t> bytes);
    // Gives the file permission bits `mode` (0777 at most), whatever the
    // umask: 0 or the code.
    int set_mode(unsigned mode);
    // Closes the temporary (flushing the stream) and renames it over the
    // final name: 0. Or the code of what failed, and then the temporary is
    // removed and the final name is as it was.
    int finish();
    // Removes the temporary: the caller found the content incomplete.
    void abandon();

private:
    int close_temporary();
    int flush_stream();
    static ssize_t stream_write(void* cookie, const char* data, size_t size);

    std::unique_ptr<WholeFilePlace> place_;
    std::string prefix_;
    std::unique_ptr<FileWriter> writer_;
    std::FILE* stream_ = nullptr;
    int stream_error_ = 0;  // the first write through the stream that failed
    bool watched_ = false;  // started, and neither finished nor abandoned
};

// Host file `path` written whole with `bytes`; its permission bits `mode`
// exactly when given, else 0666 less the umask. 0 or the errno.
int write_whole_file(const std::string& path, std::span<const uint8_t> bytes, std::string_view prefix,
                     std::optional<unsigned> mode = std::nullopt);

}  // namespace zarn::host
