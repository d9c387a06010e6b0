// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/split_run.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "app/error_report.h"
#include "app/progress_bar.h"
#include "split/base/paths.h"

namespace lattisaw {

namespace {
/// The worker posts progress no more often than this.
constexpr qint64 progressPauseMs = 40;
}  // namespace

// The text uses the default locale; the unsigned count is narrowed to qint64 for Qt.
QString dataSize(std::uint64_t bytes) { return QLocale().formattedDataSize(qint64(bytes)); }

// Under ten seconds the text shows tenths; otherwise it rounds to whole seconds, e.g. 65400 ms
// gives 65 s, shown as "1 min 05 s", and 59600 ms gives "1 min 00 s".
QString duration(qint64 ms)
{
    if (ms < 10000)
        return SplitRun::tr("%1 s").arg(QLocale().toString(ms / 1000.0, 'f', 1));
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60)
        return SplitRun::tr("%1 s").arg(seconds);
    return SplitRun::tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Several engine steps share one statement number; a value outside the switch gets 100.
int statementOf(SplitStep step)
{
    // The engine names the step; the report numbers it as the split's
    // statements have always been numbered.
    switch (step) {
    case SplitStep::CheckRule:
    case SplitStep::TooManyFiles: return 146;
    case SplitStep::OpenInput:
    case SplitStep::NeedsSize: return 108;
    case SplitStep::ReadInput:
    case SplitStep::DamagedInput:
    case SplitStep::InputChanged:
    case SplitStep::UnclosedQuote:
    case SplitStep::TimeStamps:
    case SplitStep::OutOfMemory: return 142;
    case SplitStep::NameClash:
    case SplitStep::NotBelowBase:
    case SplitStep::KeyName:
    case SplitStep::CreateFirstPart: return 122;
    case SplitStep::CreateNextPart: return 196;
    case SplitStep::WritePart:
    case SplitStep::RunFilter: return 204;
    case SplitStep::ClosePart: return 184;
    case SplitStep::CloseLastPart:
    case SplitStep::WriteList: return 208;
    }
    return 100;
}

// Engine paths are byte strings in the local file name encoding; fromEngineText reverses this for
// the paths and messages the engine returns.
std::string toEnginePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromEngineText(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

// At most ten items are named: with 13 items, the text is the first ten followed by "... and 3
// more."
QString listed(const QStringList& items)
{
    constexpr qsizetype named = 10;
    QStringList lines = items.mid(0, named);
    if (items.size() > named)
        lines << SplitRun::tr("... and %1 more.").arg(items.size() - named);
    return lines.join(QLatin1Char('\n'));
}

// Each text keeps %1 for the caller to fill with the last part's name.
QString lastPartText(LastPartEnd end)
{
    switch (end) {
    case LastPartEnd::Complete: break;
    case LastPartEnd::CutAtLineEnd:
        return SplitRun::tr("The last part, %1, ends at a line end but may be shorter than the rule asks.");
    case LastPartEnd::CutMidLine:
        return SplitRun::tr("The last part, %1, is incomplete: it ends in the middle of a line.");
    case LastPartEnd::LineEndGiven:
        return SplitRun::tr("The last part, %1, ends within a line not read to its end: it was given a line end.");
    }
    return SplitRun::tr("The last part, %1, is complete.");
}

// Copies the per-input fields and the plan's shared choices; the request holds a pointer to the
// plan's input ids, so the plan must stay alive and unchanged while the request is used.
SplitRequest requestFor(const RunPlan& plan, const RunInput& input)
{
    SplitRequest request;
    request.inputPath = input.planned.inputPath;
    request.outputFolder = input.planned.outputFolder;
    request.rule = plan.rule;
    request.naming = plan.naming;
    request.markPlace = plan.markPlace;
    request.ansi = plan.ansi;
    request.protectedFiles = &plan.inputIds;
    return request;
}

/// What was read and written, and in what time. Read bytes of a compressed
/// input are its compressed bytes; written bytes are those of the parts
/// before they are compressed.
QString bytesText(const RunSummary& s)
{
    // Four texts cover each combination of compressed input and compressed parts.
    const bool compressed = s.compression != Compression::None;
    const QString text = s.compressedInput
                             ? (compressed ? SplitRun::tr("%1 read (compressed), %2 written (before compression) in %3.")
                                           : SplitRun::tr("%1 read (compressed), %2 written in %3."))
                             : (compressed ? SplitRun::tr("%1 read, %2 written (before compression) in %3.")
                                           : SplitRun::tr("%1 read, %2 written in %3."));
    return text.arg(dataSize(s.bytesRead), dataSize(s.bytesWritten), duration(s.milliseconds));
}

/// The naming of the output options, which may have been set long ago.
QStringList namingText(const RunSummary& s)
{
    QStringList lines;
    if (!s.prefix.isEmpty())
        lines << SplitRun::tr("The names begin with the prefix \"%1\" (Output Options).").arg(s.prefix);
    if (s.compression != Compression::None)
        lines << SplitRun::tr("Compressed with %1: the names end in %2 (Output Options).")
                     .arg(QString::fromLatin1(compressionName(s.compression).data()),
                          QString::fromLatin1(compressionSuffix(s.compression).data()));
    return lines;
}

// True when the number has more decimal digits than the names give, e.g. 1000 with 3 digits.
bool passesDigits(std::uint64_t number, int digits) { return std::to_string(number).size() > std::size_t(digits); }

// Finished and stopped runs get different head lines; the byte counts, repeats, stale parts, digit
// warning, failures and problems follow in both cases.
QString composeSummary(const RunSummary& s)
{
    QStringList lines;
    if (!s.stopped) {
        lines << SplitRun::tr("Done.") << QString();
        if (s.keyFiles.isEmpty())
            lines << SplitRun::tr("%1 of %2 file(s) split into %3 part(s).").arg(s.split).arg(s.inputs).arg(s.parts);
        else if (!s.filePerKey)  // numbered files: capped keys, buckets, round robin
            lines << SplitRun::tr("%1 of %2 file(s) split into %3 file(s):").arg(s.split).arg(s.inputs).arg(s.parts)
                  << listed(s.keyFiles);
        else
            lines << (s.bySpan ? SplitRun::tr("%1 of %2 file(s) split into %3 file(s), one for each span of time:")
                               : SplitRun::tr("%1 of %2 file(s) split into %3 file(s), one for each key:"))
                         .arg(s.split)
                         .arg(s.inputs)
                         .arg(s.parts)
                  << listed(s.keyFiles);
        // Counts the inputs whose result carried a checksum list.
        if (s.lists > 0)
            lines << SplitRun::tr("A checksum list of the parts was written for %n file(s).", nullptr, s.lists);
        lines << namingText(s);
    } else {
        lines << SplitRun::tr("Stopped.") << QString();
        // stoppedAt is the 1-based input that a stop interrupted; it stays 0 when the stop was
        // seen between files, and that case takes the last branch.
        if (s.stoppedAt > 1)
            lines << SplitRun::tr("Stopped in file %1 of %2, %3, after %4 part(s) in all; %5 file(s) were split "
                                  "before it.")
                         .arg(s.stoppedAt)
                         .arg(s.inputs)
                         .arg(s.stoppedInput)
                         .arg(s.parts)
                         .arg(s.split);
        else if (s.stoppedAt == 1)
            lines << SplitRun::tr("Stopped in file 1 of %1, %2, after %3 part(s).")
                         .arg(s.inputs)
                         .arg(s.stoppedInput)
                         .arg(s.parts);
        else
            lines << SplitRun::tr("Stopped after %1 of %2 file(s), with %3 part(s) written.")
                         .arg(s.split)
                         .arg(s.inputs)
                         .arg(s.parts);
        if (!s.lastPart.isEmpty())
            lines << lastPartText(s.lastPartEnd).arg(s.lastPart);
        if (!s.keyFiles.isEmpty())
            lines << (s.bySpan ? SplitRun::tr("Files for each span of time, each holding the lines read before the stop:")
                               : SplitRun::tr("Files for each key, each holding the lines read before the stop:"))
                  << listed(s.keyFiles);
        // The count is clamped because the plural form takes an int.
        if (s.partsLeftOut > 0)
            lines << SplitRun::tr("%n later part(s), held until the end of their line was read, were left out.",
                                  nullptr, int(std::min<std::uint64_t>(s.partsLeftOut, INT_MAX)));
        lines << SplitRun::tr("The parts written so far are kept.") << namingText(s);
    }
    lines << bytesText(s);
    // The plan's repeat lines are passed through unchanged.
    lines << s.repeats;
    if (s.staleRemoved > 0)
        lines << SplitRun::tr("%1 part(s) of an earlier run removed.").arg(s.staleRemoved);
    if (s.staleKept > 0)
        lines << SplitRun::tr("%1 part(s) of an earlier run remain beside the new ones, such as %2.")
                     .arg(s.staleKept)
                     .arg(s.staleKeptExample);
    // E.g. with a highest number of 1000 and 3 digits, the text names 3 digits and asks for 4.
    if (s.highestNumber > 0 && passesDigits(s.highestNumber, s.digits)) {
        lines << SplitRun::tr("Part numbers went past %n digit(s) (up to %1), so sorting the parts by name no "
                              "longer gives their order. To keep it, split again with %2 digits (Output Options).",
                              nullptr, s.digits)
                     .arg(s.highestNumber)
                     .arg(std::to_string(s.highestNumber).size());
        if (s.lists == 0)  // a list's join follows the list, not the names
            lines << SplitRun::tr("A checksum list of the parts also keeps the order for joining them.");
    }
    if (s.failed > 0)
        lines << SplitRun::tr("%1 file(s) could not be split.").arg(s.failed);
    if (!s.problems.isEmpty())
        lines << QString() << listed(s.problems);
    return lines.join(QLatin1Char('\n'));
}

SplitRun::SplitRun(CaptionedProgressBar& bar, DialogServices& ui, QWidget* window)
    : m_bar(bar), m_ui(ui), m_window(window)
{
    // Registers RunSummary so that it can be carried by queued signal connections.
    qRegisterMetaType<lattisaw::RunSummary>();
}

SplitRun::~SplitRun() = default;

// Resets all per-run state before the first file; the stop flag must be cleared here, or a stop
// from an earlier run would end this one at once.
void SplitRun::start(RunPlan plan)
{
    m_plan = std::move(plan);
    m_running = true;
    m_finishLine = false;
    m_worker.stopFlag() = false;
    m_index = 0;
    m_bytesBefore = 0;
    m_totalBytes = 0;
    m_summary = RunSummary();
    m_summary.inputs = int(m_plan.inputs.size());
    m_summary.filePerKey = namesByKey(m_plan.rule) && !numbersKeyFiles(m_plan.rule);
    m_summary.digits = m_plan.naming.digits;
    m_summary.prefix = fromEngineText(m_plan.naming.prefix);
    m_summary.compression = m_plan.naming.compression;
    m_summary.repeats = m_plan.repeats;
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    // Refused inputs are left out of the byte total, just as next() skips them without adding
    // their size, so the total matches the bytes counted as files finish.
    for (const RunInput& input : m_plan.inputs)
        if (!input.planned.refusal)
            m_totalBytes += input.size;
    next();
}

// finishLine is only ever set here and never cleared, so a later stop(false) keeps an earlier
// request to finish the line; start clears it.
void SplitRun::stop(bool finishLine)
{
    if (finishLine)
        m_finishLine = true;
    m_worker.stopFlag() = true;
}

// Advances to the next input that was not refused, and ends the run when none is left or a stop is
// pending.
void SplitRun::next()
{
    // Inputs refused before the run were named to the user then; they count
    // as not split.
    while (m_index < m_plan.inputs.size() && m_plan.inputs[m_index].planned.refusal) {
        const RunInput& refused = m_plan.inputs[m_index];
        ++m_summary.failed;
        m_summary.problems << tr("Not split: %1").arg(refused.path.display());
        ++m_index;
    }
    // The end check comes before the stop check, so a stop seen after the last input does not mark
    // the run as stopped.
    if (m_index >= m_plan.inputs.size()) {
        end();
        return;
    }
    // A stop seen between files marks the run as stopped and leaves stoppedAt at 0.
    if (m_worker.stopFlag()) {
        m_summary.stopped = true;
        end();
        return;
    }
    beginFile();
}

// partsNow is the number of parts so far in the whole run, shown with the 1-based file number,
// e.g. "file 2 of 5, 12 part(s)".
QString SplitRun::detailText(std::uint64_t partsNow) const
{
    return tr("file %1 of %2, %3 part(s)").arg(m_index + 1).arg(m_plan.inputs.size()).arg(partsNow);
}

void SplitRun::beginFile()
{
    const RunInput& input = m_plan.inputs[m_index];
    const int fileIndex = int(m_index) + 1;
    // The bar uses the bytes done before this file, e.g. 300 of 1200 gives 25%; with no bytes at
    // all it uses file counts, e.g. file 2 of 4 gives 50%.
    const int fileTotal = int(m_plan.inputs.size());
    // The bar follows the bytes of the whole run; with nothing to read it
    // counts the files begun.
    m_bar.setProgress(m_totalBytes > 0 ? double(m_bytesBefore) / double(m_totalBytes) * 100.0
                                       : double(fileIndex) / fileTotal * 100.0);
    m_bar.setCaption(tr("Processing: ") + input.path.fileName());
    m_bar.setCaption(tr("Please wait.. processing file %1 of %2.. %3")
                         .arg(fileIndex)
                         .arg(fileTotal)
                         .arg(m_summary.parts));
    m_bar.setDetail(detailText(m_summary.parts));

    // The request points at this object's stop and finish-line flags and at the plan's first
    // parts, so stop() reaches a split that is already under way.
    SplitRequest request = requestFor(m_plan, input);
    request.countLines = true;
    request.firstParts = &m_plan.firstParts;
    request.checksumList = m_plan.checksumList;
    request.stopRequested = &m_worker.stopFlag();
    request.finishLineOnStop = &m_finishLine;
    // The timer is shared so that every copy of the progress callback throttles against the same
    // clock.
    auto sinceLastPost = std::make_shared<QElapsedTimer>();
    sinceLastPost->start();
    // Posts at most one update per pause; the queued call runs showProgress in this object's
    // thread, where the bar is changed.
    request.onProgress = [this, sinceLastPost](const SplitProgress& progress) {
        if (sinceLastPost->elapsed() < progressPauseMs)
            return;
        sinceLastPost->restart();
        QMetaObject::invokeMethod(this, [this, progress] { showProgress(progress); }, Qt::QueuedConnection);
    };
    // The hook sees the finished request and may change it before it is posted.
    if (m_requestHook)
        m_requestHook(request);

    m_bar.setCaption(tr("Processing file ") + input.path.display());
    m_lastLineCaption = 0;
    // The request and the planned input are copied into the task; the outcome comes back through a
    // queued call to fileDone.
    m_worker.post([this, request, planned = input.planned] {
        FileOutcome outcome = splitOne(request, planned);
        QMetaObject::invokeMethod(this, [this, outcome] { fileDone(outcome); }, Qt::QueuedConnection);
    });
}

// The plan is only read here; results reach the summary only through fileDone.
SplitRun::FileOutcome SplitRun::splitOne(const SplitRequest& request, const PlannedInput& input) const
{
    FileOutcome outcome;
    // A subfolder kept from a folder tree is made as its first input comes.
    if (!folderExists(input.outputFolder)) {
        // A nonzero error code is reported as a failure to create the first part, so it is counted
        // and shown like one.
        if (const int err = makeFolders(input.outputFolder)) {
            outcome.result.failure =
                SplitFailure{SplitStep::CreateFirstPart, input.inputPath + ": cannot create the folder " +
                                                             input.outputFolder + ": " + errorText(err)};
            return outcome;
        }
    }
    outcome.result = splitFile(request);
    // Files by key have no numbers after which earlier ones could be found.
    if (!outcome.result.ok() || outcome.result.byKey)
        return outcome;
    // Only names of this input's parts after its last one, contiguous, never
    // an input of the run, and only what a part would replace.
    std::vector<std::string> stale = partsLeftAfter(input, m_plan.naming, outcome.result, m_plan.inputIds);
    // With removal turned off, the names are only collected so that the summary can report them.
    if (m_plan.removeStale)
        outcome.removal = removeParts(stale, m_plan.inputIds, &m_plan.firstParts);
    else
        outcome.staleKept = std::move(stale);
    return outcome;
}

// Queued updates that arrive after end() or past the last input are dropped.
void SplitRun::showProgress(const SplitProgress& progress)
{
    if (!m_running || m_index >= m_plan.inputs.size())
        return;
    if (m_totalBytes > 0) {
        // The count is clamped to the input's planned size, so a file that grew cannot push the
        // bar past its share.
        const std::uint64_t here = std::min(progress.bytesDone, m_plan.inputs[m_index].size);
        m_bar.setProgress(double(m_bytesBefore + here) / double(m_totalBytes) * 100.0);
    }
    m_bar.setDetail(detailText(m_summary.parts + progress.partsWritten));
    // The caption names the line about to be read once every 1000 lines.
    const std::uint64_t line = (progress.linesDone + 1) / 1000 * 1000;
    if (line == 0 || line == m_lastLineCaption)
        return;
    m_lastLineCaption = line;
    m_bar.setCaption(tr("Processing string %1 in file %2").arg(line).arg(m_plan.inputs[m_index].path.display()));
}

// Folds one input's result into the summary, then either ends the run on a stop or moves on to the
// next input.
void SplitRun::fileDone(const FileOutcome& outcome)
{
    const SplitResult& result = outcome.result;
    const RunInput& input = m_plan.inputs[m_index];
    m_summary.parts += result.partsWritten;
    m_summary.highestNumber = std::max(m_summary.highestNumber, result.lastNumber);
    m_summary.bytesRead += result.bytesRead;
    m_summary.bytesWritten += result.bytesWritten;
    // Once any input was compressed, the read bytes of the whole run are described as compressed.
    m_summary.compressedInput = m_summary.compressedInput || result.inputCompression != Compression::None;
    // A quoted field that never closes is a warning in the summary: every
    // byte is written. Past the most files, the report says where they are set.
    if (result.failure && result.failure->step != SplitStep::UnclosedQuote) {
        QString description = fromEngineText(result.failure->description);
        if (result.failure->step == SplitStep::TooManyFiles)
            description += QStringLiteral("\n\n") +
                           tr("To allow more, raise \"Most files\" in the Output Options and split again.");
        showErrorReport(m_ui, m_window, description, QString::fromLatin1(procedure::splitEngine),
                        statementOf(result.failure->step));
    }
    // Such a failure, already reported above, counts the input as not split, and the run goes on
    // with the next input.
    if (result.failure && result.failure->step != SplitStep::UnclosedQuote) {
        ++m_summary.failed;
        m_summary.problems << tr("Not split: %1").arg(input.path.display());
    } else if (result.stopped) {
        m_summary.stopped = true;
        m_summary.stoppedAt = int(m_index) + 1;
        m_summary.stoppedInput = input.path.display();
        if (result.byKey)
            m_summary.keyFiles << keyFilesText(input, result);
        else
            m_summary.lastPart = fromEngineText(result.lastPart);
        m_summary.lastPartEnd = result.lastPartEnd;
        m_summary.partsLeftOut = result.partsLeftOut;
        end();
        return;
    } else {
        // A quoted field that never closes: every part is written.
        if (result.failure)
            m_summary.problems << tr("Warning: %1").arg(fromEngineText(result.failure->description));
        ++m_summary.split;
        if (result.byKey)
            m_summary.keyFiles << keyFilesText(input, result);
        m_summary.staleRemoved += outcome.removal.removed;
        for (const PathProblem& kept : outcome.removal.kept)
            m_summary.problems << tr("Kept, as a part would not replace it either: %1")
                                      .arg(fromEngineText(kept.path + ": " + kept.reason));
        for (const PathProblem& failed : outcome.removal.failed)
            m_summary.problems << tr("Not removed: %1").arg(fromEngineText(failed.path + ": " + failed.reason));
        // Only the first input that left parts behind gives the example name.
        if (!outcome.staleKept.empty() && m_summary.staleKept == 0)
            m_summary.staleKeptExample = fromEngineText(outcome.staleKept.front());
        m_summary.staleKept += outcome.staleKept.size();
        if (!result.checksumList.empty())
            ++m_summary.lists;
    }
    // Reached for both failed and split inputs, which keeps the byte base in step with the run
    // total.
    m_bytesBefore += input.size;
    ++m_index;
    next();
}

// Also records whether the rule splits by time, which composeSummary uses to word the key lists.
QString SplitRun::keyFilesText(const RunInput& input, const SplitResult& result)
{
    m_summary.bySpan = m_plan.rule.kind == SplitRule::ByTime;
    // An input that gave no files without failing gets the rule's own explanation instead of a
    // count of zero.
    if (result.partsWritten == 0 && result.ok())
        return input.path.display() + QStringLiteral(": ") + fromEngineText(nothingToKeyText(m_plan.rule));
    return tr("%1: %n file(s)", nullptr, int(std::min<std::uint64_t>(result.partsWritten, INT_MAX)))
        .arg(input.path.display());
}

// Clearing m_running turns any progress update still queued into a no-op; the summary is then
// emitted with the measured run time.
void SplitRun::end()
{
    m_running = false;
    m_summary.milliseconds = QDateTime::currentMSecsSinceEpoch() - m_startedMs;
    m_bar.setDetail(QString());
    emit finished(m_summary);
}

}  // namespace lattisaw
