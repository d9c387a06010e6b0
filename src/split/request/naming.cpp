// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/naming.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace lattisaw {

std::string textNameOf(std::string_view inputPath, const PartNaming& naming, char sep)
{
    std::string name = fileNamePart(inputPath, sep);
    if (naming.compressedInput)
        name.resize(withoutCompressionSuffix(name).size());
    return name;
}

PartNameFrame partNameFrame(std::string_view inputPath, const PartNaming& naming, char sep)
{
    PartNameFrame frame;
    std::string base = "stdin";
    if (!isStandardInput(inputPath)) {
        const std::string name = textNameOf(inputPath, naming, sep);
        base = removeExtension(name);
        frame.tail = "." + extensionOf(name);
    }
    frame.head = (naming.prefix.empty() ? base : naming.prefix) + "-";
    frame.tail += compressionSuffix(naming.compression);
    return frame;
}

std::string partFileName(std::string_view inputPath, std::uint64_t number, const PartNaming& naming, char sep)
{
    const PartNameFrame frame = partNameFrame(inputPath, naming, sep);
    return frame.head + padWithZeros(std::int64_t(number), naming.digits) + frame.tail;
}

std::string partPath(std::string_view inputPath, std::string_view outputFolder, std::uint64_t number,
                     const PartNaming& naming, char sep)
{
    return joinFolder(outputFolder, partFileName(inputPath, number, naming, sep), sep);
}

bool numbersOutgrowDigits(const PartNaming& naming, std::uint64_t last)
{
    const auto width = [&](std::uint64_t number) {
        return std::max(std::to_string(number).size(), std::size_t(naming.digits));
    };
    return last > naming.start && width(last) != width(naming.start);
}

std::string escapeKey(std::string_view key)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string name;
    name.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '+' || (c == '.' && i > 0);
        if (kept) {
            name += char(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    return name;
}

std::string keyFileName(std::string_view inputPath, std::string_view key, const PartNaming& naming, char sep)
{
    const PartNameFrame frame = partNameFrame(inputPath, naming, sep);
    return frame.head + escapeKey(key) + frame.tail;
}

std::string keyFilePath(std::string_view inputPath, std::string_view outputFolder, std::string_view key,
                        const PartNaming& naming, char sep)
{
    return joinFolder(outputFolder, keyFileName(inputPath, key, naming, sep), sep);
}

std::vector<std::string> partsAfter(const std::string& inputPath, const std::string& folder,
                                    const PartNaming& naming, std::uint64_t after, const FileIdSet& inputs,
                                    char separator)
{
    std::vector<std::string> parts;
    for (std::uint64_t number = after + 1; number > after; ++number) {
        std::string path = partPath(inputPath, folder, number, naming, separator);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            break;
        if (auto id = fileIdOf(path); id && inputs.count(*id))
            break;
        parts.push_back(std::move(path));
    }
    return parts;
}

}  // namespace lattisaw
