// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_list_panel.h"

#include <QAction>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "app/dialog_services.h"
#include "app/error_report.h"
#include "app/sample_folders.h"
#include "app/split_run.h"
#include "app/startup_helpers.h"
#include "filelist/file_list.h"
#include "samples/sample_files.h"
#include "split/base/paths.h"
#include "split/base/sys_io.h"
#include "split/rules/time_stamps.h"

namespace lattisaw {

namespace {

// Passed to the preview reader as its line limit; showTimeStamp names the count of lines actually
// read.
constexpr int previewLineLimit = 99;
/// The most characters the platform's open-files dialog could hand back.
constexpr qsizetype openFilesResultLimit = 30000;
/// Marks a preview row cut at its length limit.
const QString cutMark = QStringLiteral("\u2026");

/// The characters the open-files dialog's one result text would need: the
/// folder and each name, each with a terminating NUL, and a final NUL.
qsizetype openFilesResultLength(const QList<FilePath>& paths)
{
    // paths.first() needs a non-empty list, which addFilesClicked checks first. For example,
    // folder "/a/b" (4) + 2 = 6, then names "x.txt" and "y.log" add 6 each, giving 18.
    qsizetype length = paths.first().folder().display().size() + 2;
    for (const FilePath& path : paths)
        length += path.fileName().size() + 1;
    return length;
}

/// The answer to the extension prompt as an extension: "log", ".log" and
/// "*.log" are one; "*" (or nothing left) stands for every file.
QString extensionOfAnswer(const QString& answer)
{
    // Traced: " *.log " trims to "*.log", loses the star, then the dot, and leaves "log". A lone
    // "*" keeps its star and returns "*". "*." and "." both end up empty, which also returns "*".
    QString ext = answer.trimmed();
    if (ext.startsWith(QLatin1Char('*')) && ext != QLatin1String("*"))
        ext.remove(0, 1);
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext.isEmpty() || ext == QLatin1String("*"))
        return QStringLiteral("*");
    return ext;
}

QString previewDescription()
{
    return FileListPanel::tr("The first lines of the current file, as the split reads them.");
}

/// Why a row's file is not previewed: it is gone, a folder, or hidden.
QString unlistedNote(const FilePath& path)
{
    // Reached only for rows that isListedFile rejects. A failed stat gives "gone" for ENOENT or
    // the errno text otherwise; a directory is named a folder; anything else stat finds is called
    // hidden.
    struct stat st {};
    if (::stat(path.native().constData(), &st) != 0)
        return errno == ENOENT ? FileListPanel::tr("%1 is not there any more.").arg(path.fileName())
                               : FileListPanel::tr("%1 cannot be looked at: %2.")
                                     .arg(path.fileName(), QString::fromLocal8Bit(errorText(errno)));
    if (S_ISDIR(st.st_mode))
        return FileListPanel::tr("%1 is a folder, not a file.").arg(path.fileName());
    return FileListPanel::tr("%1 is hidden, so it is not previewed.").arg(path.fileName());
}

QString stampFormText(StampForm form)
{
    switch (form) {
    case StampForm::Iso: return FileListPanel::tr("ISO 8601");
    case StampForm::Syslog: return FileListPanel::tr("syslog");
    case StampForm::Web: return FileListPanel::tr("web server log");
    case StampForm::Epoch: return FileListPanel::tr("seconds since 1970");
    case StampForm::EpochMillis: return FileListPanel::tr("milliseconds since 1970");
    case StampForm::Custom: return FileListPanel::tr("the time format");
    }
    // Only reached for a value outside the listed enumerators.
    return {};
}

}  // namespace

// The locale's charset is used both to read previews and to make the sample record. buildControls
// must run before connectHandlers, which connects to the widgets it creates.
FileListPanel::FileListPanel(ChoiceStore& store, DialogServices& ui, const QString& programFolder, QWidget* parent)
    : QSplitter(Qt::Vertical, parent),
      m_store(store),
      m_ui(ui),
      m_programFolder(programFolder),
      m_ansi(AnsiCharset::fromLocale())
{
    setObjectName(QStringLiteral("listSplitter"));
    buildControls(programFolder);
    connectHandlers();
}

void FileListPanel::buildControls(const QString& programFolder)
{
    // Keeps either pane from being dragged down to zero height.
    setChildrenCollapsible(false);
    auto* listPane = named(new QWidget(this), "listPane");
    m_fileList = named(new FileList(listPane), "fileList");
    m_addFilesButton = pushButton(tr("&Add Text File(s)"), "addFilesButton", listPane);
    m_addFolderButton = pushButton(tr("Add All Text File(s) In &Folder"), "addFolderButton", listPane);
    m_clearListButton = pushButton(tr("&Clear List"), "clearListButton", listPane);
    m_loadSamplesButton = pushButton(tr("Load Sa&mple/Example Files"), "loadSamplesButton", listPane);
    m_previewList = named(new QTreeWidget(this), "previewList");
    m_previewList->setColumnCount(1);
    m_previewList->setRootIsDecorated(false);
    m_previewList->setUniformRowHeights(true);
    m_previewList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewList->header()->setStretchLastSection(false);
    // Why the preview is empty, when it is, in the middle of it.
    m_previewNote = named(new QLabel(m_previewList->viewport()), "previewNote");
    m_previewNote->setWordWrap(true);
    m_previewNote->setAlignment(Qt::AlignCenter);
    m_previewNote->setForegroundRole(QPalette::PlaceholderText);
    m_previewNote->hide();
    auto* noteLayout = new QVBoxLayout(m_previewList->viewport());
    noteLayout->addWidget(m_previewNote);
    // Below the preview, while time stamps are read: the first one found.
    auto* previewPane = named(new QWidget(this), "previewPane");
    m_stampLabel = named(new QLabel(previewPane), "previewStampLabel");
    m_stampLabel->setWordWrap(true);
    m_stampLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_stampLabel->hide();
    auto* previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(twips(this, 45));
    previewLayout->addWidget(m_previewList, 1);
    previewLayout->addWidget(m_stampLabel);
    addWidget(listPane);
    addWidget(previewPane);
    // Extra height is shared 5 : 3, so the list pane gets five eighths and the preview three
    // eighths.
    setStretchFactor(0, 5);
    setStretchFactor(1, 3);
    m_fileList->setMinimumHeight(twips(this, 1500));
    m_previewList->setMinimumHeight(twips(this, 900));

    auto* buttonGrid = new QGridLayout;
    buttonGrid->setHorizontalSpacing(twips(this, 120));
    buttonGrid->setVerticalSpacing(twips(this, 105));
    buttonGrid->addWidget(m_addFilesButton, 0, 0);
    buttonGrid->addWidget(m_addFolderButton, 0, 1);
    buttonGrid->addWidget(m_clearListButton, 1, 0);
    buttonGrid->addWidget(m_loadSamplesButton, 1, 1);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, twips(this, 60));
    listLayout->setSpacing(twips(this, 95));
    listLayout->addWidget(m_fileList, 1);
    listLayout->addLayout(buttonGrid);

    m_fileList->setAccessibleName(tr("Input files"));
    m_fileList->setAccessibleDescription(
        tr("The text files to split, in the order they are split. Drop files or folders here; Delete removes "
           "the selected rows and Ctrl+Z puts them back."));
    m_previewList->setAccessibleName(tr("Preview"));
    m_previewList->setAccessibleDescription(previewDescription());
    m_fileList->setCarryPointerImage(programFolder + QStringLiteral("/drag.ico"));

    m_controls.tabOrder = {m_fileList,        m_addFilesButton,    m_addFolderButton,
                           m_clearListButton, m_loadSamplesButton, m_previewList};
    m_controls.handTargets = {m_addFilesButton, m_addFolderButton, m_clearListButton, m_loadSamplesButton};
    m_controls.resetTargets = {m_previewList->viewport(), m_fileList->viewport(), listPane, previewPane};
    m_controls.untouched = {m_fileList};
}

void FileListPanel::connectHandlers()
{
    connect(m_fileList, &FileList::previewRequested, this, &FileListPanel::previewRow);
    // The row comes from the list's signal and is checked against the current count before its
    // folder is opened.
    connect(m_fileList, &FileList::openFolderRequested, this, [this](int row) {
        if (row >= 0 && row < m_fileList->rowCount())
            m_ui.openFolder(window(), m_fileList->path(row).folder());
    });
    InputFileModel& files = m_fileList->files();
    // first == 0 together with rowCount == last + 1 means every row is new, so the list was empty
    // before. For example, three rows into an empty list give first 0, last 2 and rowCount 3.
    connect(&files, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (first == 0 && m_fileList->rowCount() == last + 1)
            emit firstFileAdded(m_fileList->path(0));
        rowsChanged();
        rowsAdded(first);
    });
    // Removals and resets only update the count and drop a preview whose row is gone; no new row
    // is previewed.
    connect(&files, &QAbstractItemModel::rowsRemoved, this, &FileListPanel::rowsChanged);
    connect(&files, &QAbstractItemModel::modelReset, this, &FileListPanel::rowsChanged);
    connect(m_addFilesButton, &QPushButton::clicked, this, &FileListPanel::addFilesClicked);
    connect(m_addFolderButton, &QPushButton::clicked, this, &FileListPanel::addFolderClicked);
    connect(m_clearListButton, &QPushButton::clicked, this, &FileListPanel::clearListClicked);
    connect(m_loadSamplesButton, &QPushButton::clicked, this, [this] {
        // Any exception while loading samples is reported as statement 100 of this procedure, and
        // the click then just ends.
        ErrorTrap trap(m_ui, window(), QString::fromLatin1(procedure::loadSamples));
        trap.run(100, [&] { loadSampleFiles(); });
    });
    // Ctrl+Z puts back the rows removed last, and Ctrl+Shift+Z or Ctrl+Y
    // removes them again (a field with the focus keeps these keys for its
    // own text).
    auto* undo = named(new QAction(tr("Undo the Last Removal"), this), "undoRemovalAction");
    // The window-wide context lets the keys work wherever the focus is in the window.
    undo->setShortcut(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WindowShortcut);
    addAction(undo);
    connect(undo, &QAction::triggered, this, [this] { m_fileList->undoRemoval(); });
    auto* redo = named(new QAction(tr("Redo the Last Removal"), this), "redoRemovalAction");
    // Starts from the platform's Redo bindings and adds Ctrl+Shift+Z and Ctrl+Y only when they are
    // absent, so no sequence is listed twice.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        if (!redoKeys.contains(keys))
            redoKeys << keys;
    redo->setShortcuts(redoKeys);
    redo->setShortcutContext(Qt::WindowShortcut);
    addAction(redo);
    connect(redo, &QAction::triggered, this, [this] { m_fileList->redoRemoval(); });
    ListFiller& filler = m_fileList->filler();
    connect(&filler, &ListFiller::treeScanned, this, &FileListPanel::treeScanned);
    // Scan failures are not trapped here; they arrive already tagged and numbered by the filler
    // and are shown as they are.
    connect(&filler, &ListFiller::failed, this, [this](const QString& description, const QString& tag, int statement) {
        showErrorReport(m_ui, window(), description, tag, statement);
    });
}

int FileListPanel::rowCount() const { return m_fileList->rowCount(); }

QList<RunRequest::Input> FileListPanel::inputs() const
{
    const InputFileModel& files = m_fileList->files();
    QList<RunRequest::Input> inputs;
    inputs.reserve(files.rowCount());
    for (int row = 0; row < files.rowCount(); ++row)
        inputs.append({files.file(row).path, files.file(row).base});
    return inputs;
}

void FileListPanel::setBusyCheck(std::function<bool()> isBusy)
{
    // A copy is kept for the clear button before the original is moved into the list.
    m_isBusy = isBusy;
    m_fileList->setBusyCheck(std::move(isBusy));
}

void FileListPanel::setUpLists()
{
    m_fileList->files().setHeaderData(0, Qt::Horizontal, tr("Text File(s)"), Qt::DisplayRole);
    m_fileList->setColumnWidth(0, twips(this, 7000));
    m_previewList->setHeaderLabel(
        tr("Preview (Click on added file above. This is how the file appears to this software.)"));
    m_previewList->setColumnWidth(0, twips(this, 7050));
}

void FileListPanel::recordSamples()
{
    // Only an empty stored record is replaced, so once a record exists, later calls leave it
    // alone.
    if (m_store.value(key::snapshot, QString()).isEmpty())
        makeSampleRecord();
}

std::string FileListPanel::makeSampleRecord()
{
    const std::string record = makeSnapshot(toEnginePath(shippedSamplesFolder(m_programFolder)),
                                            toEnginePath(userSamplesFolder()), m_ansi);
    // Codes 1 to 255, one character each, as the record was scrambled.
    m_store.settings().save(key::snapshot, QString::fromLatin1(record.data(), qsizetype(record.size())));
    return record;
}

void FileListPanel::loadSampleFiles()
{
    const std::string shipped = toEnginePath(shippedSamplesFolder(m_programFolder));
    const QString copies = userSamplesFolder();
    // When nothing is stored, truthText(false) is used instead. The later empty-string lookup is
    // separate, so this fallback never counts as a stored record.
    std::string snapshot = m_store.value(key::snapshot, truthText(false)).toLatin1().toStdString();
    copyRecordedSamples(snapshot, shipped, toEnginePath(copies));
    // A record whose files are all gone (made by a program or for a home
    // folder since moved or removed) is made afresh from the files shipped now.
    if (!m_store.value(key::snapshot, QString()).isEmpty() && namesOnlyMissingFiles(snapshot)) {
        snapshot = makeSampleRecord();
        copyRecordedSamples(snapshot, shipped, toEnginePath(copies));
    }
    // The listed paths, as engine strings, let samplesToLoad skip samples that are already in the
    // list.
    std::vector<std::string> inList;
    inList.reserve(std::size_t(m_fileList->rowCount()));
    for (int row = 0; row < m_fileList->rowCount(); ++row)
        inList.push_back(m_fileList->path(row).toStdString());
    for (const std::string& path : samplesToLoad(snapshot, inList))
        m_fileList->addPath(FilePath::fromNative(path));

    if (m_ui.askYesNo(window(), m_ui.applicationTitle(), QString::fromLatin1(openSamplesQuestion)))
        m_ui.openFolder(window(), FilePath::fromDisplay(copies + pathSeparator()));
}

void FileListPanel::addInputs(const QList<FilePath>& paths) { m_fileList->addDropped(paths); }

void FileListPanel::addFilesClicked()
{
    ErrorTrap trap(m_ui, window(), QString::fromLatin1(procedure::addFiles));
    QList<FilePath> picked;
    // If the dialog throws, the failure is reported as statement 108, picked stays empty and the
    // method returns.
    trap.run(108, [&] {
        picked = m_ui.openFiles(
            window(), tr("Add File(s) - Use Ctrl & Shift to select multiple files"),
            tr("Text Files (*.txt)|*.txt|HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*|") +
                tr("CSV Files (*.csv)|*.csv|Log Files (*.log)|*.log|") +
                tr("Compressed Files (*.gz;*.zst;*.xz;*.bz2)|*.gz;*.zst;*.xz;*.bz2|"),
            QString());
    });
    if (picked.isEmpty())
        return;
    // An oversized selection is refused as a whole; nothing from it is added.
    if (openFilesResultLength(picked) > openFilesResultLimit) {
        m_ui.message(window(), tr("You've selected too many files to add.\r\r"
                                  "Please try adding via the \"Add All\" button."));
        return;
    }
    // The dialog's paths share one folder; joining folder and name can
    // double the separator after a root folder.
    if (picked.size() > 1)
        for (FilePath& path : picked)
            path = FilePath::fromNative(collapseSeparators(path.toStdString()));
    m_fileList->addPaths(picked);
}

void FileListPanel::addFolderClicked()
{
    ErrorTrap trap(m_ui, window(), QString::fromLatin1(procedure::addFolder));
    const QString answer =
        m_ui.promptText(window(), m_ui.applicationTitle(),
                        tr("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all "
                           "doc files, etc.)"),
                        m_store.value(key::extension, QStringLiteral("txt")));
    if (answer.isEmpty())
        return;
    // A failed save is reported as statement 104, and the prompt's answer is still used for the
    // scan.
    trap.run(104, [&] { m_store.settings().save(key::extension, answer); });
    const QString chosen =
        m_ui.pickFolder(window(), tr("Please select folder:"), m_store.value(key::lastFolder, QString()));
    if (chosen.isEmpty())
        return;
    // As with the extension, a failed save is reported as statement 112, and the chosen folder is
    // still scanned.
    trap.run(112, [&] { m_store.settings().save(key::lastFolder, chosen); });
    // "log", ".log" and "*.log" are one answer. The scan runs on the list's
    // worker thread, behind any scan already running; its failures come
    // back tagged with their own statements, and its end ends the job.
    const QString extension = extensionOfAnswer(answer);
    emit jobStarted();
    // "log" becomes the pattern "*.log", and "*" becomes "*.*". treeScanned reads the extension
    // back from the pattern after its first two characters.
    m_fileList->filler().addFolderTree(resolveShownPath(chosen), "*." + QFile::encodeName(extension),
                                       FillOrigin::Command);
}

void FileListPanel::treeScanned(const FilePath& folder, const QByteArray& pattern, FillOrigin origin,
                                quint64 filesFound)
{
    // Only scans tagged Command end the job that addFolderClicked started.
    if (origin != FillOrigin::Command)
        return;
    emit jobEnded();
    if (filesFound > 0)
        return;
    // Traced: "*.*" gives "*", so the message is "No files in…"; "*.log" gives "log", so it is "No
    // .log files in…".
    const QString extension = QFile::decodeName(pattern.mid(2));
    m_ui.message(window(), extension == QLatin1String("*")
                               ? tr("No files in %1.").arg(folder.display())
                               : tr("No .%1 files in %2.").arg(extension, folder.display()));
}

void FileListPanel::clearListClicked()
{
    // The list is cleared when no busy check is set or the check says the window is idle.
    if (!m_isBusy || !m_isBusy())
        m_fileList->clearRows();
}

void FileListPanel::rowsChanged()
{
    emit listChanged(m_fileList->rowCount());
    // The preview shows a row of the list, or nothing.
    if (!m_previewedRow.isValid() && (m_previewList->topLevelItemCount() > 0 || !m_previewNote->isHidden())) {
        m_previewList->clear();
        setPreviewNote(QString());
        m_previewLines.clear();
        showTimeStamp();
    }
}

void FileListPanel::rowsAdded(int first)
{
    // While nothing is previewed: the highlighted row, or the first new one,
    // which becomes highlighted (once, however many batches of a folder
    // tree follow it).
    if (m_previewedRow.isValid())
        return;
    // NoUpdate makes the row current without selecting it, so later batches find a valid current
    // index.
    QModelIndex current = m_fileList->currentIndex();
    if (!current.isValid()) {
        current = m_fileList->files().index(first);
        m_fileList->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    // Previews that come from rows arriving put any read failure in the note instead of a box.
    showPreview(current.row(), false);
}

void FileListPanel::previewRow(int row)
{
    // On an empty list no job is started. Otherwise the preview is read synchronously between
    // jobStarted and jobEnded.
    if (m_fileList->rowCount() == 0)
        return;
    emit jobStarted();
    showPreview(row, true);
    emit jobEnded();
}

void FileListPanel::showPreview(int row, bool reportFailures)
{
    // Everything is reset first, so an out-of-range row leaves an empty preview with the stamp
    // label hidden.
    m_previewList->clear();
    setPreviewNote(QString());
    m_previewedRow = QPersistentModelIndex();
    m_previewLines.clear();
    m_previewModified = 0;
    showTimeStamp();
    if (row < 0 || row >= m_fileList->rowCount())
        return;
    // A row that is not read is still the one the preview speaks of.
    m_previewedRow = QPersistentModelIndex(m_fileList->files().index(row));
    if (isListedFile(m_fileList->path(row)))
        loadPreview(row, reportFailures);
    else
        setPreviewNote(unlistedNote(m_fileList->path(row)));
}

void FileListPanel::setPreviewNote(const QString& note)
{
    m_previewNote->setText(note);
    m_previewNote->setVisible(!note.isEmpty());
    // A screen reader hears the note in place of the usual description while the note is shown.
    m_previewList->setAccessibleDescription(note.isEmpty() ? previewDescription() : note);
}

void FileListPanel::setTimeReading(const std::optional<TimeReading>& reading)
{
    // An equal reading changes nothing, so the stamp is not looked for again.
    if (reading == m_timeReading)
        return;
    m_timeReading = reading;
    showTimeStamp();
}

void FileListPanel::showTimeStamp()
{
    if (!m_timeReading || m_previewLines.empty()) {
        m_stampLabel->hide();
        return;
    }
    const std::optional<FirstStamp> stamp = firstStampOf(m_previewLines, *m_timeReading, m_previewModified);
    m_stampLabel->setText(stamp ? tr("Time stamp of line %1 (%2): %3")
                                      .arg(stamp->line + 1)
                                      .arg(stampFormText(stamp->form), QString::fromStdString(stamp->text))
                                : tr("No time stamp in the first %n line(s).", nullptr, int(m_previewLines.size())));
    m_stampLabel->show();
}

void FileListPanel::loadPreview(int row, bool reportFailures)
{
    const FilePath path = m_fileList->path(row);
    // The engine's readPreview is used unless a test has set another reader.
    const PreviewText text = m_readPreview(path.toStdString(), previewLineLimit, m_ansi);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(text.lines.size()));
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        QString shown = QString::fromStdString(text.lines[i]);
        // A cut row ends in an ellipsis.
        if (text.cut[i])
            shown += cutMark;
        rows.append(new QTreeWidgetItem(QStringList{shown}));
    }
    m_previewList->addTopLevelItems(rows);
    m_previewList->scrollToTop();
    m_previewList->horizontalScrollBar()->setValue(0);
    // After an open failure no bytes were read, so the row's format is left as it was.
    if (text.failure != PreviewText::Failure::Open)
        m_fileList->files().setFormat(row, text.format);
    struct stat st {};
    // If stat fails, the size stays as it was and m_previewModified keeps the 0 that showPreview
    // set.
    if (::stat(path.native().constData(), &st) == 0) {
        m_fileList->files().setSize(row, std::uint64_t(st.st_size));
        m_previewModified = st.st_mtime;
    }
    // The lines must be stored before showTimeStamp, which reads them.
    m_previewLines = text.lines;
    showTimeStamp();
    if (text.failure == PreviewText::Failure::None) {
        if (rows.isEmpty())
            setPreviewNote(tr("%1 is empty.").arg(path.fileName()));
        return;
    }
    // The rows read before a read failure stay; the report says which step
    // failed. A preview nobody asked for says it in the preview instead.
    const QString description = path.display() + QStringLiteral(": ") + QString::fromLocal8Bit(text.reason);
    if (!reportFailures) {
        if (rows.isEmpty())
            setPreviewNote(description);
        return;
    }
    // A failure to open is reported as statement 104, and any later read failure as 114.
    showErrorReport(m_ui, window(), description, QString::fromLatin1(procedure::preview),
                    text.failure == PreviewText::Failure::Open ? 104 : 114);
}

}  // namespace lattisaw
