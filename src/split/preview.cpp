/*
 * Reads up to maxLines lines from the start of a file for display and returns each one as UTF-8.
 * The file's format comes from its leading mark, which is skipped, and the rest is decoded one
 * character at a time. Lines are cut at LF, a CR just before the LF is dropped, and each row keeps
 * at most maxRowChars characters. Failing to open or read the file throws std::system_error
 * carrying the path.
 */
#include "preview.h"

#include <system_error>

#include "codec.h"
#include "input_reader.h"

namespace lattisaw {

namespace {
// A preview row shows at most this many characters; the rest of a long line
// is read past, not kept.
constexpr std::size_t maxRowChars = 4096;
}  // namespace

std::vector<std::string> readPreviewLines(const std::string& path, int maxLines,
                                          const AnsiCharset& ansi)
{
    std::vector<std::string> lines;
    InputReader in(64 * 1024);
    if (int err = in.open(path))
        throw std::system_error(err, std::generic_category(), path);
    if (int err = in.fill(4))
        throw std::system_error(err, std::generic_category(), path);
    TextFormat format = formatFromMark(
        std::string_view(reinterpret_cast<const char*>(in.data()), std::min<std::size_t>(in.size(), 4)));
    in.consume(markBytes(format).size());
    AnyDecoder decoder(format, ansi);

    std::u32string line;
    bool lineStarted = false;
    auto endLine = [&] {
        if (!line.empty() && line.back() == unitCR)
            line.pop_back();
        lines.push_back(toUtf8(line, true));
        line.clear();
        lineStarted = false;
    };
    // Refills while the buffer is empty, or holds fewer than 8 bytes and more may follow, so the
    // decoder is not handed a cut-off character.
    while (int(lines.size()) < maxLines) {
        if (in.size() == 0 || (!in.atEnd() && in.size() < 8)) {
            if (in.atEnd())
                break;
            if (int err = in.readMore())
                throw std::system_error(err, std::generic_category(), path);
            continue;
        }
        char32_t c = 0;
        std::size_t n = decoder.decode(in.data(), in.data() + in.size(), in.atEnd(), c);
        // Zero consumed bytes means the decoder needs more input.
        if (n == 0) {
            if (int err = in.readMore())
                throw std::system_error(err, std::generic_category(), path);
            continue;
        }
        in.consume(n);
        lineStarted = true;
        // A CR is kept even past the cap so endLine can strip it. Characters past maxRowChars are
        // dropped, but the line is still read up to its LF.
        if (c == unitLF)
            endLine();
        else if (line.size() < maxRowChars || c == unitCR)
            line += c;
    }
    // This is reached only after input ran out, for a started line that lacked a line end while
    // rows remained.
    if (lineStarted && int(lines.size()) < maxLines)
        endLine();  // the last line, without a line end
    return lines;
}

}  // namespace lattisaw
