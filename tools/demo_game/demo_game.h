// The demo game: three made-up files that stand in for the game's own, so
// that a full install can be run and checked without real game data. Every
// byte comes from fixed seeds through integer arithmetic only, so each build
// makes the same files.
//
// - zarn.exe: a program-like file: a DOS "MZ" header with a relocation table,
//   code built from common 16-bit instruction patterns, then string and word
//   tables.
// - zarn.dat: the biggest: resources of text, fixed-size records and noise
//   (the noise does not compress, so its archive spans three disks).
// - zarn.fsd: a sound bank: a header with a sample table, then 8-bit samples
//   of tones, sweeps and drum hits.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarn {

inline constexpr std::array<std::string_view, 3> DEMO_GAME_FILES = {"zarn.exe", "zarn.dat", "zarn.fsd"};

std::vector<uint8_t> demo_program();  // zarn.exe
std::vector<uint8_t> demo_data();     // zarn.dat
std::vector<uint8_t> demo_sounds();   // zarn.fsd

// The file of DEMO_GAME_FILES[index].
std::vector<uint8_t> demo_game_file(size_t index);

}  // namespace zarn
