// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The window's left side: the input-file list with its four buttons
/// (add files, add a folder's files, clear, load the samples) above, the
/// preview of the current file below, the split between them movable. It
/// keeps the extension and folder last asked for and the sample record.

#include <QList>
#include <QPersistentModelIndex>
#include <QSplitter>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/panel_support.h"
#include "app/run_check.h"
#include "filelist/file_path.h"
#include "filelist/list_filler.h"
#include "split/input/preview.h"
#include "split/request/time_values.h"
#include "split/text/charset.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace lattisaw {

class DialogServices;
class FileList;

class FileListPanel : public QSplitter {
    Q_OBJECT
public:
    FileListPanel(ChoiceStore& store, DialogServices& ui, const QString& programFolder, QWidget* parent);

    FileList& fileList() { return *m_fileList; }
    int rowCount() const;
    /// The listed files in order, each with the folder tree it was added with.
    QList<RunRequest::Input> inputs() const;
    /// Tells the list (and the clear button) when the window is busy.
    void setBusyCheck(std::function<bool()> isBusy);

    /// The start-up's texts and column widths of the two lists.
    void setUpLists();
    /// Records the shipped sample files, as the user's copies they become,
    /// under "Snapshot" while nothing is recorded there (the start-up calls
    /// it twice).
    void recordSamples();
    /// Adds files and folders as a drop does.
    void addInputs(const QList<FilePath>& paths);

    /// For tests: reads the preview in place of the engine's reader.
    using PreviewReader = std::function<PreviewText(const std::string& path, int maxLines, const AnsiCharset& ansi)>;
    void setPreviewReader(PreviewReader reader) { m_readPreview = std::move(reader); }

    /// While time stamps are read (the time rule or a range): shows below
    /// the preview the first one of its lines, as read; nothing: hides it.
    void setTimeReading(const std::optional<TimeReading>& reading);

    const PanelControls& controls() const { return m_controls; }

signals:
    /// A folder scan or a preview began or ended.
    void jobStarted();
    void jobEnded();
    /// A file was added to the empty list.
    void firstFileAdded(const lattisaw::FilePath& path);
    /// Rows came or went.
    void listChanged(int rows);

private:
    void buildControls(const QString& programFolder);
    void connectHandlers();
    /// Makes the sample record from the files shipped now, and stores it.
    std::string makeSampleRecord();
    /// Makes the missing copies of the recorded sample files (recording the
    /// shipped ones afresh when none of the recorded files is left), adds
    /// those that exist and are not listed, then offers to open their folder.
    void loadSampleFiles();
    void addFilesClicked();
    void addFolderClicked();
    void clearListClicked();
    void treeScanned(const FilePath& folder, const QByteArray& pattern, FillOrigin origin, quint64 filesFound);
    /// Rows came in: the current row (or the first new one) is previewed
    /// while nothing is.
    void rowsAdded(int first);
    void rowsChanged();
    void previewRow(int row);
    /// Shows a row in the preview: its first lines, or why there are none.
    /// A failure to read them is reported in a box, or, for a preview nobody
    /// asked for, said in the preview.
    void showPreview(int row, bool reportFailures);
    void loadPreview(int row, bool reportFailures);
    /// Says in the empty preview why it is empty; an empty text removes it.
    void setPreviewNote(const QString& note);
    /// Says which of the previewed lines has the first time stamp, and how it reads.
    void showTimeStamp();

    ChoiceStore& m_store;
    DialogServices& m_ui;
    QString m_programFolder;
    AnsiCharset m_ansi;
    std::function<bool()> m_isBusy;
    PreviewReader m_readPreview = readPreview;
    /// The row the preview shows; the preview empties when it leaves.
    QPersistentModelIndex m_previewedRow;
    /// The lines the preview shows, and when their file was changed (the
    /// year of a stamp without one).
    std::vector<std::string> m_previewLines;
    std::int64_t m_previewModified = 0;
    std::optional<TimeReading> m_timeReading;
    PanelControls m_controls;

    FileList* m_fileList = nullptr;
    QPushButton* m_addFilesButton = nullptr;
    QPushButton* m_addFolderButton = nullptr;
    QPushButton* m_clearListButton = nullptr;
    QPushButton* m_loadSamplesButton = nullptr;
    QTreeWidget* m_previewList = nullptr;
    QLabel* m_previewNote = nullptr;
    QLabel* m_stampLabel = nullptr;
};

}  // namespace lattisaw
