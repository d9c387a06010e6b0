// SPDX-License-Identifier: GPL-3.0-or-later
#include "split/run_plan.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <variant>

#include "split/base/i18n.h"
#include "split/input/input_reader.h"
#include "split/output/part_sinks.h"

namespace lattisaw {

namespace {

namespace fs = std::filesystem;

/// A folder is known by its identity when it exists ("out", "./out" and a
/// link to it are one folder), else by its spelling.
using FolderKey = std::variant<FileId, std::string>;

// Maps each folder spelling to its FolderKey once, so the disk is asked only the first time a
// spelling is seen; the references returned stay valid while the object lives, since std::map
// never moves its elements.
class FolderKeys {
public:
    const FolderKey& of(const std::string& folder)
    {
        auto it = m_keys.find(folder);
        if (it == m_keys.end()) {
            FolderKey key = folder;
            // A folder that exists is keyed by its file identity, so two spellings of it compare
            // equal; a missing one keeps its text, so "out" and "./out" then differ.
            if (auto id = fileIdOf(folder))
                key = *id;
            it = m_keys.emplace(folder, std::move(key)).first;
        }
        return it->second;
    }

private:
    std::map<std::string, FolderKey> m_keys;
};

/// What a part name is made of: the base name (or prefix) and the
/// extension (none for standard input's parts).
using NameKey = std::tuple<FolderKey, std::string, std::optional<std::string>>;

/// The reason checkInputs and regularFilesOnly give for an input, if any;
/// notes the size of a regular file.
std::optional<SplitFailure> checkInput(const std::string& path, const PlanOptions& options, std::uint64_t& size)
{
    const auto cannotOpen = [&](int err) {
        return SplitFailure{SplitStep::OpenInput, formatMessage(_("%1: cannot open for reading: %2"), path, errorText(err))};
    };
    const auto notRegular = [&] {
        return SplitFailure{SplitStep::OpenInput,
                            formatMessage(_("%1: not a regular file (a device, a pipe or a socket), so it is not split"),
                                          path)};
    };
    // Standard input is never stat'ed or opened here; only regularFilesOnly refuses it.
    if (isStandardInput(path))
        return options.regularFilesOnly ? std::optional(notRegular()) : std::nullopt;
    struct stat st {};
    // Each failure is reported only under the option it belongs to: a missing path or a folder
    // under checkInputs, a device or pipe under regularFilesOnly; with one option set, the other
    // kind passes.
    if (::stat(path.c_str(), &st) != 0)
        return options.checkInputs ? std::optional(cannotOpen(errno)) : std::nullopt;
    // A folder stats fine but cannot be read as a file, so it is given EISDIR, the error opening
    // it for reading brings.
    if (S_ISDIR(st.st_mode))
        return options.checkInputs ? std::optional(cannotOpen(EISDIR)) : std::nullopt;
    if (!S_ISREG(st.st_mode))
        return options.regularFilesOnly ? std::optional(notRegular()) : std::nullopt;
    // Only a regular file that got this far has its size noted; in every other case the caller's
    // value stays.
    size = std::uint64_t(st.st_size);
    if (options.checkInputs) {
        // Opened without waiting: a lock or a slow mount answers later, the
        // permissions now.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return cannotOpen(errno);
        ::close(fd);
    }
    return std::nullopt;
}

/// The number a part name's digits stand for under naming, or nothing when
/// partFileName never writes it so.
std::optional<std::uint64_t> partNumberOf(std::string_view digits, const PartNaming& naming)
{
    // The digits must be what partFileName writes: at least naming.digits of them, and a longer
    // run must not begin with 0. With digits 3, "007" and "1234" pass, "07" and "0123" do not.
    if (digits.empty() || int(digits.size()) < naming.digits ||
        (int(digits.size()) > naming.digits && digits.front() == '0'))
        return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A number too big for 64 bits, one with trailing non-digits, or one below naming.start is not
    // a part number either.
    if (ec != std::errc() || end != digits.data() + digits.size() || number < naming.start)
        return std::nullopt;
    return number;
}

/// Files of the run by the part names they could be: a name "B-DIGITS.E"
/// is filed under (folder, B, E) and "B-DIGITS" under (folder, B, none).
class PartLikeNames {
public:
    // Files a name under both readings it allows: the text after the last dot as extension, and
    // the whole name with none. "app-003.log" is filed as (app, log) with 003; "a.b-01" fails the
    // first reading and is filed as (a.b, none) with 01.
    void add(const FolderKey& folder, const std::string& name, std::size_t input)
    {
        const auto file = [&](std::string_view stem, std::optional<std::string> extension) {
            const std::size_t dash = stem.rfind('-');
            if (dash == std::string_view::npos)
                return;
            const std::string_view digits = stem.substr(dash + 1);
            // Only that the digits are digits is checked here; whether they fit a naming is left
            // to partOf, since the naming differs by input.
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
                return;
            m_names[{folder, std::string(stem.substr(0, dash)), std::move(extension)}].push_back(
                {std::string(digits), input});
        };
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
            file(std::string_view(name).substr(0, dot), name.substr(dot + 1));
        file(name, std::nullopt);
    }

    /// The first input that is one of the parts named (folder, base,
    /// extension, a number from naming).
    std::optional<std::size_t> partOf(const NameKey& key, const PartNaming& naming) const
    {
        const auto it = m_names.find(key);
        if (it == m_names.end())
            return std::nullopt;
        // Entries keep the order add was called in, so the lowest input index whose digits fit is
        // returned.
        for (const auto& [digits, input] : it->second)
            if (partNumberOf(digits, naming))
                return input;
        return std::nullopt;
    }

private:
    std::map<NameKey, std::vector<std::pair<std::string, std::size_t>>> m_names;
};

// Joins without a doubled separator: ("out/", "a") and ("out", "a") both give "out/a"; an empty
// sub leaves the folder as is, an empty folder gives sub alone.
std::string joinedFolder(const std::string& folder, const std::string& sub, char sep)
{
    if (sub.empty())
        return folder;
    return folder.empty() || folder.back() == sep ? folder + sub : folder + sep + sub;
}

}  // namespace

bool isStreamInput(const std::string& path)
{
    if (isStandardInput(path))
        return true;
    struct stat st {};
    // A missing path and a folder are not streams; anything else that is not a regular file is.
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::optional<std::string> subfolderBelow(const std::string& path, const std::string& base)
{
    std::error_code ec;
    // Both paths are made absolute and normalized by spelling only, so "." and ".." are resolved
    // without the disk and links are not followed.
    const fs::path file = fs::absolute(fs::path(path), ec).lexically_normal();
    if (ec)
        return std::nullopt;
    fs::path folder = fs::absolute(fs::path(base), ec).lexically_normal();
    if (ec)
        return std::nullopt;
    // A trailing separator leaves an empty last element; dropping it makes the folder compare as
    // the folder it names.
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();  // "logs/" is "logs"
    const fs::path relative = file.parent_path().lexically_relative(folder);
    // An empty result means no relative path exists, as with different roots; a leading ".." means
    // the file's folder is outside base. Base "logs/" and path "logs/a/b.log" give "a";
    // "logs/b.log" gives "." and so "".
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return relative == "." ? std::string() : relative.string();
}

std::vector<PlannedInput> planRun(const std::vector<PlanInput>& inputs, const PlanOptions& options)
{
    const char sep = options.separator;
    std::vector<PlannedInput> plan;
    plan.reserve(inputs.size());
    // First each input on its own: is it there, where do its parts go.
    for (const PlanInput& input : inputs) {
        // A stop between inputs returns the entries planned so far, and the name checks of the
        // second pass are not made.
        if (stopRequested(options.stopRequested))
            return plan;
        PlannedInput planned;
        planned.inputPath = input.path;
        // size is filled in only by checkInput, so it stays 0 when neither check is asked for.
        if (options.checkInputs || options.regularFilesOnly)
            planned.refusal = checkInput(input.path, options, planned.size);
        if (!isStandardInput(input.path)) {
            const std::string name = fileNamePart(input.path, sep);
            // Both the name's suffix and the file's content must say compressed; a name ending in
            // a compression suffix over plain content keeps that suffix in its part names.
            planned.compressed = withoutCompressionSuffix(name).size() < name.size() &&
                                 compressionOfFile(input.path) != Compression::None;
        }
        if (options.outputFolder.empty()) {
            planned.outputFolder = isStreamInput(input.path) ? "." : folderOfInput(input.path, sep);
        } else if (input.base.empty() || isStandardInput(input.path)) {
            planned.outputFolder = options.outputFolder;
        } else if (const std::optional<std::string> sub = subfolderBelow(input.path, input.base)) {
            planned.outputFolder = joinedFolder(options.outputFolder, *sub, sep);
        } else {
            planned.outputFolder = options.outputFolder;
            // A refusal checkInput already gave is kept, as it is the first reason found.
            if (!planned.refusal)
                planned.refusal = SplitFailure{
                    SplitStep::NotBelowBase,
                    formatMessage(_("%1: not split: it is not in the folder %2, so it has no subfolder there to keep"),
                                  input.path, input.base)};
        }
        plan.push_back(std::move(planned));
        if (options.onProgress)
            options.onProgress(plan.size(), inputs.size());
    }

    // Then the names: every input of the run, filed by the part names it
    // could be, so that no part is planned over one.
    FolderKeys folders;
    // Every input is filed, refused ones included, so a part is never planned over any input of
    // the run.
    PartLikeNames inputNames;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (!isStandardInput(inputs[i].path))
            inputNames.add(folders.of(folderOfInput(inputs[i].path, sep)), fileNamePart(inputs[i].path, sep), i);

    std::map<std::pair<FolderKey, std::string>, std::string> firstInputOf;  // (folder, name outline) -> input
    // plan[i] belongs to inputs[i]: the first pass pushes one entry per input, in order.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        PlannedInput& planned = plan[i];
        // A refused input claims no part names, so the inputs after it are checked as if it were
        // absent.
        if (planned.refusal)
            continue;
        const std::string& input = planned.inputPath;
        const PartNaming naming = planned.naming(options.naming);
        const FolderKey& folder = folders.of(planned.outputFolder);
        std::string base = "stdin";
        std::optional<std::string> extension;
        if (!isStandardInput(input)) {
            const std::string name = textNameOf(input, naming, sep);
            base = removeExtension(name);
            extension = extensionOf(name);
        }
        // A prefix replaces the base taken from the input's name, both here and in the part names.
        if (!naming.prefix.empty())
            base = naming.prefix;
        const bool templated = !naming.nameTemplate.empty();
        if (templated) {
            // What the input's name makes of the template must be a path below the folder.
            std::string outline = nameOutline(input, naming, sep);
            // Each {n} and {key} becomes "0", so the outline checked is one name the template can
            // really produce; the search resumes at the replacement, which holds no brace.
            for (const std::string_view field : {std::string_view("{n}"), std::string_view("{key}")})
                for (std::size_t at = outline.find(field); at != std::string::npos; at = outline.find(field, at))
                    outline.replace(at, field.size(), "0");
            if (Reason reason = checkMadeName(outline)) {
                planned.refusal = SplitFailure{SplitStep::CheckRule,
                                               formatMessage(_("%1: not split: %2"), input, *reason)};
                continue;
            }
        } else if (const auto other = inputNames.partOf({folder, base, extension}, naming);
                   other && fileIdOf(inputs[*other].path)) {
            // The clash counts only when the matched input exists now, by fileIdOf; a templated
            // name does not reach this check and is checked by its outline alone.
            planned.refusal = SplitFailure{
                SplitStep::NameClash,
                formatMessage(_("%1: not split: one of its part names is the input %2, which a part must never replace"),
                              input, inputs[*other].path)};
            continue;
        }
        // Keyed by output folder identity and name outline: the first input keeps the key, and
        // each later one with the same pair is refused, naming the first and the path of its first
        // part.
        auto [it, added] = firstInputOf.try_emplace({folder, nameOutline(input, naming, sep)}, input);
        if (!added)
            planned.refusal = SplitFailure{
                SplitStep::NameClash,
                formatMessage(_("%1: not split: its parts would have the same names as those of %2 (%3, ...)"), input,
                              it->second, partPath(input, planned.outputFolder, naming.start, naming, sep))};
    }
    return plan;
}

std::vector<PlannedInput> planRun(const std::vector<std::string>& inputs, const std::string& outputFolder,
                                  const PartNaming& naming, char separator)
{
    std::vector<PlanInput> named;
    named.reserve(inputs.size());
    for (const std::string& input : inputs)
        named.push_back({input, {}});
    PlanOptions options;
    options.outputFolder = outputFolder;
    options.naming = naming;
    options.separator = separator;
    return planRun(named, options);
}

int partsCanBeCreatedIn(const std::string& folder)
{
    // Where the folder would be made, when it is not there yet.
    fs::path at = folder.empty() ? fs::path(".") : fs::path(folder);
    // Walks up from folder to its nearest existing ancestor; an existing non-folder gives ENOTDIR,
    // and any stat error other than ENOENT is returned as is.
    for (;;) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
            break;
        }
        if (errno != ENOENT)
            return errno;
        // Normalizing, then dropping an empty last element, makes "out/new/" step up to "out" and
        // not to "out/new".
        fs::path parent = at.lexically_normal();
        if (!parent.has_filename())
            parent = parent.parent_path();
        parent = parent.parent_path();
        if (parent.empty())
            parent = ".";
        // When the parent equals the path, as for a missing "." or the root, no ancestor is left
        // and the walk ends with ENOENT.
        if (parent == at)
            return ENOENT;
        at = parent;
    }
    // mkstemp creates the probe under a fresh unique name, so no existing file is opened; the
    // probe is closed and unlinked at once.
    std::string probe = (at / ".lattisaw-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return 0;
}

FileIdSet inputIds(const std::vector<std::string>& inputs)
{
    FileIdSet ids;
    for (const std::string& input : inputs) {
        if (isStandardInput(input)) {
            struct stat st {};
            // Standard input counts only when it is a regular file, as with a redirect; fstat
            // gives its identity, since it has no path here.
            if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
                ids.insert(fileIdOf(st));
        } else if (auto id = fileIdOf(input)) {
            ids.insert(*id);
        }
    }
    return ids;
}

std::vector<std::string> partsLeftAfter(const PlannedInput& input, const PartNaming& naming,
                                        const SplitResult& result, const FileIdSet& inputs)
{
    PartNaming own = naming;
    own.compressedInput = result.compressedInput;
    // With no part written, last is one before the first number, so partsAfter lists every part
    // from naming.start on: start 1 and nothing written give last 0.
    const std::uint64_t last = result.partsWritten ? result.lastNumber : naming.start - 1;
    return partsAfter(input.inputPath, input.outputFolder, own, last, inputs);
}

PartRemoval removeParts(const std::vector<std::string>& paths, const FileIdSet& inputs,
                        const FirstParts* firstParts)
{
    PartRemoval removal;
    std::string openFolder;
    UniqueFd dir;
    for (const std::string& path : paths) {
        const std::string folder = folderOfInput(path);
        // The folder's descriptor is kept while consecutive paths share a folder, so a run of
        // paths in one folder opens it once.
        if (!dir || folder != openFolder) {
            dir.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            openFolder = folder;
            if (!dir) {
                // The failed open leaves dir empty, so the next path tries to open its folder
                // again.
                removal.failed.push_back({path, errorText(errno)});
                continue;
            }
        }
        const std::string name = fileNamePart(path);
        // The refusal check and the unlink both go by name within the same opened directory
        // descriptor.
        if (std::string refusal = replaceRefusal(dir.get(), name, inputs, firstParts); !refusal.empty())
            removal.kept.push_back({path, std::move(refusal)});
        else if (::unlinkat(dir.get(), name.c_str(), 0) == 0)
            ++removal.removed;
        else if (errno != ENOENT)
            removal.failed.push_back({path, errorText(errno)});
    }
    return removal;
}

}  // namespace lattisaw
