// Archives made by the host's archivers (zip, 7z, tar), for the tests of
// archive drives and disk sets.
#pragma once

#include <string>
#include <vector>

namespace zarn::test {

// The tool is on PATH.
bool have_tool(const std::string& tool);

// zip, 7z and tar are all there (the tests that need them skip, saying
// why, when not).
bool have_archivers();
inline constexpr char NO_ARCHIVERS[] = "needs zip, 7z (p7zip-full) and tar";

// An archive at `out` of `names` in `stage` (relative names; {"."} for
// everything), made by `tool`: "zip", "7z", "tar", "tar.gz" or "tar.xz".
// False, with a test failure saying why, when the tool fails.
bool make_archive(const std::string& tool, const std::string& stage, const std::string& out,
                  const std::vector<std::string>& names = {"."});

}  // namespace zarn::test
