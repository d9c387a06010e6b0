// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/scan/marker_scan.h"

#include <algorithm>
#include <cstring>

#include "split/scan/byte_frequency.h"
#include "split/scan/line_scan.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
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
    for (unsigned b = 0; b < 256; ++b)
        if (needles.has(static_cast<unsigned char>(b)))
            share += double(byteFrequency[b]);
    return share;
}

/// The two rarest offsets up to `last` of the shape the scan can look for.
/// Of offsets as rare as each other, the second is the one farthest from the
/// first: near bytes go together in text (the R and R of ERROR) where far
/// ones rarely do. One offset only: both probes are it.
bool chooseProbes(const MarkerScan::Shape& shape, std::array<Probe, 2>& probes, std::size_t last = maxOffset)
{
    std::vector<Probe> candidates;
    std::vector<double> shares;
    for (std::size_t offset = 0; offset < shape.size() && offset <= last; ++offset) {
        Probe probe{offset, {}};
        if (!probe.needles.build(shape[offset]))
            continue;
        candidates.push_back(probe);
        shares.push_back(shareOf(probe.needles));
    }
    if (candidates.empty())
        return false;
    const std::size_t first = std::size_t(std::min_element(shares.begin(), shares.end()) - shares.begin());
    std::size_t second = first;
    auto distance = [&](std::size_t i) {
        return std::max(candidates[i].offset, candidates[first].offset) -
               std::min(candidates[i].offset, candidates[first].offset);
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i == first)
            continue;
        if (second == first || shares[i] < shares[second] ||
            (shares[i] == shares[second] && distance(i) > distance(second)))
            second = i;
    }
    probes = {candidates[first], candidates[second]};
    return true;
}

/// The shape as the scan compares it: its bytes, and the first of them
/// that fold to one value each, to compare at once.
ShapeScan scanOf(const MarkerScan::Shape& shape)
{
    ShapeScan scan;
    for (std::size_t k = 0; k < shape.size(); ++k) {
        auto& bits = scan.bytes.emplace_back();
        for (unsigned b = 0; b < 256; ++b)
            if (shape[k][b])
                bits[b >> 6] |= std::uint64_t(1) << (b & 63);
        MarkerScan::Needles needles;
        if (k >= scan.care.size() || !needles.build(shape[k]) || needles.count != 1)
            continue;
        scan.orMask[k] = needles.orMask;
        scan.want[k] = needles.values[0];
        scan.care[k] = 0xFF;
    }
    return scan;
}

bool holds(const std::array<std::uint64_t, 4>& bits, unsigned char b)
{
    return bits[b >> 6] >> (b & 63) & 1;
}

#ifdef LATTISAW_MARKER_SCAN_X86

// The vector scans: P groups of N probes (the last group repeated up to P)
// comparing with V values each, F shapes to fit (the last repeated up to
// F). The hits of a round, 64 places (AVX2) or 32 (SSE2), give the
// candidates: q - d for each shift d of the plan, in order; each is
// compared with the shapes' first 32 bytes at once and then checked in full
// by fitsAt. They return the first stop, or the first place they did not
// look at.

using Plan = MarkerScan::Plan;

/// The starts a round's hits give, a round behind by the largest shift D:
/// the hit at bit k of the round at q stands for the starts q + k - d, which
/// are bits k + D - d of the window that begins at q - D.
template <int W>
struct Starts {
    std::uint64_t carry = 0;  // starts of the next window found in this round
    std::uint64_t take(std::uint64_t hits, const Plan& plan)
    {
        std::uint64_t window = carry;
        carry = 0;
        if (!hits)
            return window;
        for (std::size_t d : plan.shifts) {
            const auto by = unsigned(plan.maxShift - d);  // below W
            if constexpr (W == 64) {
                window |= hits << by;
                carry |= by ? hits >> (64 - by) : 0;
            } else {
                window |= (hits << by) & 0xFFFFFFFF;
                carry |= hits << by >> 32;
            }
        }
        return window;
    }
};

template <int P, int N, int F, int V>
struct Needed {
    std::size_t offset[P][N];
    unsigned char orMask[P][N];
    unsigned char values[P][N][V];
    const unsigned char *fitOr[F], *fitWant[F];
    std::uint32_t fitCare[F];  // bit k: byte k is compared

    explicit Needed(const Plan& plan)
    {
        for (int i = 0; i < P; ++i) {
            const auto& group = plan.groups[std::min(std::size_t(i), plan.groups.size() - 1)];
            for (int j = 0; j < N; ++j) {
                offset[i][j] = group[std::size_t(j)].offset;
                orMask[i][j] = group[std::size_t(j)].needles.orMask;
                for (int v = 0; v < V; ++v)
                    values[i][j][v] = group[std::size_t(j)].needles.values[std::size_t(v)];
            }
        }
        for (int i = 0; i < F; ++i) {
            const ShapeScan& shape = plan.shapes[std::min(std::size_t(i), plan.shapes.size() - 1)];
            fitOr[i] = shape.orMask.data();
            fitWant[i] = shape.want.data();
            fitCare[i] = 0;
            for (std::size_t k = 0; k < shape.care.size(); ++k)
                fitCare[i] |= shape.care[k] ? std::uint32_t(1) << k : 0;
        }
    }
};

template <int P, int N, int F, int V>
struct Avx2Lanes {
    std::size_t offset[P][N];
    __m256i orMask[P][N], values[P][N][V];
    __m256i fitOr[F], fitWant[F];
    std::uint32_t fitCare[F];

    __attribute__((target("avx2"))) explicit Avx2Lanes(const Needed<P, N, F, V>& needed)
    {
        for (int i = 0; i < P; ++i)
            for (int j = 0; j < N; ++j) {
                offset[i][j] = needed.offset[i][j];
                orMask[i][j] = _mm256_set1_epi8(char(needed.orMask[i][j]));
                for (int v = 0; v < V; ++v)
                    values[i][j][v] = _mm256_set1_epi8(char(needed.values[i][j][v]));
            }
        for (int i = 0; i < F; ++i) {
            fitOr[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(needed.fitOr[i]));
            fitWant[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(needed.fitWant[i]));
            fitCare[i] = needed.fitCare[i];
        }
    }

    /// Set bytes where the probes of a group all hit, for the 32 places from q.
    __attribute__((target("avx2"))) __m256i hits(const unsigned char* q) const
    {
        __m256i any = _mm256_setzero_si256();
#pragma GCC unroll 4
        for (int i = 0; i < P; ++i) {
            __m256i all = _mm256_set1_epi8(-1);
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) {
                __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + offset[i][j]));
                x = _mm256_or_si256(x, orMask[i][j]);
                __m256i hit = _mm256_cmpeq_epi8(x, values[i][j][0]);
#pragma GCC unroll 4
                for (int v = 1; v < V; ++v)
                    hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(x, values[i][j][v]));
                all = _mm256_and_si256(all, hit);
            }
            any = _mm256_or_si256(any, all);
        }
        return any;
    }

    /// Whether a shape's first bytes may be there at s (s + 32 within the
    /// buffer); missed: the offsets where none of them is.
    __attribute__((target("avx2"))) bool mayFit(const unsigned char* s, std::uint32_t& missed) const
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        missed = ~std::uint32_t(0);
        for (int i = 0; i < F; ++i) {
            const __m256i same = _mm256_cmpeq_epi8(_mm256_or_si256(x, fitOr[i]), fitWant[i]);
            const std::uint32_t wrong = ~std::uint32_t(_mm256_movemask_epi8(same)) & fitCare[i];
            if (!wrong)
                return true;
            missed &= wrong;
        }
        return false;
    }
};

template <int P, int N, int F, int V>
struct Sse2Lanes {
    std::size_t offset[P][N];
    __m128i orMask[P][N], values[P][N][V];
    __m128i fitOr[F][2], fitWant[F][2];
    std::uint32_t fitCare[F];

    explicit Sse2Lanes(const Needed<P, N, F, V>& needed)
    {
        for (int i = 0; i < P; ++i)
            for (int j = 0; j < N; ++j) {
                offset[i][j] = needed.offset[i][j];
                orMask[i][j] = _mm_set1_epi8(char(needed.orMask[i][j]));
                for (int v = 0; v < V; ++v)
                    values[i][j][v] = _mm_set1_epi8(char(needed.values[i][j][v]));
            }
        for (int i = 0; i < F; ++i) {
            for (int h = 0; h < 2; ++h) {
                fitOr[i][h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(needed.fitOr[i] + 16 * h));
                fitWant[i][h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(needed.fitWant[i] + 16 * h));
            }
            fitCare[i] = needed.fitCare[i];
        }
    }

    /// Set bytes where the probes of a group all hit, for the 16 places from q.
    __m128i hits(const unsigned char* q) const
    {
        __m128i any = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int i = 0; i < P; ++i) {
            __m128i all = _mm_set1_epi8(-1);
#pragma GCC unroll 3
            for (int j = 0; j < N; ++j) {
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

    /// Whether a shape's first bytes may be there at s (s + 32 within the
    /// buffer); missed: the offsets where none of them is.
    bool mayFit(const unsigned char* s, std::uint32_t& missed) const
    {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        missed = ~std::uint32_t(0);
        for (int i = 0; i < F; ++i) {
            const std::uint32_t same =
                std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(lo, fitOr[i][0]), fitWant[i][0]))) |
                std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(hi, fitOr[i][1]), fitWant[i][1])))
                    << 16;
            const std::uint32_t wrong = ~same & fitCare[i];
            if (!wrong)
                return true;
            missed &= wrong;
        }
        return false;
    }
};

/// The candidates of one window (bits of `window`, the window beginning
/// `shift` bytes before p): the first stop among them, or nullptr. Misses
/// are noted in `misses` unless it is null.
template <class Lanes>
[[gnu::always_inline]] inline const unsigned char* firstStop(const MarkerScan& scan, const Lanes& lanes,
                                                             std::uint64_t window, const unsigned char* p,
                                                             std::size_t shift, const unsigned char* end,
                                                             MarkerScan::Misses* misses)
{
    for (; window; window &= window - 1) {
        const unsigned char* s = p + (std::ptrdiff_t(__builtin_ctzll(window)) - std::ptrdiff_t(shift));
        std::uint32_t missed;
        if (!lanes.mayFit(s, missed)) {
            if (misses) {
                ++misses->count;
                for (; missed; missed &= missed - 1)
                    ++misses->at[std::size_t(__builtin_ctz(missed))];
            }
            continue;
        }
        if (scan.fitsAt(s, end))
            return s;
    }
    return nullptr;
}

// Every load of a round at p stays before end: the probes' (up to reach
// past the round's last place) and the 32 bytes of a fit at a candidate.
inline std::size_t roomFor(const Plan& plan, std::size_t round)
{
    return std::max(plan.reach, std::size_t(32)) + round;
}

template <int P, int N, int F, int V>
__attribute__((target("avx2"))) const unsigned char* scanAvx2With(const MarkerScan& scan, const Plan& plan,
                                                                  MarkerScan::Misses* misses,
                                                                  const unsigned char* p, const unsigned char* end)
{
    const Avx2Lanes<P, N, F, V> lanes{Needed<P, N, F, V>(plan)};
    const unsigned char* const start = p;
    Starts<64> starts;
    // The first window begins before p: none of its starts there count.
    std::uint64_t from = ~std::uint64_t(0) << plan.maxShift;
    for (; std::size_t(end - p) >= roomFor(plan, 64); p += 64) {
        const __m256i a = lanes.hits(p), b = lanes.hits(p + 32);
        const __m256i either = _mm256_or_si256(a, b);
        std::uint64_t hits = 0;
        if (!_mm256_testz_si256(either, either))
            hits = std::uint32_t(_mm256_movemask_epi8(a)) | std::uint64_t(std::uint32_t(_mm256_movemask_epi8(b))) << 32;
        if (const std::uint64_t window = starts.take(hits, plan) & from)
            if (const unsigned char* s = firstStop(scan, lanes, window, p, plan.maxShift, end, misses))
                return s;
        from = ~std::uint64_t(0);
    }
    return p == start ? p : p - plan.maxShift;  // the starts of the last window's carry are unseen
}

template <int P, int N, int F, int V>
const unsigned char* scanSse2With(const MarkerScan& scan, const Plan& plan, MarkerScan::Misses* misses,
                                  const unsigned char* p, const unsigned char* end)
{
    const Sse2Lanes<P, N, F, V> lanes{Needed<P, N, F, V>(plan)};
    const unsigned char* const start = p;
    Starts<32> starts;
    std::uint64_t from = ~std::uint64_t(0) << plan.maxShift;
    for (; std::size_t(end - p) >= roomFor(plan, 32); p += 32) {
        const std::uint64_t hits = std::uint32_t(_mm_movemask_epi8(lanes.hits(p))) |
                                   std::uint32_t(_mm_movemask_epi8(lanes.hits(p + 16))) << 16;
        if (const std::uint64_t window = starts.take(hits, plan) & from)
            if (const unsigned char* s = firstStop(scan, lanes, window, p, plan.maxShift, end, misses))
                return s;
        from = ~std::uint64_t(0);
    }
    return p == start ? p : p - plan.maxShift;
}

using Kernel = const unsigned char* (*)(const MarkerScan&, const Plan&, MarkerScan::Misses*, const unsigned char*,
                                        const unsigned char*);

template <template <int, int, int, int> class Pick, int V>
Kernel kernelWith(const Plan& plan)
{
    if (plan.groups.size() == 1) {
        const std::size_t f = plan.shapes.size();
        if (plan.probes == 3)
            return f == 1 ? Pick<1, 3, 1, V>::kernel : f == 2 ? Pick<1, 3, 2, V>::kernel : Pick<1, 3, 4, V>::kernel;
        return f == 1 ? Pick<1, 2, 1, V>::kernel : f == 2 ? Pick<1, 2, 2, V>::kernel : Pick<1, 2, 4, V>::kernel;
    }
    return plan.groups.size() == 2 ? Pick<2, 2, 2, V>::kernel : Pick<4, 2, 4, V>::kernel;
}

/// The kernel for the plan: as many groups, probes, shapes (rounded up to 1,
/// 2 or 4) and values as it has.
template <template <int, int, int, int> class Pick>
Kernel kernelFor(const Plan& plan)
{
    return plan.values == 1 ? kernelWith<Pick, 1>(plan) : kernelWith<Pick, 4>(plan);
}

template <int P, int N, int F, int V>
struct PickAvx2 {
    static constexpr Kernel kernel = scanAvx2With<P, N, F, V>;
};
template <int P, int N, int F, int V>
struct PickSse2 {
    static constexpr Kernel kernel = scanSse2With<P, N, F, V>;
};

#endif

}  // namespace

bool MarkerScan::Needles::has(unsigned char b) const
{
    const unsigned char v = b | orMask;
    return std::find(values.begin(), values.begin() + std::ptrdiff_t(count), v) != values.begin() + std::ptrdiff_t(count);
}

bool MarkerScan::Needles::build(const ByteSet& set)
{
    const auto members = std::size_t(std::count(set.begin(), set.end(), true));
    for (unsigned char mask : {0x20, 0x00}) {
        std::vector<unsigned char> folded;
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned char v = static_cast<unsigned char>(b | mask);
            if (set[b] && std::find(folded.begin(), folded.end(), v) == folded.end())
                folded.push_back(v);
        }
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
    m_usable = shapes.size() <= maxShapes;
    for (std::size_t i = 0; i < shapes.size() && m_usable; ++i) {
        std::array<Probe, 2> pair;
        m_usable = chooseProbes(shapes[i], pair);
        m_plan.shapes.push_back(scanOf(shapes[i]));
        m_plan.groups.push_back({pair[0], pair[1], pair[0]});
    }
    if (!m_usable) {
        m_plan = {};
        return;
    }
    if (shapes.size() > 1)
        shareProbes(shapes);
    for (const auto& group : m_plan.groups)
        for (const Probe& probe : group) {
            m_plan.reach = std::max(m_plan.reach, probe.offset);
            if (probe.needles.count > 1)
                m_plan.values = 4;
        }
    // A third probe takes an offset that every shape holds alike, counted
    // from where the one group's hits stand.
    if (m_plan.groups.size() == 1 && m_plan.maxShift == 0) {
        auto alike = [&](std::size_t k) {
            return std::all_of(shapes.begin(), shapes.end(),
                               [&](const Shape& shape) { return k < shape.size() && shape[k] == shapes[0][k]; });
        };
        while (m_third < m_plan.shapes[0].care.size() && alike(m_third))
            ++m_third;
    }
    const auto& pair = m_plan.groups.empty() ? std::array<Probe, 3>{} : m_plan.groups[0];
    if (m_plan.shapes.size() == 1 && pair[0].offset == pair[1].offset && pair[0].needles.count == 1 &&
        !pair[0].needles.orMask)
        m_onlyByte = pair[0].needles.values[0];
}

// Shapes differ where a character has forms of different lengths; before
// the first such character (at the same offset in each) and after the last
// (at offsets that differ by a few bytes) they hold the same bytes. Probes
// there serve every shape at once: the vector scans then look for one pair
// instead of one a shape, and take each hit as a start for each shape.
void MarkerScan::shareProbes(const std::vector<Shape>& shapes)
{
    auto same = [&](auto at, std::size_t k) {
        return std::all_of(shapes.begin(), shapes.end(), [&](const Shape& shape) {
            return k < shape.size() && shape[at(shape, k)] == shapes[0][at(shapes[0], k)];
        });
    };
    std::size_t prefix = 0, suffix = 0;
    while (same([](const Shape&, std::size_t k) { return k; }, prefix))
        ++prefix;
    while (same([](const Shape& shape, std::size_t k) { return shape.size() - 1 - k; }, suffix))
        ++suffix;

    double best = -1;
    for (const bool atEnd : {false, true}) {
        const std::size_t length = atEnd ? suffix : prefix;
        std::vector<std::size_t> begins;  // where the common bytes begin in each shape
        for (const Shape& shape : shapes)
            begins.push_back(atEnd ? shape.size() - length : 0);
        const std::size_t first = *std::min_element(begins.begin(), begins.end());
        const std::size_t last = *std::max_element(begins.begin(), begins.end());
        if (length < 2 || last - first > maxShift || last > maxOffset)
            continue;
        const Shape common(shapes[0].begin() + std::ptrdiff_t(begins[0]),
                           shapes[0].begin() + std::ptrdiff_t(begins[0] + length));
        std::array<Probe, 2> pair;
        if (!chooseProbes(common, pair, maxOffset - last) || pair[0].offset == pair[1].offset)
            continue;
        const double rarity = shareOf(pair[0].needles) * shareOf(pair[1].needles);
        if (best >= 0 && rarity >= best)
            continue;
        best = rarity;
        // The pair as the vector scans see it: from where the common bytes
        // begin in the shape where they begin first.
        for (Probe& probe : pair)
            probe.offset += first;
        m_plan.groups = {{pair[0], pair[1], pair[0]}};
        m_plan.shifts.clear();
        m_plan.maxShift = last - first;
        for (std::size_t begin : begins)
            if (std::find(m_plan.shifts.begin(), m_plan.shifts.end(), begin - first) == m_plan.shifts.end())
                m_plan.shifts.push_back(begin - first);
    }
}

// After every MiB the vector scans went over: when the places where the
// probes hit and no shape's first bytes were there came more often than one
// in 4 KiB, the pair is frequent where this input holds it. The offset that
// missed there most often (of those that missed nearly as often, the one
// whose bytes are rarest in text) is then the third probe. Decided once.
void MarkerScan::learn()
{
    if (m_misses.count * 4096 > m_misses.looked) {
        const auto& group = m_plan.groups[0];
        const ShapeScan& shape = m_plan.shapes[0];
        auto open = [&](std::size_t k) { return k != group[0].offset && k != group[1].offset && shape.care[k]; };
        std::uint32_t most = 0;
        for (std::size_t k = 0; k < m_third; ++k)
            if (open(k))
                most = std::max(most, m_misses.at[k]);
        Probe third;
        double rarest = -1;
        for (std::size_t k = 0; k < m_third; ++k) {
            if (!open(k) || std::uint64_t(m_misses.at[k]) * 16 < std::uint64_t(most) * 15 || most == 0)
                continue;
            Probe probe{k, {}};
            probe.needles.orMask = shape.orMask[k];
            probe.needles.values.fill(shape.want[k]);
            probe.needles.count = 1;
            if (const double share = shareOf(probe.needles); rarest < 0 || share < rarest) {
                rarest = share;
                third = probe;
            }
        }
        if (rarest >= 0) {
            m_plan.groups[0][2] = third;
            m_plan.probes = 3;
            m_plan.reach = std::max(m_plan.reach, third.offset);
        }
        m_third = 0;
    }
    m_misses = {};
}

bool MarkerScan::fitsAt(const unsigned char* s, const unsigned char* end) const
{
    const auto room = std::size_t(end - s);
    for (const ShapeScan& shape : m_plan.shapes) {
        std::size_t k = 0;
        while (k < shape.bytes.size() && k < room && holds(shape.bytes[k], s[k]))
            ++k;
        if (k == shape.bytes.size() || k == room)
            return true;
    }
    return false;
}

const unsigned char* MarkerScan::next(const unsigned char* p, const unsigned char* end)
{
    if (m_plan.shapes.empty())
        return end;
    if (m_onlyByte >= 0) {
        // Skip to each place where that byte stands at its offset.
        const std::size_t offset = m_plan.groups[0][0].offset;
        while (std::size_t(end - p) > offset) {
            const auto* q = static_cast<const unsigned char*>(
                std::memchr(p + offset, m_onlyByte, std::size_t(end - p) - offset));
            if (!q) {
                p = end - offset;
                break;
            }
            if (fitsAt(q - offset, end))
                return q - offset;
            p = q - offset + 1;
        }
    }
#ifdef LATTISAW_MARKER_SCAN_X86
    else if (const ScanLevel level = scanLevel(); level != ScanLevel::Scalar) {
        Misses* misses = m_third ? &m_misses : nullptr;
        const unsigned char* from = p;
        p = level == ScanLevel::Avx2 ? kernelFor<PickAvx2>(m_plan)(*this, m_plan, misses, p, end)
                                     : kernelFor<PickSse2>(m_plan)(*this, m_plan, misses, p, end);
        if (misses && (m_misses.looked += std::uint64_t(p - from)) >= (std::uint64_t(1) << 20))
            learn();
    }
#endif
    for (; p < end; ++p)
        if (fitsAt(p, end))
            return p;
    return end;
}

}  // namespace lattisaw
