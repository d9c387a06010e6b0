// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The run behind "Start Splitting": the inputs planned before it, in list
/// order, go through the engine on a worker thread one after the other. The
/// run keeps the progress bar, its captions and its detail up to date from
/// the UI thread, reports an engine failure in one box before it goes on
/// with the next input, and ends with a summary of what it did.

#include <QObject>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "filelist/file_path.h"
#include "filelist/worker_thread.h"
#include "split/run_plan.h"
#include "split/split_engine.h"

class QWidget;

namespace lattisaw {

class CaptionedProgressBar;
class DialogServices;

/// The statement number the error report shows for a failed step of the engine.
int statementOf(SplitStep step);

/// A size for the user ("1.5 MiB") and a duration ("3.2 s", "2 min 05 s").
QString dataSize(std::uint64_t bytes);
QString duration(qint64 ms);

/// The engine's form of a path, and back.
std::string toEnginePath(const QString& path);
QString fromEngineText(const std::string& text);

/// One input as planned before the run.
struct RunInput {
    FilePath path;
    /// Where its parts go, and whether it must not be split (see planRun).
    PlannedInput planned;
    /// Its size when the run was planned (0 when unknown).
    std::uint64_t size = 0;
};

/// What one run does, fixed and checked before the first file.
struct RunPlan {
    Rule rule;
    PartNaming naming;
    MarkPlace markPlace = MarkPlace::Every;
    AnsiCharset ansi;
    std::vector<RunInput> inputs;
    /// The files of the inputs: no part may replace one of them.
    FileIdSet inputIds;
    /// The first part of each input split so far (see FirstParts).
    FirstParts firstParts;
    /// After each input is split, remove the parts of an earlier run that
    /// this split did not replace (see partsAfter).
    bool removeStale = false;
    /// Write a checksum list of each input's parts beside them.
    bool checksumList = false;
    /// Files the list holds more than once, split once: what the summary says of each.
    QStringList repeats;
};

/// The engine's request for one input of a plan (where it goes, the rule
/// and the naming, no part over an input); the caller adds the rest.
SplitRequest requestFor(const RunPlan& plan, const RunInput& input);

/// What a run did, for the box at its end.
struct RunSummary {
    bool stopped = false;
    int inputs = 0;  ///< inputs of the run
    int split = 0;   ///< inputs split completely
    int failed = 0;  ///< inputs not split: a failure, or refused before the run
    std::uint64_t parts = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
    qint64 milliseconds = 0;
    std::uint64_t staleRemoved = 0;
    int lists = 0;  ///< checksum lists written
    /// Parts of an earlier run left beside the new ones ("Keep Them"), and
    /// the first of them.
    std::uint64_t staleKept = 0;
    QString staleKeptExample;
    /// The highest part number written, and the digits the run asked for:
    /// past them, sorting the parts by name no longer gives their order.
    std::uint64_t highestNumber = 0;
    int digits = 4;
    /// The inputs not split, and earlier parts that were kept or could not
    /// be removed.
    QStringList problems;
    /// A stop: the input it came in (1-based; 0 when it came between two),
    /// the last part written then and how it ends, and the parts left out
    /// after it.
    int stoppedAt = 0;
    QString stoppedInput;
    QString lastPart;
    LastPartEnd lastPartEnd = LastPartEnd::Complete;
    std::uint64_t partsLeftOut = 0;
    /// With a file for each key: each input split (or stopped) and how many
    /// files it gave ("log.txt: 12 file(s)"); empty with numbered parts.
    QStringList keyFiles;
    /// Those files are one for each key (not numbered by a cap, nor buckets).
    bool filePerKey = true;
    /// The files are for spans of time (--every), not for keys.
    bool bySpan = false;
    /// The naming the output options gave, said so that none applies unseen.
    QString prefix;
    Compression compression = Compression::None;
    /// Some input was compressed: what was read is its compressed bytes.
    bool compressedInput = false;
    /// Files the list holds more than once (see RunPlan::repeats).
    QStringList repeats;
};

/// True when a part number has more digits than the run asked for: sorted
/// by name, such parts no longer come in their order.
bool passesDigits(std::uint64_t number, int digits);

/// The summary's text: "Done." or "Stopped." on its first line, then what
/// the run did.
QString composeSummary(const RunSummary& summary);

/// The lines of a message that names things (inputs, folders, failures):
/// the first ten, then how many more.
QString listed(const QStringList& items);

class SplitRun : public QObject {
    Q_OBJECT
public:
    SplitRun(CaptionedProgressBar& bar, DialogServices& ui, QWidget* window);
    /// Stops a run in progress and waits for the current part to be closed.
    ~SplitRun() override;

    bool isRunning() const { return m_running; }
    /// Starts splitting the planned inputs; the plan must hold at least one.
    void start(RunPlan plan);
    /// Asks the run to stop once the part in hand is closed; with
    /// finishLine, once the line in hand is read to its end, so that no part
    /// ends in the middle of a line (for the window's closing).
    void stop(bool finishLine = false);

    /// For tests: adjusts each request just before it goes to the engine.
    void setRequestHook(std::function<void(SplitRequest&)> hook) { m_requestHook = std::move(hook); }

signals:
    /// The run is over: every input was handed to the engine, or it stopped.
    void finished(const lattisaw::RunSummary& summary);

private:
    /// What became of one input: the split, and the parts of an earlier
    /// run it left (removed, or kept as the user chose).
    struct FileOutcome {
        SplitResult result;
        /// Left as the user chose ("Keep Them").
        std::vector<std::string> staleKept;
        /// What removing them did ("Remove Them").
        PartRemoval removal;
    };

    void next();
    void beginFile();
    /// On the worker: makes a missing folder, splits, handles the earlier parts.
    FileOutcome splitOne(const SplitRequest& request, const PlannedInput& input) const;
    void fileDone(const FileOutcome& outcome);
    /// "log.txt: 12 file(s)": what a file per key made of the input (and
    /// why it made none).
    /// "FILE: n file(s)" of a file for each key or span (and which of them).
    QString keyFilesText(const RunInput& input, const SplitResult& result);
    void showProgress(const SplitProgress& progress);
    void end();
    QString detailText(std::uint64_t partsNow) const;

    CaptionedProgressBar& m_bar;
    DialogServices& m_ui;
    QWidget* m_window;
    std::function<void(SplitRequest&)> m_requestHook;

    bool m_running = false;
    std::atomic<bool> m_finishLine{false};
    RunPlan m_plan;
    std::size_t m_index = 0;  // 0-based, the input in hand
    std::uint64_t m_totalBytes = 0;
    std::uint64_t m_bytesBefore = 0;  // planned sizes of the inputs before the one in hand
    std::uint64_t m_lastLineCaption = 0;
    qint64 m_startedMs = 0;
    RunSummary m_summary;

    WorkerThread m_worker;  // last: stops and waits for a split before the rest goes
};

}  // namespace lattisaw

Q_DECLARE_METATYPE(lattisaw::RunSummary)
