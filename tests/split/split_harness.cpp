// SPDX-License-Identifier: GPL-3.0-or-later
#include "split_harness.h"

#include <algorithm>
#include <filesystem>

#include "split/base/paths.h"

namespace fs = std::filesystem;

namespace lattisaw::test {

// Fixes the layout splitBytes relies on: input at in/log.txt, output in out with a trailing '/'.
// latin1 picks the ISO-8859-1 charset, otherwise UTF-8 is used, and a buffer size of 0 is passed
// through as it is.
SplitRequest requestFor(const TempDir& dir, const ReferenceRule& rule, std::size_t bufferSize, bool latin1)
{
    SplitRequest request;
    request.inputPath = (dir.path() / "in" / "log.txt").string();
    request.outputFolder = (dir.path() / "out").string() + "/";
    request.rule = rule;
    request.ansi = latin1 ? AnsiCharset::singleByte("ISO-8859-1") : AnsiCharset::utf8Charset();
    request.separator = '/';
    request.bufferSize = bufferSize;
    return request;
}

SplitOutcome splitBytes(const TempDir& dir, std::string_view input, const ReferenceRule& rule,
                        std::size_t bufferSize, bool latin1, MarkPlace place)
{
    // Overwrites the input file and empties the output folder, so parts left by an earlier call in
    // the same TempDir are not counted.
    dir.write(fs::path("in") / "log.txt", input);
    const fs::path out = dir.path() / "out";
    fs::remove_all(out);
    fs::create_directories(out);

    SplitOutcome outcome;
    SplitRequest request = requestFor(dir, rule, bufferSize, latin1);
    request.markPlace = place;
    // Split result and part files are gathered even when the split fails; sameParts reports the
    // failure first.
    outcome.result = splitFile(request);
    // directory_iterator order is unspecified, so the names are sorted below.
    for (const auto& entry : fs::directory_iterator(out))
        outcome.partNames.push_back(entry.path().filename().string());
    // In part order: a longer number is a higher one (log-10000 after log-9999).
    std::sort(outcome.partNames.begin(), outcome.partNames.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const auto& name : outcome.partNames)
        outcome.parts.push_back(readBytes(out / name));
    return outcome;
}

std::vector<ScanLevel> scanLevels()
{
    std::vector<ScanLevel> all{ScanLevel::Scalar};
    if (bestScanLevel() >= ScanLevel::Sse2)
        all.push_back(ScanLevel::Sse2);
    if (bestScanLevel() >= ScanLevel::Avx2)
        all.push_back(ScanLevel::Avx2);
    return all;
}

// Pads numbers to at least four digits: k = 7 gives "0007", k = 12345 stays "12345".
std::vector<std::string> partNamesFor(std::size_t count, const std::string& base, const std::string& extension)
{
    std::vector<std::string> names;
    for (std::size_t k = 1; k <= count; ++k) {
        std::string number = std::to_string(k);
        if (number.size() < 4)
            number.insert(0, 4 - number.size(), '0');
        names.push_back(base + "-" + number + "." + extension);
    }
    return names;
}

::testing::AssertionResult sameParts(const SplitOutcome& outcome, const std::vector<std::string>& expected)
{
    // Order of checks: failure, stop, then a listing built for messages, then names, contents and
    // partsWritten.
    const SplitResult& result = outcome.result;
    if (result.failure)
        return ::testing::AssertionFailure() << "failed: " << result.failure->description;
    if (result.stopped)
        return ::testing::AssertionFailure() << "stopped without being asked to";

    // Small outcomes are listed whole; large ones by size and first difference.
    std::size_t totalSize = 0;
    for (const auto& part : expected)
        totalSize += part.size();
    std::string listing;
    int shown = 0;
    // Runs to the longer of the two lists, so missing or extra parts show as "(none)".
    for (std::size_t k = 0; k < std::max(expected.size(), outcome.parts.size()); ++k) {
        const bool same = k < expected.size() && k < outcome.parts.size() && expected[k] == outcome.parts[k];
        // With more than 12 expected parts, equal parts are skipped and only the first three
        // differing ones are listed.
        if (expected.size() > 12 && (same || ++shown > 3))
            continue;  // many parts: only the first few that differ
        listing += "\n  part " + std::to_string(k + 1) + ": ";
        // Shows whole parts, each cut at 2000 bytes, when the outcome is small or when one side
        // lacks this part.
        if (totalSize <= 2000 || k >= expected.size() || k >= outcome.parts.size()) {
            listing += "expected " + (k < expected.size() ? showBytes(expected[k].substr(0, 2000)) : "(none)") +
                       ", got " + (k < outcome.parts.size() ? showBytes(outcome.parts[k].substr(0, 2000)) : "(none)");
            continue;
        }
        const std::string& want = expected[k];
        const std::string& got = outcome.parts[k];
        if (want == got) {
            listing += "same (" + std::to_string(want.size()) + " bytes)";
            continue;
        }
        // Stops at the first differing byte, or at the shorter length when one part is a prefix of
        // the other.
        std::size_t at = 0;
        while (at < want.size() && at < got.size() && want[at] == got[at])
            ++at;
        // An 80-byte window that starts 40 bytes before the difference: at = 100 shows bytes 60 to
        // 139.
        std::size_t from = at < 40 ? 0 : at - 40;
        listing += std::to_string(want.size()) + " bytes expected, " + std::to_string(got.size()) +
                   " got; first difference at byte " + std::to_string(at) + ": expected " +
                   showBytes(want.substr(from, 80)) + ", got " + showBytes(got.substr(from, 80));
    }
    // Names are derived from the expected count, so this also catches a wrong number of parts.
    if (outcome.partNames != partNamesFor(expected.size()))
        return ::testing::AssertionFailure() << outcome.partNames.size() << " part files instead of "
                                             << expected.size() << listing;
    // The names matched, so outcome.parts has as many entries as expected.
    for (std::size_t k = 0; k < expected.size(); ++k) {
        if (outcome.parts[k] != expected[k])
            return ::testing::AssertionFailure() << "part " << k + 1 << " differs" << listing;
    }
    // The reported count must match the files actually written.
    if (result.partsWritten != expected.size())
        return ::testing::AssertionFailure()
               << "partsWritten is " << result.partsWritten << ", " << expected.size() << " parts were made";
    return ::testing::AssertionSuccess();
}

}  // namespace lattisaw::test
