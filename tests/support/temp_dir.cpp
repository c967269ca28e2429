/*
 * Makes a uniquely named directory under the system's temporary one and removes the whole tree
 * when the object goes.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace zarn::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so afterwards the string names the new directory.
    std::string pattern = (fs::temp_directory_path() / "zarn-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + pattern);
    path_ = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
    // Errors are dropped because a destructor must not throw. Symbolic links are passed over
    // below, since changing permissions through one would alter its target, perhaps outside this
    // directory.
    std::error_code ignored;
    // Make everything removable first: tests take permissions away.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempDir::at(std::string_view relative) const { return path_ + "/" + std::string(relative); }

std::string TempDir::link_to(std::string_view name, const std::string& target) const {
    const std::string link = at(name);
    fs::create_symlink(target, link);
    return link;
}

}  // namespace zarn::test
