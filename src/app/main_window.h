// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The program's one window: the input-file list with its buttons and the
/// preview on the left; the split options, the save options, "Start
/// Splitting" and the progress bar on the right. Every choice is stored the
/// moment it changes and restored at the next start.

#include <QCursor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

#include "app/settings_store.h"
#include "app/run_check.h"
#include "app/split_run.h"
#include "filelist/file_path.h"
#include "filelist/list_filler.h"
#include "split/text/charset.h"
#include "split/input/preview.h"
#include "split/request/option_table.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QToolButton;
class QTreeWidget;

namespace lattisaw {

class CaptionedProgressBar;
class FileList;
class DialogServices;
class JoinRun;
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
    using PreviewReader = std::function<PreviewText(const std::string& path, int maxLines, const AnsiCharset& ansi)>;
    void setPreviewReader(PreviewReader reader) { m_readPreview = std::move(reader); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    /// The split modes: 1 to 3 are stored under "Split Option", the others
    /// under "Split Rule".
    enum SplitMode { EveryNLines = 1, AtText, AtBlankLines, LineBytes, IntoParts, AtPattern, ByKey };
    /// Where a file per key takes its key from: the items of m_keySourceBox.
    enum KeySource { KeyOfField, KeyOfPattern };

    void buildControls();
    void describeControls();
    void setUpTabOrder();
    void connectHandlers();
    void startUp();
    void restoreLayout();
    void saveLayout();
    /// Records the shipped sample files, as the user's copies they become,
    /// under "Snapshot" while nothing is recorded there (the start-up calls
    /// it twice).
    void recordSamples();
    /// Makes the sample record from the files shipped now, and stores it.
    std::string makeSampleRecord();
    /// Makes the missing copies of the recorded sample files (recording the
    /// shipped ones afresh when none of the recorded files is left), adds
    /// those that exist and are not listed, then offers to open their folder.
    void loadSampleFiles();

    /// A length in twips (1/1440 inch) in pixels of this screen.
    int twips(int length) const;
    void setPointer(Pointer pointer);
    /// The count of running jobs; the pointer shows the hourglass while it
    /// is above zero.
    void beginJob();
    void endJob();
    /// Stores a value from an event handler that carries no error trap;
    /// the first failure of a session is shown once.
    void store(const QString& key, const QString& value);
    /// Checks an option button, or clears it even when it is the checked
    /// button of its group (a damaged store can ask for neither option).
    static void setOptionChecked(QRadioButton* option, bool checked);

    /// The rule chosen, and the options in effect: a greyed-out control is not.
    SplitRule chosenRule() const;
    Choice choiceFromFields() const;
    /// The control of an option (null where the window has none).
    QWidget* controlOf(Option option) const;
    /// Greys out the controls whose options cannot apply to what is chosen,
    /// each with a tooltip that says why.
    void showApplicableOptions();
    /// The rule the window shows, checked with the rule checks the command
    /// line uses. On a problem: the reason, and the control that holds it.
    Reason ruleFromFields(Rule& rule, QWidget*& field) const;
    /// The part naming of the output options, checked as the command line
    /// checks it. On a problem: the reason, and the field that holds it.
    QString namingFromFields(PartNaming& naming, QLineEdit*& field) const;
    /// What a run or a plan is asked to do, from the list and the fields,
    /// every value checked before anything is looked at on disk; false
    /// (with the reason shown and its field focused) when the list is empty
    /// or a value is wrong.
    bool requestFromFields(RunRequest& request);
    /// The typed output folder made absolute (a relative one is taken from
    /// the home folder) and shown so; empty when none is typed.
    QString resolveOutputFolderText();
    /// Presents what the checks found and asks what to do; starts the run
    /// when the user goes on.
    void checkFinished(const RunFindings& findings);
    /// Asks once about parts of an earlier run; false for Cancel.
    bool askAboutEarlierParts(const RunFindings& findings, RunPlan& plan);
    /// Makes the missing output folder when the user agrees; false when the
    /// run must not start.
    bool makeOutputFolder(const FilePath& folder);
    /// Back to idle after a run, or after checks that ended without one.
    void endRun();

    // Event handlers
    void splitModeSelected(int mode);
    /// Selects a split mode as a click on its option does.
    void selectSplitMode(QRadioButton* option, int mode);
    void headerLinesEdited(const QString& text);
    void delimiterEdited(const QString& text);
    /// Shows the field number or the pattern in the key's field.
    void showKeySource(int source);
    /// The first file added to an empty list says whether the records are
    /// CSV: a .csv or .tsv file ticks the box (with a tab for .tsv), any
    /// other file clears it.
    void firstFileAdded(const FilePath& path);
    void saveOptionSelected();
    void outputFolderEdited(const QString& text);
    void addFilesClicked();
    void addFolderClicked();
    void clearListClicked();
    void loadSamplesClicked();
    void browseOutputClicked();
    void outputOptionsToggled(bool shown);
    void planClicked();
    void startClicked();
    void stopRequested();
    void runFinished(const RunSummary& summary);
    void joinClicked();
    void joinFinished(const JoinSummary& summary);
    /// After a split or a join: the pointer and the bar back to idle.
    void resetProgress();
    void treeScanned(const FilePath& folder, const QByteArray& pattern, FillOrigin origin, quint64 filesFound);
    void previewRow(int row);
    /// Shows a row in the preview: its first lines, or why there are none.
    /// A failure to read them is reported in a box, or, for a preview nobody
    /// asked for, said in the preview.
    void showPreview(int row, bool reportFailures);
    void loadPreview(int row, bool reportFailures);
    /// Says in the empty preview why it is empty; an empty text removes it.
    void setPreviewNote(const QString& note);
    /// Rows came in: the current row (or the first new one) is previewed
    /// while nothing is.
    void rowsAdded(int first);
    void listChanged();
    /// Opens a folder in the file manager, or says that none could.
    void showFolder(const FilePath& folder);

    DialogServices& m_ui;
    QString m_programFolder;
    SettingsStore m_settings;
    AnsiCharset m_ansi;
    bool m_loading = false;
    bool m_storeFailureShown = false;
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
    /// The row the preview shows; the preview empties when it leaves.
    QPersistentModelIndex m_previewedRow;
    PreviewReader m_readPreview = readPreview;

    FileList* m_fileList = nullptr;
    QSplitter* m_listSplitter = nullptr;
    QLabel* m_rowCountLabel = nullptr;
    QPushButton* m_addFilesButton = nullptr;
    QPushButton* m_addFolderButton = nullptr;
    QPushButton* m_clearListButton = nullptr;
    QPushButton* m_loadSamplesButton = nullptr;
    QTreeWidget* m_previewList = nullptr;
    QGroupBox* m_splitOptionsBox = nullptr;
    QRadioButton* m_everyNLinesOption = nullptr;
    QLineEdit* m_lineCountEdit = nullptr;
    QRadioButton* m_splitTextOption = nullptr;
    QLineEdit* m_splitTextEdit = nullptr;
    QRadioButton* m_blankLineOption = nullptr;
    QRadioButton* m_lineBytesOption = nullptr;
    QLineEdit* m_partSizeEdit = nullptr;
    QRadioButton* m_intoPartsOption = nullptr;
    QLineEdit* m_partCountEdit = nullptr;
    QRadioButton* m_patternOption = nullptr;
    QLineEdit* m_patternEdit = nullptr;
    QRadioButton* m_keyOption = nullptr;
    QComboBox* m_keySourceBox = nullptr;
    QLineEdit* m_keyEdit = nullptr;  // the field number or the pattern, as m_keySourceBox says
    QString m_keyTexts[2];           // the field number and the pattern, by KeySource
    QCheckBox* m_headerCheck = nullptr;
    QLineEdit* m_headerLinesEdit = nullptr;
    QCheckBox* m_csvCheck = nullptr;
    QComboBox* m_delimiterBox = nullptr;
    QLabel* m_delimiterLabel = nullptr;
    QComboBox* m_compressBox = nullptr;
    CaptionedProgressBar* m_progressBar = nullptr;
    QPushButton* m_startButton = nullptr;
    QGroupBox* m_saveOptionsBox = nullptr;
    QRadioButton* m_besideInputOption = nullptr;
    QRadioButton* m_toFolderOption = nullptr;
    QGroupBox* m_outputFolderBox = nullptr;
    QLineEdit* m_outputFolderEdit = nullptr;
    QPushButton* m_browseOutputButton = nullptr;
    QCheckBox* m_checksumListCheck = nullptr;
    QPushButton* m_joinButton = nullptr;
    QToolButton* m_outputOptionsButton = nullptr;
    QGroupBox* m_outputOptionsBox = nullptr;
    QLabel* m_digitsLabel = nullptr;
    QLineEdit* m_digitsEdit = nullptr;
    QLabel* m_startNumberLabel = nullptr;
    QLineEdit* m_startNumberEdit = nullptr;
    QLineEdit* m_prefixEdit = nullptr;
    QCheckBox* m_keepSubfoldersCheck = nullptr;
    QPushButton* m_planButton = nullptr;
    QLabel* m_previewNote = nullptr;

    QSet<QObject*> m_handTargets;
    QSet<QObject*> m_resetTargets;

    std::unique_ptr<SplitRun> m_run;
    std::unique_ptr<JoinRun> m_join;
    std::unique_ptr<RunCheck> m_check;
};

}  // namespace lattisaw
