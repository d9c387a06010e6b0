#include "samples/sample_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "filelist/folder_scan.h"

namespace lattisaw {
namespace {

void checkScrambleArguments(std::string_view text, std::string_view key)
{
    if (text.size() > maxScrambleLength)
        throw std::overflow_error("Overflow");
    if (key.empty())
        throw std::invalid_argument("The scrambling key is empty");
}

template <class Step>
std::string transform(std::string_view text, std::string_view key, Step step)
{
    checkScrambleArguments(text, key);
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        int c = static_cast<unsigned char>(text[i]);
        int k = static_cast<unsigned char>(key[i % key.size()]);
        out[i] = static_cast<char>(step(c, k));
    }
    return out;
}

/// True when something exists at path (a file or a folder).
bool pathExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string scrambleText(std::string_view text, std::string_view key)
{
    return transform(text, key, [](int c, int k) {
        int v = c + k;
        return v > 255 ? v - 255 : v;
    });
}

std::string unscrambleText(std::string_view text, std::string_view key)
{
    return transform(text, key, [](int c, int k) {
        int v = c - k;
        return v < 1 ? v + 255 : v;
    });
}

std::string samplesFolder(std::string_view programFolder, char separator)
{
    std::string folder(programFolder);
    folder += separator;
    folder += samplesFolderName;
    return folder;
}

std::string makeSnapshot(std::string_view programFolder, const AnsiCharset& charset,
                         char separator)
{
    const std::string folder = samplesFolder(programFolder, separator);
    std::error_code ec;
    const auto names = filesInFolder(folder, "*.*", charset, ec);
    if (ec)
        throw std::system_error(ec, "Cannot list " + folder);
    std::string record;
    for (const auto& name : names) {
        if (!record.empty())
            record += '|';
        record += folder;
        record += separator;
        record += name;
    }
    return scrambleText(record, sampleRecordKey);
}

std::vector<std::string> samplesToLoad(std::string_view snapshot,
                                       const std::vector<std::string>& listed)
{
    const std::string record = unscrambleText(snapshot, sampleRecordKey);
    std::vector<std::string> chosen;
    if (record.empty())
        return chosen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = record.find('|', start);
        std::string piece = record.substr(start, bar == std::string::npos ? bar : bar - start);
        const auto isRow = [&](const std::vector<std::string>& rows) {
            return std::find(rows.begin(), rows.end(), piece) != rows.end();
        };
        if (pathExists(piece) && !isRow(listed) && !isRow(chosen))
            chosen.push_back(std::move(piece));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return chosen;
}

}  // namespace lattisaw
