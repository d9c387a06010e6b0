// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The string rule's quick scan over one-byte text for the places where an
// occurrence of the split text may begin. Internal to the engine.
//
// The text takes one or a few shapes in bytes (a character whose forms
// differ in length, such as s and the long s, gives two): at each offset
// from its start, the bytes that may stand there, case partners included.
// For each shape the scan looks for its two rarest bytes (ranked by
// byteFrequency), each at its own offset, so that a frequent first byte
// never decides how often it stops; shapes that hold the same bytes before
// or after the characters where they differ share one such pair. Where both
// bytes are there, it compares the shape's first 32 bytes at once before it
// stops. Everything it passes over cannot begin an occurrence; what it
// stops at may not: the rule checks each stop.
//
// A byte is compared as (byte | 0x20) where that folds its set to fewer
// values (ASCII letters in either case become one), up to four values a
// set (a set folding lets a few more bytes through, which the rule then
// rejects): 64 places a round with AVX2, 32 with SSE2, one at a time
// otherwise. Every level stops at the same places.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lattisaw {

class MarkerScan {
public:
    using ByteSet = std::array<bool, 256>;
    /// One shape of the text: the bytes that may stand at each offset from
    /// the start of an occurrence, for as far as the offsets are fixed.
    using Shape = std::vector<ByteSet>;

    /// No shape at all: the text cannot occur (nothing stands for one of
    /// its characters), and the scan never stops. The scan is usable when
    /// there are at most four shapes and each has a byte it can look for.
    explicit MarkerScan(const std::vector<Shape>& shapes);

    bool usable() const { return m_usable; }

    /// The first place s in [p, end) where an occurrence may begin, or end:
    /// for one of the shapes, its two chosen bytes and its first 32 bytes
    /// (as far as each folds to one value) are there, where they lie before
    /// end.
    const unsigned char* next(const unsigned char* p, const unsigned char* end) const;

    /// Whether next stops at s: the check of each place the vector scans find.
    bool mayBeginAt(const unsigned char* s, const unsigned char* end) const;

    /// Up to four byte values, compared after OR-ing the mask into the text.
    struct Needles {
        unsigned char orMask = 0;
        std::array<unsigned char, 4> values{};  // the last repeated up to four
        std::size_t count = 0;

        bool has(unsigned char b) const;
        /// False when the set holds no byte or folds to more than four values.
        bool build(const ByteSet& set);
    };

    struct Probe {
        std::size_t offset = 0;
        Needles needles;  // the bytes that may stand there, or a few more
    };

    /// What the scan looks for in one shape.
    struct ShapeScan {
        std::array<Probe, 2> probes;  // the second a copy of the first when the shape has one
        // Its first bytes compared at once: byte k of a candidate s is
        // checked when care[k] is 0xFF, as (s[k] | orMask[k]) == want[k].
        std::array<unsigned char, 32> orMask{}, want{}, care{};
        std::size_t fitLength = 0;  // bytes from the first up to the last checked one
    };

    static constexpr std::size_t maxShapes = 4;
    /// Shapes whose common bytes begin farther apart than this do not share probes.
    static constexpr std::size_t maxShift = 31;

    /// What the scan looks for, for the vector scans.
    struct Plan {
        std::vector<ShapeScan> shapes;
        // The pairs of probes the vector scans look for: each shape's, or
        // one pair that serves them all, whose hit at q stands for the start
        // q - d of the shapes d bytes apart (d in shifts).
        std::vector<std::array<Probe, 2>> probes;
        std::vector<std::size_t> shifts{0};
        std::size_t maxShift = 0;
        std::size_t reach = 0;   // the largest offset of a probe
        std::size_t values = 1;  // the most values a probe compares with (1 or 4)
    };

private:
    void shareProbes(const std::vector<Shape>& shapes);

    Plan m_plan;
    bool m_usable = true;
    int m_onlyByte = -1;  // the one byte to look for, when that is all
};

}  // namespace lattisaw
