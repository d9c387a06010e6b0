// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleHints>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/dialog_services.h"
#include "app/error_report.h"
#include "app/join_run.h"
#include "app/plan_dialog.h"
#include "app/progress_bar.h"
#include "app/sample_folders.h"
#include "app/startup_helpers.h"
#include "filelist/file_list.h"
#include "filelist/list_filler.h"
#include "samples/sample_files.h"
#include "split/request/compression.h"
#include "split/request/option_table.h"
#include "split/base/paths.h"
#include "split/input/preview.h"
#include "split/run_plan.h"
#include "split/base/sys_io.h"

namespace lattisaw {

namespace {

constexpr int previewLineLimit = 99;
/// The most characters the platform's open-files dialog could hand back.
constexpr qsizetype openFilesResultLimit = 30000;
/// Marks a preview row cut at its length limit.
const QString cutMark = QStringLiteral("\u2026");

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

/// The characters the open-files dialog's one result text would need: the
/// folder and each name, each with a terminating NUL, and a final NUL.
qsizetype openFilesResultLength(const QList<FilePath>& paths)
{
    qsizetype length = paths.first().folder().display().size() + 2;
    for (const FilePath& path : paths)
        length += path.fileName().size() + 1;
    return length;
}

/// The answer to the extension prompt as an extension: "log", ".log" and
/// "*.log" are one; "*" (or nothing left) stands for every file.
QString extensionOfAnswer(const QString& answer)
{
    QString ext = answer.trimmed();
    if (ext.startsWith(QLatin1Char('*')) && ext != QLatin1String("*"))
        ext.remove(0, 1);
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext.isEmpty() || ext == QLatin1String("*"))
        return QStringLiteral("*");
    return ext;
}

QString previewDescription() { return MainWindow::tr("The first lines of the current file, as the split reads them."); }

/// Why a row's file is not previewed: it is gone, a folder, or hidden.
QString unlistedNote(const FilePath& path)
{
    struct stat st {};
    if (::stat(path.native().constData(), &st) != 0)
        return errno == ENOENT ? MainWindow::tr("%1 is not there any more.").arg(path.fileName())
                               : MainWindow::tr("%1 cannot be looked at: %2.")
                                     .arg(path.fileName(), QString::fromLocal8Bit(errorText(errno)));
    if (S_ISDIR(st.st_mode))
        return MainWindow::tr("%1 is a folder, not a file.").arg(path.fileName());
    return MainWindow::tr("%1 is hidden, so it is not previewed.").arg(path.fileName());
}

/// A stored truth value of an added option; a damaged one reads as the default.
bool storedTruth(const SettingsStore& settings, const QString& key, bool defaultValue)
{
    try {
        return parseTruth(settings.value(key, truthText(defaultValue)));
    } catch (const std::exception&) {
        return defaultValue;
    }
}

}  // namespace

MainWindow::MainWindow(DialogServices& ui, const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), m_ui(ui), m_programFolder(programFolder), m_ansi(AnsiCharset::fromLocale())
{
    buildControls();
    describeControls();
    setUpTabOrder();
    m_run = std::make_unique<SplitRun>(*m_progressBar, m_ui, this);
    m_join = std::make_unique<JoinRun>(*m_progressBar, m_ui, this);
    m_check = std::make_unique<RunCheck>();
    connectHandlers();
    startUp();
    restoreLayout();
}

MainWindow::~MainWindow() = default;

int MainWindow::twips(int length) const { return qRound(length / 15.0 * logicalDpiX() / 96.0); }

void MainWindow::buildControls()
{
    // The platform's font, in bold; the push buttons a quarter larger.
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    QFont buttonFont = bold;
    if (buttonFont.pointSizeF() > 0)
        buttonFont.setPointSizeF(buttonFont.pointSizeF() * 1.25);
    else
        buttonFont.setPixelSize(qRound(buttonFont.pixelSize() * 1.25));
    const auto makeButton = [&](const QString& caption, const char* name, QWidget* parent) {
        auto* button = named(new QPushButton(caption, parent), name);
        button->setFont(buttonFont);
        return button;
    };

    auto* central = named(new QWidget(this), "centralWidget");
    setCentralWidget(central);

    // Left: the input-file list and its four buttons above, the preview
    // below, the split between them movable.
    m_listSplitter = named(new QSplitter(Qt::Vertical, central), "listSplitter");
    m_listSplitter->setChildrenCollapsible(false);
    auto* listPane = named(new QWidget(m_listSplitter), "listPane");
    m_fileList = named(new FileList(listPane), "fileList");
    m_addFilesButton = makeButton(tr("&Add Text File(s)"), "addFilesButton", listPane);
    m_addFolderButton = makeButton(tr("Add All Text File(s) In &Folder"), "addFolderButton", listPane);
    m_clearListButton = makeButton(tr("&Clear List"), "clearListButton", listPane);
    m_loadSamplesButton = makeButton(tr("Load Sa&mple/Example Files"), "loadSamplesButton", listPane);
    m_previewList = named(new QTreeWidget(m_listSplitter), "previewList");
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
    m_listSplitter->addWidget(listPane);
    m_listSplitter->addWidget(m_previewList);
    m_listSplitter->setStretchFactor(0, 5);
    m_listSplitter->setStretchFactor(1, 3);

    m_fileList->setMinimumHeight(twips(1500));
    m_previewList->setMinimumHeight(twips(900));

    auto* buttonGrid = new QGridLayout;
    buttonGrid->setHorizontalSpacing(twips(120));
    buttonGrid->setVerticalSpacing(twips(105));
    buttonGrid->addWidget(m_addFilesButton, 0, 0);
    buttonGrid->addWidget(m_addFolderButton, 0, 1);
    buttonGrid->addWidget(m_clearListButton, 1, 0);
    buttonGrid->addWidget(m_loadSamplesButton, 1, 1);

    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, twips(60));
    listLayout->setSpacing(twips(95));
    listLayout->addWidget(m_fileList, 1);
    listLayout->addLayout(buttonGrid);

    // Right: the split options.
    m_splitOptionsBox = named(new QGroupBox(tr("Split Options"), central), "splitOptionsBox");
    m_everyNLinesOption = named(new QRadioButton(tr("Split every n &lines (where n is a number):"), m_splitOptionsBox),
                                "everyNLinesOption");
    m_lineCountEdit = named(new QLineEdit(QStringLiteral("Text1"), m_splitOptionsBox), "lineCountEdit");
    m_splitTextOption = named(
        new QRadioButton(tr("Split at every &occurrence of this or these characters"), m_splitOptionsBox),
        "splitTextOption");
    m_splitTextEdit = named(new QLineEdit(QStringLiteral("Text2"), m_splitOptionsBox), "splitTextEdit");
    m_blankLineOption = named(new QRadioButton(tr("Split at every &blank line"), m_splitOptionsBox), "blankLineOption");
    m_lineBytesOption = named(new QRadioButton(tr("Every n b&ytes, whole lines"), m_splitOptionsBox),
                              "lineBytesOption");
    m_partSizeEdit = named(new QLineEdit(m_splitOptionsBox), "partSizeEdit");
    m_partSizeEdit->setPlaceholderText(tr("a size, e.g. 500K, 10M or 1G"));
    m_intoPartsOption = named(new QRadioButton(tr("Into n &parts"), m_splitOptionsBox), "intoPartsOption");
    m_partCountEdit = named(new QLineEdit(m_splitOptionsBox), "partCountEdit");
    m_patternOption = named(new QRadioButton(tr("New part at each line matc&hing"), m_splitOptionsBox),
                            "patternOption");
    m_patternEdit = named(new QLineEdit(m_splitOptionsBox), "patternEdit");
    m_patternEdit->setPlaceholderText(tr("a regular expression, e.g. ^Chapter"));
    m_keyOption = named(new QRadioButton(tr("A file for each &value of"), m_splitOptionsBox), "keyOption");
    m_keySourceBox = named(new QComboBox(m_splitOptionsBox), "keySourceBox");
    m_keySourceBox->addItems({tr("field n"), tr("what this pattern captures")});
    m_keyEdit = named(new QLineEdit(m_splitOptionsBox), "keyEdit");
    m_headerCheck = named(new QCheckBox(tr("&Repeat the first n line(s) in every part"), m_splitOptionsBox),
                          "headerCheck");
    m_headerLinesEdit = named(new QLineEdit(m_splitOptionsBox), "headerLinesEdit");
    m_csvCheck = named(new QCheckBox(tr("Records are CSV (keep line breaks inside &quotes)"), m_splitOptionsBox),
                       "csvCheck");
    m_delimiterBox = named(new QComboBox(m_splitOptionsBox), "delimiterBox");
    m_delimiterBox->setEditable(true);
    m_delimiterBox->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("tab"), QStringLiteral("|")});
    m_delimiterBox->setInsertPolicy(QComboBox::NoInsert);
    m_delimiterLabel = new QLabel(tr("D&elimiter:"), m_splitOptionsBox);
    m_delimiterLabel->setBuddy(m_delimiterBox);
    m_everyNLinesOption->setChecked(true);

    const auto indented = [this](QWidget* w) {
        w->setMinimumHeight(twips(390));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(twips(240), 0, 0, 0);
        row->addWidget(w);
        return row;
    };
    // The first three rules as they always stood, the added ones below them
    // in the same style, and the header option last.
    auto* splitLayout = new QVBoxLayout(m_splitOptionsBox);
    splitLayout->setContentsMargins(twips(240), twips(60), twips(240), twips(90));
    splitLayout->setSpacing(twips(45));
    splitLayout->addWidget(m_everyNLinesOption);
    splitLayout->addLayout(indented(m_lineCountEdit));
    splitLayout->addWidget(m_splitTextOption);
    splitLayout->addLayout(indented(m_splitTextEdit));
    splitLayout->addWidget(m_blankLineOption);
    // A value goes beside its caption, so that the column stays within a
    // small screen as options are added: a short one at most `width` wide,
    // a pattern or a key (no width) over the rest of the row.
    const auto beside = [this](std::initializer_list<QWidget*> widgets, QWidget* value, int width = 0) {
        auto* row = new QHBoxLayout;
        for (QWidget* w : widgets) {
            w->setMinimumHeight(twips(390));
            row->addWidget(w);
        }
        value->setMinimumHeight(twips(390));
        if (width == 0) {
            row->addWidget(value, 1);
            return row;
        }
        value->setMaximumWidth(twips(width));
        row->addWidget(value);
        row->addStretch(1);
        return row;
    };
    splitLayout->addLayout(beside({m_lineBytesOption}, m_partSizeEdit, 1500));
    splitLayout->addLayout(beside({m_intoPartsOption}, m_partCountEdit, 1500));
    splitLayout->addLayout(beside({m_patternOption}, m_patternEdit));
    splitLayout->addLayout(beside({m_keyOption, m_keySourceBox}, m_keyEdit));
    splitLayout->addLayout(beside({m_headerCheck}, m_headerLinesEdit, 1500));
    splitLayout->addLayout(beside({m_csvCheck, m_delimiterLabel}, m_delimiterBox, 1200));

    // Right: where the parts go.
    m_saveOptionsBox = named(new QGroupBox(tr("Save Option"), central), "saveOptionsBox");
    m_toFolderOption = named(new QRadioButton(tr("Save results to this fol&der:"), m_saveOptionsBox), "toFolderOption");
    m_besideInputOption = named(new QRadioButton(tr("Save results in folder of ori&ginal file"), m_saveOptionsBox),
                                "besideInputOption");
    m_outputFolderBox = named(new QGroupBox(m_saveOptionsBox), "outputFolderBox");
    m_outputFolderEdit = named(new QLineEdit(m_outputFolderBox), "outputFolderEdit");
    m_browseOutputButton = makeButton(tr("&..."), "browseOutputButton", m_outputFolderBox);
    m_toFolderOption->setChecked(true);
    m_outputFolderEdit->setMinimumHeight(twips(345));
    m_browseOutputButton->setMinimumWidth(twips(600));

    auto* folderRow = new QHBoxLayout(m_outputFolderBox);
    folderRow->setContentsMargins(twips(240), twips(60), twips(240), twips(60));
    folderRow->setSpacing(twips(90));
    folderRow->addWidget(m_outputFolderEdit, 1);
    folderRow->addWidget(m_browseOutputButton);

    auto* saveLayout = new QVBoxLayout(m_saveOptionsBox);
    saveLayout->setContentsMargins(twips(240), twips(60), twips(240), twips(90));
    saveLayout->setSpacing(twips(45));
    saveLayout->addWidget(m_toFolderOption);
    auto* folderIndent = new QHBoxLayout;
    folderIndent->setContentsMargins(twips(240), 0, 0, 0);
    folderIndent->addWidget(m_outputFolderBox, 1);
    saveLayout->addLayout(folderIndent);
    saveLayout->addWidget(m_besideInputOption);

    // Right: the output options, shown on demand: how parts are named and
    // where those of a folder tree go. Options of further features join
    // them here, two to a row, so the window keeps its size.
    m_outputOptionsButton = named(new QToolButton(central), "outputOptionsButton");
    m_outputOptionsButton->setText(tr("Ou&tput Options"));
    m_outputOptionsButton->setCheckable(true);
    m_outputOptionsButton->setAutoRaise(true);
    m_outputOptionsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_outputOptionsButton->setArrowType(Qt::RightArrow);
    m_planButton = named(new QPushButton(tr("Pla&n the Parts\u2026"), central), "planButton");
    m_outputOptionsBox = named(new QGroupBox(central), "outputOptionsBox");
    m_digitsEdit = named(new QLineEdit(m_outputOptionsBox), "digitsEdit");
    m_startNumberEdit = named(new QLineEdit(m_outputOptionsBox), "startNumberEdit");
    m_prefixEdit = named(new QLineEdit(m_outputOptionsBox), "prefixEdit");
    m_prefixEdit->setPlaceholderText(tr("the file's own name"));
    m_keepSubfoldersCheck =
        named(new QCheckBox(tr("&Keep the subfolders of added folders"), m_outputOptionsBox), "keepSubfoldersCheck");
    m_compressBox = named(new QComboBox(m_outputOptionsBox), "compressBox");
    for (const Compression format : {Compression::None, Compression::Gzip, Compression::Zstd, Compression::Xz})
        m_compressBox->addItem(format == Compression::None ? tr("none")
                                                           : QString::fromLatin1(compressionName(format).data()),
                               int(format));
    const auto labelFor = [this](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, m_outputOptionsBox);
        label->setBuddy(field);
        return label;
    };
    auto* optionsGrid = new QGridLayout(m_outputOptionsBox);
    optionsGrid->setContentsMargins(twips(240), twips(60), twips(240), twips(60));
    optionsGrid->setHorizontalSpacing(twips(120));
    optionsGrid->setVerticalSpacing(twips(45));
    m_digitsLabel = labelFor(tr("D&igits:"), m_digitsEdit);
    m_startNumberLabel = labelFor(tr("First n&umber:"), m_startNumberEdit);
    optionsGrid->addWidget(m_digitsLabel, 0, 0);
    optionsGrid->addWidget(m_digitsEdit, 0, 1);
    optionsGrid->addWidget(m_startNumberLabel, 0, 2);
    optionsGrid->addWidget(m_startNumberEdit, 0, 3);
    optionsGrid->addWidget(labelFor(tr("Prefi&x:"), m_prefixEdit), 1, 0);
    optionsGrid->addWidget(m_prefixEdit, 1, 1);
    // Every key of the keyboard is taken by a control already: the box is
    // reached with Tab, and its label names it for a screen reader.
    optionsGrid->addWidget(new QLabel(tr("Compress parts:"), m_outputOptionsBox), 1, 2);
    optionsGrid->addWidget(m_compressBox, 1, 3);
    optionsGrid->addWidget(m_keepSubfoldersCheck, 2, 0, 1, 4);
    m_checksumListCheck = named(new QCheckBox(tr("&Write a checksum list of the parts (.sha256)"), m_outputOptionsBox),
                                "checksumListCheck");
    optionsGrid->addWidget(m_checksumListCheck, 3, 0, 1, 4);
    optionsGrid->setColumnStretch(1, 1);
    optionsGrid->setColumnStretch(3, 1);
    m_outputOptionsBox->setVisible(false);
    auto* optionsRow = new QHBoxLayout;
    optionsRow->addWidget(m_outputOptionsButton);
    optionsRow->addStretch(1);
    optionsRow->addWidget(m_planButton);

    m_startButton = makeButton(tr("&Start Splitting"), "startButton", central);
    m_startButton->setMinimumHeight(twips(405));
    m_joinButton = makeButton(tr("&Join Parts\u2026"), "joinButton", central);
    m_joinButton->setMinimumHeight(twips(405));
    m_progressBar = named(new CaptionedProgressBar(central), "progressBar");
    m_progressBar->setMinimumHeight(twips(405));
    m_progressBar->setCaption(tr("Progress Bar"));

    auto* right = new QVBoxLayout;
    right->setSpacing(twips(60));
    right->addWidget(m_splitOptionsBox);
    right->addWidget(m_saveOptionsBox);
    right->addLayout(optionsRow);
    right->addWidget(m_outputOptionsBox);
    right->addSpacing(twips(60));
    auto* runRow = new QHBoxLayout;
    runRow->setSpacing(twips(120));
    runRow->addWidget(m_startButton, 2);
    runRow->addWidget(m_joinButton, 1);
    right->addLayout(runRow);
    right->addWidget(m_progressBar);
    right->addStretch(1);

    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(twips(120), twips(60), twips(120), twips(60));
    columns->setSpacing(twips(120));
    columns->addWidget(m_listSplitter, 1);
    columns->addLayout(right, 1);

    m_rowCountLabel = named(new QLabel(statusBar()), "rowCountLabel");
    statusBar()->addWidget(m_rowCountLabel);
    statusBar()->setSizeGripEnabled(true);

    resize(twips(15960), twips(7800));

    // The pointer: the hand over the push buttons; the default over the
    // window's background, the split options, their boxes and the lists;
    // over the save options, the folder box and the bar it stays as it was.
    const QList<QWidget*> handTargets{m_addFilesButton,    m_startButton,        m_addFolderButton, m_clearListButton,
                                      m_loadSamplesButton, m_browseOutputButton, m_planButton,
                                      m_joinButton};
    const QList<QWidget*> resetTargets{central,           m_splitOptionsBox,       m_outputFolderBox,
                                       m_saveOptionsBox,  m_previewList->viewport(), m_everyNLinesOption,
                                       m_splitTextOption, m_blankLineOption,       m_lineCountEdit,
                                       m_splitTextEdit,   m_fileList->viewport(),  m_lineBytesOption,
                                       m_partSizeEdit,    m_intoPartsOption,       m_partCountEdit,
                                       m_patternOption,   m_patternEdit,           m_headerCheck,
                                       m_headerLinesEdit, m_csvCheck,              m_delimiterBox,
                                       m_keyOption,       m_keySourceBox,          m_keyEdit,
                                       listPane,          m_checksumListCheck};
    const QList<QWidget*> untouched{m_toFolderOption, m_besideInputOption, m_outputFolderEdit, m_progressBar,
                                    m_fileList};
    for (QWidget* w : handTargets + resetTargets) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    m_handTargets = QSet<QObject*>(handTargets.cbegin(), handTargets.cend());
    m_resetTargets = QSet<QObject*>(resetTargets.cbegin(), resetTargets.cend());
    // A movement belongs to the control under the mouse alone; it does not
    // go on to the frame or window behind it.
    for (QWidget* w : handTargets + resetTargets + untouched)
        w->setAttribute(Qt::WA_NoMousePropagation);

    m_fileList->setCarryPointerImage(m_programFolder + QStringLiteral("/drag.ico"));
}

void MainWindow::describeControls()
{
    // What a screen reader says: the captioned controls speak for
    // themselves; the lists, the fields and the bar get a name of their own.
    m_fileList->setAccessibleName(tr("Input files"));
    m_fileList->setAccessibleDescription(
        tr("The text files to split, in the order they are split. Drop files or folders here; Delete removes "
           "the selected rows and Ctrl+Z puts them back."));
    m_previewList->setAccessibleName(tr("Preview"));
    m_previewList->setAccessibleDescription(previewDescription());
    const struct {
        QWidget* widget;
        QString name;
        QString description;
    } fields[] = {
        {m_lineCountEdit, tr("Number of lines"), tr("A new part every this many lines.")},
        {m_splitTextEdit, tr("Text to split at"), tr("A part ends after every occurrence of this text, in any letter case.")},
        {m_partSizeEdit, tr("Part size"), tr("The most bytes a part holds, whole lines only: a number with K, M or G.")},
        {m_partCountEdit, tr("Number of parts"), tr("The file is cut into this many parts of nearly equal size.")},
        {m_patternEdit, tr("Line pattern"), tr("Each line that matches this regular expression begins a new part.")},
        {m_keySourceBox, tr("Key source"), tr("Where each line's key comes from: a field, or what a pattern captures.")},
        {m_keyEdit, tr("Key"),
         tr("The field number (from 1), or the regular expression whose match, or first group, is each line's key. "
            "Each key gets a file of its own.")},
        {m_headerLinesEdit, tr("Number of header lines"), tr("These first lines are repeated at the top of every part.")},
        {m_delimiterBox, tr("Field delimiter"),
         tr("The character between the fields of a CSV record: a comma, a semicolon, tab, a bar or another.")},
        {m_outputFolderEdit, tr("Output folder"),
         tr("The folder the parts are written to. A path that does not start at the root is taken from your home "
            "folder.")},
        {m_digitsEdit, tr("Digits in part numbers"), tr("Part numbers have at least this many digits, 1 to 9.")},
        {m_startNumberEdit, tr("First part number"), tr("The number of each file's first part.")},
        {m_prefixEdit, tr("Part name prefix"),
         tr("Names the parts PREFIX-0001 and so on instead of after the file; for one file only.")},
        {m_compressBox, tr("Compress parts"),
         tr("Each part is written as a compressed file that gzip, zstd or xz reads back to the part; the name "
            "gets the format's suffix.")},
        {m_keepSubfoldersCheck, QString(),
         tr("The parts of a file from an added folder go into the same subfolder below the output folder as the "
            "file has below the added folder, so a folder tree splits into a tree.")},
        {m_planButton, QString(),
         tr("Shows how many parts each file gives, with their sizes and lines, without writing anything.")},
        {m_browseOutputButton, tr("Choose the output folder"), QString()},
        {m_progressBar, tr("Progress"), QString()},
    };
    for (const auto& f : fields) {
        if (!f.name.isEmpty())
            f.widget->setAccessibleName(f.name);
        if (!f.description.isEmpty())
            f.widget->setAccessibleDescription(f.description);
    }
    m_browseOutputButton->setToolTip(tr("Choose the output folder"));
    // The box's own name is its text on some platforms; its field keeps the name.
    m_delimiterBox->lineEdit()->setAccessibleName(m_delimiterBox->accessibleName());
}

void MainWindow::setUpTabOrder()
{
    // As the controls are laid out: the left column top to bottom, then the
    // right one.
    const QList<QWidget*> order{m_fileList,          m_addFilesButton,  m_addFolderButton,   m_clearListButton,
                                m_loadSamplesButton, m_previewList,     m_everyNLinesOption, m_lineCountEdit,
                                m_splitTextOption,   m_splitTextEdit,   m_blankLineOption,   m_lineBytesOption,
                                m_partSizeEdit,      m_intoPartsOption, m_partCountEdit,     m_patternOption,
                                m_patternEdit,       m_keyOption,       m_keySourceBox,      m_keyEdit,
                                m_headerCheck,       m_headerLinesEdit, m_csvCheck,
                                m_delimiterBox,      m_toFolderOption,
                                m_outputFolderEdit,  m_browseOutputButton, m_besideInputOption, m_outputOptionsButton,
                                m_planButton,        m_digitsEdit,      m_startNumberEdit,   m_prefixEdit,
                                m_compressBox,       m_keepSubfoldersCheck, m_checksumListCheck, m_startButton,
                                m_joinButton};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void MainWindow::connectHandlers()
{
    m_fileList->setBusyCheck([this] { return isBusy(); });
    connect(m_fileList, &FileList::previewRequested, this, &MainWindow::previewRow);
    connect(m_fileList, &FileList::openFolderRequested, this, [this](int row) {
        if (row >= 0 && row < m_fileList->rowCount())
            showFolder(m_fileList->path(row).folder());
    });
    InputFileModel& files = m_fileList->files();
    connect(&files, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (first == 0 && m_fileList->rowCount() == last + 1)
            firstFileAdded(m_fileList->path(0));
        listChanged();
        rowsAdded(first);
    });
    connect(&files, &QAbstractItemModel::rowsRemoved, this, &MainWindow::listChanged);
    connect(&files, &QAbstractItemModel::modelReset, this, &MainWindow::listChanged);

    const auto onSelected = [this](QRadioButton* option, auto handler) {
        connect(option, &QRadioButton::toggled, this, [handler](bool on) {
            if (on)
                handler();
        });
    };
    onSelected(m_everyNLinesOption, [this] { splitModeSelected(EveryNLines); });
    onSelected(m_splitTextOption, [this] { splitModeSelected(AtText); });
    onSelected(m_blankLineOption, [this] { splitModeSelected(AtBlankLines); });
    onSelected(m_lineBytesOption, [this] { splitModeSelected(LineBytes); });
    onSelected(m_intoPartsOption, [this] { splitModeSelected(IntoParts); });
    onSelected(m_patternOption, [this] { splitModeSelected(AtPattern); });
    onSelected(m_keyOption, [this] { splitModeSelected(ByKey); });
    onSelected(m_toFolderOption, [this] { saveOptionSelected(); });
    onSelected(m_besideInputOption, [this] { saveOptionSelected(); });

    // Typing in a rule's field selects its rule and stores the text.
    const struct {
        QLineEdit* field;
        QRadioButton* option;
        int mode;
        QString key;
    } ruleFields[] = {
        {m_lineCountEdit, m_everyNLinesOption, EveryNLines, key::numberOfLines},
        {m_splitTextEdit, m_splitTextOption, AtText, key::everyXCharacter},
        {m_partSizeEdit, m_lineBytesOption, LineBytes, key::partSize},
        {m_partCountEdit, m_intoPartsOption, IntoParts, key::numberOfParts},
        {m_patternEdit, m_patternOption, AtPattern, key::linePattern},
    };
    for (const auto& f : ruleFields)
        connect(f.field, &QLineEdit::textChanged, this, [this, option = f.option, mode = f.mode, key = f.key](
                                                            const QString& text) {
            selectSplitMode(option, mode);
            store(key, text);
        });
    // The key's field holds the field number or the pattern, each kept
    // under its own key while the other is shown.
    connect(m_keyEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        const bool field = m_keySourceBox->currentIndex() == KeyOfField;
        m_keyTexts[field ? KeyOfField : KeyOfPattern] = text;
        selectSplitMode(m_keyOption, ByKey);
        store(field ? key::keyField : key::keyPattern, text);
    });
    connect(m_keySourceBox, &QComboBox::currentIndexChanged, this, [this](int source) {
        showKeySource(source);
        showApplicableOptions();
        store(key::keySource, source == KeyOfField ? QStringLiteral("Field") : QStringLiteral("Pattern"));
        if (!m_loading)
            selectSplitMode(m_keyOption, ByKey);
    });
    connect(m_outputFolderEdit, &QLineEdit::textChanged, this, &MainWindow::outputFolderEdited);
    // A relative folder is shown as the folder it is taken for.
    connect(m_outputFolderEdit, &QLineEdit::editingFinished, this, [this] { resolveOutputFolderText(); });
    connect(m_headerCheck, &QCheckBox::toggled, this, [this](bool on) { store(key::repeatHeader, truthText(on)); });
    connect(m_headerLinesEdit, &QLineEdit::textChanged, this, &MainWindow::headerLinesEdited);
    const struct {
        QLineEdit* field;
        QString key;
    } namingFields[] = {
        {m_digitsEdit, key::partDigits}, {m_startNumberEdit, key::firstPartNumber}, {m_prefixEdit, key::partPrefix}};
    for (const auto& f : namingFields)
        connect(f.field, &QLineEdit::textChanged, this, [this, key = f.key](const QString& text) { store(key, text); });
    connect(m_keepSubfoldersCheck, &QCheckBox::toggled, this,
            [this](bool on) { store(key::keepSubfolders, truthText(on)); });
    connect(m_compressBox, &QComboBox::currentIndexChanged, this, [this] {
        // The names --compress takes: none, gz, zst, xz.
        const auto format = Compression(m_compressBox->currentData().toInt());
        store(key::compressParts, format == Compression::None
                                      ? QStringLiteral("none")
                                      : QString::fromLatin1(compressionSuffix(format).substr(1).data()));
    });
    connect(m_outputOptionsButton, &QToolButton::toggled, this, &MainWindow::outputOptionsToggled);
    connect(m_csvCheck, &QCheckBox::toggled, this, [this](bool on) { store(key::csvRecords, truthText(on)); });
    connect(m_delimiterBox, &QComboBox::editTextChanged, this, &MainWindow::delimiterEdited);
    // Return in a field starts a run.
    for (QLineEdit* field : {m_lineCountEdit, m_splitTextEdit, m_partSizeEdit, m_partCountEdit, m_patternEdit,
                             m_keyEdit, m_headerLinesEdit, m_delimiterBox->lineEdit(), m_outputFolderEdit, m_digitsEdit,
                             m_startNumberEdit, m_prefixEdit})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (!isSplitting())
                startClicked();
        });

    connect(m_addFilesButton, &QPushButton::clicked, this, &MainWindow::addFilesClicked);
    connect(m_addFolderButton, &QPushButton::clicked, this, &MainWindow::addFolderClicked);
    connect(m_clearListButton, &QPushButton::clicked, this, &MainWindow::clearListClicked);
    connect(m_loadSamplesButton, &QPushButton::clicked, this, &MainWindow::loadSamplesClicked);
    connect(m_browseOutputButton, &QPushButton::clicked, this, &MainWindow::browseOutputClicked);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::startClicked);
    connect(m_planButton, &QPushButton::clicked, this, &MainWindow::planClicked);
    connect(m_run.get(), &SplitRun::finished, this, &MainWindow::runFinished);
    connect(m_checksumListCheck, &QCheckBox::toggled, this, [this](bool on) { store(key::checksumList, truthText(on)); });
    connect(m_joinButton, &QPushButton::clicked, this, &MainWindow::joinClicked);
    connect(m_join.get(), &JoinRun::finished, this, &MainWindow::joinFinished);
    connect(m_check.get(), &RunCheck::finished, this, &MainWindow::checkFinished);
    // The bar itself follows the run's bytes: the checks only say where they are.
    connect(m_check.get(), &RunCheck::progress, this,
            [this](double, const QString& caption) { m_progressBar->setCaption(caption); });

    // Escape stops a run; Ctrl+Z puts back the rows removed last, and
    // Ctrl+Shift+Z or Ctrl+Y removes them again (a field with the focus keeps
    // these keys for its own text).
    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stop, &QShortcut::activated, this, &MainWindow::stopRequested);
    auto* undo = named(new QAction(tr("Undo the Last Removal"), this), "undoRemovalAction");
    undo->setShortcut(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WindowShortcut);
    addAction(undo);
    connect(undo, &QAction::triggered, this, [this] { m_fileList->undoRemoval(); });
    auto* redo = named(new QAction(tr("Redo the Last Removal"), this), "redoRemovalAction");
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        if (!redoKeys.contains(keys))
            redoKeys << keys;
    redo->setShortcuts(redoKeys);
    redo->setShortcutContext(Qt::WindowShortcut);
    addAction(redo);
    connect(redo, &QAction::triggered, this, [this] { m_fileList->redoRemoval(); });

    ListFiller& filler = m_fileList->filler();
    connect(&filler, &ListFiller::treeScanned, this, &MainWindow::treeScanned);
    connect(&filler, &ListFiller::failed, this, [this](const QString& description, const QString& tag, int statement) {
        showErrorReport(m_ui, this, description, tag, statement);
    });
}

void MainWindow::startUp()
{
    // Only the steps that can fail run under the trap; the numbers are the
    // ones the report has always shown for them.
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::startUp));
    m_loading = true;
    trap.run(102, [&] { applySkin(this, m_programFolder); });
    const QString handPath = m_programFolder + QStringLiteral("/HAND-M.CUR");
    if (fileExists(handPath)) {
        trap.run(106, [&] {
            const QPixmap image(handPath);
            if (image.isNull())
                throw Failure(tr("%1: not a pointer image.").arg(QDir::toNativeSeparators(handPath)));
            m_handCursor = QCursor(image);
        });
    }
    trap.run(106, [&] { recordSamples(); });
    trap.run(124, [&] { recordSamples(); });
    setWindowTitle(tr("Lattisaw"));
    setWindowIcon(QApplication::windowIcon());
    m_ui.setApplicationTitle(applicationTitle(tr("Lattisaw")));
    m_fileList->files().setHeaderData(0, Qt::Horizontal, tr("Text File(s)"), Qt::DisplayRole);
    m_fileList->setColumnWidth(0, twips(7000));
    m_previewList->setHeaderLabel(
        tr("Preview (Click on added file above. This is how the file appears to this software.)"));
    m_previewList->setColumnWidth(0, twips(7050));
    // The added rules' fields come first: the lines and characters boxes
    // below still select their modes in passing, as they always did.
    m_partSizeEdit->setText(m_settings.value(key::partSize, QStringLiteral("1M")));
    m_partCountEdit->setText(m_settings.value(key::numberOfParts, QStringLiteral("2")));
    m_patternEdit->setText(m_settings.value(key::linePattern, QStringLiteral("^#")));
    m_keyTexts[KeyOfField] = m_settings.value(key::keyField, QStringLiteral("1"));
    m_keyTexts[KeyOfPattern] = m_settings.value(key::keyPattern, QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d)"));
    const int keySource = m_settings.value(key::keySource, QString()) == QLatin1String("Pattern") ? KeyOfPattern : KeyOfField;
    if (m_keySourceBox->currentIndex() == keySource)
        showKeySource(keySource);
    else
        m_keySourceBox->setCurrentIndex(keySource);
    m_headerLinesEdit->setText(m_settings.value(key::headerLines, QStringLiteral("1")));
    trap.run(134, [&] { m_headerCheck->setChecked(parseTruth(m_settings.value(key::repeatHeader, truthText(false)))); });
    m_delimiterBox->setEditText(m_settings.value(key::fieldDelimiter, QStringLiteral(",")));
    trap.run(136, [&] { m_csvCheck->setChecked(parseTruth(m_settings.value(key::csvRecords, truthText(false)))); });
    m_lineCountEdit->setText(m_settings.value(key::numberOfLines, QStringLiteral("3")));
    m_splitTextEdit->setText(m_settings.value(key::everyXCharacter, QStringLiteral(",")));
    trap.run(140, [&] {
        const QString desktop = desktopFolder();
        m_outputFolderEdit->setText(m_settings.value(key::outputFolder, desktop));
    });
    const QString mode = m_settings.value(key::splitOption, QStringLiteral("1"));
    if (mode == QLatin1String("1"))
        m_everyNLinesOption->setChecked(true);
    else if (mode == QLatin1String("2"))
        m_splitTextOption->setChecked(true);
    else if (mode == QLatin1String("3"))
        m_blankLineOption->setChecked(true);
    const QString rule = m_settings.value(key::splitRule, QString());
    if (rule == QLatin1String("Bytes"))
        m_lineBytesOption->setChecked(true);
    else if (rule == QLatin1String("Parts"))
        m_intoPartsOption->setChecked(true);
    else if (rule == QLatin1String("Pattern"))
        m_patternOption->setChecked(true);
    else if (rule == QLatin1String("Key"))
        m_keyOption->setChecked(true);
    trap.run(150, [&] {
        setOptionChecked(m_toFolderOption, parseTruth(m_settings.value(key::option4, QStringLiteral("1"))));
    });
    trap.run(152, [&] {
        setOptionChecked(m_besideInputOption, parseTruth(m_settings.value(key::option5, QStringLiteral("0"))));
    });
    m_outputFolderBox->setEnabled(m_toFolderOption->isChecked());
    showApplicableOptions();
    m_digitsEdit->setText(m_settings.value(key::partDigits, QStringLiteral("4")));
    m_startNumberEdit->setText(m_settings.value(key::firstPartNumber, QStringLiteral("1")));
    m_prefixEdit->setText(m_settings.value(key::partPrefix, QString()));
    m_keepSubfoldersCheck->setChecked(storedTruth(m_settings, key::keepSubfolders, false));
    // A damaged value reads as none.
    Compression compression = Compression::None;
    parseCompression(m_settings.value(key::compressParts, QString()).toStdString(), compression);
    m_compressBox->setCurrentIndex(std::max(0, m_compressBox->findData(int(compression))));
    m_outputOptionsButton->setChecked(storedTruth(m_settings, key::outputOptionsShown, false));
    m_checksumListCheck->setChecked(storedTruth(m_settings, key::checksumList, false));
    m_loading = false;
    listChanged();
}

void MainWindow::restoreLayout()
{
    const QByteArray geometry = QByteArray::fromBase64(m_settings.value(key::windowGeometry, QString()).toLatin1());
    if (!geometry.isEmpty()) {
        restoreGeometry(geometry);
    } else if (const QScreen* shown = screen()) {
        // The first size within a small screen, room left for the frame and a panel.
        const QSize room = shown->availableGeometry().size() - QSize(twips(360), twips(900));
        resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
    }
    const QByteArray split = QByteArray::fromBase64(m_settings.value(key::listSplitter, QString()).toLatin1());
    if (!split.isEmpty())
        m_listSplitter->restoreState(split);
}

void MainWindow::saveLayout()
{
    store(key::windowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
    store(key::listSplitter, QString::fromLatin1(m_listSplitter->saveState().toBase64()));
}

void MainWindow::recordSamples()
{
    if (m_settings.value(key::snapshot, QString()).isEmpty())
        makeSampleRecord();
}

std::string MainWindow::makeSampleRecord()
{
    const std::string record = makeSnapshot(toEnginePath(shippedSamplesFolder(m_programFolder)),
                                            toEnginePath(userSamplesFolder()), m_ansi);
    // Codes 1 to 255, one character each, as the record was scrambled.
    m_settings.save(key::snapshot, QString::fromLatin1(record.data(), qsizetype(record.size())));
    return record;
}

void MainWindow::loadSampleFiles()
{
    const std::string shipped = toEnginePath(shippedSamplesFolder(m_programFolder));
    const QString copies = userSamplesFolder();
    std::string snapshot = m_settings.value(key::snapshot, truthText(false)).toLatin1().toStdString();
    copyRecordedSamples(snapshot, shipped, toEnginePath(copies));
    // A record whose files are all gone (made by a program or for a home
    // folder since moved or removed) is made afresh from the files shipped now.
    if (!m_settings.value(key::snapshot, QString()).isEmpty() && namesOnlyMissingFiles(snapshot)) {
        snapshot = makeSampleRecord();
        copyRecordedSamples(snapshot, shipped, toEnginePath(copies));
    }
    std::vector<std::string> inList;
    inList.reserve(std::size_t(m_fileList->rowCount()));
    for (int row = 0; row < m_fileList->rowCount(); ++row)
        inList.push_back(m_fileList->path(row).toStdString());
    for (const std::string& path : samplesToLoad(snapshot, inList))
        m_fileList->addPath(FilePath::fromNative(path));

    if (m_ui.askYesNo(this, m_ui.applicationTitle(), QString::fromLatin1(openSamplesQuestion)))
        showFolder(FilePath::fromDisplay(copies + pathSeparator()));
}

void MainWindow::addInputs(const QList<FilePath>& paths) { m_fileList->addDropped(paths); }

void MainWindow::setPointer(Pointer pointer)
{
    m_pointer = pointer;
    switch (pointer) {
    case Pointer::Default: unsetCursor(); break;
    case Pointer::Hand: setCursor(m_handCursor); break;
    case Pointer::Hourglass: setCursor(Qt::WaitCursor); break;
    }
}

void MainWindow::beginJob()
{
    if (m_jobs++ == 0)
        setPointer(Pointer::Hourglass);
}

void MainWindow::endJob()
{
    if (m_jobs > 0 && --m_jobs == 0)
        setPointer(Pointer::Default);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && !isBusy()) {
        if (m_handTargets.contains(watched))
            setPointer(Pointer::Hand);
        else if (m_resetTargets.contains(watched))
            setPointer(Pointer::Default);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The checks write nothing: they just end.
    if (m_check->isRunning()) {
        m_quitAfterRun = true;
        m_check->stop();
    }
    // A split or a join stops when the user agrees, and the window goes once
    // it has ended: a split completes the part in hand and renames it into
    // place, a join writes nothing.
    const auto mayClose = [this](auto& run, const QString& question) {
        if (!run.isRunning())
            return true;
        if (!m_ui.askYesNo(this, m_ui.applicationTitle(), question))
            return false;
        if (!run.isRunning())
            return true;
        m_quitAfterRun = true;
        run.stop();
        return false;
    };
    if (!mayClose(*m_run, tr("A split is running. Stop it and quit?")) ||
        !mayClose(*m_join, tr("Parts are being joined. Stop and quit?"))) {
        event->ignore();
        return;
    }
    saveLayout();
    event->accept();
}

void MainWindow::store(const QString& key, const QString& value)
{
    try {
        m_settings.save(key, value);
    } catch (const std::exception& e) {
        if (!m_storeFailureShown) {
            m_storeFailureShown = true;
            m_ui.message(this, QString::fromStdString(e.what()));
        }
    }
}

void MainWindow::setOptionChecked(QRadioButton* option, bool checked)
{
    if (checked || !option->isChecked()) {
        option->setChecked(checked);
        return;
    }
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void MainWindow::splitModeSelected(int mode)
{
    showApplicableOptions();
    if (m_loading)
        return;
    switch (mode) {
    case LineBytes: store(key::splitRule, QStringLiteral("Bytes")); break;
    case IntoParts: store(key::splitRule, QStringLiteral("Parts")); break;
    case AtPattern: store(key::splitRule, QStringLiteral("Pattern")); break;
    case ByKey: store(key::splitRule, QStringLiteral("Key")); break;
    default:
        store(key::splitOption, QString::number(mode));
        // Only while an added rule was stored does the old key need its say back.
        if (!m_settings.value(key::splitRule, QString()).isEmpty())
            store(key::splitRule, QString());
        break;
    }
}

SplitRule MainWindow::chosenRule() const
{
    const std::pair<QRadioButton*, SplitRule> options[] = {
        {m_everyNLinesOption, SplitRule::EveryNLines}, {m_splitTextOption, SplitRule::AtText},
        {m_lineBytesOption, SplitRule::LineBytes},     {m_intoPartsOption, SplitRule::IntoParts},
        {m_patternOption, SplitRule::AtPattern}};
    for (const auto& [option, rule] : options)
        if (option->isChecked())
            return rule;
    if (m_keyOption->isChecked())
        return m_keySourceBox->currentIndex() == KeyOfField ? SplitRule::ByField : SplitRule::ByCapture;
    return SplitRule::AtBlankLines;
}

Choice MainWindow::choiceFromFields() const
{
    // A greyed-out control is not in effect, whatever it holds.
    const auto set = [](const QAbstractButton* control) { return control->isEnabled() && control->isChecked(); };
    Choice choice(chosenRule());
    choice.with(Option::Csv, set(m_csvCheck))
        .with(Option::Header, m_headerCheck->isChecked())
        .with(Option::Digits, m_digitsEdit->isEnabled())
        .with(Option::Start, m_startNumberEdit->isEnabled())
        .with(Option::Prefix, !m_prefixEdit->text().isEmpty())
        .with(Option::Compress, Compression(m_compressBox->currentData().toInt()) != Compression::None)
        .with(Option::Output, m_toFolderOption->isChecked())
        .with(Option::RelativeTo, set(m_keepSubfoldersCheck))
        .with(Option::Manifest, set(m_checksumListCheck));
    return choice;
}

QWidget* MainWindow::controlOf(Option option) const
{
    switch (option) {
    case Option::Csv: return m_csvCheck;
    case Option::Delimiter: return m_delimiterBox;
    case Option::Digits: return m_digitsEdit;
    case Option::Start: return m_startNumberEdit;
    case Option::Manifest: return m_checksumListCheck;
    case Option::Header: return m_headerCheck;
    case Option::Prefix: return m_prefixEdit;
    case Option::Compress: return m_compressBox;
    case Option::Output: return m_toFolderOption;
    case Option::RelativeTo: return m_keepSubfoldersCheck;
    default: return nullptr;  // no control here
    }
}

void MainWindow::showApplicableOptions()
{
    const Choice choice = choiceFromFields();
    const auto offer = [](std::initializer_list<QWidget*> controls, const std::optional<Refusal>& refusal) {
        const QString why = refusal ? QString::fromStdString(windowReason(*refusal)) : QString();
        for (QWidget* control : controls) {
            control->setEnabled(!refusal);
            control->setToolTip(why);
        }
    };
    // A control that cannot apply is greyed out and says why; the box it
    // held is kept for the next rule it goes with.
    const std::optional<Refusal> csv = refusalOf(Option::Csv, choice);
    offer({m_csvCheck}, csv);
    // Typing a delimiter ticks the CSV box, so it applies wherever the box can.
    offer({m_delimiterLabel, m_delimiterBox}, refusalOf(Option::Delimiter, Choice(choice).with(Option::Csv, !csv)));
    offer({m_digitsLabel, m_digitsEdit}, refusalOf(Option::Digits, choice));
    offer({m_startNumberLabel, m_startNumberEdit}, refusalOf(Option::Start, choice));
    offer({m_checksumListCheck}, refusalOf(Option::Manifest, choice));
    offer({m_keepSubfoldersCheck}, refusalOf(Option::RelativeTo, choice));
}

void MainWindow::selectSplitMode(QRadioButton* option, int mode)
{
    if (option->isChecked())
        splitModeSelected(mode);
    else
        option->setChecked(true);
}

void MainWindow::headerLinesEdited(const QString& text)
{
    if (!m_loading)
        m_headerCheck->setChecked(true);
    store(key::headerLines, text);
}

void MainWindow::showKeySource(int source)
{
    m_keyEdit->setPlaceholderText(source == KeyOfField ? tr("a field number, e.g. 3")
                                                       : tr("a regular expression, e.g. ^(\\d{4}-\\d\\d-\\d\\d)"));
    m_keyEdit->setText(m_keyTexts[source == KeyOfField ? KeyOfField : KeyOfPattern]);
}

void MainWindow::delimiterEdited(const QString& text)
{
    // The delimiter is the records' when CSV, and the fields' of a file per
    // field value either way: only then is it no sign of CSV.
    const bool keyFields = m_keyOption->isChecked() && m_keySourceBox->currentIndex() == KeyOfField;
    if (!m_loading && !keyFields)
        m_csvCheck->setChecked(true);
    store(key::fieldDelimiter, text);
}

void MainWindow::firstFileAdded(const FilePath& path)
{
    const QString extension = path.fileName().section(QLatin1Char('.'), -1).toLower();
    const bool tsv = extension == QLatin1String("tsv");
    m_csvCheck->setChecked(tsv || extension == QLatin1String("csv"));
    // A .csv file keeps the delimiter chosen before (a semicolon, say), but not a tab.
    if (tsv)
        m_delimiterBox->setEditText(QStringLiteral("tab"));
    else if (m_csvCheck->isChecked() && m_delimiterBox->currentText() == QLatin1String("tab"))
        m_delimiterBox->setEditText(QStringLiteral(","));
}

void MainWindow::saveOptionSelected()
{
    store(key::option4, truthText(m_toFolderOption->isChecked()));
    store(key::option5, truthText(m_besideInputOption->isChecked()));
    m_outputFolderBox->setEnabled(m_toFolderOption->isChecked());
    showApplicableOptions();
}

void MainWindow::outputOptionsToggled(bool shown)
{
    m_outputOptionsBox->setVisible(shown);
    m_outputOptionsButton->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    if (!m_loading)
        store(key::outputOptionsShown, truthText(shown));
}

void MainWindow::outputFolderEdited(const QString& text) { store(key::outputFolder, text); }

void MainWindow::addFilesClicked()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::addFiles));
    QList<FilePath> picked;
    trap.run(108, [&] {
        picked = m_ui.openFiles(
            this, tr("Add File(s) - Use Ctrl & Shift to select multiple files"),
            tr("Text Files (*.txt)|*.txt|HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*|") +
                tr("CSV Files (*.csv)|*.csv|Log Files (*.log)|*.log|") +
                tr("Compressed Files (*.gz;*.zst;*.xz;*.bz2)|*.gz;*.zst;*.xz;*.bz2|"));
    });
    if (picked.isEmpty())
        return;
    if (openFilesResultLength(picked) > openFilesResultLimit) {
        m_ui.message(this, tr("You've selected too many files to add.\r\r"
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

void MainWindow::addFolderClicked()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::addFolder));
    const QString answer =
        m_ui.promptText(this, m_ui.applicationTitle(),
                        tr("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all "
                           "doc files, etc.)"),
                        m_settings.value(key::extension, QStringLiteral("txt")));
    if (answer.isEmpty())
        return;
    trap.run(104, [&] { m_settings.save(key::extension, answer); });
    const QString chosen =
        m_ui.pickFolder(this, tr("Please select folder:"), m_settings.value(key::lastFolder, QString()));
    if (chosen.isEmpty())
        return;
    trap.run(112, [&] { m_settings.save(key::lastFolder, chosen); });
    // "log", ".log" and "*.log" are one answer. The scan runs on the list's
    // worker thread, behind any scan already running; its failures come
    // back tagged with their own statements, and its end ends the job.
    const QString extension = extensionOfAnswer(answer);
    beginJob();
    m_fileList->filler().addFolderTree(resolveShownPath(chosen), "*." + QFile::encodeName(extension),
                                       FillOrigin::Command);
}

void MainWindow::treeScanned(const FilePath& folder, const QByteArray& pattern, FillOrigin origin,
                             quint64 filesFound)
{
    if (origin != FillOrigin::Command)
        return;
    endJob();
    if (filesFound > 0)
        return;
    const QString extension = QFile::decodeName(pattern.mid(2));
    m_ui.message(this, extension == QLatin1String("*")
                           ? tr("No files in %1.").arg(folder.display())
                           : tr("No .%1 files in %2.").arg(extension, folder.display()));
}

void MainWindow::clearListClicked()
{
    if (!isBusy())
        m_fileList->clearRows();
}

void MainWindow::loadSamplesClicked()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::loadSamples));
    trap.run(100, [&] { loadSampleFiles(); });
}

void MainWindow::browseOutputClicked()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::browseOutput));
    const QString chosen =
        m_ui.pickFolder(this, tr("Please select folder:"), m_settings.value(key::lastFolderDot, QString()));
    if (chosen.isEmpty())
        return;
    trap.run(104, [&] { m_settings.save(key::lastFolderDot, chosen); });
    m_outputFolderEdit->setText(chosen.endsWith(pathSeparator()) ? chosen : chosen + pathSeparator());
}

bool MainWindow::isJoining() const { return m_join->isRunning(); }

void MainWindow::joinClicked()
{
    if (m_join->isRunning()) {
        m_join->stop();
        return;
    }
    if (isSplitting())
        return;
    const QList<FilePath> picked = m_ui.openFiles(this, tr("Join Parts - Choose a Checksum List"),
                                                  tr("Checksum Lists (*.sha256)|*.sha256|All Files (*.*)|*.*|"));
    if (picked.isEmpty())
        return;
    m_joinButton->setText(tr("Stop &Joining"));
    m_startButton->setEnabled(false);
    beginJob();
    m_join->start(picked.first());
}

void MainWindow::joinFinished(const JoinSummary& summary)
{
    m_joinButton->setText(tr("&Join Parts\u2026"));
    m_startButton->setEnabled(true);
    resetProgress();
    if (m_quitAfterRun) {  // the user chose to quit: nothing was written, nothing more is asked
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (summary.joined) {
        const QStringList buttons{tr("OK"), tr("Open Output Folder")};
        if (m_ui.askChoice(this, m_ui.applicationTitle(), summary.text, buttons, 0, 0) == 1)
            showFolder(summary.folder);
    } else if (!summary.text.isEmpty()) {
        m_ui.showMessage(this, m_ui.applicationTitle(), summary.text,
                         summary.warning ? DialogServices::Icon::Warning : DialogServices::Icon::None);
    }
}

void MainWindow::resetProgress()
{
    endJob();
    m_progressBar->setProgress(0);
    m_progressBar->setCaption(tr("Progress Bar"));
}

void MainWindow::startClicked()
{
    if (isSplitting()) {
        // The button became "Stop" under the pointer: the second click of a
        // double-click on "Start Splitting" is not a request to stop.
        if (m_sinceStart.isValid() && m_sinceStart.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
            return;
        stopRequested();
        return;
    }
    RunRequest request;
    if (!requestFromFields(request))
        return;
    // The checks look at every input on their own thread; what they find
    // comes back to checkFinished.
    m_startButton->setText(tr("&Stop"));
    m_joinButton->setEnabled(false);
    beginJob();
    m_sinceStart.start();
    m_check->check(request);
}

void MainWindow::stopRequested()
{
    if (m_check->isRunning())
        m_check->stop();
    if (m_run->isRunning())
        m_run->stop();
    if (m_join->isRunning())
        m_join->stop();
}

void MainWindow::planClicked()
{
    if (isSplitting())
        return;
    RunRequest request;
    if (!requestFromFields(request))
        return;
    auto* dialog = new PlanDialog(request, m_check->planHook(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

bool MainWindow::requestFromFields(RunRequest& request)
{
    if (m_fileList->rowCount() == 0) {
        m_ui.message(this, tr("Add files to list."));
        return false;
    }
    // Every value first, before anything on disk is looked at or made.
    const auto refuse = [this](const QString& reason, QWidget* field) {
        m_ui.message(this, reason);
        if (field) {
            if (!field->isVisible())
                m_outputOptionsButton->setChecked(true);
            field->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(field))
                edit->selectAll();
        }
        return false;
    };
    QWidget* ruleField = nullptr;
    if (const Reason problem = ruleFromFields(request.rule, ruleField))
        return refuse(QString::fromStdString(*problem), ruleField);
    QLineEdit* field = nullptr;
    if (const QString problem = namingFromFields(request.naming, field); !problem.isEmpty())
        return refuse(problem, field);
    // What the greyed-out controls leave: pairs of options the table refuses.
    if (const std::optional<Refusal> refusal = firstRefusal(choiceFromFields()))
        return refuse(QString::fromStdString(windowReason(*refusal)), controlOf(refusal->option));
    if (m_toFolderOption->isChecked()) {
        const QString folder = resolveOutputFolderText();
        if (folder.isEmpty())
            return refuse(tr("No output folder is given. Type one, or choose one with \"...\"."), m_outputFolderEdit);
        request.outputFolder = resolveShownPath(folder);
        request.keepSubfolders = m_keepSubfoldersCheck->isChecked() && m_keepSubfoldersCheck->isEnabled();
    }
    request.ansi = m_ansi;
    request.checksumList = m_checksumListCheck->isChecked() && m_checksumListCheck->isEnabled();
    const InputFileModel& files = m_fileList->files();
    request.inputs.reserve(files.rowCount());
    for (int row = 0; row < files.rowCount(); ++row)
        request.inputs.append({files.file(row).path, files.file(row).base});
    return true;
}

QString MainWindow::namingFromFields(PartNaming& naming, QLineEdit*& field) const
{
    const auto utf8 = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    // Greyed out, the numbers are not in effect (files named by key).
    field = m_digitsEdit;
    if (m_digitsEdit->isEnabled())
        if (const Reason problem = parseDigits(utf8(m_digitsEdit), naming.digits))
            return QString::fromStdString(*problem);
    field = m_startNumberEdit;
    if (m_startNumberEdit->isEnabled())
        if (const Reason problem = parseStart(utf8(m_startNumberEdit), naming.start))
            return QString::fromStdString(*problem);
    field = m_prefixEdit;
    if (!m_prefixEdit->text().isEmpty()) {
        if (const Reason problem = checkPrefix(utf8(m_prefixEdit)))
            return QString::fromStdString(*problem);
        if (m_fileList->rowCount() > 1)
            return tr("A name prefix names the parts of one file only: the %n files of the list would give parts of "
                      "the same names. Empty the prefix field, or split one file.",
                      nullptr, m_fileList->rowCount());
        naming.prefix = utf8(m_prefixEdit);
    }
    naming.compression = Compression(m_compressBox->currentData().toInt());
    field = nullptr;
    return QString();
}

QString MainWindow::resolveOutputFolderText()
{
    const QString typed = m_outputFolderEdit->text();
    const QString absolute = absoluteFolderText(typed, QDir::homePath());
    if (absolute != typed)
        m_outputFolderEdit->setText(absolute);
    return absolute;
}

void MainWindow::checkFinished(const RunFindings& findings)
{
    if (findings.stopped || m_quitAfterRun) {
        endRun();
        if (!m_quitAfterRun)
            m_ui.message(this, tr("Stopped.") + QStringLiteral("\n\n") +
                                   tr("The checks before the run were stopped; nothing was split."));
        return;
    }
    if (findings.folder == RunFindings::Folder::Unusable) {
        m_ui.message(this, findings.folderReason);
        endRun();
        return;
    }
    RunPlan plan = findings.plan;
    if (findings.refusedInputs > 0) {
        if (findings.refusedInputs == int(plan.inputs.size())) {
            m_ui.message(this, listed(findings.refused));
            endRun();
            return;
        }
        if (!m_ui.askYesNo(this, m_ui.applicationTitle(),
                           listed(findings.refused) + QStringLiteral("\n\n") + tr("Split the other file(s)?"))) {
            endRun();
            return;
        }
    }
    // The folder last: nothing is made before the user has seen the rest.
    if (!askAboutEarlierParts(findings, plan) ||
        (findings.folder == RunFindings::Folder::Missing && !makeOutputFolder(findings.outputFolder))) {
        endRun();
        return;
    }

    // The summary's button opens the folder of the run's first split input.
    const auto firstSplit = std::find_if(plan.inputs.cbegin(), plan.inputs.cend(),
                                         [](const RunInput& input) { return !input.planned.refusal; });
    m_runFolder = FilePath::fromNative(firstSplit->planned.outputFolder);
    m_run->start(std::move(plan));
}

bool MainWindow::makeOutputFolder(const FilePath& folder)
{
    if (!m_ui.askYesNo(this, m_ui.applicationTitle(),
                       tr("The folder %1 does not exist. Create it?").arg(folder.display()))) {
        m_ui.message(this, tr("Folder does not exist. Please select another folder."));
        return false;
    }
    if (const int err = makeFolders(folder.toStdString())) {
        m_ui.message(this, tr("The folder %1 cannot be created: %2.")
                               .arg(folder.display(), QString::fromLocal8Bit(errorText(err))));
        return false;
    }
    return true;
}

bool MainWindow::askAboutEarlierParts(const RunFindings& findings, RunPlan& plan)
{
    if (findings.earlierParts == 0)
        return true;
    const QStringList buttons{tr("Remove Them"), tr("Keep Them"), tr("Cancel")};
    const int answer = m_ui.askChoice(
        this, m_ui.applicationTitle(),
        tr("Parts of an earlier run are already there: %1 file(s) for %2 of the file(s) to split, such as %3.\n\n"
           "This run replaces the parts it writes again. Parts it does not write again would stay beside the "
           "new ones. Remove those after each file is split?")
            .arg(findings.earlierParts)
            .arg(findings.inputsWithEarlierParts)
            .arg(findings.earlierExample),
        buttons, 0, 2);
    if (answer == 2)
        return false;
    plan.removeStale = answer == 0;
    return true;
}

void MainWindow::endRun()
{
    m_startButton->setText(tr("&Start Splitting"));
    m_joinButton->setEnabled(true);
    resetProgress();
}

Reason MainWindow::ruleFromFields(Rule& rule, QWidget*& field) const
{
    const auto utf8 = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    Reason problem;
    field = nullptr;
    if (m_everyNLinesOption->isChecked()) {
        rule.kind = SplitRule::EveryNLines;
        problem = parseLineCount(utf8(m_lineCountEdit), rule.count);
        field = m_lineCountEdit;
    } else if (m_splitTextOption->isChecked()) {
        const QList<uint> codePoints = m_splitTextEdit->text().toUcs4();
        rule.kind = SplitRule::AtText;
        rule.text.assign(codePoints.begin(), codePoints.end());
        problem = checkSplitText(rule.text);
        field = m_splitTextEdit;
    } else if (m_lineBytesOption->isChecked()) {
        rule.kind = SplitRule::LineBytes;
        problem = parseSize(utf8(m_partSizeEdit), rule.count);
        field = m_partSizeEdit;
    } else if (m_intoPartsOption->isChecked()) {
        rule.kind = SplitRule::IntoParts;
        problem = parsePartCount(utf8(m_partCountEdit), rule.count);
        field = m_partCountEdit;
    } else if (m_patternOption->isChecked()) {
        rule.kind = SplitRule::AtPattern;
        rule.pattern = utf8(m_patternEdit);
        problem = checkPattern(rule.pattern);
        field = m_patternEdit;
    } else if (m_keyOption->isChecked()) {
        if (m_keySourceBox->currentIndex() == KeyOfField) {
            rule.kind = SplitRule::ByField;
            problem = parseKeyField(utf8(m_keyEdit), rule.keyField);
        } else {
            rule.kind = SplitRule::ByCapture;
            rule.pattern = utf8(m_keyEdit);
            problem = checkKeyPattern(rule.pattern);
        }
        field = m_keyEdit;
    } else {
        rule.kind = SplitRule::AtBlankLines;
    }
    if (!problem && m_headerCheck->isChecked()) {
        problem = parseHeaderLines(utf8(m_headerLinesEdit), rule.headerLines);
        field = m_headerLinesEdit;
    }
    // The delimiter is the CSV records' and a key field's.
    const bool csv = m_csvCheck->isChecked() && m_csvCheck->isEnabled();
    if (!problem && (csv || rule.kind == SplitRule::ByField)) {
        rule.csv = csv;
        problem = parseDelimiter(utf8(m_delimiterBox->lineEdit()), rule.delimiter);
        field = m_delimiterBox;
        if (!problem) {
            problem = checkRule(rule);  // a rule that cuts inside lines
            field = csv ? static_cast<QWidget*>(m_csvCheck) : m_delimiterBox;
        }
    }
    if (!problem)
        field = nullptr;
    return problem;
}

void MainWindow::runFinished(const RunSummary& summary)
{
    endRun();
    // The user chose to quit: the part in hand is complete, the window goes
    // without asking for anything more.
    if (m_quitAfterRun) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    const QStringList buttons{tr("OK"), tr("Open Output Folder")};
    if (m_ui.askChoice(this, m_ui.applicationTitle(), composeSummary(summary), buttons, 0, 0) == 1)
        showFolder(m_runFolder);
}

void MainWindow::showFolder(const FilePath& folder)
{
    if (!m_ui.showFolder(folder))
        m_ui.message(this, tr("The folder %1 could not be opened: no file manager answered.").arg(folder.display()));
}

void MainWindow::listChanged()
{
    const int rows = m_fileList->rowCount();
    m_rowCountLabel->setText(rows == 0 ? tr("No files in the list") : tr("%n file(s) in the list", nullptr, rows));
    // The preview shows a row of the list, or nothing.
    if (!m_previewedRow.isValid() && (m_previewList->topLevelItemCount() > 0 || !m_previewNote->isHidden())) {
        m_previewList->clear();
        setPreviewNote(QString());
    }
}

void MainWindow::rowsAdded(int first)
{
    // While nothing is previewed: the highlighted row, or the first new one,
    // which becomes highlighted (once, however many batches of a folder
    // tree follow it).
    if (m_previewedRow.isValid())
        return;
    QModelIndex current = m_fileList->currentIndex();
    if (!current.isValid()) {
        current = m_fileList->files().index(first);
        m_fileList->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    showPreview(current.row(), false);
}

void MainWindow::previewRow(int row)
{
    if (m_fileList->rowCount() == 0)
        return;
    beginJob();
    showPreview(row, true);
    endJob();
}

void MainWindow::showPreview(int row, bool reportFailures)
{
    m_previewList->clear();
    setPreviewNote(QString());
    m_previewedRow = QPersistentModelIndex();
    if (row < 0 || row >= m_fileList->rowCount())
        return;
    // A row that is not read is still the one the preview speaks of.
    m_previewedRow = QPersistentModelIndex(m_fileList->files().index(row));
    if (isListedFile(m_fileList->path(row)))
        loadPreview(row, reportFailures);
    else
        setPreviewNote(unlistedNote(m_fileList->path(row)));
}

void MainWindow::setPreviewNote(const QString& note)
{
    m_previewNote->setText(note);
    m_previewNote->setVisible(!note.isEmpty());
    m_previewList->setAccessibleDescription(note.isEmpty() ? previewDescription() : note);
}

void MainWindow::loadPreview(int row, bool reportFailures)
{
    const FilePath path = m_fileList->path(row);
    const PreviewText text = m_readPreview(path.toStdString(), previewLineLimit, m_ansi);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(qsizetype(text.lines.size()));
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        QString shown = QString::fromStdString(text.lines[i]);
        if (text.cut[i])
            shown += cutMark;
        rows.append(new QTreeWidgetItem(QStringList{shown}));
    }
    m_previewList->addTopLevelItems(rows);
    m_previewList->scrollToTop();
    m_previewList->horizontalScrollBar()->setValue(0);
    if (text.failure != PreviewText::Failure::Open)
        m_fileList->files().setFormat(row, text.format);
    struct stat st {};
    if (::stat(path.native().constData(), &st) == 0)
        m_fileList->files().setSize(row, std::uint64_t(st.st_size));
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
    showErrorReport(m_ui, this, description, QString::fromLatin1(procedure::preview),
                    text.failure == PreviewText::Failure::Open ? 104 : 114);
}

}  // namespace lattisaw
