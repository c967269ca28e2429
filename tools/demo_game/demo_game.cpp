#include "tools/demo_game/demo_game.h"

#include <algorithm>
#include <span>
#include <string>

#include "base/byte_order.h"
#include "tools/mz/mz_header.h"

namespace zarn {

namespace {

constexpr size_t PROGRAM_CODE_BYTES = 256 * 1024;
constexpr size_t PROGRAM_DATA_BYTES = 96 * 1024;
// Its archive fills the room disk 1 leaves beside the programs' stand-ins
// and the first archive, all of disk 2, and a good part of disk 3.
constexpr size_t DATA_BYTES = 4 * 1024 * 1024;
constexpr size_t SOUND_BYTES = 1024 * 1024;

// splitmix64: small, fast, and the same on every platform.
struct Random {
    uint64_t state;

    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0).
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
    // Small numbers far more often than large ones: 0 .. n-1.
    uint32_t skewed(uint32_t n) { return below(below(n) + 1); }
};

// Appends the low 8, 16 or 32 bits of `v`, least significant byte first.
void put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 2);
    store_le16(&out[out.size() - 2], static_cast<uint16_t>(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    store_le32(&out[out.size() - 4], v);
}
void put_text(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

constexpr std::array<std::string_view, 48> NOUNS = {
    "marsh",  "lamp",   "reed",   "heron",  "lantern", "bridge", "tallow",  "candle", "ferry", "ferryman",
    "errand", "parcel", "mill",   "wheel",  "sluice",  "willow", "boat",    "pole",   "rope",  "gate",
    "key",    "toll",   "coin",   "fog",    "mud",     "path",   "stone",   "tower",  "bell",  "keeper",
    "map",    "eel",    "basket", "mist",   "moth",    "wick",   "shore",   "dyke",   "pump",  "barrel",
    "chest",  "door",   "window", "cellar", "ladder",  "stair",  "village", "inn"};
constexpr std::array<std::string_view, 24> ADJECTIVES = {
    "old", "damp",   "narrow", "crooked", "grey",  "silent", "broken", "rusty", "small",  "heavy",   "dim",   "wet",
    "low", "bright", "cold",   "sunken",  "green", "slow",   "tall",   "empty", "locked", "leaning", "muddy", "worn"};
constexpr std::array<std::string_view, 24> VERBS = {
    "hides",      "guards",    "leans on", "floats by", "blocks",       "lights",    "opens",    "covers",
    "waits by",   "points to", "holds",    "drips on",  "creaks under", "shines on", "leads to", "sinks into",
    "hangs from", "rests on",  "watches",  "follows",   "crosses",      "circles",   "marks",    "hums near"};
constexpr std::array<std::string_view, 8> OPENINGS = {
    "You see",           "Beyond the reeds is", "Here lies",        "Somewhere near you is", "In the fog you make out",
    "Before you stands", "Nearby is",           "Under the lamp is"};

std::string_view pick(Random& random, std::span<const std::string_view> words) {
    return words[random.below(static_cast<uint32_t>(words.size()))];
}

// One sentence of room text: "You see a damp lantern. The old heron guards the mill."
void put_sentence(std::vector<uint8_t>& out, Random& random) {
    if (random.below(3) == 0) {
        put_text(out, pick(random, OPENINGS));
        put_text(out, " a ");
        put_text(out, pick(random, ADJECTIVES));
        put_text(out, " ");
        put_text(out, pick(random, NOUNS));
        put_text(out, ".");
        return;
    }
    put_text(out, "The ");
    if (random.below(2) == 0) {
        put_text(out, pick(random, ADJECTIVES));
        put_text(out, " ");
    }
    put_text(out, pick(random, NOUNS));
    put_text(out, " ");
    put_text(out, pick(random, VERBS));
    put_text(out, " the ");
    put_text(out, pick(random, NOUNS));
    put_text(out, random.below(5) == 0 ? "!" : ".");
}

// --- zarn.exe --------------------------------------------------------------

// A run of instructions in the shape 16-bit compilers leave: a frame, loads
// and stores through bp, calls, compares and short jumps, DOS calls.
// clang-format off
void put_instruction(std::vector<uint8_t>& out, Random& random) {
    const uint32_t displacement = 0xFE - 2 * random.skewed(16);  // [bp-2], [bp-4], ...
    switch (random.below(16)) {
        case 0: put8(out, 0xB8); put16(out, random.skewed(1024)); break;          // mov ax, imm
        case 1: put8(out, 0x8B); put8(out, 0x46); put8(out, displacement); break;  // mov ax, [bp+d]
        case 2: put8(out, 0x89); put8(out, 0x46); put8(out, displacement); break;  // mov [bp+d], ax
        case 3: put8(out, 0x50 + random.below(4)); break;                          // push ax..bx
        case 4: put8(out, 0x58 + random.below(4)); break;                          // pop ax..bx
        case 5: put8(out, 0xE8); put16(out, 0x10000 - 16 * random.below(2048)); break;  // call near
        case 6: put8(out, 0x3D); put16(out, random.skewed(256)); break;            // cmp ax, imm
        case 7: put8(out, 0x74 + random.below(2)); put8(out, 2 + random.skewed(40)); break;  // je / jne
        case 8: put8(out, 0xEB); put8(out, 2 + random.skewed(60)); break;          // jmp short
        case 9: put8(out, 0x03); put8(out, 0xC3); break;                           // add ax, bx
        case 10: put8(out, 0x33); put8(out, 0xC0); break;                          // xor ax, ax
        case 11:                                                                   // mov ah, n; int 21h
            put8(out, 0xB4); put8(out, 0x09 + random.skewed(0x40)); put8(out, 0xCD); put8(out, 0x21);
            break;
        case 12: put8(out, 0x26); put8(out, 0x8B); put8(out, 0x07); break;        // mov ax, es:[bx]
        case 13: put8(out, 0xC4); put8(out, 0x5E); put8(out, displacement); break; // les bx, [bp+d]
        case 14:                                                                   // call far seg:off
            put8(out, 0x9A); put16(out, 16 * random.below(512)); put16(out, 0x1000 + random.below(8));
            break;
        default: put8(out, 0x83); put8(out, 0xC4); put8(out, 2 * (1 + random.skewed(6))); break;  // add sp, n
    }
}

void put_function(std::vector<uint8_t>& out, Random& random) {
    put8(out, 0x55); put8(out, 0x8B); put8(out, 0xEC);  // push bp; mov bp, sp
    if (random.below(2) == 0) {
        put8(out, 0x83); put8(out, 0xEC); put8(out, 2 * (1 + random.skewed(16)));  // sub sp, n
    }
    const uint32_t count = 4 + random.below(28);
    for (uint32_t i = 0; i < count; ++i) put_instruction(out, random);
    if (random.below(2) == 0) {
        put8(out, 0x8B); put8(out, 0xE5);  // mov sp, bp
    }
    put8(out, 0x5D); put8(out, 0xC3);      // pop bp; ret
}
// clang-format on

}  // namespace

std::vector<uint8_t> demo_program() {
    Random random{0x5A41524E45584531ull};
    constexpr uint32_t RELOCATIONS = 96;
    constexpr uint32_t HEADER_BYTES = (MZ_HEADER_BYTES + 4 * RELOCATIONS + 15) / 16 * 16;
    std::vector<uint8_t> out;
    out.reserve(HEADER_BYTES + PROGRAM_CODE_BYTES + PROGRAM_DATA_BYTES);

    // The header is written once the image is complete and its size known;
    // the relocation table follows it.
    out.resize(MZ_HEADER_BYTES, 0);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < RELOCATIONS; ++i) {
        offset += 1 + random.below(2048);
        put16(out, offset & 0xFFFF);
        put16(out, offset >> 16 << 12);
    }
    out.resize(HEADER_BYTES, 0);

    const size_t code_end = out.size() + PROGRAM_CODE_BYTES;
    while (out.size() < code_end) put_function(out, random);
    out.resize(code_end);

    // Data: messages ending in '$' for DOS, then a word table of scaled
    // squares, then zeroed storage.
    const size_t data_end = out.size() + PROGRAM_DATA_BYTES;
    const size_t strings_end = out.size() + PROGRAM_DATA_BYTES / 2;
    while (out.size() < strings_end) {
        put_sentence(out, random);
        put_text(out, random.below(4) == 0 ? "\r\n$" : "$");
    }
    for (uint32_t i = 0; out.size() + 2 <= data_end - 8192; ++i) put16(out, (i * i) >> 4);
    out.resize(data_end, 0);

    write_mz_header(std::span(out).first<MZ_HEADER_BYTES>(),
                    {.file_bytes = static_cast<uint32_t>(out.size()),
                     .relocations = RELOCATIONS,
                     .header_paragraphs = HEADER_BYTES / 16,
                     .min_extra_paragraphs = 0x0100,
                     .max_extra_paragraphs = 0xFFFF,
                     .ss = (PROGRAM_CODE_BYTES + PROGRAM_DATA_BYTES) / 16,  // just after the image
                     .sp = 0x0800});
    return out;
}

// --- zarn.dat --------------------------------------------------------------

std::vector<uint8_t> demo_data() {
    Random random{0x5A41524E44415431ull};
    std::vector<uint8_t> out;
    out.reserve(DATA_BYTES);
    // Header: magic, resource count, then (kind, offset) per resource; the
    // count and the table are filled in at the end.
    constexpr uint32_t MAX_RESOURCES = 256;
    put_text(out, "ZDAT");
    put32(out, 0);
    out.resize(8 + 8 * MAX_RESOURCES, 0);

    uint32_t count = 0;
    uint32_t record_id = 0;
    while (out.size() < DATA_BYTES && count < MAX_RESOURCES) {
        const uint32_t kind = random.below(8);  // 0-1 text, 2-3 records, 4-7 noise
        store_le32(&out[8 + 8 * count], kind);
        store_le32(&out[12 + 8 * count], static_cast<uint32_t>(out.size()));
        ++count;
        const size_t end = std::min(DATA_BYTES, out.size() + 16 * 1024 + random.below(48 * 1024));
        if (kind <= 1) {
            while (out.size() < end) {
                put_text(out, "#ROOM ");
                put_text(out, std::to_string(1000 + random.below(9000)));
                put_text(out, "\r\n");
                const uint32_t sentences = 2 + random.below(6);
                for (uint32_t s = 0; s < sentences; ++s) {
                    put_sentence(out, random);
                    put_text(out, s + 1 < sentences ? " " : "\r\n\r\n");
                }
            }
        } else if (kind <= 3) {
            // 24-byte records: id, x, y, type, flags, name, eight stats, padding.
            while (out.size() + 24 <= end) {
                put16(out, record_id++);
                put16(out, random.skewed(320));
                put16(out, random.skewed(200));
                put8(out, random.below(16));
                put8(out, 1u << random.below(8));
                put16(out, random.below(static_cast<uint32_t>(NOUNS.size())));
                for (int s = 0; s < 8; ++s) put8(out, random.skewed(100));
                put32(out, 0);
                put16(out, 0);
            }
        } else {
            while (out.size() < end) put8(out, random.byte());  // packed graphics: noise to the packer
        }
        out.resize(end, 0);
    }
    store_le32(&out[4], count);
    return out;
}

// --- zarn.fsd --------------------------------------------------------------

namespace {

// One wave sample at phase 0 .. period-1, -64 .. 64.
int wave(uint32_t shape, uint32_t phase, uint32_t period) {
    const int p = static_cast<int>(phase * 256 / period);  // 0 .. 255
    switch (shape) {
        case 0: return p < 128 ? 64 : -64;          // square
        case 1: return p < 128 ? p - 64 : 191 - p;  // triangle
        case 2: return p / 2 - 64;                  // saw
        default: {                                  // parabolic sine
            const int x = p < 128 ? p : p - 128;    // 0 .. 127
            const int y = x * (128 - x) / 64;       // 0 .. 64
            return p < 128 ? y : -y;
        }
    }
}

uint8_t sample_byte(int value) {
    const int v = value + 128;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

std::vector<uint8_t> demo_sounds() {
    Random random{0x5A41524E46534431ull};
    std::vector<uint8_t> out;
    out.reserve(SOUND_BYTES);
    // Header: magic, sample count, then (offset, length, rate) per sample.
    constexpr uint32_t MAX_SAMPLES = 128;
    put_text(out, "ZFSD");
    put32(out, 0);
    out.resize(8 + 12 * MAX_SAMPLES, 0);

    uint32_t count = 0;
    while (out.size() < SOUND_BYTES && count < MAX_SAMPLES) {
        const auto start = static_cast<uint32_t>(out.size());
        const auto length =
            static_cast<uint32_t>(std::min<size_t>(SOUND_BYTES - start, 4096 + random.below(28 * 1024)));
        const uint32_t kind = random.below(4);  // 0-1 tone, 2 sweep, 3 drum
        const uint32_t shape = random.below(4);
        uint32_t period = 20 + random.below(180);
        uint32_t phase = 0;
        for (uint32_t i = 0; i < length; ++i) {
            const int envelope = static_cast<int>(256 - i * 256 / length);  // linear decay
            int value;
            if (kind == 3) {
                value = (static_cast<int>(random.below(129)) - 64) * envelope / 256;
            } else {
                value = wave(shape, phase, period) * envelope / 256;
                if (random.below(4) == 0) value += static_cast<int>(random.below(5)) - 2;  // a little hiss
                if (++phase >= period) {
                    phase = 0;
                    if (kind == 2 && period > 12) period -= 1 + random.below(2);
                }
            }
            put8(out, sample_byte(value));
        }
        store_le32(&out[8 + 12 * count], start);
        store_le32(&out[12 + 12 * count], length);
        store_le32(&out[16 + 12 * count], random.below(2) == 0 ? 11025 : 22050);
        ++count;
    }
    store_le32(&out[4], count);
    return out;
}

std::vector<uint8_t> demo_game_file(size_t index) {
    switch (index) {
        case 0: return demo_program();
        case 1: return demo_data();
        default: return demo_sounds();
    }
}

}  // namespace zarn
