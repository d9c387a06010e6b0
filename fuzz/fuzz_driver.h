// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every fuzz target shares: the fuzzer's bytes become a rule, a read
// buffer size and an input; the engine splits the input in a private folder
// (in memory where /dev/shm exists), and the parts are compared byte for
// byte with the reference model, and, where the rule keeps every byte, the
// parts joined (without their marks) with the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "split/request/compression.h"
#include "split/request/rule.h"

namespace lattisaw::fuzz {

/// Reads the fuzzer's bytes front to back.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    /// One byte (0 once they run out).
    std::uint8_t take() { return m_at < m_size ? m_data[m_at++] : 0; }
    /// Up to n bytes.
    std::string take(std::size_t n);
    /// Everything not taken yet.
    std::string rest();

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

/// A read buffer size: mostly tiny ones, which put every boundary across
/// reads, sometimes the default (0).
std::size_t bufferSize(Bytes& bytes);

/// Splits input by rule with the given buffer and aborts on any difference
/// from the reference model. Returns 0 (the fuzzer's "keep going").
int checkSplit(const Rule& rule, std::size_t buffer, const std::string& input);

/// What is done to compressed data before it is split.
enum class Damage {
    None,      ///< the text compressed, whole
    CutShort,  ///< the text compressed, cut at a byte
    Flipped,   ///< the text compressed, one byte changed
    Garbage    ///< the format's magic followed by the text's bytes
};

/// Splits text compressed in format, damaged as told (at: where). Whole
/// data must split exactly as the text does; damaged data must either split
/// or fail as damaged input, never otherwise, leave no file that is not a
/// part, and, cut short under a rule that keeps every byte, give parts that
/// are the start of the text. Aborts on any other outcome; returns 0.
int checkCompressedSplit(const Rule& rule, std::size_t buffer, Compression format, Damage damage, std::size_t at,
                         const std::string& text);

/// Splits input by a key rule (a file for each key) with the given buffer,
/// open files and pool of waiting bytes (0: the defaults), and aborts on any
/// difference from the reference model. Returns 0.
int checkKeySplit(const Rule& rule, std::size_t buffer, std::size_t openFiles, std::size_t poolBytes,
                  const std::string& input);

/// Splits input into rule.count parts (IntoParts), each part on its own
/// from its share of the input (Rule::part; window: the quote window, 0 for
/// the default), and aborts unless the parts so written, in order, are the
/// model's parts of the whole. Returns 0.
int checkShares(const Rule& rule, std::size_t buffer, std::size_t window, const std::string& input);

}  // namespace lattisaw::fuzz
