// SPDX-License-Identifier: GPL-3.0-or-later
#include "marker_scan.h"

#include <algorithm>
#include <cstring>

#include "byte_frequency.h"
#include "line_scan.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
// This is set only where SSE2 is there at build time. The AVX2 kernels carry their own target
// attribute and are chosen at run time by scanLevel.
#define LATTISAW_MARKER_SCAN_X86 1
#endif

namespace lattisaw {

namespace {

using ShapeScan = MarkerScan::ShapeScan;
using Probe = MarkerScan::Probe;

// A chosen byte lies at most this far from the start of an occurrence, so
// that the vector scans' loads stay close together.
constexpr std::size_t maxOffset = 255;

/// How often the bytes a probe lets through occur in text.
double shareOf(const MarkerScan::Needles& needles)
{
    double share = 0;
    // Every byte the needles let through is counted, so a folded probe adds both cases: a set of E
    // and e, folded to e, weighs the frequency of both bytes.
    for (unsigned b = 0; b < 256; ++b)
        if (needles.has(static_cast<unsigned char>(b)))
            share += double(byteFrequency[b]);
    return share;
}

/// The two rarest offsets of the shape the scan can look for. Of offsets
/// as rare as each other, the second is the one farthest from the first:
/// near bytes go together in text (the R and R of ERROR) where far ones
/// rarely do. One offset only: both probes are it.
bool chooseProbes(const MarkerScan::Shape& shape, std::array<Probe, 2>& probes)
{
    std::vector<Probe> candidates;
    std::vector<double> shares;
    // Offsets whose set is empty or folds to more than four values cannot be probes and are
    // skipped, as are offsets past maxOffset.
    for (std::size_t offset = 0; offset < shape.size() && offset <= maxOffset; ++offset) {
        Probe probe{offset, {}};
        if (!probe.needles.build(shape[offset]))
            continue;
        candidates.push_back(probe);
        shares.push_back(shareOf(probe.needles));
    }
    if (candidates.empty())
        return false;
    // min_element gives the earliest of equally rare offsets.
    const std::size_t first = std::size_t(std::min_element(shares.begin(), shares.end()) - shares.begin());
    std::size_t second = first;
    auto distance = [&](std::size_t i) {
        return std::max(candidates[i].offset, candidates[first].offset) -
               std::min(candidates[i].offset, candidates[first].offset);
    };
    // With shares 0.05, 0.01, 0.02, 0.02 and 0.03 at offsets 0 to 4, first is offset 1. second
    // goes to offset 0, then to 2 as rarer, then to 3 as just as rare but farther from 1, giving
    // probes at 1 and 3.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i == first)
            continue;
        if (second == first || shares[i] < shares[second] ||
            (shares[i] == shares[second] && distance(i) > distance(second)))
            second = i;
    }
    // With one candidate the loop never moves second, so both probes are the same offset.
    probes = {candidates[first], candidates[second]};
    return true;
}

/// The shape's first bytes that fold to one value each, to compare at once.
void chooseFit(const MarkerScan::Shape& shape, ShapeScan& scan)
{
    // Only offsets within the 32 compared bytes count. A set that folds to several values stays
    // uncared for, and fitLength ends after the last set that folds to one value.
    for (std::size_t k = 0; k < shape.size() && k < scan.care.size(); ++k) {
        MarkerScan::Needles needles;
        if (!needles.build(shape[k]) || needles.count != 1)
            continue;
        scan.orMask[k] = needles.orMask;
        scan.want[k] = needles.values[0];
        scan.care[k] = 0xFF;
        scan.fitLength = k + 1;
    }
}

bool probeHits(const Probe& probe, const unsigned char* s, std::size_t room)
{
    // A probe lying at or past end does not reject, so an occurrence cut off by end is still a
    // stop.
    return room <= probe.offset || probe.needles.has(s[probe.offset]);
}

std::uint64_t word(const unsigned char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

/// Whether the shape's first bytes are there at s (as far as they lie
/// before s + room).
bool fits(const ShapeScan& shape, const unsigned char* s, std::size_t room)
{
    // When all 32 bytes lie before end, whole 8-byte words are compared. Bytes after fitLength in
    // the last word have care 0, so they cannot make the compare wrong.
    if (room >= shape.care.size()) {
        std::uint64_t wrong = 0;
        for (std::size_t i = 0; i < shape.fitLength; i += 8)
            wrong |= ((word(s + i) | word(&shape.orMask[i])) ^ word(&shape.want[i])) & word(&shape.care[i]);
        return wrong == 0;
    }
    // Near end, only the bytes before end are compared; those past it count as there.
    for (std::size_t k = 0; k < shape.fitLength && k < room; ++k)
        if (shape.care[k] && (s[k] | shape.orMask[k]) != shape.want[k])
            return false;
    return true;
}

#ifdef LATTISAW_MARKER_SCAN_X86

// The vector scans for S shapes (the last repeated up to S) whose probes
// compare with V values each: the places where a shape's two probes hit, 64
// (AVX2) or 32 (SSE2) a round, each then checked in full by mayBeginAt. They
// return the first stop, or where fewer than reach + a round's bytes remain.

template <int S, int V>
struct Probes {
    std::size_t offset[S][2];
    unsigned char orMask[S][2];
    unsigned char values[S][2][V];
    const unsigned char *fitOr[S], *fitWant[S];
    std::uint32_t fitCare[S];  // bit k: byte k is checked

    explicit Probes(const std::vector<ShapeScan>& shapes)
    {
        for (int i = 0; i < S; ++i) {
            // When there are fewer shapes than S, the last one repeats: in a four-shape kernel,
            // three shapes check the third twice, which finds nothing new.
            const ShapeScan& shape = shapes[std::min(std::size_t(i), shapes.size() - 1)];
            fitOr[i] = shape.orMask.data();
            fitWant[i] = shape.want.data();
            fitCare[i] = 0;
            for (std::size_t k = 0; k < shape.care.size(); ++k)
                fitCare[i] |= shape.care[k] ? std::uint32_t(1) << k : 0;
            for (int j = 0; j < 2; ++j) {
                offset[i][j] = shape.probes[std::size_t(j)].offset;
                orMask[i][j] = shape.probes[std::size_t(j)].needles.orMask;
                for (int v = 0; v < V; ++v)
                    values[i][j][v] = shape.probes[std::size_t(j)].needles.values[std::size_t(v)];
            }
        }
    }
};

template <int S, int V>
struct Avx2Lanes {
    std::size_t offset[S][2];
    // Each probe value and mask is broadcast to all lanes, so one compare tests 32 places at once.
    __m256i orMask[S][2], values[S][2][V];
    __m256i fitOr[S], fitWant[S];
    std::uint32_t fitCare[S];

    __attribute__((target("avx2"))) explicit Avx2Lanes(const Probes<S, V>& probes)
    {
        for (int i = 0; i < S; ++i) {
            // Each 32-byte load takes the whole orMask or want array of a ShapeScan.
            fitOr[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probes.fitOr[i]));
            fitWant[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probes.fitWant[i]));
            fitCare[i] = probes.fitCare[i];
        }
        for (int i = 0; i < S; ++i)
            for (int j = 0; j < 2; ++j) {
                offset[i][j] = probes.offset[i][j];
                orMask[i][j] = _mm256_set1_epi8(char(probes.orMask[i][j]));
                for (int v = 0; v < V; ++v)
                    values[i][j][v] = _mm256_set1_epi8(char(probes.values[i][j][v]));
            }
    }

    /// Set bytes where a shape's probes both hit, for the 32 places from q.
    __attribute__((target("avx2"))) __m256i hits(const unsigned char* q) const
    {
        __m256i any = _mm256_setzero_si256();
#pragma GCC unroll 4
        for (int i = 0; i < S; ++i) {
            __m256i all = _mm256_set1_epi8(-1);
#pragma GCC unroll 2
            for (int j = 0; j < 2; ++j) {
                // Lane b holds the byte at q + b + offset, which is the probe byte of place q + b.
                __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + offset[i][j]));
                x = _mm256_or_si256(x, orMask[i][j]);
                __m256i hit = _mm256_cmpeq_epi8(x, values[i][j][0]);
#pragma GCC unroll 4
                for (int v = 1; v < V; ++v)
                    hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(x, values[i][j][v]));
                // A place hits for a shape only when both of its probes hit; any then takes the
                // union over the shapes.
                all = _mm256_and_si256(all, hit);
            }
            any = _mm256_or_si256(any, all);
        }
        return any;
    }

    /// Whether a shape's first bytes may be there at s (s + 32 within the buffer).
    __attribute__((target("avx2"))) bool mayFit(const unsigned char* s) const
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        for (int i = 0; i < S; ++i) {
            const __m256i same = _mm256_cmpeq_epi8(_mm256_or_si256(x, fitOr[i]), fitWant[i]);
            // Every cared byte must compare equal; uncared lanes are masked off.
            if ((std::uint32_t(_mm256_movemask_epi8(same)) & fitCare[i]) == fitCare[i])
                return true;
        }
        return false;
    }
};

template <int S, int V>
struct Sse2Lanes {
    std::size_t offset[S][2];
    __m128i orMask[S][2], values[S][2][V];
    __m128i fitOr[S][2], fitWant[S][2];
    std::uint32_t fitCare[S];

    explicit Sse2Lanes(const Probes<S, V>& probes)
    {
        for (int i = 0; i < S; ++i) {
            for (int h = 0; h < 2; ++h) {
                // SSE2 holds the 32 compared bytes as two 16-byte halves.
                fitOr[i][h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probes.fitOr[i] + 16 * h));
                fitWant[i][h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probes.fitWant[i] + 16 * h));
            }
            fitCare[i] = probes.fitCare[i];
        }
        for (int i = 0; i < S; ++i)
            for (int j = 0; j < 2; ++j) {
                offset[i][j] = probes.offset[i][j];
                orMask[i][j] = _mm_set1_epi8(char(probes.orMask[i][j]));
                for (int v = 0; v < V; ++v)
                    values[i][j][v] = _mm_set1_epi8(char(probes.values[i][j][v]));
            }
    }

    /// Set bytes where a shape's probes both hit, for the 16 places from q.
    __m128i hits(const unsigned char* q) const
    {
        __m128i any = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int i = 0; i < S; ++i) {
            __m128i all = _mm_set1_epi8(-1);
#pragma GCC unroll 2
            for (int j = 0; j < 2; ++j) {
                __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + offset[i][j]));
                x = _mm_or_si128(x, orMask[i][j]);
                __m128i hit = _mm_cmpeq_epi8(x, values[i][j][0]);
#pragma GCC unroll 4
                for (int v = 1; v < V; ++v)
                    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, values[i][j][v]));
                all = _mm_and_si128(all, hit);
            }
            any = _mm_or_si128(any, all);
        }
        return any;
    }

    /// Whether a shape's first bytes may be there at s (s + 32 within the buffer).
    bool mayFit(const unsigned char* s) const
    {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        for (int i = 0; i < S; ++i) {
            // The high half's mask moves up 16 bits, so its bits line up with fitCare.
            const std::uint32_t same =
                std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(lo, fitOr[i][0]), fitWant[i][0]))) |
                std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(hi, fitOr[i][1]), fitWant[i][1])))
                    << 16;
            if ((same & fitCare[i]) == fitCare[i])
                return true;
        }
        return false;
    }
};

template <int S, int V>
__attribute__((target("avx2"))) const unsigned char* scanAvx2With(const MarkerScan& scan,
                                                                  const std::vector<ShapeScan>& shapes,
                                                                  std::size_t reach, const unsigned char* p,
                                                                  const unsigned char* end)
{
    const Avx2Lanes<S, V> lanes{Probes<S, V>(shapes)};
    // Every load stays before end: the probes' and the 32 bytes of a fit.
    for (; std::size_t(end - p) >= std::max(reach, std::size_t(32)) + 64; p += 64) {
        const __m256i a = lanes.hits(p), b = lanes.hits(p + 32);
        const __m256i either = _mm256_or_si256(a, b);
        // A round with no hit in either half moves on at once.
        if (_mm256_testz_si256(either, either))
            continue;
        // Bit b of mask stands for place p + b: the first 32 bits come from a, the next 32 from b.
        std::uint64_t mask = std::uint32_t(_mm256_movemask_epi8(a)) |
                             std::uint64_t(std::uint32_t(_mm256_movemask_epi8(b))) << 32;
        // Lowest bits are taken first, so stops come out in order; mask &= mask - 1 drops the bit
        // just checked.
        for (; mask; mask &= mask - 1)
            if (const unsigned char* s = p + __builtin_ctzll(mask); lanes.mayFit(s) && scan.mayBeginAt(s, end))
                return s;
    }
    // This is where fewer bytes remain than a round needs; next checks the rest one place at a
    // time.
    return p;
}

template <int S, int V>
const unsigned char* scanSse2With(const MarkerScan& scan, const std::vector<ShapeScan>& shapes, std::size_t reach,
                                  const unsigned char* p, const unsigned char* end)
{
    const Sse2Lanes<S, V> lanes{Probes<S, V>(shapes)};
    // The bound is the same as for AVX2, but for a 32-place round: with reach 10, 64 bytes must be
    // left.
    for (; std::size_t(end - p) >= std::max(reach, std::size_t(32)) + 32; p += 32) {
        std::uint32_t mask = std::uint32_t(_mm_movemask_epi8(lanes.hits(p))) |
                             std::uint32_t(_mm_movemask_epi8(lanes.hits(p + 16))) << 16;
        for (; mask; mask &= mask - 1)
            if (const unsigned char* s = p + __builtin_ctz(mask); lanes.mayFit(s) && scan.mayBeginAt(s, end))
                return s;
    }
    return p;
}

using Kernel = const unsigned char* (*)(const MarkerScan&, const std::vector<ShapeScan>&, std::size_t,
                                        const unsigned char*, const unsigned char*);

/// The kernel for this many shapes and values (shapes rounded up to 1, 2 or 4).
template <template <int, int> class Pick>
Kernel kernelFor(std::size_t shapes, std::size_t values)
{
    // One shape and two shapes keep kernels of their own, while three or four use the four-shape
    // kernel. Any probe with more than one value selects the four-value kernels.
    if (values == 1)
        return shapes == 1 ? Pick<1, 1>::kernel : shapes == 2 ? Pick<2, 1>::kernel : Pick<4, 1>::kernel;
    return shapes == 1 ? Pick<1, 4>::kernel : shapes == 2 ? Pick<2, 4>::kernel : Pick<4, 4>::kernel;
}

template <int S, int V>
struct PickAvx2 {
    static constexpr Kernel kernel = scanAvx2With<S, V>;
};
template <int S, int V>
struct PickSse2 {
    static constexpr Kernel kernel = scanSse2With<S, V>;
};

#endif

}  // namespace

bool MarkerScan::Needles::has(unsigned char b) const
{
    // The byte is folded like the needles, so with orMask 0x20 both E and e match e. Only the
    // first count values are searched.
    const unsigned char v = b | orMask;
    return std::find(values.begin(), values.begin() + std::ptrdiff_t(count), v) != values.begin() + std::ptrdiff_t(count);
}

bool MarkerScan::Needles::build(const ByteSet& set)
{
    const auto members = std::size_t(std::count(set.begin(), set.end(), true));
    // Folding is tried first: a set of E and e folds to the one value e. A set of E alone folds to
    // e too but gains nothing, so it is compared exactly as E.
    for (unsigned char mask : {0x20, 0x00}) {
        std::vector<unsigned char> folded;
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned char v = static_cast<unsigned char>(b | mask);
            if (set[b] && std::find(folded.begin(), folded.end(), v) == folded.end())
                folded.push_back(v);
        }
        // A set that folds to more than four values fails under that mask, and a set that fails
        // under both masks makes build return false.
        if (folded.empty() || folded.size() > values.size())
            continue;
        if (mask && folded.size() == members)
            continue;  // folding gains nothing: compare exactly
        orMask = mask;
        count = folded.size();
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = folded[std::min(i, folded.size() - 1)];
        return true;
    }
    return false;
}

MarkerScan::MarkerScan(const std::vector<Shape>& shapes)
{
    // More than four shapes, or any shape without a usable offset, leaves the scan with no shapes,
    // and next then returns end at once.
    m_usable = shapes.size() <= maxShapes;
    for (std::size_t i = 0; i < shapes.size() && m_usable; ++i) {
        ShapeScan scan;
        m_usable = chooseProbes(shapes[i], scan.probes);
        chooseFit(shapes[i], scan);
        for (const Probe& probe : scan.probes) {
            // reach is the largest probe offset over all shapes, and it bounds how far the vector
            // loads look ahead.
            m_reach = std::max(m_reach, probe.offset);
            if (probe.needles.count > 1)
                m_values = 4;
        }
        m_shapes.push_back(scan);
    }
    if (!m_usable) {
        m_shapes.clear();
        return;
    }
    const std::array<Probe, 2>* probes = m_shapes.size() == 1 ? &m_shapes[0].probes : nullptr;
    // memchr is used when there is one shape whose two probes coincide and compare one exact byte.
    // That byte at its offset then decides alone, before mayBeginAt checks the rest.
    if (probes && (*probes)[0].offset == (*probes)[1].offset && (*probes)[0].needles.count == 1 &&
        !(*probes)[0].needles.orMask)
        m_onlyByte = (*probes)[0].needles.values[0];
}

bool MarkerScan::mayBeginAt(const unsigned char* s, const unsigned char* end) const
{
    const auto room = std::size_t(end - s);
    for (const ShapeScan& shape : m_shapes)
        if (probeHits(shape.probes[0], s, room) && probeHits(shape.probes[1], s, room) && fits(shape, s, room))
            return true;
    return false;
}

const unsigned char* MarkerScan::next(const unsigned char* p, const unsigned char* end) const
{
    if (m_shapes.empty())
        return end;
    if (m_onlyByte >= 0) {
        // Skip to each place where that byte stands at its offset.
        const std::size_t offset = m_shapes[0].probes[0].offset;
        // Each search starts at p + offset, where the byte of a start at p would stand.
        while (std::size_t(end - p) > offset) {
            const auto* q = static_cast<const unsigned char*>(
                std::memchr(p + offset, m_onlyByte, std::size_t(end - p) - offset));
            if (!q) {
                // No such byte is left. The last offset places, whose probe would lie at or past
                // end, are left to the loop below.
                p = end - offset;
                break;
            }
            if (mayBeginAt(q - offset, end))
                return q - offset;
            // The next search then begins at q + 1, so the same byte is not found again.
            p = q - offset + 1;
        }
    }
#ifdef LATTISAW_MARKER_SCAN_X86
    else {
        const ScanLevel level = scanLevel();
        if (level == ScanLevel::Avx2)
            p = kernelFor<PickAvx2>(m_shapes.size(), m_values)(*this, m_shapes, m_reach, p, end);
        else if (level == ScanLevel::Sse2)
            p = kernelFor<PickSse2>(m_shapes.size(), m_values)(*this, m_shapes, m_reach, p, end);
    }
#endif
    // This loop finishes whatever the faster paths left: the part a vector kernel could not cover,
    // the last places after memchr, or all of it when no vector kernel runs. A stop returned by a
    // kernel passes mayBeginAt again here at once.
    for (; p < end; ++p)
        if (mayBeginAt(p, end))
            return p;
    return end;
}

}  // namespace lattisaw
