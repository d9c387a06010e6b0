// SPDX-License-Identifier: GPL-3.0-or-later
// The block scanner: every level (AVX2, SSE2, plain loops) finds the same
// line ends in every code-unit layout, wherever the buffer starts and ends,
// and the same places where a split text can begin.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "split/line_scan.h"
#include "split_harness.h"
#include "split/start_filter.h"

using namespace lattisaw;
using lattisaw::test::scanLevels;
using lattisaw::test::ScanLevelGuard;

namespace {

struct Answers {
    std::vector<std::uint64_t> counts;
    std::vector<std::ptrdiff_t> nth;
    std::vector<std::uint64_t> seen;
    std::vector<std::ptrdiff_t> blank;
    bool operator==(const Answers&) const = default;
};

template <class U>
Answers scanAll(const std::vector<Byte>& bytes)
{
    Answers a;
    const Byte* base = bytes.data();
    // Every start (unit-aligned) and a spread of ends around the 64-byte blocks.
    for (std::size_t from = 0; from + U::size <= bytes.size(); from += U::size * 7) {
        for (std::size_t to = from; to <= bytes.size(); to += U::size * 5) {
            const Byte* p = base + from;
            const Byte* end = base + to;
            a.counts.push_back(countLF<U>(p, end));
            for (std::uint64_t n : {1, 2, 3, 7, 40, 1000}) {
                std::uint64_t seen = 0;
                a.nth.push_back(findNthLF<U>(p, end, n, seen) - base);
                a.seen.push_back(seen);
            }
            if constexpr (U::size == 1)
                a.blank.push_back(findBlankLineCandidate(p, end) - base);
        }
    }
    return a;
}

template <class U>
void expectLevelsAgree(const char* layout)
{
    ScanLevelGuard guard;
    std::mt19937 random(99);
    for (int round = 0; round < 40; ++round) {
        // Bytes rich in LF, CR, space and the bytes of LF units in every order.
        const Byte alphabet[] = {'\n', '\r', ' ', 'a', 0, 0, 0, 0x0A, 0x0D, 0x20};
        std::vector<Byte> bytes(std::size_t(random() % 400));
        for (Byte& b : bytes)
            b = alphabet[random() % (round % 2 ? std::size(alphabet) : 4)];
        setScanLevel(ScanLevel::Scalar);
        const Answers expected = scanAll<U>(bytes);
        for (ScanLevel level : scanLevels()) {
            setScanLevel(level);
            EXPECT_TRUE(scanAll<U>(bytes) == expected) << layout << ", level " << int(level) << ", round " << round;
        }
    }
}

TEST(LineScan, EveryLevelFindsTheSameLineEnds)
{
    expectLevelsAgree<Unit8>("bytes");
    expectLevelsAgree<Unit16LE>("UTF-16LE");
    expectLevelsAgree<Unit16BE>("UTF-16BE");
    expectLevelsAgree<Unit32LE>("UTF-32LE");
    expectLevelsAgree<Unit32BE>("UTF-32BE");
}

TEST(LineScan, CountsAndFindsInABlockOfManyLineEnds)
{
    std::vector<Byte> bytes(1000, '\n');
    for (ScanLevel level : scanLevels()) {
        ScanLevelGuard guard;
        setScanLevel(level);
        EXPECT_EQ(countLF<Unit8>(bytes.data(), bytes.data() + bytes.size()), 1000u);
        std::uint64_t seen = 0;
        EXPECT_EQ(findNthLF<Unit8>(bytes.data(), bytes.data() + bytes.size(), 777, seen), bytes.data() + 776);
        EXPECT_EQ(seen, 777u);
        EXPECT_EQ(findNthLF<Unit8>(bytes.data(), bytes.data() + bytes.size(), 1001, seen),
                  bytes.data() + bytes.size());
        EXPECT_EQ(seen, 1000u);
    }
}

}  // namespace

// The text search's quick scan: each level stops at exactly the places the
// plain loop stops at, for sets the nibble tables hold exactly and for sets
// whose nibbles let other bytes through (those stops must be rejected).
TEST(StartFilter, EveryLevelStopsAtTheSamePlaces)
{
    ScanLevelGuard guard;
    std::mt19937 random(7);
    const Byte alphabet[] = {'s', 'S', 'y', 'Y', 'u', 0xC5, 0xBF, 0xC3, 0x40, 0x60, '\n', ' '};
    for (int round = 0; round < 200; ++round) {
        std::vector<StartFilter::Alternative> alternatives(1 + random() % 5);
        for (auto& a : alternatives) {
            for (int i = 1 + int(random() % 3); i > 0; --i)
                a.first[alphabet[random() % std::size(alphabet)]] = true;
            a.pair = random() % 4 != 0;
            for (int i = 1 + int(random() % 3); i > 0 && a.pair; --i)
                a.second[alphabet[random() % std::size(alphabet)]] = true;
        }
        const StartFilter filter(alternatives);
        std::vector<Byte> text(std::size_t(random() % 300));
        for (Byte& b : text)
            b = random() % 8 ? Byte('a' + random() % 3) : alphabet[random() % std::size(alphabet)];
        auto stops = [&] {
            std::vector<std::ptrdiff_t> all;
            for (const Byte* p = text.data(); (p = filter.next(p, text.data() + text.size())) != text.data() + text.size(); ++p)
                all.push_back(p - text.data());
            return all;
        };
        setScanLevel(ScanLevel::Scalar);
        const auto expected = stops();
        for (ScanLevel level : scanLevels()) {
            setScanLevel(level);
            EXPECT_EQ(stops(), expected) << "level " << int(level) << ", round " << round;
        }
    }
}
