// SPDX-License-Identifier: GPL-3.0-or-later
// The block scanner: every level (AVX2, SSE2, plain loops) finds the same
// line ends in every code-unit layout, wherever the buffer starts and ends,
// and the same places where a split text can begin.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "split/scan/line_scan.h"
#include "split/scan/marker_scan.h"
#include "split_harness.h"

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

namespace {

/// The places in [begin, end) where a shape fits, as far as it lies before end.
std::vector<std::ptrdiff_t> fitting(const std::vector<MarkerScan::Shape>& shapes, const Byte* begin, const Byte* end)
{
    std::vector<std::ptrdiff_t> all;
    for (const Byte* s = begin; s < end; ++s) {
        const bool fits = std::any_of(shapes.begin(), shapes.end(), [&](const MarkerScan::Shape& shape) {
            for (std::size_t k = 0; k < shape.size() && s + k < end; ++k)
                if (!shape[k][s[k]])
                    return false;
            return true;
        });
        if (fits)
            all.push_back(s - begin);
    }
    return all;
}

std::vector<std::ptrdiff_t> stopsOf(MarkerScan& scan, const Byte* begin, const Byte* end)
{
    std::vector<std::ptrdiff_t> all;
    for (const Byte* p = begin; (p = scan.next(p, end)) != end; ++p)
        all.push_back(p - begin);
    return all;
}

/// The shape of ASCII text, letters in either case.
MarkerScan::Shape asciiShape(std::string_view text)
{
    MarkerScan::Shape shape;
    for (char c : text) {
        MarkerScan::ByteSet& set = shape.emplace_back();
        set[Byte(std::tolower(c))] = set[Byte(std::toupper(c))] = true;
    }
    return shape;
}

}  // namespace

// The string rule's quick scan stops exactly where a shape fits, at every
// level. Shapes are random, or those of one text whose characters have
// forms of different lengths (the same bytes before and after them, a few
// bytes apart), and the text holds some of them whole.
TEST(MarkerScan, EveryLevelStopsWhereAShapeFits)
{
    ScanLevelGuard guard;
    std::mt19937 random(7);
    const Byte alphabet[] = {'s', 'S', 'y', 'Y', 'u', 0xC5, 0xBF, 0xC3, 0x40, 0x60, '\n', ' ', 'a', 'b'};
    auto randomSet = [&] {
        MarkerScan::ByteSet set{};
        for (int i = 1 + int(random() % 3); i > 0; --i)
            set[alphabet[random() % std::size(alphabet)]] = true;
        return set;
    };
    for (int round = 0; round < 600; ++round) {
        const std::size_t longest = round % 2 ? 8 : 80;  // short, and past 64 bytes
        std::vector<MarkerScan::Shape> shapes(1 + random() % MarkerScan::maxShapes);
        std::ptrdiff_t at = 0;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            if (i > 0 && round % 3 == 0) {
                // Another form, one to four bytes long, of the character at `at`.
                shapes[i] = shapes[0];
                shapes[i].erase(shapes[i].begin() + at);
                for (std::size_t k = random() % 4; k <= 3; ++k)
                    shapes[i].insert(shapes[i].begin() + at, randomSet());
                continue;
            }
            shapes[i].resize(1 + random() % longest);
            for (auto& set : shapes[i])
                set = randomSet();
            at = std::ptrdiff_t(random() % shapes[i].size());
        }
        MarkerScan scan(shapes);
        ASSERT_TRUE(scan.usable());
        std::vector<Byte> text(std::size_t(random() % 400));
        for (Byte& b : text)
            b = random() % 3 ? Byte('a' + random() % 3) : alphabet[random() % std::size(alphabet)];
        for (int planted = int(random() % 8); planted > 0; --planted) {
            const MarkerScan::Shape& shape = shapes[random() % shapes.size()];
            // Often near the end, where the vector scans hand over to the plain loop.
            const std::size_t near = planted % 2 ? std::min<std::size_t>(text.size(), 160) : text.size();
            for (std::size_t from = text.size() - random() % (near + 1), k = 0;
                 k < shape.size() && from + k < text.size(); ++k)
                do
                    text[from + k] = Byte(random());
                while (!shape[k][text[from + k]]);
        }
        const Byte* end = text.data() + text.size();
        const auto expected = fitting(shapes, text.data(), end);
        for (ScanLevel level : scanLevels()) {
            setScanLevel(level);
            EXPECT_EQ(stopsOf(scan, text.data(), end), expected) << "level " << int(level) << ", round " << round;
        }
    }
}

// A text that begins as every line of the input does (the day's timestamp)
// has its rarest bytes on every line; the scan then adds a third byte to
// look for, and still stops exactly where the text fits, read in buffers as
// the rule reads it.
TEST(MarkerScan, TextThatBeginsEveryLineStillStopsWhereItFits)
{
    ScanLevelGuard guard;
    const std::string_view marker = "2025-01-14T12:00:00.000Z CHECKPOINT";
    std::vector<MarkerScan::Shape> shapes{asciiShape(marker)};
    shapes.push_back(asciiShape(marker.substr(0, 29)));  // ... CHEC and the Kelvin sign for K
    for (Byte b : {0xE2, 0x84, 0xAA})
        shapes.back().emplace_back()[b] = true;
    const MarkerScan::Shape rest = asciiShape(marker.substr(30));
    shapes.back().insert(shapes.back().end(), rest.begin(), rest.end());

    std::string text;
    const char* const messages[] = {"INFO  request handled in 12 ms", "WARN  cache miss", "ERROR connection closed"};
    for (int line = 0; text.size() < (std::size_t(3) << 20); ++line) {
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "2025-01-14T%02d:%02d:%02d.%03dZ ", 8 + line / 3000 % 8, line / 60 % 60,
                      line % 60, line % 1000);
        text += line % 4000 == 7 ? "2025-01-14T12:00:00.000Z CHECKPOINT" : stamp;
        text += line % 4000 == 7 ? "" : messages[line % 3];
        text += '\n';
    }
    const auto* begin = reinterpret_cast<const Byte*>(text.data());
    const std::size_t buffer = 256 << 10;
    for (ScanLevel level : scanLevels()) {
        setScanLevel(level);
        MarkerScan scan(shapes);
        for (std::size_t at = 0; at < text.size(); at += buffer) {
            const Byte* end = begin + std::min(text.size(), at + buffer);
            ASSERT_EQ(stopsOf(scan, begin + at, end), fitting(shapes, begin + at, end))
                << "level " << int(level) << ", buffer at " << at;
        }
    }
}

// A text nothing can stand for never stops the scan; a set of more values
// than the scan compares cannot be looked for, nor can too many shapes.
TEST(MarkerScan, NoShapeNeverStopsAndTooMuchIsRefused)
{
    const std::vector<Byte> text(200, 'a');
    MarkerScan none({});
    ASSERT_TRUE(none.usable());
    EXPECT_EQ(none.next(text.data(), text.data() + text.size()), text.data() + text.size());

    MarkerScan::ByteSet many{};
    for (Byte b : {'0', '1', '2', '3', '4'})
        many[b] = true;
    EXPECT_FALSE(MarkerScan({MarkerScan::Shape{many}}).usable());
    MarkerScan::ByteSet a{};
    a['a'] = true;
    EXPECT_FALSE(MarkerScan(std::vector<MarkerScan::Shape>(MarkerScan::maxShapes + 1, MarkerScan::Shape{a})).usable());
}
