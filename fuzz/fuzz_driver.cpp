// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_driver.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <unistd.h>

#include "packing.h"
#include "reference_split.h"
#include "split/base/paths.h"
#include "split/split_engine.h"
#include "split/text/text_format.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace lattisaw::fuzz {

std::string Bytes::take(std::size_t n)
{
    n = std::min(n, m_size - m_at);
    std::string s(reinterpret_cast<const char*>(m_data + m_at), n);
    m_at += n;
    return s;
}

std::string Bytes::rest() { return take(m_size - m_at); }

std::size_t bufferSize(Bytes& bytes)
{
    std::uint8_t b = bytes.take();
    return b >= 240 ? 0 : 1 + b % 13;
}

namespace {

/// The folder the runs of this process use, removed at exit.
const fs::path& workFolder()
{
    static const fs::path folder = [] {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "lattisaw-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(workFolder(), ec);
        });
        return fs::path(pattern);
    }();
    return folder;
}

[[noreturn]] void fail(const std::string& what, const Rule& rule, std::size_t buffer, const std::string& input)
{
    std::fprintf(stderr, "MISMATCH: %s\n  rule: %s\n  buffer: %zu\n  input: %s\n", what.c_str(),
                 test::describeRule(rule).c_str(), buffer, test::showBytes(input).c_str());
    std::abort();
}

/// Each part (less its mark) is the input's header followed by whole units
/// (records, for CSV) of the input, each part going on where the last one
/// stopped, and together they reach the end of the input.
void checkWholeUnits(const std::vector<std::string>& parts, const Rule& rule, std::size_t buffer,
                     const std::string& input, std::size_t markLength)
{
    const std::vector<std::size_t> ends = test::referenceUnitEnds(input, rule);
    const std::string_view body = std::string_view(input).substr(markLength);
    const std::size_t headerEnd = rule.headerLines == 0              ? 0
                                  : rule.headerLines <= ends.size() ? ends[rule.headerLines - 1]
                                                                    : body.size();
    const std::string_view header = body.substr(0, headerEnd);
    std::size_t at = headerEnd;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string_view part = std::string_view(parts[k]).substr(markLength);
        const std::string where = "part " + std::to_string(k + 1);
        if (part.substr(0, header.size()) != header)
            fail(where + " does not begin with the header", rule, buffer, input);
        const std::string_view units = part.substr(header.size());
        if (body.substr(at, units.size()) != units)
            fail(where + " is not the input's next bytes", rule, buffer, input);
        at += units.size();
        if (at < body.size() && !std::binary_search(ends.begin(), ends.end(), at))
            fail(where + " ends inside a record", rule, buffer, input);
    }
    if (at != body.size())
        fail("the parts stop " + std::to_string(body.size() - at) + " bytes before the end of the input", rule,
             buffer, input);
}

bool keepsEveryByte(const Rule& rule)
{
    return rule.headerLines == 0 && rule.kind != SplitRule::AtText && rule.kind != SplitRule::AtBlankLines;
}

}  // namespace

namespace {

/// Writes fileBytes as the input and splits it into a fresh folder. Stops
/// the split once it has handed on about limit bytes, when one is set. A
/// key rule holds at most openFiles files open and poolBytes bytes waiting
/// (0: the defaults).
/// Writes fileBytes as the input and empties the output folder.
void prepareFolder(const std::string& fileBytes)
{
    const fs::path& folder = workFolder();
    const fs::path out = folder / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    test::writeBytes(folder / "log.txt", fileBytes);
}

/// The request to split the input of prepareFolder.
SplitRequest requestOf(const Rule& rule, std::size_t buffer)
{
    SplitRequest request;
    request.inputPath = (workFolder() / "log.txt").string();
    request.outputFolder = (workFolder() / "out").string();
    request.rule = rule;
    request.ansi = AnsiCharset::utf8Charset();
    request.separator = '/';
    request.bufferSize = buffer;
    return request;
}

SplitResult splitFileBytes(const Rule& rule, std::size_t buffer, const std::string& fileBytes,
                           std::size_t limit = 0, std::size_t openFiles = 0, std::size_t poolBytes = 0)
{
    prepareFolder(fileBytes);
    SplitRequest request = requestOf(rule, buffer);
    request.keyOpenFiles = openFiles;
    request.keyBufferBytes = poolBytes;
    std::atomic<bool> stop{false};
    std::size_t reads = 0;
    if (limit > 0) {
        // Each progress call follows a read of at most one buffer.
        const std::size_t maxReads = limit / (buffer ? buffer : 256 * 1024) + 1;
        request.stopRequested = &stop;
        request.onProgress = [&stop, &reads, maxReads](const SplitProgress&) {
            if (++reads > maxReads)
                stop = true;
        };
    }
    return splitFile(request);
}

/// The file name of part k.
std::string partName(std::size_t k)
{
    char name[32];
    std::snprintf(name, sizeof name, "log-%04zu.txt", k);
    return name;
}

/// The parts in the output folder, in order; fails on a file that is not
/// one of the result's parts (a hidden temporary file left behind).
std::vector<std::string> partsWritten(const SplitResult& result, const Rule& rule, std::size_t buffer,
                                      const std::string& input)
{
    const fs::path out = workFolder() / "out";
    std::size_t files = 0;
    for (auto it = fs::directory_iterator(out); it != fs::directory_iterator(); ++it)
        ++files;
    if (files != result.partsWritten)
        fail(std::to_string(files) + " files, " + std::to_string(result.partsWritten) + " reported", rule, buffer,
             input);
    std::vector<std::string> parts;
    for (std::size_t k = 0; k < files; ++k) {
        const std::string name = partName(k + 1);
        if (!fs::exists(out / name))
            fail(std::string(name) + " is missing", rule, buffer, input);
        parts.push_back(test::readBytes(out / name));
    }
    return parts;
}

/// The parts of the split of input, byte for byte against the model.
void comparePartsWithTheModel(SplitResult result, const Rule& rule, std::size_t buffer, const std::string& input)
{
    // A CSV field that never closes fails the input, naming its line, after every part is written.
    if (const std::uint64_t line = test::referenceUnclosedLine(input, rule)) {
        const std::optional<SplitFailure>& failure = result.failure;
        if (!failure || failure->step != SplitStep::UnclosedQuote ||
            failure->description.find("line " + std::to_string(line) + " ") == std::string::npos)
            fail("the field opened on line " + std::to_string(line) + " never closes, and the result says " +
                     (failure ? failure->description : "nothing"),
                 rule, buffer, input);
        result.failure.reset();
    }
    if (!result.ok())
        fail("the split did not succeed: " + (result.failure ? result.failure->description : "stopped"), rule, buffer,
             input);

    const std::vector<std::string> expected = test::referenceSplit(input, rule);
    const std::vector<std::string> parts = partsWritten(result, rule, buffer, input);
    if (parts.size() != expected.size())
        fail(std::to_string(parts.size()) + " parts, " + std::to_string(expected.size()) + " expected", rule, buffer,
             input);
    const std::size_t markLength = markBytes(formatFromMark(std::string_view(input).substr(0, 4))).size();
    std::string joined;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::string& part = parts[k];
        if (part != expected[k])
            fail("part " + std::to_string(k + 1) + " is " + test::showBytes(part) + ", expected " +
                     test::showBytes(expected[k]),
                 rule, buffer, input);
        if (part.compare(0, markLength, input, 0, markLength) != 0)
            fail("part " + std::to_string(k + 1) + " does not begin with the mark", rule, buffer, input);
        joined += part.substr(markLength);
    }
    // Where the rule keeps every byte, the parts without their marks are the input.
    if (keepsEveryByte(rule) && joined != input.substr(markLength))
        fail("the parts joined are not the input", rule, buffer, input);
    if (rule.csv)
        checkWholeUnits(parts, rule, buffer, input, markLength);
}

}  // namespace

int checkSplit(const Rule& rule, std::size_t buffer, const std::string& input)
{
    if (checkRule(rule))
        return 0;  // the front ends refuse such a rule before any split
    comparePartsWithTheModel(splitFileBytes(rule, buffer, input), rule, buffer, input);
    return 0;
}

int checkCompressedSplit(const Rule& rule, std::size_t buffer, Compression format, Damage damage, std::size_t at,
                         const std::string& text)
{
    if (checkRule(rule))
        return 0;
    if (damage == Damage::None) {
        comparePartsWithTheModel(splitFileBytes(rule, buffer, test::packed(format, text)), rule, buffer, text);
        return 0;
    }
    std::string data;
    switch (damage) {
    case Damage::Garbage: {
        // The format's magic, then the fuzzer's bytes as its data.
        using namespace std::string_literals;
        const std::string magic = format == Compression::Gzip   ? "\x1f\x8b\x08"s
                                  : format == Compression::Zstd ? "\x28\xb5\x2f\xfd"s
                                  : format == Compression::Xz   ? "\xfd" "7zXZ\x00"s
                                                                : "BZh91AY&SY"s;
        data = magic + text;
        break;
    }
    case Damage::CutShort:
        data = test::packed(format, text);
        data.resize(at % (data.size() + 1));
        break;
    case Damage::Flipped:
        data = test::packed(format, text);
        data[at % data.size()] = char(data[at % data.size()] ^ (1 + (at >> 16) % 255));
        break;
    case Damage::None: break;
    }
    // Damaged data may decode to far more than it holds: the split stops
    // after a few MiB.
    const SplitResult result = splitFileBytes(rule, buffer, data, std::size_t(4) << 20);
    const std::vector<std::string> parts = partsWritten(result, rule, buffer, data);
    if (result.failure && result.failure->step != SplitStep::DamagedInput)
        fail("a failure other than damage: " + result.failure->description, rule, buffer, data);
    // Data cut short decodes to the start of the text: so do the parts,
    // where the rule keeps every byte.
    if (damage == Damage::CutShort && result.failure && keepsEveryByte(rule) && !parts.empty()) {
        const std::size_t markLength = markBytes(formatFromMark(std::string_view(text).substr(0, 4))).size();
        std::string joined;
        for (const std::string& part : parts) {
            if (part.compare(0, markLength, text, 0, markLength) != 0)
                return 0;  // cut inside the mark: the decoded start has none
            joined += part.substr(markLength);
        }
        if (text.compare(markLength, joined.size(), joined) != 0)
            fail("the parts of data cut short are not the start of the text", rule, buffer, data);
    }
    return 0;
}

int checkKeySplit(const Rule& rule, std::size_t buffer, std::size_t openFiles, std::size_t poolBytes,
                  const std::string& input)
{
    if (checkRule(rule))
        return 0;
    SplitResult result = splitFileBytes(rule, buffer, input, 0, openFiles, poolBytes);
    // A CSV field that never closes fails the input, naming its line, after every file is written.
    if (result.failure && result.failure->step == SplitStep::UnclosedQuote) {
        const std::uint64_t line = test::referenceUnclosedLine(input, rule);
        if (line == 0 || result.failure->description.find("line " + std::to_string(line) + " ") == std::string::npos)
            fail("the result says " + result.failure->description + ", the model names line " + std::to_string(line),
                 rule, buffer, input);
        result.failure.reset();
    }
    const fs::path& folder = workFolder();
    const fs::path out = folder / "out";
    const std::string inputPath = (folder / "log.txt").string();
    const std::vector<std::pair<std::string, std::string>> expected = test::referenceKeySplit(input, rule);
    if (!result.ok()) {
        // More keys than files allowed, or a key too long for a file name:
        // the input fails and leaves nothing.
        const SplitStep step = result.failure ? result.failure->step : SplitStep::ReadInput;
        const bool longKey = std::any_of(expected.begin(), expected.end(), [&](const auto& file) {
            return keyFileName(inputPath, file.first, PartNaming{}, '/').size() > 200;
        });
        if (!((step == SplitStep::TooManyFiles && expected.size() > rule.maxFiles) ||
              (step == SplitStep::KeyName && longKey)) ||
            !fs::is_empty(out))
            fail("the split did not succeed: " + (result.failure ? result.failure->description : "stopped"), rule,
                 buffer, input);
        return 0;
    }
    if (expected.size() > rule.maxFiles)
        fail(std::to_string(expected.size()) + " keys, more than " + std::to_string(rule.maxFiles) +
                 ", yet the split succeeded",
             rule, buffer, input);
    const auto files = std::size_t(std::distance(fs::directory_iterator(out), fs::directory_iterator()));
    if (files != expected.size() || result.partsWritten != expected.size())
        fail(std::to_string(files) + " files, " + std::to_string(result.partsWritten) + " reported, " +
                 std::to_string(expected.size()) + " expected",
             rule, buffer, input);
    for (const auto& [key, bytes] : expected) {
        const std::string file = test::readBytes(out / keyFileName(inputPath, key, PartNaming{}, '/'));
        if (file != bytes)
            fail("the file of key " + test::showBytes(key) + " is " + test::showBytes(file) + ", expected " +
                     test::showBytes(bytes),
                 rule, buffer, input);
    }
    return 0;
}

int checkShares(const Rule& rule, std::size_t buffer, std::size_t window, const std::string& input)
{
    if (checkRule(rule))
        return 0;
    prepareFolder(input);
    const bool unclosed = test::referenceUnclosedLine(input, rule) != 0;
    std::vector<std::string> shares;
    std::size_t files = 0;
    for (std::uint64_t k = 1; k <= rule.count; ++k) {
        SplitRequest request = requestOf(rule, buffer);
        request.rule.part = k;
        request.quoteWindow = window;
        const SplitResult result = splitFile(request);
        const std::string where = "part " + std::to_string(k) + " alone";
        // Where a quoted field never closes, the part that holds it says so.
        if (result.failure && !(unclosed && result.failure->step == SplitStep::UnclosedQuote))
            fail(where + " failed: " + result.failure->description, rule, buffer, input);
        if (!result.share)
            fail(where + " says nothing of its share", rule, buffer, input);
        const fs::path file = workFolder() / "out" / partName(k);
        if (fs::exists(file) == result.share->empty)
            fail(where + (result.share->empty ? " is empty, yet wrote its file" : " wrote no file"), rule, buffer,
                 input);
        if (!result.share->empty)
            shares.push_back(test::readBytes(file));
    }
    for (auto it = fs::directory_iterator(workFolder() / "out"); it != fs::directory_iterator(); ++it)
        ++files;
    if (files != shares.size())
        fail("a file other than the parts was left", rule, buffer, input);
    const std::vector<std::string> expected = test::referenceSplit(input, rule);
    if (shares.size() != expected.size())
        fail(std::to_string(shares.size()) + " parts alone, " + std::to_string(expected.size()) + " expected", rule,
             buffer, input);
    for (std::size_t k = 0; k < expected.size(); ++k)
        if (shares[k] != expected[k])
            fail("the " + std::to_string(k + 1) + ". part written alone is " + test::showBytes(shares[k]) +
                     ", expected " + test::showBytes(expected[k]),
                 rule, buffer, input);
    return 0;
}

}  // namespace lattisaw::fuzz
