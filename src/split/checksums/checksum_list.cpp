// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/checksums/checksum_list.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

#include "split/text/charset.h"
#include "split/base/i18n.h"
#include "split/checksums/sha256.h"
#include "split/base/sys_io.h"

namespace lattisaw {

namespace {

// Writes and reads the checksum list. formatListHead and formatListEntry build its text from a
// ChecksumListHead and from each part's hash and name, escaping text values with escapeListText.
// ChecksumListReader::open checks the file and reads the format line. It then reads '#' lines into
// a map of known keys, keeping the last value of each, and turns them into m_head. The first line
// that is not a head line is kept in m_pending. next then returns that line and each later one as
// a ListedPart, stopping at the end or at the first bad line, whose reason stays in m_problem.
constexpr std::string_view formatLinePrefix = "# lattisaw-split checksum list, format ";
/// The longest line a reader takes: far more than a name (escaped, at most
/// twice NAME_MAX) or a rule written here needs, and with the head's keys
/// this reader knows, of which it keeps only the last of each, a bound on
/// the memory any list can ask for: 13 lines of 64 KiB, whatever its length.
constexpr std::size_t maxLineLength = 64 * 1024;
/// A rule's text longer than this is cut in the head (it is there for people
/// to read: a join needs it not), so that its line stays within the bound.
constexpr std::size_t maxRuleShown = 16 * 1024;

/// The keys of the head this reader knows; a later format's keys are passed
/// over without being kept.
constexpr std::string_view knownKeys[] = {"input", "size", "sha256", "rule", "mark", "mark-place",
                                          "header-bytes", "name", "keys", "prefix", "digits", "start",
                                          "compress", "join", "parts"};

// Gives upper-case hex pairs separated by spaces: the bytes EF BB BF give "EF BB BF". No bytes
// give "none", which bytesFromHex reads back as empty.
std::string hexBytes(std::string_view bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        if (!text.empty())
            text += ' ';
        text += hex[c >> 4];
        text += hex[c & 15];
    }
    return text.empty() ? "none" : text;
}

// Reads what hexBytes writes: two hex digits per byte, each pair followed by a space or the end.
// "none" gives an empty mark; anything else must give 1 to 4 bytes, so an empty text is refused.
std::optional<std::string> bytesFromHex(std::string_view text)
{
    if (text == "none")
        return std::string();
    std::string bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 2 > text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return std::nullopt;
        bytes += char(std::strtoul(std::string(text.substr(i, 2)).c_str(), nullptr, 16));
        i += 2;
        if (i < text.size() && text[i++] != ' ')
            return std::nullopt;
    }
    if (bytes.empty() || bytes.size() > 4)
        return std::nullopt;
    return bytes;
}

// Takes digits only, with no sign or spaces. Twenty digits is as long as UINT64_MAX gets, and the
// check before each step refuses 18446744073709551616 instead of wrapping.
std::optional<std::uint64_t> wholeNumber(std::string_view text)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = std::uint64_t(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Only A to F change, so a hash written in either case compares equal after this.
std::string lowerHex(std::string_view hex)
{
    std::string text(hex);
    for (char& c : text)
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
    return text;
}

}  // namespace

// Escaping the backslash as well lets unescapeListText tell an escaped LF from a literal backslash
// followed by n. Every other byte, NUL and tab included, passes unchanged.
std::string escapeListText(std::string_view text, bool* escaped)
{
    std::string out;
    out.reserve(text.size());
    bool any = false;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; any = true; break;
        case '\n': out += "\\n"; any = true; break;
        case '\r': out += "\\r"; any = true; break;
        default: out += c; break;
        }
    }
    if (escaped)
        *escaped = any;
    return out;
}

std::optional<std::string> unescapeListText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end starts no escape, so the whole text is refused.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::string checksumListName(std::string_view inputPath, const PartNaming& naming, char sep)
{
    // The prefix comes before the input's name: every input split with one prefix gets the same
    // list name.
    if (!naming.prefix.empty())
        return naming.prefix + ".parts.sha256";
    if (isStandardInput(inputPath))
        return "stdin.parts.sha256";
    return textNameOf(inputPath, naming, sep) + ".parts.sha256";
}

std::string checksumListPath(std::string_view inputPath, std::string_view outputFolder, const PartNaming& naming,
                             char sep)
{
    std::string path(outputFolder);
    // Joins with one separator: "out" and "out/" both give "out/" plus the name, and an empty
    // folder gives the bare name.
    if (!path.empty() && path.back() != sep)
        path += sep;
    return collapseSeparators(path + checksumListName(inputPath, naming, sep), sep);
}

std::string ruleArguments(const Rule& rule)
{
    std::string text;
    switch (rule.kind) {
    case SplitRule::EveryNLines: text = "-l " + std::to_string(rule.count); break;
    // Text and pattern go inside single quotes as they are. The head shows this text for people,
    // and a join does not parse it.
    case SplitRule::AtText: text = "-s '" + toUtf8(rule.text, false) + "'"; break;
    case SplitRule::AtBlankLines: text = "-p"; break;
    case SplitRule::LineBytes: text = "-C " + std::to_string(rule.count); break;
    case SplitRule::IntoParts: text = "-n " + std::to_string(rule.count); break;
    case SplitRule::AtPattern: text = "-r '" + rule.pattern + "'"; break;
    case SplitRule::ByField: text = "-k " + std::to_string(rule.keyField); break;
    case SplitRule::ByCapture: text = "--key-match '" + rule.pattern + "'"; break;
    case SplitRule::RoundRobin: text = "-n r/" + std::to_string(rule.count); break;
    case SplitRule::ByTime: break;  // its files are not listed
    }
    // The limits and options follow the rule's own arguments in a fixed order: EveryNLines with
    // count 100000 and headerLines 1 gives "-l 100000 --header 1".
    if (rule.maxLines > 0)
        text += " -l " + std::to_string(rule.maxLines);
    if (rule.maxBytes > 0)
        text += " -C " + std::to_string(rule.maxBytes);
    if (rule.compressedSize)
        text += " --compressed-size";
    if (rule.buckets > 0)
        text += " --buckets " + std::to_string(rule.buckets);
    if (rule.headerLines > 0)
        text += " --header " + std::to_string(rule.headerLines);
    // A comma delimiter is "--csv" alone; any other delimiter is added with -t in quotes.
    if (rule.csv)
        text += rule.delimiter == U',' ? " --csv" : " --csv -t '" + toUtf8(std::u32string(1, rule.delimiter), false) + "'";
    return text;
}

int listFormatFor(const ChecksumListHead& head)
{
    // Format 2 is chosen only for a mark missing from some parts, a name template or names by key.
    // Otherwise it is 1, so readers of format 1 still take the list.
    const bool markMoved = !head.mark.empty() && head.markPlace != MarkPlace::Every;
    return markMoved || !head.naming.nameTemplate.empty() || head.byKey ? 2 : 1;
}

std::string formatListHead(const ChecksumListHead& head)
{
    std::string text = std::string(formatLinePrefix) + std::to_string(head.format) + "\n";
    const auto line = [&](std::string_view key, const std::string& value) {
        text += "# ";
        text += key;
        text += ": ";
        text += value;
        text += '\n';
    };
    line("input", escapeListText(head.input));
    line("size", std::to_string(head.size));
    line("sha256", head.sha256);
    // A rule longer than maxRuleShown is cut and given a trailing "...". Even if escaping doubled
    // every byte, its line stays under maxLineLength.
    line("rule", escapeListText(head.rule.size() > maxRuleShown ? head.rule.substr(0, maxRuleShown) + "..."
                                                                  : head.rule));
    line("mark", hexBytes(head.mark));
    // mark-place is written only when there is a mark and not every part begins with it. A reader
    // that finds no such line keeps the default Every.
    if (!head.mark.empty() && head.markPlace != MarkPlace::Every)
        line("mark-place", head.markPlace == MarkPlace::First ? "first" : "none");
    line("header-bytes", std::to_string(head.headerBytes));
    if (!head.naming.nameTemplate.empty())
        line("name", escapeListText(head.naming.nameTemplate));
    if (head.byKey)
        line("keys", "yes");
    if (!head.naming.prefix.empty())
        line("prefix", escapeListText(head.naming.prefix));
    line("digits", std::to_string(head.naming.digits));
    line("start", std::to_string(head.naming.start));
    // The compress line appears only for a compression that parts can take; otherwise it is left
    // out.
    if (canCompressParts(head.naming.compression))
        line("compress", std::string(compressionName(head.naming.compression)));
    // The "no: " form carries the escaped reason, which open unescapes back into notJoinable.
    line("join", head.joinable() ? std::string("yes") : "no: " + escapeListText(head.notJoinable));
    line("parts", std::to_string(head.parts));
    return text;
}

std::string formatListEntry(std::string_view sha256, std::string_view name)
{
    bool escaped = false;
    std::string shown = escapeListText(name, &escaped);
    std::string line;
    line.reserve(sha256.size() + shown.size() + 4);
    // A leading backslash marks an escaped name, as sha256sum writes it; next strips it and
    // unescapes the rest.
    if (escaped)
        line += '\\';
    line += sha256;
    line += "  ";
    line += shown;
    line += '\n';
    return line;
}

// ---------------------------------------------------------------------------

ChecksumListReader::~ChecksumListReader()
{
    if (m_file)
        std::fclose(m_file);
}

// Records the reason with the shown path and the current line number. It returns false so that
// callers can return failAt(...) directly.
bool ChecksumListReader::failAt(const std::string& reason)
{
    m_problem = formatMessage(_("%1, line %2: %3"), m_shownPath, m_line, reason);
    return false;
}

// Reads one byte at a time so a line is refused once it reaches maxLineLength, and memory never
// grows past that.
bool ChecksumListReader::readLine(std::string& line)
{
    line.clear();
    for (;;) {
        const int c = std::getc(m_file);
        if (c == EOF) {
            // A read error sets m_problem, while a clean end returns false with m_problem empty;
            // callers tell the two apart by m_problem.
            if (std::ferror(m_file))
                return (m_problem = formatMessage(_("%1: cannot read: %2"), m_shownPath, errorText(errno))), false;
            if (line.empty())
                return false;
            ++m_line;
            if (line.back() == '\r')
                line.pop_back();
            return true;  // a last line without its LF
        }
        if (c == '\n') {
            ++m_line;
            // A list converted to CRLF reads as sha256sum reads it: a CR
            // that belongs to a value or name is written escaped.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        // The over-long line counts as read, so the message names its number.
        if (line.size() == maxLineLength) {
            ++m_line;
            return failAt(_("the line is too long for a checksum list"));
        }
        line += char(c);
    }
}

Reason ChecksumListReader::open(const std::string& path)
{
    m_shownPath = escapeForDisplay(path);
    m_folder = folderOfInput(path);
    // With O_NONBLOCK, opening a FIFO does not wait for a writer; the fstat check below then
    // refuses anything but a regular file.
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0, nullptr);
    if (fd < 0)
        return formatMessage(_("%1: cannot open: %2"), m_shownPath, errorText(errno));
    // owned closes fd on each early return until fdopen succeeds. After that the FILE owns it, and
    // release keeps owned from closing it a second time.
    UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return formatMessage(_("%1: cannot read: %2"), m_shownPath, errorText(errno));
    if (!S_ISREG(st.st_mode))
        return formatMessage(_("%1: %2"), m_shownPath,
                             S_ISDIR(st.st_mode) ? errorText(EISDIR) : std::string(_("not a regular file")));
    m_file = ::fdopen(fd, "r");
    if (!m_file)
        return formatMessage(_("%1: cannot read: %2"), m_shownPath, errorText(errno));
    owned.release();

    std::string line;
    // A missing first line, or one without the prefix, means this is no list of this program's.
    // The exception is a failed read, which m_problem reports instead.
    if (!readLine(line) || line.substr(0, formatLinePrefix.size()) != formatLinePrefix) {
        if (m_problem)
            return m_problem;
        return formatMessage(_("%1: not a checksum list written by lattisaw-split --manifest"), m_shownPath);
    }
    const std::optional<std::uint64_t> format = wholeNumber(std::string_view(line).substr(formatLinePrefix.size()));
    // A sign, trailing text or format 0 is refused as not a number.
    if (!format || *format == 0)
        return failAt(_("the format is not a number")), m_problem;
    // A newer format may need keys this reader would pass over, so it is refused outright.
    if (*format > std::uint64_t(checksumListFormat))
        return formatMessage(_("%1: the list is in format %2, and this lattisaw-split reads up to %3; a newer "
                               "version wrote it"),
                             m_shownPath, *format, checksumListFormat);
    m_head.format = int(*format);

    std::map<std::string, std::string, std::less<>> values;
    // Head lines are read until the first line not starting with '#', which is the first part line
    // and is kept for next. Unknown keys are skipped, and a repeated key keeps its last value, so
    // the map holds at most one value per known key.
    while (readLine(line)) {
        if (line.empty() || line[0] != '#') {
            m_pending = std::move(line);
            break;
        }
        const std::size_t colon = line.find(": ");
        // A head line has the form "# KEY: VALUE": '#', a space, then the key up to the first ":
        // ".
        if (line.size() < 2 || line[1] != ' ' || colon == std::string::npos)
            return failAt(_("not a line of the list's head")), m_problem;
        const std::string_view key = std::string_view(line).substr(2, colon - 2);
        if (std::find(std::begin(knownKeys), std::end(knownKeys), key) != std::end(knownKeys))
            values[std::string(key)] = line.substr(colon + 2);
    }
    // The loop also ends on a read error or an over-long line, and those reasons come before any
    // head check below.
    if (m_problem)
        return m_problem;

    const auto value = [&](std::string_view key) -> const std::string* {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    };
    // The message says "wrong" when the line is there but unusable, and "lacks" when it is
    // missing.
    const auto bad = [&](std::string_view key) {
        return Reason(formatMessage(value(key) ? _("%1: the list's head has a wrong \"%2\" line")
                                               : _("%1: the list's head lacks its \"%2\" line"),
                                    m_shownPath, key));
    };
    const auto text = [&](std::string_view key, std::string& into) {
        const std::string* v = value(key);
        std::optional<std::string> unescaped = v ? unescapeListText(*v) : std::nullopt;
        if (!unescaped || unescaped->find('\0') != std::string::npos)  // no file name holds a NUL
            return false;
        into = std::move(*unescaped);
        return true;
    };
    const auto number = [&](std::string_view key, std::uint64_t& into) {
        const std::string* v = value(key);
        std::optional<std::uint64_t> n = v ? wholeNumber(*v) : std::nullopt;
        if (n)
            into = *n;
        return n.has_value();
    };

    ChecksumListHead& h = m_head;
    // The input must be a bare file name: not empty, not "." or "..", and holding no separator.
    if (!text("input", h.input) || h.input.empty() || h.input == "." || h.input == ".." ||
        h.input.find(nativeSeparator) != std::string::npos)
        return bad("input");
    if (!number("size", h.size))
        return bad("size");
    if (!value("sha256") || !isSha256Hex(*value("sha256")))
        return bad("sha256");
    h.sha256 = lowerHex(*value("sha256"));
    // A missing rule is accepted; only one that is present but badly escaped is refused.
    if (value("rule") && !text("rule", h.rule))
        return bad("rule");
    // mark is required. bytesFromHex runs only on a present value, so a missing line and a bad one
    // both fail here.
    std::optional<std::string> mark = value("mark") ? bytesFromHex(*value("mark")) : std::nullopt;
    if (!mark)
        return bad("mark");
    h.mark = std::move(*mark);
    if (const std::string* place = value("mark-place")) {
        if (*place == "first")
            h.markPlace = MarkPlace::First;
        else if (*place == "none")
            h.markPlace = MarkPlace::None;
        else
            return bad("mark-place");
    }
    if (!number("header-bytes", h.headerBytes))
        return bad("header-bytes");
    // When present, name must unescape to a non-empty template.
    if (value("name") && (!text("name", h.naming.nameTemplate) || h.naming.nameTemplate.empty()))
        return bad("name");
    if (const std::string* keys = value("keys"); keys && *keys != "yes")
        return bad("keys");
    // keys is either absent or exactly "yes", so its presence alone sets byKey.
    h.byKey = value("keys") != nullptr;
    // A prefix is refused when it does not unescape or when checkPrefix gives a reason against it.
    if (value("prefix") && (!text("prefix", h.naming.prefix) || checkPrefix(h.naming.prefix)))
        return bad("prefix");
    std::uint64_t digits = 0;
    // digits must lie in 1 to 9, which also keeps the int cast below in range.
    if (!number("digits", digits) || digits < 1 || digits > 9)
        return bad("digits");
    h.naming.digits = int(digits);
    if (!number("start", h.naming.start) || h.naming.start > maxStartNumber)
        return bad("start");
    // A compress value is refused when parseCompression gives a reason or when parts cannot take
    // that compression.
    if (const std::string* compress = value("compress");
        compress && (parseCompression(*compress, h.naming.compression) || !canCompressParts(h.naming.compression)))
        return bad("compress");
    const std::string* join = value("join");
    // join is either "yes" or "no: " followed by text that unescapes. The unescape below is
    // repeated only after this check has shown it succeeds.
    if (!join || (*join != "yes" && (join->rfind("no: ", 0) != 0 || !unescapeListText(join->substr(4)))))
        return bad("join");
    h.notJoinable = *join == "yes" ? std::string() : *unescapeListText(join->substr(4));
    if (!number("parts", h.parts))
        return bad("parts");
    return std::nullopt;
}

bool ChecksumListReader::next(ListedPart& part)
{
    // A problem left by open or by an earlier line stops every later call.
    if (m_problem)
        return false;
    std::string line;
    // The first call takes the line that open read past the head; later calls read new lines.
    if (m_pending) {
        line = std::move(*m_pending);
        m_pending.reset();
    } else if (!readLine(line)) {
        return false;
    }
    // "HASH  NAME" or "HASH *NAME"; a leading backslash: the name is escaped.
    std::string_view rest(line);
    const bool escaped = !rest.empty() && rest[0] == '\\';
    if (escaped)
        rest.remove_prefix(1);
    // A part line needs 64 hex digits, a space, then a space (text mode) or '*' (binary mode), and
    // at least one byte of name: 67 bytes at least.
    if (rest.size() < 67 || !isSha256Hex(rest.substr(0, 64)) || rest[64] != ' ' ||
        (rest[65] != ' ' && rest[65] != '*'))
        return failAt(!line.empty() && line[0] == '#' ? _("a line of the head among the parts")
                                                      : _("not a line \"SHA-256  NAME\""));
    // Only a name marked by the leading backslash is unescaped; an unmarked name is taken byte for
    // byte, backslashes included.
    std::optional<std::string> name = escaped ? unescapeListText(rest.substr(66)) : std::string(rest.substr(66));
    if (!name)
        return failAt(_("a part name with a wrong escape"));
    // Folders below the list's are names a template gave.
    if (name->empty() || name->front() == nativeSeparator || checkMadeName(*name))
        return failAt(_("a part outside the list's folder (the list names its parts in its own folder or below it)"));
    part.name = std::move(*name);
    part.sha256 = lowerHex(rest.substr(0, 64));
    // The number of the list line this part came from, which messages about the part can name.
    part.line = m_line;
    return true;
}

}  // namespace lattisaw
