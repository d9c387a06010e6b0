#pragma once
/// The run behind "Start Splitting": every row of the input-file list, in
/// list order, goes through the engine on a worker thread. The run reads
/// each row when it reaches it, keeps the progress bar and its captions up
/// to date from the UI thread, and reports an engine failure in one box
/// before it goes on with the next file.

#include <QObject>

#include <cstdint>
#include <optional>

#include "filelist/worker_thread.h"
#include "split/split_engine.h"

class QWidget;

namespace lattisaw {

class CaptionedProgressBar;
class FileList;
class DialogServices;

/// The number of lines as typed: blanks around it, a sign and a decimal
/// fraction are accepted, and a fraction goes to the nearest whole number
/// (a half to the even one). nullopt for an empty text, a text that is not
/// a number, or a number outside the 32-bit range.
std::optional<std::int32_t> toLineCount(const QString& text);

/// The statement number the error report shows for a failed step of the engine.
int statementOf(SplitStep step);

/// What one run does, fixed and checked before the first file.
struct RunPlan {
    Rule rule;
    /// Parts go to outputFolder when true, beside each input otherwise.
    bool toFolder = true;
    QString outputFolder;
    AnsiCharset ansi;
};

/// The engine's form of a path, and back.
std::string toEnginePath(const QString& path);
QString fromEngineText(const std::string& text);

class SplitRun : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Completed, Stopped };

    SplitRun(FileList& list, CaptionedProgressBar& bar, DialogServices& ui, QWidget* window);
    /// Stops a run in progress and waits for the current part to be closed.
    ~SplitRun() override;

    bool isRunning() const { return m_running; }
    /// Starts splitting rows 1 .. the row count now; the list must not be empty.
    void start(const RunPlan& plan);
    /// Asks the run to stop once the current part is closed.
    void stop();

signals:
    /// The run is over: every file was handed to the engine, or it stopped.
    /// failed counts the files that could not be split, of total.
    void finished(lattisaw::SplitRun::Outcome outcome, int failed, int total);

private:
    void beginFile();
    void fileDone(const SplitResult& result);
    void showProgress(const SplitProgress& progress);
    void end(Outcome outcome);

    FileList& m_list;
    CaptionedProgressBar& m_bar;
    DialogServices& m_ui;
    QWidget* m_window;

    bool m_running = false;
    RunPlan m_plan;
    FileIdSet m_inputs;  // no part may overwrite one of them
    int m_fileIndex = 0;  // 1-based
    int m_fileTotal = 0;
    int m_failed = 0;
    std::uint64_t m_partsWritten = 0;
    QString m_inputPath;
    std::uint64_t m_lastLineCaption = 0;

    WorkerThread m_worker;  // last: stops and waits for a split before the rest goes
};

}  // namespace lattisaw
