#pragma once
/// The program's one window: the input-file list with its buttons and the
/// preview on the left; the split options, the save options, "Start
/// Splitting" and the progress bar on the right. Every choice is stored the
/// moment it changes and restored at the next start.

#include <QCursor>
#include <QMainWindow>
#include <QSet>

#include <memory>

#include "app/settings_store.h"
#include "app/split_run.h"
#include "split/charset.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace lattisaw {

class CaptionedProgressBar;
class FileList;
class DialogServices;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// The pointer over the window; the hourglass doubles as the busy flag.
    enum class Pointer { Default, Hand, Hourglass };

    /// Builds the window and runs the start-up sequence. programFolder is
    /// where the optional pointer image and skin are looked for.
    MainWindow(DialogServices& ui, const QString& programFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    Pointer pointer() const { return m_pointer; }
    bool isBusy() const { return m_pointer == Pointer::Hourglass; }
    bool isSplitting() const { return m_run->isRunning(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setUpTabOrder();
    void connectHandlers();
    void startUp();
    /// Records the sample files beside the program under "Snapshot" while
    /// nothing is recorded there (the start-up calls it twice).
    void recordSamples();
    /// Adds the recorded sample files that exist and are not listed, then
    /// offers to open their folder.
    void loadSampleFiles();

    /// A length in twips (1/1440 inch) in pixels of this screen.
    int twips(int length) const;
    void setPointer(Pointer pointer);
    /// The pointer once one piece of work is over: the hourglass while a
    /// split or a folder scan still runs, else the default.
    Pointer pointerAfterWork() const;
    /// Stores a value from an event handler that carries no error trap;
    /// the first failure of a session is shown once.
    void store(const QString& key, const QString& value);
    /// Checks an option button, or clears it even when it is the checked
    /// button of its group (a damaged store can ask for neither option).
    static void setOptionChecked(QRadioButton* option, bool checked);

    /// The split modes: 1 to 3 are stored under "Split Option", the others
    /// under "Split Rule".
    enum SplitMode { EveryNLines = 1, AtText, AtBlankLines, LineBytes, IntoParts, AtPattern };

    /// The rule the window shows, checked with the rule checks the command
    /// line uses. On a problem: the reason, and the field that holds it.
    Reason ruleFromFields(Rule& rule, QLineEdit*& field) const;

    // Event handlers
    void splitModeSelected(int mode);
    /// Selects a split mode as a click on its option does.
    void selectSplitMode(QRadioButton* option, int mode);
    /// Typing in an added rule's field selects its rule and stores the text.
    void ruleFieldEdited(QRadioButton* option, int mode, const QString& key, const QString& text);
    void headerLinesEdited(const QString& text);
    void loadPreview(const QString& path);
    void saveOptionSelected();
    void lineCountEdited(const QString& text);
    void splitTextEdited(const QString& text);
    void outputFolderEdited(const QString& text);
    void addFilesClicked();
    void addFolderClicked();
    void clearListClicked();
    void loadSamplesClicked();
    void browseOutputClicked();
    void startClicked();
    void runFinished(SplitRun::Outcome outcome, int failed, int total);
    void scanningChanged(bool scanning);
    void previewSelectedRow();

    DialogServices& m_ui;
    QString m_programFolder;
    SettingsStore m_settings;
    AnsiCharset m_ansi;
    bool m_loading = false;
    bool m_storeFailureShown = false;
    Pointer m_pointer = Pointer::Default;
    QCursor m_handCursor{Qt::PointingHandCursor};

    FileList* m_fileList = nullptr;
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
    QCheckBox* m_headerCheck = nullptr;
    QLineEdit* m_headerLinesEdit = nullptr;
    CaptionedProgressBar* m_progressBar = nullptr;
    QPushButton* m_startButton = nullptr;
    QGroupBox* m_saveOptionsBox = nullptr;
    QRadioButton* m_besideInputOption = nullptr;
    QRadioButton* m_toFolderOption = nullptr;
    QGroupBox* m_outputFolderBox = nullptr;
    QLineEdit* m_outputFolderEdit = nullptr;
    QPushButton* m_browseOutputButton = nullptr;

    QSet<QObject*> m_handTargets;
    QSet<QObject*> m_resetTargets;

    std::unique_ptr<SplitRun> m_run;
};

}  // namespace lattisaw
