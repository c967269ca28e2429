// The keyboard buffer a launcher fills before its program starts (dos
// --keys): keys typed ahead, shared by that program and every program it
// starts, as DOS's one keyboard buffer is. It is an anonymous in-memory file
// of key records whose descriptor every program inherits (its number in
// TYPED_KEYS_VARIABLE); the file offset is shared too, so a key taken by one
// program is gone for all.
#pragma once

#include <optional>
#include <span>

namespace zarn::host {

// Holds the descriptor's number, for the programs started under the launcher.
inline constexpr char TYPED_KEYS_VARIABLE[] = "ZARN_TYPED_KEYS_FD";

// For the launcher: a buffer holding `keys` (as Console::read_key gives
// them), on a descriptor the programs it starts inherit; -1 when none could
// be made.
int make_typed_keys(std::span<const int> keys);

// For the launcher once its program has ended: whether a key wait found the
// buffer empty in a program that takes no keys from elsewhere (see
// note_typed_keys_ran_out).
bool typed_keys_ran_out(int fd);

// The next key typed ahead for this process's programs (the buffer named in
// the environment), taken from the buffer; none when there is no buffer or
// no key is left.
std::optional<int> take_typed_key();

// Marks the buffer as found empty at a key wait, for typed_keys_ran_out.
void note_typed_keys_ran_out();

}  // namespace zarn::host
