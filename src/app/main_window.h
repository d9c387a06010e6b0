// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The program's one window: the input-file list with its buttons and the
/// preview on the left (FileListPanel); the split options (RuleOptionsPanel),
/// the save and output options (OutputOptionsPanel), "Start Splitting",
/// "Join Parts..." and the progress bar on the right. The panels keep their
/// choices (stored the moment they change, restored at the next start) and
/// turn them into the engine's values; the window lays them out and wires
/// them to the checks, the run, the plan and the join.

#include <QCursor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSet>

#include <memory>

#include "app/file_list_panel.h"
#include "app/panel_support.h"
#include "app/run_check.h"
#include "app/split_run.h"
#include "filelist/file_path.h"
#include "split/request/option_table.h"

class QLabel;
class QPushButton;

namespace lattisaw {

class CaptionedProgressBar;
class DialogServices;
class JoinRun;
class OutputOptionsPanel;
class RuleOptionsPanel;
struct JoinSummary;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// The pointer over the window: the hand over the push buttons, the
    /// hourglass while the window is busy.
    enum class Pointer { Default, Hand, Hourglass };

    /// Builds the window and runs the start-up sequence. programFolder is
    /// where the optional pointer image and skin are looked for.
    MainWindow(DialogServices& ui, const QString& programFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    Pointer pointer() const { return m_pointer; }
    /// True while a job runs: a split, a folder scan of "Add All Text File(s)
    /// In Folder", a preview being read. The removal commands wait for it.
    bool isBusy() const { return m_jobs > 0; }
    /// True from "Start Splitting" until the run's summary: the checks
    /// before the run, the questions and the run itself.
    bool isSplitting() const { return m_check->isRunning() || m_run->isRunning(); }
    /// True while "Join Parts..." checks or joins parts.
    bool isJoining() const;

    /// Adds files and folders as a drop does: a folder as every file of its
    /// tree, anything else that exists as one row.
    void addInputs(const QList<FilePath>& paths);

    /// The run behind "Start Splitting" (tests reach its request hook here).
    SplitRun& splitRun() { return *m_run; }
    /// The checks before it.
    RunCheck& runCheck() { return *m_check; }
    /// The run behind "Join Parts..." (the same for tests).
    JoinRun& joinRun() { return *m_join; }

    /// For tests: reads the preview in place of the engine's reader.
    using PreviewReader = FileListPanel::PreviewReader;
    void setPreviewReader(PreviewReader reader) { m_files->setPreviewReader(std::move(reader)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void setUpPointer(const QList<const PanelControls*>& panels, QWidget* central);
    void setUpTabOrder();
    void connectHandlers();
    void startUp();
    void restoreLayout();
    void saveLayout();

    void setPointer(Pointer pointer);
    /// The count of running jobs; the pointer shows the hourglass while it
    /// is above zero.
    void beginJob();
    void endJob();

    /// The rule chosen and the options in effect (a greyed-out control is
    /// not), and the control of an option.
    Choice choiceFromFields() const;
    QWidget* controlOf(Option option) const;
    /// Greys out the controls whose options cannot apply to what is chosen,
    /// each with a tooltip that says why.
    void showApplicableOptions();
    /// What a run or a plan is asked to do, from the list and the fields,
    /// every value checked before anything is looked at on disk; false
    /// (with the reason shown and its field focused) when the list is empty
    /// or a value is wrong.
    bool requestFromFields(RunRequest& request);
    /// Shows why the fields cannot be used, and puts the focus on the field.
    bool refuse(const QString& reason, QWidget* field);
    /// Presents what the checks found and asks what to do; starts the run
    /// when the user goes on.
    void checkFinished(const RunFindings& findings);
    /// Back to idle after a run, or after checks that ended without one.
    void endRun();

    void planClicked();
    void startClicked();
    void stopRequested();
    void runFinished(const RunSummary& summary);
    void joinClicked();
    void joinFinished(const JoinSummary& summary);
    /// After a split or a join: the pointer and the bar back to idle.
    void resetProgress();
    void showRowCount(int rows);

    DialogServices& m_ui;
    QString m_programFolder;
    ChoiceStore m_store;
    AnsiCharset m_ansi;
    Pointer m_pointer = Pointer::Default;
    int m_jobs = 0;
    QCursor m_handCursor{Qt::PointingHandCursor};
    /// Since the run was started; a click on "Stop" within the platform's
    /// double-click interval is the second click of a double-click on
    /// "Start Splitting".
    QElapsedTimer m_sinceStart;
    bool m_quitAfterRun = false;
    /// Where the parts of the last run went, for the summary's button.
    FilePath m_runFolder;

    FileListPanel* m_files = nullptr;
    RuleOptionsPanel* m_rules = nullptr;
    OutputOptionsPanel* m_output = nullptr;
    QLabel* m_rowCountLabel = nullptr;
    QPushButton* m_planButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_joinButton = nullptr;
    CaptionedProgressBar* m_progressBar = nullptr;

    QSet<QObject*> m_handTargets;
    QSet<QObject*> m_resetTargets;

    std::unique_ptr<SplitRun> m_run;
    std::unique_ptr<JoinRun> m_join;
    std::unique_ptr<RunCheck> m_check;
};

}  // namespace lattisaw
