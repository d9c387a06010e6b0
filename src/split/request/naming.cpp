// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/request/naming.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

#include "split/base/i18n.h"

namespace lattisaw {

std::string textNameOf(std::string_view inputPath, const PartNaming& naming, char sep)
{
    std::string name = fileNamePart(inputPath, sep);
    // withoutCompressionSuffix returns a leading slice of name, so resizing to its length drops
    // the suffix in place. It strips one suffix only: a.gz.gz becomes a.gz, and a name that is
    // just ".gz" stays whole.
    if (naming.compressedInput)
        name.resize(withoutCompressionSuffix(name).size());
    return name;
}

namespace {

/// A template in pieces: text as it is, or a field.
struct Piece {
    // For Text, text is the literal run; for a field it is the field as written ("{n}"), which
    // fillTemplate writes back when it has no value. Both are views into the parsed template,
    // which must outlive the pieces.
    enum Kind { Text, Stem, Ext, Number, Key } kind = Text;
    std::string_view text;
};

/// The template's pieces, or the reason it has a brace that is no field's.
Reason parseTemplate(std::string_view t, std::vector<Piece>& pieces)
{
    static constexpr std::pair<std::string_view, Piece::Kind> fields[] = {
        {"{stem}", Piece::Stem}, {"{ext}", Piece::Ext}, {"{n}", Piece::Number}, {"{key}", Piece::Key}};
    // text marks where the pending literal run starts and moves past each field, so "part-{n}.csv"
    // gives Text "part-", Number "{n}", Text ".csv".
    std::size_t text = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // A '}' reached here was not taken by a field, because the loop jumps over each field's
        // closing brace.
        if (t[i] == '}')
            return _("The name template has a '}' that closes no field.");
        if (t[i] != '{')
            continue;
        const std::size_t close = t.find('}', i);
        // With no '}' ahead, the field runs to the template's end (substr with npos) and so
        // matches no known field. A nested "{{n}" is likewise read as one unknown field.
        const std::string_view field = t.substr(i, close == std::string_view::npos ? close : close - i + 1);
        const auto known = std::find_if(std::begin(fields), std::end(fields),
                                        [&](const auto& f) { return f.first == field; });
        // An unclosed field is shown as it stands, a closed one in quotes. Pieces pushed before
        // this point stay in the vector, so on a reason it holds a partial list.
        if (known == std::end(fields))
            return formatMessage(_("The name template has an unknown field %1: the fields are {stem}, {ext}, {n} "
                                   "and {key}."),
                                 close == std::string_view::npos ? std::string(field) : "\"" + std::string(field) + "\"");
        if (i > text)
            pieces.push_back({Piece::Text, t.substr(text, i - text)});
        pieces.push_back({known->second, field});
        // i lands on the '}', and the loop's ++i then moves past it.
        i = close;
        text = close + 1;
    }
    if (text < t.size())
        pieces.push_back({Piece::Text, t.substr(text)});
    return std::nullopt;
}

/// The input's name as a template's {stem} and {ext} see it.
struct InputName {
    std::string stem = "stdin";
    std::string ext;
};

InputName inputName(std::string_view inputPath, const PartNaming& naming, char sep)
{
    InputName n;
    // Standard input keeps the defaults: stem "stdin" and no extension.
    if (isStandardInput(inputPath))
        return n;
    const std::string name = textNameOf(inputPath, naming, sep);
    n.stem = removeExtension(name);
    // When removeExtension shortened the name, the extension is what follows the stem and the one
    // character after it.
    if (n.stem != name)
        n.ext = name.substr(n.stem.size() + 1);
    return n;
}

/// A key as a template writes it: escaped, the empty key by its name.
std::string templateKey(std::string_view key)
{
    if (key.empty())
        return std::string(emptyKeyName);
    std::string escaped = escapeKey(key);
    // %5F is the %XX form of '_' (0x5F). Only a key spelled exactly as emptyKeyName escapes to
    // that name, and rewriting its first byte keeps it apart from the empty key's name.
    if (escaped == emptyKeyName)
        escaped.replace(0, 1, "%5F");
    return escaped;
}

/// The template filled in: a field without its value (number or key
/// null) stays as it is written.
std::string fillTemplate(std::string_view inputPath, const PartNaming& naming, const std::uint64_t* number,
                         const std::string_view* key, char sep)
{
    std::vector<Piece> pieces;
    parseTemplate(naming.nameTemplate, pieces);  // checked by checkNameTemplate
    const InputName input = inputName(inputPath, naming, sep);
    std::string name;
    for (const Piece& p : pieces) {
        switch (p.kind) {
        case Piece::Text: name += p.text; break;
        case Piece::Stem: name += input.stem; break;
        case Piece::Ext:
            // A '.' written just before an empty extension is dropped, so "{stem}.{ext}" names
            // README as README, not "README.". The check looks only at the last character built so
            // far, whichever piece wrote it.
            if (input.ext.empty() && !name.empty() && name.back() == '.')
                name.pop_back();
            name += input.ext;
            break;
        // Without a number the field stays "{n}", as nameOutline and partNameFrame need. With one,
        // the number is padded with zeros to naming.digits.
        case Piece::Number: name += number ? padWithZeros(std::int64_t(*number), naming.digits) : std::string(p.text); break;
        case Piece::Key: name += key ? templateKey(*key) : std::string(p.text); break;
        }
    }
    // The suffix follows the whole filled template, so with folders it still ends the file name:
    // "country={key}/part-{n}.csv" with gzip gives country=US/part-0001.csv.gz for key US.
    return name + std::string(compressionSuffix(naming.compression));
}

}  // namespace

Reason checkNameTemplate(std::string_view t, bool numbered, bool keyed)
{
    if (t.empty())
        return _("The name template cannot be empty.");
    // A leading '/' gets its own reason here; the folder loop would otherwise report it as an
    // empty first folder.
    if (t.front() == '/')
        return _("The name template must stay below the output folder: it cannot begin with '/'.");
    std::vector<Piece> pieces;
    if (Reason reason = parseTemplate(t, pieces))
        return reason;
    // The loop runs while at <= size, so a trailing '/' yields one last, empty folder. "a/" checks
    // "a", then "" at its end, and is refused; "a//b" is refused at its second folder.
    for (std::size_t at = 0; at <= t.size();) {
        const std::size_t slash = std::min(t.find('/', at), t.size());
        const std::string_view folder = t.substr(at, slash - at);
        if (folder == "..")
            return _("The name template must stay below the output folder: it cannot hold '..' as a folder.");
        if (folder.empty() || folder == ".")
            return _("The name template cannot have an empty folder or '.' as one (as in a//b, ./a or a/).");
        at = slash + 1;
    }
    const auto has = [&](Piece::Kind kind) {
        return std::any_of(pieces.begin(), pieces.end(), [kind](const Piece& p) { return p.kind == kind; });
    };
    if (numbered && !has(Piece::Number))
        return _("The name template needs {n}, the part number: without it every part would get one name.");
    if (!numbered && has(Piece::Number))
        return _("The name template has {n}, yet the files are not numbered: a file for each key is numbered only "
                 "with -l or -C.");
    if (keyed && !has(Piece::Key))
        return _("The name template needs {key}: without it the files of all keys would get one name.");
    if (!keyed && has(Piece::Key))
        return _("The name template has {key}, yet the files are not named by key: {key} goes with -k or "
                 "--key-match (without --buckets).");
    return std::nullopt;
}

Reason checkMadeName(std::string_view name)
{
    // This runs on a filled name, where values can leave a folder empty: "{ext}/part-{n}" passes
    // checkNameTemplate, yet an input without an extension fills it to "/part-0001", whose first
    // folder is empty.
    for (std::size_t at = 0; at <= name.size();) {
        const std::size_t slash = std::min(name.find('/', at), name.size());
        const std::string_view folder = name.substr(at, slash - at);
        if (folder.empty() || folder == "." || folder == "..")
            return formatMessage(_("the name template gives the name \"%1\", with an empty, '.' or '..' folder"),
                                 std::string(name));
        // The length limit is checked only on folders before the last '/', not on the file name
        // itself. NAME_MAX is the platform's longest name of one path component.
        if (slash < name.size() && folder.size() > NAME_MAX)
            return formatMessage(_("the name template gives the name \"%1\", with a folder name longer than a "
                                   "folder may have"),
                                 std::string(name));
        at = slash + 1;
    }
    return std::nullopt;
}

std::string nameOutline(std::string_view inputPath, const PartNaming& naming, char sep)
{
    if (!naming.nameTemplate.empty())
        return fillTemplate(inputPath, naming, nullptr, nullptr, sep);
    const PartNameFrame frame = partNameFrame(inputPath, naming, sep);
    return frame.head + "{n}" + frame.tail;
}

PartNameFrame partNameFrame(std::string_view inputPath, const PartNaming& naming, char sep)
{
    PartNameFrame frame;
    if (!naming.nameTemplate.empty()) {
        std::string outline = fillTemplate(inputPath, naming, nullptr, nullptr, sep);
        // rfind gives npos when there is no '/', and npos + 1 wraps to 0, so nothing is erased.
        // Otherwise only the file name after the last '/' is kept.
        outline.erase(0, outline.rfind('/') + 1);
        // first is npos only when the file name has neither field, as when {key} sits only in a
        // folder; then the whole file name is the head.
        const std::size_t first = std::min(outline.find("{n}"), outline.find("{key}"));
        if (first == std::string::npos) {
            frame.head = outline;
            return frame;
        }
        // last is the end of whichever field ends later. "part-{key}-{n}.csv.gz" has {key} at 5
        // and {n} at 11, so first is 5 and last is 14: head "part-", tail ".csv.gz".
        const std::size_t last = std::max(outline.rfind("{n}") == std::string::npos ? 0 : outline.rfind("{n}") + 3,
                                          outline.rfind("{key}") == std::string::npos ? 0 : outline.rfind("{key}") + 5);
        frame.head = outline.substr(0, first);
        frame.tail = outline.substr(last);
        return frame;
    }
    std::string base = "stdin";
    if (!isStandardInput(inputPath)) {
        const std::string name = textNameOf(inputPath, naming, sep);
        base = removeExtension(name);
        frame.tail = "." + extensionOf(name);
    }
    // A prefix replaces the base name entirely, so prefix "x" gives head "x-" whatever the input
    // is called. The compression suffix then closes the tail, after the input's extension.
    frame.head = (naming.prefix.empty() ? base : naming.prefix) + "-";
    frame.tail += compressionSuffix(naming.compression);
    return frame;
}

std::string partFileName(std::string_view inputPath, std::uint64_t number, const PartNaming& naming, char sep)
{
    if (!naming.nameTemplate.empty())
        return fillTemplate(inputPath, naming, &number, nullptr, sep);
    const PartNameFrame frame = partNameFrame(inputPath, naming, sep);
    // With 4 digits, part 7 of log.txt becomes log-0007.txt.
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
    // width is the padded width, so a change between start and last means a longer number. With
    // digits 4 and start 1, last 9999 keeps width 4 (false) and last 10000 gives 5 (true). A last
    // at or below start always gives false.
    return last > naming.start && width(last) != width(naming.start);
}

std::string escapeKey(std::string_view key)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string name;
    name.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        // A '.' is kept except as the first byte, so the keys "." and ".." become "%2E" and "%2E."
        // and can never form a '.' or '..' folder. '%' is not kept, so it is escaped too, and
        // escaped names never collide.
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-' || c == '+' || (c == '.' && i > 0);
        if (kept) {
            name += char(c);
        } else {
            // Every other byte becomes '%' and two capital hex digits of its value: "a/b c"
            // becomes "a%2Fb%20c".
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
    }
    return name;
}

std::string keyFileName(std::string_view inputPath, std::string_view key, const PartNaming& naming, char sep)
{
    if (!naming.nameTemplate.empty())
        return fillTemplate(inputPath, naming, nullptr, &key, sep);
    const PartNameFrame frame = partNameFrame(inputPath, naming, sep);
    return frame.head + escapeKey(key) + frame.tail;
}

std::string keyFileName(std::string_view inputPath, std::string_view key, std::uint64_t number,
                        const PartNaming& naming, char sep)
{
    if (!naming.nameTemplate.empty())
        return fillTemplate(inputPath, naming, &number, &key, sep);
    const PartNameFrame frame = partNameFrame(inputPath, naming, sep);
    // The number follows the key after a "-": key US, file 2, 4 digits gives log-US-0002.txt.
    return frame.head + escapeKey(key) + "-" + padWithZeros(std::int64_t(number), naming.digits) + frame.tail;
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
    // number > after ends the loop should number wrap past the largest uint64 value to 0.
    for (std::uint64_t number = after + 1; number > after; ++number) {
        std::string path = partPath(inputPath, folder, number, naming, separator);
        struct stat st {};
        // lstat does not follow symbolic links, so a link of a part's name counts as an existing
        // part, while a folder of that name ends the list.
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            break;
        // A file whose identity fileIdOf cannot tell is still taken. One that is an input of this
        // run ends the list, so an input is never listed as an earlier part.
        if (auto id = fileIdOf(path); id && inputs.count(*id))
            break;
        parts.push_back(std::move(path));
    }
    return parts;
}

}  // namespace lattisaw
