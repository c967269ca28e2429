// The benchmarks' data, the same bytes on every run: text (a few words in
// random order), noise, program-like data (runs of one byte and small tables
// with noise in their low bits, in turn), English prose (sentences of common
// words, wrapped in paragraphs), and random letters from "ab" and from "abc"
// (few distinct strings of every length: the match finder's hard case).
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zarn::bench {

enum DataKind { TEXT = 0, NOISE = 1, PROGRAM = 2, ENGLISH = 3, TWO_LETTERS = 4, THREE_LETTERS = 5 };

// Sentences of 4 to 22 words drawn by Zipf's law (the n-th word of the list
// n times rarer than the first) from some 300 of English's common words, with
// a comma now and then, wrapped at 72 columns, a blank line between
// paragraphs of 3 to 8 sentences.
inline std::vector<uint8_t> english_text(size_t size, std::mt19937& rng) {
    static const char WORDS[] =
        "the of and to a in is that it was for on are as with his they at be this from I have or by one had not "
        "but what all were when we there can an your which their said if do will each about how up out them then "
        "she many some so these would other into has more her two like him see time could no make than first been "
        "its who now people my made over did down only way find use may water long little very after words called "
        "just where most know get through back much before go good new write our used me man too any day same "
        "right look think also around another came come work three word must because does part even place well "
        "such here take why things help put years different away again off went old number great tell men say "
        "small every found still between name should home big give air line set own under read last never us left "
        "end along while might next sound below saw something thought both few those always looked show large "
        "often together asked house world going want school important until form food keep children feet land "
        "side without boy once animals life enough took sometimes four head above kind began almost live page got "
        "earth need far hand high year mother light parts country father let night following picture being study "
        "second eyes soon times story boys since white days ever paper hard near sentence better best across "
        "during today others however sure means knew try told young miles sun ways thing whole hear example heard "
        "several change answer room sea against top turned learn point city play toward five using himself usually "
        "money seen car morning river marsh lamp ferry heron road";
    std::vector<std::string> words;
    for (const char* w = WORDS; *w != 0;) {
        const char* space = std::strchr(w, ' ');
        const size_t n = space == nullptr ? std::strlen(w) : static_cast<size_t>(space - w);
        words.emplace_back(w, n);
        w += n + (space == nullptr ? 0 : 1);
    }
    std::vector<double> weights;
    for (size_t i = 0; i < words.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    std::vector<uint8_t> out;
    size_t column = 0;
    const auto put_word = [&](std::string word) {
        if (column > 0 && column + 1 + word.size() > 72) {
            out.push_back('\n');
            column = 0;
        } else if (column > 0) {
            out.push_back(' ');
            ++column;
        }
        out.insert(out.end(), word.begin(), word.end());
        column += word.size();
    };
    while (out.size() < size) {
        const auto sentences = 3 + rng() % 6;
        for (size_t s = 0; s < sentences; ++s) {
            const auto length = 4 + rng() % 19;
            for (size_t i = 0; i < length; ++i) {
                std::string word = words[pick(rng)];
                if (i == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
                if (i + 1 == length) {
                    word += rng() % 8 == 0 ? "?" : ".";
                } else if (rng() % 9 == 0) {
                    word += ",";
                }
                put_word(word);
            }
        }
        out.insert(out.end(), {'\n', '\n'});
        column = 0;
    }
    out.resize(size);
    return out;
}

inline std::vector<uint8_t> make_data(int kind, size_t size) {
    std::mt19937 rng(42);
    if (kind == ENGLISH) return english_text(size, rng);
    std::vector<uint8_t> out;
    static const char* words[] = {"the ", "lamp ", "marsh ", "errand ", "of ", "Zarn ", "\r\n", "door "};
    while (out.size() < size) {
        switch (kind) {
            case TEXT:
                for (const char* w = words[rng() % 8]; *w != 0; ++w) out.push_back(static_cast<uint8_t>(*w));
                break;
            case NOISE: out.push_back(static_cast<uint8_t>(rng())); break;
            case TWO_LETTERS: out.push_back(static_cast<uint8_t>("ab"[rng() % 2])); break;
            case THREE_LETTERS: out.push_back(static_cast<uint8_t>("abc"[rng() % 3])); break;
            default:  // PROGRAM: runs, tables and noise in turn
                if (rng() % 3 == 0) {
                    out.insert(out.end(), rng() % 64, static_cast<uint8_t>(rng()));
                } else {
                    for (unsigned i = 0; i < 32; ++i) out.push_back(static_cast<uint8_t>((i * 8) ^ (rng() % 4)));
                }
        }
    }
    out.resize(size);
    return out;
}

}  // namespace zarn::bench
