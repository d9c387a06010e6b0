// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_check.h"

#include <QDateTime>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "split/base/file_id.h"
#include "split/base/paths.h"
#include "split/base/sys_io.h"
#include "split/run_plan.h"

namespace lattisaw {

namespace {
/// A part's path below the output folder (a name template may make folders
/// there); the whole path where it is not below it.
std::string belowFolder(std::string_view path, std::string_view folder)
{
    // The path counts as below the folder only when it starts with the folder, is longer than it,
    // and the folder's text ends there at a separator. With / as the separator, folder "/out" and
    // path "/out/a/p1" give "a/p1", while "/outer/p1" also starts with "/out" but has 'e' after
    // it, so it comes back whole.
    const bool below = path.starts_with(folder) && path.size() > folder.size() &&
                       (folder.ends_with(nativeSeparator) || path[folder.size()] == nativeSeparator);
    if (below) {
        path.remove_prefix(folder.size());
        // Extra separators are dropped as well, so "/out//a" gives "a" and not "/a".
        while (path.starts_with(nativeSeparator))
            path.remove_prefix(1);
    }
    return std::string(path);
}

/// Progress is posted no more often than this.
constexpr qint64 progressPauseMs = 40;

/// Looks at the output folder: there, missing, or something that cannot
/// take parts (the reason then).
RunFindings::Folder lookAtFolder(const FilePath& folder, QString& reason)
{
    // stat follows symbolic links, so a link to a folder counts as a ready folder.
    struct stat st {};
    if (::stat(folder.native().constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return RunFindings::Folder::Ready;
        // A plain file gets its own message; anything else that is not a folder, such as a device,
        // gets the general one.
        reason = S_ISREG(st.st_mode)
                     ? RunCheck::tr("%1 is a file, not a folder. Please select another folder.").arg(folder.display())
                     : RunCheck::tr("%1 is not a folder. Please select another folder.").arg(folder.display());
        return RunFindings::Folder::Unusable;
    }
    // ENOENT means the folder or a folder on its way is absent; that is only Missing when no
    // dangling link stands in the way.
    if (errno == ENOENT) {
        // A link on its way that points nowhere: no folder can be made there.
        if (const std::optional<DanglingLink> link = danglingLinkIn(folder.toStdString())) {
            reason = RunCheck::tr("The folder %1 cannot be created: %2 is a symbolic link to %3, which does not exist.")
                         .arg(folder.display(), fromEngineText(link->path), fromEngineText(link->target));
            return RunFindings::Folder::Unusable;
        }
        return RunFindings::Folder::Missing;
    }
    // Every other stat error, such as a denied permission, makes the folder unusable, with the
    // system's text for errno.
    reason = RunCheck::tr("The output folder %1 cannot be used: %2. Please select another folder.")
                 .arg(folder.display(), QString::fromLocal8Bit(errorText(errno)));
    return RunFindings::Folder::Unusable;
}
/// The inputs without the repeats of a file (by identity), and for each
/// file listed more than once what the summary says of it.
QList<RunRequest::Input> listedOnce(const QList<RunRequest::Input>& inputs, QStringList& repeats)
{
    // `once` and `times` run in step, and `position` maps a file's identity to its index in both.
    // try_emplace inserts only the first time an identity is seen, so a later spelling of the same
    // file only raises its count and is dropped. Inputs without an identity are each kept, even
    // when listed twice.
    QList<RunRequest::Input> once;
    std::vector<int> times;                // how often each of `once` is listed
    std::map<FileId, qsizetype> position;  // where a file stands in `once`
    for (const RunRequest::Input& input : inputs) {
        // A missing or unreadable file has no identity: the checks name it.
        if (const std::optional<FileId> id = fileIdOf(input.path.toStdString())) {
            const auto [at, first] = position.try_emplace(*id, once.size());
            if (!first) {
                ++times[std::size_t(at->second)];
                continue;
            }
        }
        once << input;
        times.push_back(1);
    }
    // A count of 1 says nothing. A file listed three times gives "listed 3 times; it was split
    // once".
    for (qsizetype i = 0; i < once.size(); ++i) {
        const int n = times[std::size_t(i)];
        if (n == 2)
            repeats << RunCheck::tr("%1 is listed twice; it was split once.").arg(once[i].path.display());
        else if (n > 2)
            repeats << RunCheck::tr("%1 is listed %2 times; it was split once.").arg(once[i].path.display()).arg(n);
    }
    return once;
}
}  // namespace

RunCheck::RunCheck(QObject* parent) : QObject(parent)
{
    // Registered so that these types can be carried by queued signal connections.
    qRegisterMetaType<lattisaw::RunFindings>();
    qRegisterMetaType<lattisaw::PlanRow>();
}

RunCheck::~RunCheck() = default;

void RunCheck::check(const RunRequest& request) { start(request, false); }

void RunCheck::plan(const RunRequest& request) { start(request, true); }

// Only sets the flag; the planning, the checks and the dry runs read it at their own pace.
void RunCheck::stop() { m_worker.stopFlag() = true; }

void RunCheck::start(const RunRequest& request, bool withPlan)
{
    // The flag is cleared before the work is posted, so that an earlier stop does not end this
    // run. m_lastPostMs goes back to 0 so that the first progress is posted at once.
    m_running = true;
    m_worker.stopFlag() = false;
    m_lastPostMs = 0;
    m_worker.post([this, request, withPlan] {
        // The checks take the first tenth of a plan's bar, its dry runs the rest.
        RunFindings findings = examine(request, withPlan ? 10.0 : 100.0);
        // Dry runs follow only complete checks with a usable folder; examine returns an empty plan
        // for an unusable folder.
        if (withPlan && !findings.stopped && findings.folder != RunFindings::Folder::Unusable)
            planInputs(findings);
        // A stop during the dry runs marks the findings as stopped too.
        if (m_worker.stopFlag())
            findings.stopped = true;
        // Queued to this object's thread, so that m_running changes and finished() is emitted
        // there and not on the worker.
        QMetaObject::invokeMethod(
            this,
            [this, findings] {
                m_running = false;
                emit finished(findings);
            },
            Qt::QueuedConnection);
    });
}

void RunCheck::postProgress(double percent, const QString& caption, bool always)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Posts within 40 ms of the last are dropped unless `always`: posts at 0, 25 and 45 ms give
    // the first and the third.
    if (!always && now - m_lastPostMs < progressPauseMs)
        return;
    m_lastPostMs = now;
    QMetaObject::invokeMethod(
        this, [this, percent, caption] { emit progress(percent, caption); }, Qt::QueuedConnection);
}

RunFindings RunCheck::examine(const RunRequest& request, double share)
{
    RunFindings f;
    const std::atomic<bool>& stop = m_worker.stopFlag();
    f.outputFolder = request.outputFolder;
    // With no output folder the parts go beside each input and the state stays Ready.
    if (!request.outputFolder.isEmpty()) {
        f.folder = lookAtFolder(request.outputFolder, f.folderReason);
        if (f.folder == RunFindings::Folder::Unusable)
            return f;
    }

    // A file the list holds twice (two spellings of it, or a folder added
    // twice) is split once, where it stands first.
    const QList<RunRequest::Input> once = listedOnce(request.inputs, f.plan.repeats);
    // Each input twice: placed and looked at, then the parts already there.
    const std::size_t count = std::size_t(once.size());
    // Each input counts twice, so `share` is cut into 2×count steps; the max with 1 keeps an empty
    // list from dividing by zero. With share 10 and 4 inputs, step is 1.25: planning fills 0 to 5
    // and the search for earlier parts fills 5 to 10.
    const double step = share / double(2 * std::max<std::size_t>(count, 1));
    std::vector<PlanInput> inputs;
    std::vector<std::string> paths;
    inputs.reserve(count);
    paths.reserve(count);
    // The tree's base is passed only when subfolders are kept below an output folder; otherwise it
    // is empty.
    const bool keep = request.keepSubfolders && !request.outputFolder.isEmpty();
    for (const RunRequest::Input& input : once) {
        paths.push_back(input.path.toStdString());
        inputs.push_back({paths.back(), keep ? input.base.toStdString() : std::string()});
    }
    PlanOptions options;
    options.outputFolder = request.outputFolder.toStdString();
    options.naming = request.naming;
    options.checkInputs = true;
    options.regularFilesOnly = true;
    options.stopRequested = &stop;
    options.onProgress = [&](std::size_t done, std::size_t total) {
        postProgress(double(done) * step, tr("Checking file %1 of %2").arg(done).arg(total));
    };
    if (m_planHook)
        m_planHook(options);
    // `planned` is read by the same index as `once` and `paths`.
    std::vector<PlannedInput> planned = planRun(inputs, options);
    if (stop) {
        f.stopped = true;
        return f;
    }

    RunPlan& plan = f.plan;
    plan.rule = request.rule;
    plan.naming = request.naming;
    plan.markPlace = request.markPlace;
    plan.ansi = request.ansi;
    plan.checksumList = request.checksumList;
    plan.inputIds = inputIds(paths);
    plan.inputs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The size is read before planned[i] is moved away.
        const std::uint64_t size = planned[i].size;
        plan.inputs.push_back({once[qsizetype(i)].path, std::move(planned[i]), size});
    }

    // Each folder once, before the first part: a folder that cannot take
    // parts refuses its inputs, the others are split.
    std::map<std::string, int> folderErrors;  // folder -> errno (0: fine)
    // Only the folders of inputs not yet refused are checked, each once however many inputs share
    // it; -1 is a placeholder until partsCanBeCreatedIn gives 0 or an errno.
    for (const RunInput& input : plan.inputs)
        if (!input.planned.refusal)
            folderErrors.try_emplace(input.planned.outputFolder, -1);
    for (auto& [folder, err] : folderErrors)
        err = partsCanBeCreatedIn(folder);
    std::map<std::string, int> refusedIn;  // folder -> inputs refused there
    for (RunInput& input : plan.inputs) {
        PlannedInput& p = input.planned;
        if (p.refusal)
            continue;
        // A non-zero errno refuses the input at its first part and counts it for its folder.
        if (const int err = folderErrors[p.outputFolder]) {
            p.refusal = SplitFailure{SplitStep::CreateFirstPart, p.inputPath + ": not split: parts cannot be written in " +
                                                                     p.outputFolder + ": " + errorText(err)};
            ++refusedIn[p.outputFolder];
        }
    }
    // Every refused input is counted. Those refused because their folder cannot take parts are
    // reported as one line per folder, added the first time `named` sees it: three inputs bound
    // for a read-only folder give one line ending "(3 file(s) not split)".
    std::set<std::string> named;
    for (const RunInput& input : plan.inputs) {
        const PlannedInput& p = input.planned;
        if (!p.refusal)
            continue;
        ++f.refusedInputs;
        if (!refusedIn.count(p.outputFolder) || p.refusal->step != SplitStep::CreateFirstPart)
            f.refused << fromEngineText(p.refusal->description);
        else if (named.insert(p.outputFolder).second)
            f.refused << tr("Parts cannot be written in %1: %2 (%n file(s) not split)", nullptr,
                            refusedIn[p.outputFolder])
                             .arg(fromEngineText(p.outputFolder),
                                  QString::fromLocal8Bit(errorText(folderErrors[p.outputFolder])));
    }

    for (std::size_t i = 0; i < count && !stop; ++i) {
        const PlannedInput& p = plan.inputs[i].planned;
        // Second half of the share: with 4 inputs and step 1.25, the first input posts 5 × 1.25 =
        // 6.25.
        postProgress(double(count + i + 1) * step, tr("Checking file %1 of %2").arg(i + 1).arg(count));
        // Files by key have no numbers after which earlier ones could be found.
        if (p.refusal || isKeyRule(plan.rule))
            continue;
        const std::vector<std::string> parts =
            partsAfter(p.inputPath, p.outputFolder, p.naming(plan.naming), plan.naming.start - 1, plan.inputIds);
        if (parts.empty())
            continue;
        f.earlierParts += parts.size();
        ++f.inputsWithEarlierParts;
        // Only the first input with earlier parts gives the example: one part by its path, several
        // as the first path "to" the last one's file name.
        if (f.earlierExample.isEmpty())
            f.earlierExample = parts.size() == 1 ? fromEngineText(parts.front())
                                                 : tr("%1 to %2").arg(fromEngineText(parts.front()),
                                                                      fromEngineText(fileNamePart(parts.back())));
    }
    f.stopped = stop;
    return f;
}

void RunCheck::planInputs(const RunFindings& findings)
{
    const RunPlan& plan = findings.plan;
    const std::atomic<bool>& stop = m_worker.stopFlag();
    std::uint64_t total = 0;
    for (const RunInput& input : plan.inputs)
        if (!input.planned.refusal)
            total += input.size;
    // 10 matches the share that start() gives the checks before a plan, so the dry runs fill 10 to
    // 100 by bytes.
    const double start = 10.0;
    std::uint64_t before = 0;
    for (std::size_t i = 0; i < plan.inputs.size() && !stop; ++i) {
        const RunInput& input = plan.inputs[i];
        PlanRow row;
        row.input = input.path;
        // A refused input gets no dry run, but its row is still posted, in list order.
        if (input.planned.refusal) {
            row.problem = fromEngineText(input.planned.refusal->description);
        } else {
            const QString caption =
                tr("Planning file %1 of %2: %3").arg(i + 1).arg(plan.inputs.size()).arg(input.path.fileName());
            // Posted even within 40 ms so that each file's caption shows. Of 300 bytes in all,
            // with 100 already done, this gives 10 + 90 × 100 / 300 = 40.
            postProgress(start + (100.0 - start) * double(before) / double(std::max<std::uint64_t>(total, 1)),
                         caption, true);
            SplitRequest request = requestFor(plan, input);
            // A dry run writes nothing; only the parts' figures come back.
            request.output = PartOutput::DryRun;
            request.stopRequested = &stop;
            const std::string& folder = input.planned.outputFolder;
            request.onPartDone = [&row, &folder, measured = plan.rule.compressedSize](const PartInfo& part) {
                // The list stops at maxListed parts, but the totals below still count every part.
                if (row.partList.size() < PlanRow::maxListed)
                    row.partList.push_back({fromEngineText(belowFolder(part.path, folder)), fromEngineText(part.key),
                                            part.lines, part.bytes, part.compressedBytes});
                row.compressedKnown = measured;
                row.compressedBytes += part.compressedBytes;
                // The first part seeds `smallest`, which would otherwise stay 0 under min.
                if (row.parts == 0) {
                    row.firstPart = fromEngineText(part.path);
                    row.smallest = part.bytes;
                }
                ++row.parts;
                row.lines += part.lines;
                row.bytes += part.bytes;
                row.smallest = std::min(row.smallest, part.bytes);
                row.largest = std::max(row.largest, part.bytes);
                row.lastNumber = part.number;
            };
            request.onProgress = [&](const SplitProgress& p) {
                // bytesDone is capped at the input's size so that progress never runs into the
                // next file's share.
                const double done = double(before + std::min(p.bytesDone, input.size));
                postProgress(start + (100.0 - start) * done / double(std::max<std::uint64_t>(total, 1)), caption);
            };
            const SplitResult result = splitFile(request);
            // A stopped dry run posts no row for its input; start() then marks the findings
            // stopped.
            if (result.stopped)
                break;
            if (result.failure)
                row.problem = fromEngineText(result.failure->description);
            // Only inputs that were split move `before`, as only they are in `total`.
            before += input.size;
        }
        // Queued to this object's thread, and before start() queues finished(), so every row
        // arrives first.
        QMetaObject::invokeMethod(this, [this, row] { emit planned(row); }, Qt::QueuedConnection);
    }
}

}  // namespace lattisaw
