// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/input/preview.h"

#include <cerrno>
#include <system_error>

#include "split/text/codec.h"
#include "split/input/input_reader.h"

namespace lattisaw {

namespace {
// A preview row shows at most this many characters; the rest of a long line
// is read past, not kept.
constexpr std::size_t maxRowChars = 4096;
}  // namespace

PreviewText readPreview(const std::string& path, int maxLines, const AnsiCharset& ansi)
{
    PreviewText out;
    // A preview needs only its first lines, so each read is 64 KiB rather than the reader's
    // default chunk.
    InputReader in(64 * 1024);
    if (int err = in.open(path)) {
        out.failure = PreviewText::Failure::Open;
        out.error = err;
        out.reason = errorText(err);
        return out;
    }
    // A read failure returns out as it stands, with the lines decoded so far. Damaged compressed
    // input has no errno of its own, so it is reported as EBADMSG.
    const auto failRead = [&](int err) {
        out.failure = PreviewText::Failure::Read;
        out.error = err == InputReader::damagedInput ? EBADMSG : err;
        out.reason = in.errorText(err);
        return out;
    };
    // Four bytes are enough to see any mark. A shorter file gives what it has, and formatFromMark
    // sees only that.
    if (int err = in.fill(4))
        return failRead(err);
    out.compression = in.compression();
    out.format = formatFromMark(
        std::string_view(reinterpret_cast<const char*>(in.data()), std::min<std::size_t>(in.size(), 4)));
    in.consume(markBytes(out.format).size());
    AnyDecoder decoder(out.format, ansi);

    std::u32string line;
    bool lineStarted = false;
    bool cut = false;
    auto endLine = [&] {
        if (!line.empty() && line.back() == unitCR)
            line.pop_back();
        out.lines.push_back(toUtf8(line, true));
        out.cut.push_back(cut);
        line.clear();
        lineStarted = false;
        cut = false;
    };
    while (int(out.lines.size()) < maxLines) {
        // While more input may come, at least eight bytes stay ahead of the decoder, so the
        // chunk's end never splits a character. Once the input has ended, the last few bytes are
        // decoded as they are.
        if (in.size() == 0 || (!in.atEnd() && in.size() < 8)) {
            if (in.atEnd())
                break;
            if (int err = in.readMore())
                return failRead(err);
            continue;
        }
        char32_t c = 0;
        std::size_t n = decoder.decode(in.data(), in.data() + in.size(), in.atEnd(), c);
        if (n == 0) {
            if (int err = in.readMore())
                return failRead(err);
            continue;
        }
        in.consume(n);
        lineStarted = true;
        if (c == unitLF)
            endLine();
        else if (line.size() < maxRowChars || c == unitCR)
            line += c;
        else
            cut = true;
    }
    // lineStarted is true only when bytes followed the last LF, so an empty file or one ending in
    // LF adds no empty line.
    if (lineStarted && int(out.lines.size()) < maxLines)
        endLine();  // the last line, without a line end
    return out;
}

std::vector<std::string> readPreviewLines(const std::string& path, int maxLines, const AnsiCharset& ansi)
{
    PreviewText text = readPreview(path, maxLines, ansi);
    if (text.failure != PreviewText::Failure::None)
        throw std::system_error(text.error, std::generic_category(),
                                text.error == EBADMSG ? path + ": " + text.reason : path);
    return std::move(text.lines);
}

}  // namespace lattisaw
