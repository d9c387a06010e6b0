// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The string rule's quick scan over one-byte text for the places where an
// occurrence of the split text may begin. Internal to the engine.
//
// The text takes one or a few shapes in bytes (a character whose forms
// differ in length, such as s and the long s, gives two): at each offset
// from its start, the bytes that may stand there, case partners included.
// The scan stops where a shape fits, as far as it lies before the end; the
// rule then checks each stop. To get there fast, it looks for each shape's
// two rarest bytes (ranked by byteFrequency), each at its own offset, so
// that a frequent first byte never decides how often it looks closer;
// shapes that hold the same bytes before or after the characters where
// they differ share one such pair. Where both bytes are there, it compares
// the shape's first 32 bytes at once, and only then the whole shape.
//
// No rank knows the input: a text that begins as every line of a log does
// (its timestamp, say) has its rarest bytes there on every line. When most
// of the places where the pair is found turn out not to fit, the scan adds
// a third byte to look for: the one at the offset where they failed most.
//
// A byte is looked for as (byte | 0x20) where that folds its set to fewer
// values (ASCII letters in either case become one), up to four values a
// set: 64 places a round with AVX2, 32 with SSE2, one at a time otherwise.
// Every level stops at the same places.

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

    /// The first place s in [p, end) where a shape fits (as far as it lies
    /// before end), or end. It learns from the places it looked at, not what
    /// it finds.
    const unsigned char* next(const unsigned char* p, const unsigned char* end);

    /// Whether a shape fits at s, as far as it lies before end.
    bool fitsAt(const unsigned char* s, const unsigned char* end) const;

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

    /// One shape as the scan compares it.
    struct ShapeScan {
        std::vector<std::array<std::uint64_t, 4>> bytes;  // the set at each offset, a bit a byte
        // Its first bytes compared at once: byte k of a candidate s is
        // compared when care[k] is 0xFF, as (s[k] | orMask[k]) == want[k].
        std::array<unsigned char, 32> orMask{}, want{}, care{};
    };

    static constexpr std::size_t maxShapes = 4;
    /// Shapes whose common bytes begin farther apart than this do not share probes.
    static constexpr std::size_t maxShift = 31;

    /// What the vector scans look for.
    struct Plan {
        std::vector<ShapeScan> shapes;
        // The probes looked for together: each shape's pair, or one group
        // that serves them all, whose hit at q stands for the start q - d of
        // the shapes d bytes apart (d in shifts). The first `probes` of a
        // group count (2, or 3 once a third was added).
        std::vector<std::array<Probe, 3>> groups;
        std::size_t probes = 2;
        std::vector<std::size_t> shifts{0};
        std::size_t maxShift = 0;
        std::size_t reach = 0;   // the largest offset of a probe
        std::size_t values = 1;  // the most values a probe compares with (1 or 4)
    };

    /// What the places where the probes were found and no shape fitted say.
    struct Misses {
        std::uint64_t looked = 0;  // bytes the vector scans went over
        std::uint64_t count = 0;
        std::array<std::uint32_t, 32> at{};  // how often each offset did not hold its byte
    };

private:
    void shareProbes(const std::vector<Shape>& shapes);
    void learn();

    Plan m_plan;
    Misses m_misses;
    std::size_t m_third = 0;  // offsets below this may take a third probe (0: none may)
    bool m_usable = true;
    int m_onlyByte = -1;  // the one byte to look for, when that is all
};

}  // namespace lattisaw
