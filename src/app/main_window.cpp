#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/error_report.h"
#include "app/progress_bar.h"
#include "app/startup_helpers.h"
#include "app/dialog_services.h"
#include "filelist/file_list.h"
#include "filelist/list_filler.h"
#include "samples/sample_files.h"
#include "split/paths.h"
#include "split/preview.h"

namespace lattisaw {

namespace {

const QString productName = QStringLiteral("Lattisaw");
const QString idleCaption = QStringLiteral("Progress Bar");
const QString startCaption = QStringLiteral("Start Splitting");
const QString stopCaption = QStringLiteral("Stop");
constexpr int previewLineLimit = 99;
const QString extensionPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");
/// The most characters the platform's open-files dialog could hand back.
constexpr qsizetype openFilesResultLimit = 30000;

QPushButton* makeButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    QFont font = button->font();
    font.setPointSizeF(11.25);
    button->setFont(font);
    return button;
}

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

/// The characters the open-files dialog's one result text would need: the
/// folder and each name, each with a terminating NUL, and a final NUL.
qsizetype openFilesResultLength(const QStringList& paths)
{
    const std::string first = toEnginePath(paths.first());
    qsizetype length = fromEngineText(folderOfInput(first)).size() + 2;
    for (const QString& path : paths)
        length += fromEngineText(fileNamePart(toEnginePath(path))).size() + 1;
    return length;
}

}  // namespace

MainWindow::MainWindow(DialogServices& ui, const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), m_ui(ui), m_programFolder(programFolder), m_ansi(AnsiCharset::fromLocale())
{
    buildControls();
    setUpTabOrder();
    m_run = std::make_unique<SplitRun>(*m_fileList, *m_progressBar, m_ui, this);
    connectHandlers();
    startUp();
}

MainWindow::~MainWindow() = default;

int MainWindow::twips(int length) const { return qRound(length / 15.0 * logicalDpiX() / 96.0); }

void MainWindow::buildControls()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    font.setBold(true);
    setFont(font);

    auto* central = named(new QWidget(this), "centralWidget");
    setCentralWidget(central);

    // Left: the input-file list, its four buttons, the preview.
    m_fileList = named(new FileList(central), "fileList");
    m_addFilesButton = makeButton(QStringLiteral("Add Text File(s)"), "addFilesButton", central);
    m_addFolderButton = makeButton(QStringLiteral("Add All Text File(s) In Folder"), "addFolderButton", central);
    m_clearListButton = makeButton(QStringLiteral("Clear List"), "clearListButton", central);
    m_loadSamplesButton = makeButton(QStringLiteral("Load Sample/Example Files"), "loadSamplesButton", central);
    m_previewList = named(new QTreeWidget(central), "previewList");
    m_previewList->setColumnCount(1);
    m_previewList->setRootIsDecorated(false);
    m_previewList->setUniformRowHeights(true);
    m_previewList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewList->header()->setStretchLastSection(false);

    const int buttonHeight = twips(405);
    for (QPushButton* b : {m_addFilesButton, m_addFolderButton, m_clearListButton, m_loadSamplesButton})
        b->setFixedHeight(buttonHeight);
    m_fileList->setMinimumHeight(twips(2535));
    m_previewList->setFixedHeight(twips(1510));

    auto* buttonGrid = new QGridLayout;
    buttonGrid->setHorizontalSpacing(twips(120));
    buttonGrid->setVerticalSpacing(twips(105));
    buttonGrid->addWidget(m_addFilesButton, 0, 0);
    buttonGrid->addWidget(m_addFolderButton, 0, 1);
    buttonGrid->addWidget(m_clearListButton, 1, 0);
    buttonGrid->addWidget(m_loadSamplesButton, 1, 1);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addSpacing(twips(60));
    left->addWidget(m_fileList, 1);
    left->addSpacing(twips(95));
    left->addLayout(buttonGrid);
    left->addSpacing(twips(100));
    left->addWidget(m_previewList);

    // Right: the split options.
    m_splitOptionsBox = named(new QGroupBox(QStringLiteral("Split Options"), central), "splitOptionsBox");
    m_everyNLinesOption = named(new QRadioButton(QStringLiteral("Split every n lines (where n is a number):"),
                                                 m_splitOptionsBox), "everyNLinesOption");
    m_lineCountEdit = named(new QLineEdit(QStringLiteral("Text1"), m_splitOptionsBox), "lineCountEdit");
    m_splitTextOption = named(new QRadioButton(QStringLiteral("Split at every occurrence of this or these characters"),
                                               m_splitOptionsBox), "splitTextOption");
    m_splitTextEdit = named(new QLineEdit(QStringLiteral("Text2"), m_splitOptionsBox), "splitTextEdit");
    m_blankLineOption = named(new QRadioButton(QStringLiteral("Split at every blank line"), m_splitOptionsBox),
                              "blankLineOption");
    m_lineBytesOption = named(new QRadioButton(QStringLiteral("Every n bytes, whole lines"), m_splitOptionsBox),
                              "lineBytesOption");
    m_partSizeEdit = named(new QLineEdit(m_splitOptionsBox), "partSizeEdit");
    m_partSizeEdit->setPlaceholderText(QStringLiteral("a size, e.g. 500K, 10M or 1G"));
    m_intoPartsOption = named(new QRadioButton(QStringLiteral("Into n parts"), m_splitOptionsBox), "intoPartsOption");
    m_partCountEdit = named(new QLineEdit(m_splitOptionsBox), "partCountEdit");
    m_patternOption = named(new QRadioButton(QStringLiteral("New part at each line matching"), m_splitOptionsBox),
                            "patternOption");
    m_patternEdit = named(new QLineEdit(m_splitOptionsBox), "patternEdit");
    m_patternEdit->setPlaceholderText(QStringLiteral("a regular expression, e.g. ^Chapter"));
    m_headerCheck = named(new QCheckBox(QStringLiteral("Repeat the first n line(s) in every part"), m_splitOptionsBox),
                          "headerCheck");
    m_headerLinesEdit = named(new QLineEdit(m_splitOptionsBox), "headerLinesEdit");
    m_everyNLinesOption->setChecked(true);

    const auto indented = [this](QWidget* w, int height) {
        w->setFixedHeight(height);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(twips(240), 0, 0, 0);
        row->addWidget(w);
        return row;
    };
    // The first three rules as they always stood, the added ones below them
    // in the same style, and the header option last.
    auto* splitLayout = new QVBoxLayout(m_splitOptionsBox);
    splitLayout->setContentsMargins(twips(240), twips(60), twips(240), twips(60));
    splitLayout->setSpacing(twips(45));
    splitLayout->addWidget(m_everyNLinesOption);
    splitLayout->addLayout(indented(m_lineCountEdit, twips(390)));
    splitLayout->addWidget(m_splitTextOption);
    splitLayout->addLayout(indented(m_splitTextEdit, twips(390)));
    splitLayout->addWidget(m_blankLineOption);
    splitLayout->addWidget(m_lineBytesOption);
    splitLayout->addLayout(indented(m_partSizeEdit, twips(390)));
    splitLayout->addWidget(m_intoPartsOption);
    splitLayout->addLayout(indented(m_partCountEdit, twips(390)));
    splitLayout->addWidget(m_patternOption);
    splitLayout->addLayout(indented(m_patternEdit, twips(390)));
    auto* headerRow = new QHBoxLayout;
    headerRow->addWidget(m_headerCheck);
    m_headerLinesEdit->setFixedSize(twips(1200), twips(390));
    headerRow->addWidget(m_headerLinesEdit);
    headerRow->addStretch(1);
    splitLayout->addLayout(headerRow);

    // Right: where the parts go.
    m_saveOptionsBox = named(new QGroupBox(QStringLiteral("Save Option"), central), "saveOptionsBox");
    m_toFolderOption = named(new QRadioButton(QStringLiteral("Save results to this folder:"), m_saveOptionsBox),
                             "toFolderOption");
    m_besideInputOption = named(new QRadioButton(QStringLiteral("Save results in folder of original file"),
                                                 m_saveOptionsBox), "besideInputOption");
    m_outputFolderBox = named(new QGroupBox(m_saveOptionsBox), "outputFolderBox");
    m_outputFolderEdit = named(new QLineEdit(m_outputFolderBox), "outputFolderEdit");
    m_browseOutputButton = makeButton(QStringLiteral("..."), "browseOutputButton", m_outputFolderBox);
    m_toFolderOption->setChecked(true);
    m_saveOptionsBox->setFixedHeight(twips(1815));
    m_outputFolderBox->setFixedSize(twips(6840), twips(810));
    m_outputFolderEdit->setFixedHeight(twips(345));
    m_browseOutputButton->setFixedSize(twips(600), twips(345));

    auto* folderRow = new QHBoxLayout(m_outputFolderBox);
    folderRow->setContentsMargins(twips(240), twips(120), twips(240), twips(120));
    folderRow->setSpacing(twips(90));
    folderRow->addWidget(m_outputFolderEdit, 1);
    folderRow->addWidget(m_browseOutputButton);

    auto* saveLayout = new QVBoxLayout(m_saveOptionsBox);
    saveLayout->setContentsMargins(twips(240), 0, twips(240), twips(60));
    saveLayout->setSpacing(0);
    saveLayout->addWidget(m_toFolderOption);
    auto* folderIndent = new QHBoxLayout;
    folderIndent->setContentsMargins(twips(240), 0, 0, 0);
    folderIndent->addWidget(m_outputFolderBox);
    folderIndent->addStretch(1);
    saveLayout->addLayout(folderIndent);
    saveLayout->addStretch(1);
    saveLayout->addWidget(m_besideInputOption);

    m_startButton = makeButton(startCaption, "startButton", central);
    m_startButton->setFixedHeight(buttonHeight);
    m_progressBar = named(new CaptionedProgressBar(central), "progressBar");
    m_progressBar->setFixedHeight(buttonHeight);
    m_progressBar->setCaption(idleCaption);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(m_splitOptionsBox);
    right->addSpacing(twips(60));
    right->addWidget(m_saveOptionsBox);
    right->addSpacing(twips(120));
    right->addWidget(m_startButton);
    right->addSpacing(twips(120));
    right->addWidget(m_progressBar);
    right->addStretch(1);

    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(twips(120), twips(60), twips(120), twips(110));
    columns->setSpacing(twips(120));
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    resize(twips(15960), twips(5385));

    // The pointer: a hand over the push buttons, the arrow again over the
    // window's background, the frames, the file list, the preview, the split
    // options and their two boxes; over the save options, the folder box and
    // the bar it stays as it was.
    const QList<QWidget*> handTargets{m_addFilesButton,   m_startButton,      m_addFolderButton,
                                      m_clearListButton,  m_loadSamplesButton, m_browseOutputButton};
    const QList<QWidget*> resetTargets{central,           m_splitOptionsBox,   m_outputFolderBox,
                                       m_saveOptionsBox,  m_previewList->viewport(), m_everyNLinesOption,
                                       m_splitTextOption, m_blankLineOption,   m_lineCountEdit,
                                       m_splitTextEdit,   m_fileList->viewport(), m_lineBytesOption,
                                       m_partSizeEdit,    m_intoPartsOption,   m_partCountEdit,
                                       m_patternOption,   m_patternEdit,       m_headerCheck,
                                       m_headerLinesEdit};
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

void MainWindow::setUpTabOrder()
{
    const QList<QWidget*> order{m_fileList,        m_addFilesButton,    m_addFolderButton,   m_clearListButton,
                                m_loadSamplesButton, m_previewList,     m_everyNLinesOption, m_lineCountEdit,
                                m_splitTextOption, m_splitTextEdit,     m_blankLineOption,   m_lineBytesOption,
                                m_partSizeEdit,    m_intoPartsOption,   m_partCountEdit,     m_patternOption,
                                m_patternEdit,     m_headerCheck,       m_headerLinesEdit,   m_startButton,
                                m_besideInputOption, m_toFolderOption,  m_outputFolderEdit,  m_browseOutputButton};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void MainWindow::connectHandlers()
{
    m_fileList->setBusyCheck([this] { return isBusy(); });
    connect(m_fileList, &QAbstractItemView::clicked, this, &MainWindow::previewSelectedRow);

    const auto onSelected = [this](QRadioButton* option, auto handler) {
        connect(option, &QRadioButton::toggled, this, [handler](bool on) {
            if (on)
                handler();
        });
    };
    onSelected(m_everyNLinesOption, [this] { splitModeSelected(1); });
    onSelected(m_splitTextOption, [this] { splitModeSelected(2); });
    onSelected(m_blankLineOption, [this] { splitModeSelected(3); });
    onSelected(m_lineBytesOption, [this] { splitModeSelected(LineBytes); });
    onSelected(m_intoPartsOption, [this] { splitModeSelected(IntoParts); });
    onSelected(m_patternOption, [this] { splitModeSelected(AtPattern); });
    onSelected(m_toFolderOption, [this] { saveOptionSelected(); });
    onSelected(m_besideInputOption, [this] { saveOptionSelected(); });

    connect(m_lineCountEdit, &QLineEdit::textChanged, this, &MainWindow::lineCountEdited);
    connect(m_splitTextEdit, &QLineEdit::textChanged, this, &MainWindow::splitTextEdited);
    connect(m_outputFolderEdit, &QLineEdit::textChanged, this, &MainWindow::outputFolderEdited);
    connect(m_partSizeEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        ruleFieldEdited(m_lineBytesOption, LineBytes, key::partSize, text);
    });
    connect(m_partCountEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        ruleFieldEdited(m_intoPartsOption, IntoParts, key::numberOfParts, text);
    });
    connect(m_patternEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        ruleFieldEdited(m_patternOption, AtPattern, key::linePattern, text);
    });
    connect(m_headerCheck, &QCheckBox::toggled, this,
            [this](bool on) { store(key::repeatHeader, truthText(on)); });
    connect(m_headerLinesEdit, &QLineEdit::textChanged, this, &MainWindow::headerLinesEdited);

    connect(m_addFilesButton, &QPushButton::clicked, this, &MainWindow::addFilesClicked);
    connect(m_addFolderButton, &QPushButton::clicked, this, &MainWindow::addFolderClicked);
    connect(m_clearListButton, &QPushButton::clicked, this, &MainWindow::clearListClicked);
    connect(m_loadSamplesButton, &QPushButton::clicked, this, &MainWindow::loadSamplesClicked);
    connect(m_browseOutputButton, &QPushButton::clicked, this, &MainWindow::browseOutputClicked);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::startClicked);
    connect(m_run.get(), &SplitRun::finished, this, &MainWindow::runFinished);

    ListFiller& filler = m_fileList->filler();
    connect(&filler, &ListFiller::busyChanged, this, &MainWindow::scanningChanged);
    connect(&filler, &ListFiller::failed, this, [this](const QString& description, const QString& tag, int statement) {
        showErrorReport(m_ui, this, description, tag, statement);
    });
}

void MainWindow::startUp()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::startUp));
    trap.run(100, [&] { m_loading = true; });
    trap.run(102, [&] { applySkin(this, m_programFolder); });
    const QString handPath = m_programFolder + QStringLiteral("/HAND-M.CUR");
    if (trap.test(104, [&] { return fileExists(handPath); })) {
        trap.run(106, [&] {
            const QPixmap image(handPath);
            if (image.isNull())
                throw Failure(QStringLiteral("%1: not a pointer image.").arg(QDir::toNativeSeparators(handPath)));
            m_handCursor = QCursor(image);
        });
    }
    trap.run(106, [&] { recordSamples(); });
    trap.run(124, [&] { recordSamples(); });
    trap.run(126, [&] {
        setWindowTitle(productName);
        setWindowIcon(QApplication::windowIcon());
        m_ui.setApplicationTitle(applicationTitle(productName));
    });
    trap.run(128, [&] { m_fileList->setHeaderLabel(QStringLiteral("Text File(s)")); });
    trap.run(130, [&] { m_fileList->setColumnWidth(0, twips(7000)); });
    trap.run(132, [&] {
        m_previewList->setHeaderLabel(
            QStringLiteral("Preview (Click on added file above. This is how the file appears to this software.)"));
    });
    trap.run(134, [&] { m_previewList->setColumnWidth(0, twips(7050)); });
    // The added rules' fields come first: the lines and characters boxes
    // below still select their modes in passing, as they always did.
    trap.run(134, [&] {
        m_partSizeEdit->setText(m_settings.value(key::partSize, QStringLiteral("1M")));
        m_partCountEdit->setText(m_settings.value(key::numberOfParts, QStringLiteral("2")));
        m_patternEdit->setText(m_settings.value(key::linePattern, QStringLiteral("^#")));
        m_headerLinesEdit->setText(m_settings.value(key::headerLines, QStringLiteral("1")));
        m_headerCheck->setChecked(parseTruth(m_settings.value(key::repeatHeader, truthText(false))));
    });
    trap.run(136, [&] { m_lineCountEdit->setText(m_settings.value(key::numberOfLines, QStringLiteral("3"))); });
    trap.run(138, [&] { m_splitTextEdit->setText(m_settings.value(key::everyXCharacter, QStringLiteral(","))); });
    trap.run(140, [&] {
        const QString desktop = desktopFolder();
        m_outputFolderEdit->setText(m_settings.value(key::outputFolder, desktop));
    });
    QString mode;
    if (trap.test(142, [&] {
            mode = m_settings.value(key::splitOption, QStringLiteral("1"));
            return mode == QLatin1String("1");
        }))
        trap.run(144, [&] { m_everyNLinesOption->setChecked(true); });
    else if (trap.test(144, [&] { return mode == QLatin1String("2"); }))
        trap.run(146, [&] { m_splitTextOption->setChecked(true); });
    else if (trap.test(146, [&] { return mode == QLatin1String("3"); }))
        trap.run(148, [&] { m_blankLineOption->setChecked(true); });
    trap.run(148, [&] {
        const QString rule = m_settings.value(key::splitRule, QString());
        if (rule == QLatin1String("Bytes"))
            m_lineBytesOption->setChecked(true);
        else if (rule == QLatin1String("Parts"))
            m_intoPartsOption->setChecked(true);
        else if (rule == QLatin1String("Pattern"))
            m_patternOption->setChecked(true);
    });
    trap.run(150, [&] {
        setOptionChecked(m_toFolderOption, parseTruth(m_settings.value(key::option4, QStringLiteral("1"))));
    });
    trap.run(152, [&] {
        setOptionChecked(m_besideInputOption, parseTruth(m_settings.value(key::option5, QStringLiteral("0"))));
    });
    if (trap.test(154, [&] { return m_toFolderOption->isChecked(); }))
        trap.run(156, [&] { m_outputFolderBox->setEnabled(true); });
    else
        trap.run(158, [&] { m_outputFolderBox->setEnabled(false); });
    trap.run(160, [&] { m_loading = false; });
}

void MainWindow::recordSamples()
{
    if (!m_settings.value(key::snapshot, QString()).isEmpty())
        return;
    const std::string record = makeSnapshot(toEnginePath(m_programFolder), m_ansi);
    // Codes 1 to 255, one character each, as the record was scrambled.
    m_settings.save(key::snapshot, QString::fromLatin1(record.data(), qsizetype(record.size())));
}

void MainWindow::loadSampleFiles()
{
    const QByteArray snapshot = m_settings.value(key::snapshot, truthText(false)).toLatin1();
    std::vector<std::string> listed;
    listed.reserve(std::size_t(m_fileList->rowCount()));
    for (int row = 0; row < m_fileList->rowCount(); ++row)
        listed.push_back(toEnginePath(m_fileList->rowText(row)));
    for (const std::string& path : samplesToLoad(snapshot.toStdString(), listed))
        m_fileList->addRow(fromEngineText(path));

    if (m_ui.askYesNo(this, m_ui.applicationTitle(), QString::fromLatin1(openSamplesQuestion)))
        m_ui.openFolder(fromEngineText(samplesFolder(toEnginePath(m_programFolder))) + pathSeparator());
}

MainWindow::Pointer MainWindow::pointerAfterWork() const
{
    return isSplitting() || m_fileList->filler().isBusy() ? Pointer::Hourglass : Pointer::Default;
}

void MainWindow::setPointer(Pointer pointer)
{
    m_pointer = pointer;
    switch (pointer) {
    case Pointer::Default: unsetCursor(); break;
    case Pointer::Hand: setCursor(m_handCursor); break;
    case Pointer::Hourglass: setCursor(Qt::WaitCursor); break;
    }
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
    if (m_loading)
        return;
    switch (mode) {
    case LineBytes: store(key::splitRule, QStringLiteral("Bytes")); break;
    case IntoParts: store(key::splitRule, QStringLiteral("Parts")); break;
    case AtPattern: store(key::splitRule, QStringLiteral("Pattern")); break;
    default:
        store(key::splitOption, QString::number(mode));
        // Only while an added rule was stored does the old key need its say back.
        if (!m_settings.value(key::splitRule, QString()).isEmpty())
            store(key::splitRule, QString());
        break;
    }
}

void MainWindow::ruleFieldEdited(QRadioButton* option, int mode, const QString& key, const QString& text)
{
    selectSplitMode(option, mode);
    store(key, text);
}

void MainWindow::headerLinesEdited(const QString& text)
{
    if (!m_loading)
        m_headerCheck->setChecked(true);
    store(key::headerLines, text);
}

void MainWindow::selectSplitMode(QRadioButton* option, int mode)
{
    if (option->isChecked())
        splitModeSelected(mode);
    else
        option->setChecked(true);
}

void MainWindow::saveOptionSelected()
{
    store(key::option4, truthText(m_toFolderOption->isChecked()));
    store(key::option5, truthText(m_besideInputOption->isChecked()));
    m_outputFolderBox->setEnabled(m_toFolderOption->isChecked());
}

void MainWindow::lineCountEdited(const QString& text)
{
    selectSplitMode(m_everyNLinesOption, 1);
    store(key::numberOfLines, text);
}

void MainWindow::splitTextEdited(const QString& text)
{
    selectSplitMode(m_splitTextOption, 2);
    store(key::everyXCharacter, text);
}

void MainWindow::outputFolderEdited(const QString& text) { store(key::outputFolder, text); }

void MainWindow::addFilesClicked()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::addFiles));
    QStringList picked;
    trap.run(108, [&] {
        picked = m_ui.openFiles(
            this, QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files"),
            QStringLiteral("Text Files (*.txt)|*.txt|HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*|"));
    });
    if (picked.isEmpty())
        return;
    if (openFilesResultLength(picked) > openFilesResultLimit) {
        m_ui.message(this, QStringLiteral("You've selected too many files to add.\r\r"
                                          "Please try adding via the \"Add All\" button."));
        return;
    }
    if (picked.size() == 1) {
        trap.run(118, [&] { m_fileList->addRow(picked.first()); });
        return;
    }
    for (const QString& path : picked) {
        trap.run(130, [&] {
            // The dialog's paths share one folder; joining folder and name
            // can double the separator after a root folder.
            m_fileList->addRow(fromEngineText(collapseSeparators(toEnginePath(path))));
        });
    }
}

void MainWindow::addFolderClicked()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::addFolder));
    QString answer;
    trap.run(100, [&] {
        answer = m_ui.promptText(this, m_ui.applicationTitle(), extensionPrompt,
                                 m_settings.value(key::extension, QStringLiteral("txt")));
    });
    if (trap.test(102, [&] { return answer.isEmpty(); }))
        return;
    trap.run(104, [&] { m_settings.save(key::extension, answer); });
    QString chosen;
    trap.run(106, [&] {
        chosen = m_ui.pickFolder(this, QStringLiteral("Please select folder:"),
                                 m_settings.value(key::lastFolder, QString()));
    });
    if (trap.test(108, [&] { return chosen.isEmpty(); }))
        return;
    QString folder;
    trap.run(110, [&] { folder = chosen; });
    trap.run(112, [&] { m_settings.save(key::lastFolder, folder); });
    trap.run(114, [&] { setPointer(Pointer::Hourglass); });
    // The scan runs on the list's worker thread, behind any scan already
    // running; its failures come back tagged with their own statements, and
    // its end resets the pointer (136, scanningChanged).
    trap.run(116, [&] {
        const std::string pattern = patternForExtension(toEnginePath(answer));
        m_fileList->filler().addFolderTree(folder, QByteArray::fromStdString(pattern));
    });
    if (!m_fileList->filler().isBusy())
        trap.run(136, [&] { setPointer(pointerAfterWork()); });
}

void MainWindow::scanningChanged(bool scanning)
{
    if (scanning) {
        setPointer(Pointer::Hourglass);
        return;
    }
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::addFolder));
    trap.run(136, [&] { setPointer(pointerAfterWork()); });
}

void MainWindow::clearListClicked()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::clearList));
    trap.run(100, [&] {
        if (!isBusy())
            m_fileList->removeAllRows();
    });
}

void MainWindow::loadSamplesClicked()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::loadSamples));
    trap.run(100, [&] { loadSampleFiles(); });
}

void MainWindow::browseOutputClicked()
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::browseOutput));
    QString chosen;
    trap.run(100, [&] {
        const QString remembered = m_settings.value(key::lastFolderDot, QString());
        chosen = m_ui.pickFolder(this, QStringLiteral("Please select folder:"), remembered);
    });
    if (trap.test(102, [&] { return chosen.isEmpty(); }))
        return;
    trap.run(104, [&] { m_settings.save(key::lastFolderDot, chosen); });
    if (trap.test(106, [&] { return !chosen.endsWith(pathSeparator()); }))
        trap.run(108, [&] { m_outputFolderEdit->setText(chosen + pathSeparator()); });
    else
        trap.run(110, [&] { m_outputFolderEdit->setText(chosen); });
}

void MainWindow::startClicked()
{
    if (m_run->isRunning()) {
        m_run->stop();
        return;
    }
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::startSplitting));
    if (trap.test(100, [&] { return m_fileList->rowCount() == 0; })) {
        trap.run(160, [&] { m_ui.message(this, QStringLiteral("Add files to list.")); });
        return;
    }
    const QString folder = m_outputFolderEdit->text();
    if (trap.test(102, [&] { return m_toFolderOption->isChecked() && !folderExists(toEnginePath(folder)); })) {
        trap.run(158, [&] { m_ui.message(this, QStringLiteral("Folder does not exist. Please select another folder.")); });
        return;
    }

    RunPlan plan;
    plan.ansi = m_ansi;
    plan.toFolder = m_toFolderOption->isChecked();
    plan.outputFolder = folder;
    if (m_everyNLinesOption->isChecked()) {
        const auto lines = toLineCount(m_lineCountEdit->text());
        if (!lines || *lines < 1) {
            m_ui.message(this, QStringLiteral("Enter a whole number of lines greater than 0."));
            return;
        }
        plan.rule.kind = SplitRule::EveryNLines;
        plan.rule.count = static_cast<std::uint64_t>(*lines);
    }
    QLineEdit* field = nullptr;
    if (const Reason problem = ruleFromFields(plan.rule, field)) {
        m_ui.message(this, QString::fromStdString(*problem));
        if (field) {
            field->setFocus();
            field->selectAll();
        }
        return;
    }

    m_startButton->setText(stopCaption);
    setPointer(Pointer::Hourglass);
    m_run->start(plan);
}

Reason MainWindow::ruleFromFields(Rule& rule, QLineEdit*& field) const
{
    const auto utf8 = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    Reason problem;
    field = nullptr;
    if (m_everyNLinesOption->isChecked()) {
        rule.kind = SplitRule::EveryNLines;  // the count is read by the caller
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
    } else {
        rule.kind = SplitRule::AtBlankLines;
    }
    if (!problem && m_headerCheck->isChecked()) {
        problem = parseHeaderLines(utf8(m_headerLinesEdit), rule.headerLines);
        field = m_headerLinesEdit;
    }
    if (!problem)
        field = nullptr;
    return problem;
}

void MainWindow::runFinished(SplitRun::Outcome outcome, int failed, int total)
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::startSplitting));
    m_startButton->setText(startCaption);
    trap.run(150, [&] { setPointer(pointerAfterWork()); });
    trap.run(152, [&] { m_progressBar->setProgress(0); });
    trap.run(154, [&] { m_progressBar->setCaption(idleCaption); });
    trap.run(156, [&] {
        if (outcome == SplitRun::Outcome::Stopped)
            m_ui.message(this, QStringLiteral("Stopped."));
        else if (failed == 0)
            m_ui.message(this, QStringLiteral("Done."));
        else
            m_ui.message(this, QStringLiteral("Done. %1 of %2 file(s) could not be split.").arg(failed).arg(total));
    });
}

void MainWindow::previewSelectedRow()
{
    if (m_fileList->rowCount() == 0)
        return;
    // A preview during a split keeps the hourglass of the split.
    const Pointer before = m_pointer;
    setPointer(Pointer::Hourglass);
    m_previewList->clear();
    const int row = m_fileList->selectedRow();
    if (row >= 0) {
        const QString path = m_fileList->rowText(row);
        if (isListedFile(path))
            loadPreview(path);
    }
    setPointer(before == Pointer::Hourglass ? Pointer::Hourglass : Pointer::Default);
}

void MainWindow::loadPreview(const QString& path)
{
    ErrorTrap trap(m_ui, this, QString::fromLatin1(procedure::preview));
    std::vector<std::string> lines;
    if (!trap.run(104, [&] { lines = readPreviewLines(toEnginePath(path), previewLineLimit, m_ansi); }))
        return;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        rows.append(new QTreeWidgetItem(QStringList{QString::fromStdString(line)}));
    m_previewList->addTopLevelItems(rows);
}

}  // namespace lattisaw
