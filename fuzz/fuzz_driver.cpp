// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "reference_split.h"
#include "split/split_engine.h"
#include "split/text_format.h"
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

int checkSplit(const Rule& rule, std::size_t buffer, const std::string& input)
{
    if (checkRule(rule))
        return 0;  // the front ends refuse such a rule before any split
    const fs::path& folder = workFolder();
    const fs::path out = folder / "out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    test::writeBytes(folder / "log.txt", input);

    SplitRequest request;
    request.inputPath = (folder / "log.txt").string();
    request.outputFolder = out.string();
    request.rule = rule;
    request.ansi = AnsiCharset::utf8Charset();
    request.separator = '/';
    request.bufferSize = buffer;
    SplitResult result = splitFile(request);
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
    std::size_t files = 0;
    for (auto it = fs::directory_iterator(out); it != fs::directory_iterator(); ++it)
        ++files;
    if (files != expected.size() || result.partsWritten != expected.size())
        fail(std::to_string(files) + " files, " + std::to_string(result.partsWritten) + " reported, " +
                 std::to_string(expected.size()) + " expected",
             rule, buffer, input);
    const std::size_t markLength = markBytes(formatFromMark(std::string_view(input).substr(0, 4))).size();
    std::string joined;
    std::vector<std::string> parts;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "log-%04zu.txt", k + 1);
        const std::string& part = parts.emplace_back(test::readBytes(out / name));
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
    return 0;
}

}  // namespace lattisaw::fuzz
