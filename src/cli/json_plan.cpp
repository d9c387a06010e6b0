// SPDX-License-Identifier: GPL-3.0-or-later
#include "json_plan.h"

#include <cstdio>

#include "split/base/paths.h"

namespace lattisaw::cli {

// Walks the text one UTF-8 sequence at a time and advances by that sequence's length. A sequence
// of more than one byte is copied unchanged. Each single byte is escaped or copied by the branches
// below.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8SequenceAt(text, i);
        if (length > 1) {
            out.append(text.substr(i, length));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x80) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, c < 0x20 ? "\\u%04x" : "\\udc%02x", c);
            out += escaped;
        } else {
            out += char(c);
        }
        i += length;
    }
    return out + "\"";
}

namespace {

std::string field(std::string_view name, std::uint64_t value)
{
    return "\"" + std::string(name) + "\": " + std::to_string(value);
}

}  // namespace

// Fields always come in this order. Offset and length are added only when the part has a range,
// and key only when byKey is set.
std::string jsonPartLine(const PartInfo& part, bool byKey)
{
    std::string line = "{" + field("part", part.number) + ", \"path\": " + jsonString(part.path);
    if (part.range)
        line += ", " + field("offset", part.range->offset) + ", " + field("length", part.range->length);
    line += ", " + field("lines", part.lines) + ", " + field("bytes", part.bytes);
    if (byKey)
        line += ", \"key\": " + jsonString(part.key);
    return line + "}";
}

// byKey only renames the count, from "parts" to "files". "error" is added only when the result
// carries a failure.
std::string jsonInputLine(const std::string& input, const SplitResult& result, std::uint64_t lines, bool byKey)
{
    std::string line = "{\"input\": " + jsonString(input) + ", " + field(byKey ? "files" : "parts", result.partsWritten) +
                       ", " + field("lines", lines) + ", " + field("bytes", result.bytesWritten);
    if (result.failure)
        line += ", \"error\": " + jsonString(result.failure->description);
    return line + "}";
}

}  // namespace lattisaw::cli
