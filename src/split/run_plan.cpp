// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_plan.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

#include "part_sinks.h"

namespace lattisaw {

bool isStreamInput(const std::string& path)
{
    if (isStandardInput(path))
        return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::vector<PlannedInput> planRun(const std::vector<std::string>& inputs, const std::string& outputFolder,
                                  const PartNaming& naming, char separator)
{
    // A folder is known by its identity when it exists ("out", "./out" and
    // a link to it are one folder), else by its spelling.
    using FolderKey = std::variant<FileId, std::string>;
    auto folderKey = [](const std::string& folder) -> FolderKey {
        if (auto id = fileIdOf(folder))
            return *id;
        return folder;
    };

    std::map<std::pair<FolderKey, std::string>, std::string> firstInputOf;  // (folder, part 1) -> input
    std::vector<PlannedInput> plan;
    plan.reserve(inputs.size());
    for (const std::string& input : inputs) {
        PlannedInput planned;
        planned.inputPath = input;
        if (!outputFolder.empty())
            planned.outputFolder = outputFolder;
        else if (isStreamInput(input))
            planned.outputFolder = ".";
        else
            planned.outputFolder = folderOfInput(input, separator);

        const std::string firstName = partFileName(input, naming.start, naming, separator);
        auto [it, added] = firstInputOf.try_emplace({folderKey(planned.outputFolder), firstName}, input);
        if (!added) {
            planned.refusal = SplitFailure{
                SplitStep::NameClash,
                input + ": not split: its parts would have the same names as those of " + it->second +
                    " (" + partPath(input, planned.outputFolder, naming.start, naming, separator) + ", ...)"};
        }
        plan.push_back(std::move(planned));
    }
    return plan;
}

FileIdSet inputIds(const std::vector<std::string>& inputs)
{
    FileIdSet ids;
    for (const std::string& input : inputs) {
        if (isStandardInput(input)) {
            struct stat st {};
            if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
                ids.insert(fileIdOf(st));
        } else if (auto id = fileIdOf(input)) {
            ids.insert(*id);
        }
    }
    return ids;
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

std::vector<std::string> partsLeftAfter(const PlannedInput& input, const PartNaming& naming,
                                        const SplitResult& result, const FileIdSet& inputs)
{
    const std::uint64_t last = result.partsWritten ? result.lastNumber : naming.start - 1;
    return partsAfter(input.inputPath, input.outputFolder, naming, last, inputs);
}

PartRemoval removeParts(const std::vector<std::string>& paths, const FileIdSet& inputs,
                        const FirstParts* firstParts)
{
    PartRemoval removal;
    std::string openFolder;
    UniqueFd dir;
    for (const std::string& path : paths) {
        const std::string folder = folderOfInput(path);
        if (!dir || folder != openFolder) {
            dir.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            openFolder = folder;
            if (!dir) {
                removal.failed.push_back({path, errorText(errno)});
                continue;
            }
        }
        const std::string name = fileNamePart(path);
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
