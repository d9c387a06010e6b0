// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The checks before a run, and the plan of its parts. Both look at the
/// file system for every input, so they run on a thread of their own and
/// report progress; the window asks them, presents what they found and
/// asks the user what to do about it. Placing the inputs is the engine's
/// planRun, as on the command line.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/split_run.h"
#include "filelist/file_path.h"
#include "filelist/worker_thread.h"
#include "split/request/rule.h"
#include "split/run_plan.h"

namespace lattisaw {

/// What a run is asked to do, as the window's fields give it; the values
/// are checked already.
struct RunRequest {
    struct Input {
        FilePath path;
        /// The folder tree it was added with (empty for a single file).
        FilePath base;
    };
    Rule rule;
    PartNaming naming;
    MarkPlace markPlace = MarkPlace::Every;
    AnsiCharset ansi;
    QList<Input> inputs;
    /// Where the parts go; empty: beside each input.
    FilePath outputFolder;
    /// With an output folder: an input of a folder tree puts its parts into
    /// the subfolder it has below that tree's folder.
    bool keepSubfolders = false;
    /// Write a checksum list of each input's parts beside them.
    bool checksumList = false;
};

/// What the checks found before the first part.
struct RunFindings {
    enum class Folder {
        Ready,     ///< the output folder is there (or the parts go beside the inputs)
        Missing,   ///< it is not there yet and can be made
        Unusable   ///< something else stands there, or it cannot be looked at
    };

    /// The checks were stopped before they ended; nothing else is set.
    bool stopped = false;
    /// The output folder asked for (empty: beside each input), and its state.
    FilePath outputFolder;
    Folder folder = Folder::Ready;
    /// Why an unusable output folder cannot take parts.
    QString folderReason;
    /// Every input in list order; those that cannot be split carry their
    /// reason, those in a folder that cannot take parts too.
    RunPlan plan;
    /// What the user is told about the inputs that cannot be split: each
    /// with its reason, but a folder that cannot take parts once, with the
    /// number of its inputs.
    QStringList refused;
    int refusedInputs = 0;
    /// Parts of an earlier run where this run puts its parts: how many, for
    /// how many inputs, and the first of them as an example.
    std::uint64_t earlierParts = 0;
    int inputsWithEarlierParts = 0;
    QString earlierExample;
};

/// One input of the plan: what writing its parts would give.
struct PlanRow {
    FilePath input;
    /// Why it would not be split (refused, or what the dry run met); empty
    /// when it would be.
    QString problem;
    std::uint64_t parts = 0;
    std::uint64_t lines = 0;
    std::uint64_t bytes = 0;
    std::uint64_t smallest = 0;
    std::uint64_t largest = 0;
    /// The first part's path and the last part's number.
    QString firstPart;
    std::uint64_t lastNumber = 0;
    /// The compressed files' bytes, where the dry run measured them (parts of
    /// a size after compression).
    std::uint64_t compressedBytes = 0;
    bool compressedKnown = false;
    /// Each part or file, the first maxListed of them (so that a plan of
    /// millions of parts stays small): its name below the output folder,
    /// its key (files of a key rule), lines, bytes and compressed bytes.
    struct Part {
        QString name;
        QString key;
        std::uint64_t lines = 0;
        std::uint64_t bytes = 0;
        std::uint64_t compressedBytes = 0;
    };
    static constexpr std::size_t maxListed = 1000;
    std::vector<Part> partList;
};

class RunCheck : public QObject {
    Q_OBJECT
public:
    explicit RunCheck(QObject* parent = nullptr);
    /// Stops what runs and waits for it.
    ~RunCheck() override;

    bool isRunning() const { return m_running; }
    /// Looks at the output folder, the inputs, the folders their parts go
    /// to and the parts already there; finished() brings the findings.
    void check(const RunRequest& request);
    /// The checks, then the split of every input that can be split without
    /// writing anything: planned() for each input in list order, then
    /// finished().
    void plan(const RunRequest& request);
    /// Ends the work at the next input (or buffer); finished() says stopped.
    void stop();

    /// For tests: adjusts the planning's options just before it starts (on
    /// the worker).
    void setPlanHook(std::function<void(PlanOptions&)> hook) { m_planHook = std::move(hook); }
    const std::function<void(PlanOptions&)>& planHook() const { return m_planHook; }

signals:
    /// How far the work is (0 to 100) and what it is doing.
    void progress(double percent, const QString& caption);
    void planned(const lattisaw::PlanRow& row);
    void finished(const lattisaw::RunFindings& findings);

private:
    void start(const RunRequest& request, bool withPlan);
    /// On the worker: the checks, posting progress over [0, share] percent.
    RunFindings examine(const RunRequest& request, double share);
    /// On the worker: the dry runs of the inputs that can be split.
    void planInputs(const RunFindings& findings);
    void postProgress(double percent, const QString& caption, bool always = false);

    std::function<void(PlanOptions&)> m_planHook;
    bool m_running = false;
    qint64 m_lastPostMs = 0;
    WorkerThread m_worker;  // last: stops and waits for the work before the rest goes
};

}  // namespace lattisaw

Q_DECLARE_METATYPE(lattisaw::RunFindings)
Q_DECLARE_METATYPE(lattisaw::PlanRow)
