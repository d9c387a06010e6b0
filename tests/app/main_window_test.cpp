// SPDX-License-Identifier: GPL-3.0-or-later
// The window: start-up, stored choices, the output folder, the list
// commands and the preview.
#include <QtTest>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "app/error_report.h"
#include "app/progress_bar.h"
#include "app/startup_helpers.h"
#include "filelist/file_list.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QTranslator>

#include <clocale>
#include <string>

using namespace lattisaw;
using lattisaw::test::rowTexts;
using lattisaw::test::shownText;
using lattisaw::test::WindowFixture;

class MainWindowTest : public QObject {
    Q_OBJECT
    /// The window's languages, one row each.
    void languages_data();

private slots:
    void firstStartShowsDefaults_data();
    void firstStartShowsDefaults();
    void startRestoresStoredChoices_data();
    void startRestoresStoredChoices();
    void tabOrderFollowsTheLayout();
    // The three tests that run once per language share one table through these inline _data slots.
    // languages_data itself is declared outside the slots section, so Qt Test never runs it as a
    // test of its own.
    void everyButtonAndOptionHasItsOwnMnemonic_data() { languages_data(); }
    void everyButtonAndOptionHasItsOwnMnemonic();
    void windowFitsASmallScreen_data() { languages_data(); }
    void windowFitsASmallScreen();
    void listsFieldsAndBarHaveAccessibleNames();
    void aTabDelimiterInTheWindowsLanguage_data() { languages_data(); }
    void aTabDelimiterInTheWindowsLanguage();
    void refusedValueIsExplainedInTheWindowsLanguage_data();
    void refusedValueIsExplainedInTheWindowsLanguage();
    void geometryAndSplitterSurviveARestart();
    void unwritableStoreGivesOneMessage();
    void pointerImage_data();
    void pointerImage();
    void typingSelectsTheBoxMode_data();
    void typingSelectsTheBoxMode();
    void saveOptionsStoreBothKeys();
    void restartRestoresEveryChoice();
    void browseForOutputFolder_data();
    void browseForOutputFolder();
    void addFiles_data();
    void addFiles();
    void previewLeavesWithItsFile_data();
    void previewLeavesWithItsFile();
    void rowCountAndUndo();
    void pointerFollowsTheMouse();
    void preview_data();
    void preview();
    void previewOfAnotherRowReplacesIt();
    void previewFollowsTheKeyboardAndOpensAtTheTop();
    void previewMarksRowsCutAtTheLimit();
    void previewFailures_data();
    void previewFailures();
    void previewOfUnreadableFileIsReportedOnce();
};

namespace {
/// The window in another language while it lives: its translation installed.
class Language {
public:
    // An empty path keeps the untranslated English texts and installs nothing. A .qm file that
    // fails to load stops the whole run through qFatal, so a broken translation cannot quietly
    // pass as English.
    explicit Language(const QString& qm)
    {
        if (qm.isEmpty())
            return;
        if (!m_translator.load(qm))
            qFatal("cannot load %s", qPrintable(qm));
        // Each test creates its Language before its WindowFixture, so the translator is already in
        // place when the window's texts are made.
        QCoreApplication::installTranslator(&m_translator);
    }
    // If nothing was installed, removeTranslator finds nothing to remove and returns false, so the
    // English case needs no special handling here.
    ~Language() { QCoreApplication::removeTranslator(&m_translator); }
    /// The language as the translation names it ("" for English).
    QString name() const { return m_translator.language(); }

private:
    // The application holds this object's address from installTranslator until the destructor
    // removes it.
    QTranslator m_translator;
};

/// The engine's messages set up as the program sets them up at start, for
/// a user whose language has no locale installed (the window's own texts
/// must carry it); undone when it goes.
class EngineMessages {
public:
    // The three members are read before anything changes. setlocale with a null name only queries
    // the current value, and its returned text may be overwritten by the next setlocale call, so
    // it is copied into a std::string first.
    explicit EngineMessages(const QString& language)
        : m_locale(std::setlocale(LC_MESSAGES, nullptr)), m_language(qgetenv("LANGUAGE")),
          m_hadLanguage(qEnvironmentVariableIsSet("LANGUAGE"))
    {
        // With the C locale and no LANGUAGE variable, the environment names no message language.
        // The engine's messages can then be translated only by way of the name passed to
        // setUpEngineMessages.
        std::setlocale(LC_MESSAGES, "C");
        qunsetenv("LANGUAGE");
        setUpEngineMessages(QCoreApplication::applicationDirPath(), language);
    }
    // An unset LANGUAGE and an empty one both read back from qgetenv as an empty array, so
    // m_hadLanguage decides whether to put the old value back or unset the variable again.
    ~EngineMessages()
    {
        if (m_hadLanguage)
            qputenv("LANGUAGE", m_language);
        else
            qunsetenv("LANGUAGE");
        std::setlocale(LC_MESSAGES, m_locale.c_str());
    }

private:
    std::string m_locale;
    QByteArray m_language;
    // Kept apart from m_language because an empty m_language alone cannot tell "was empty" from
    // "was not set".
    bool m_hadLanguage;
};

QString reportTail(const char* tag, int statement)
{
    return QString::fromLatin1(tag) + "at line " + QString::number(statement) + "\r\rPlease email screenshot of this message to " +
           supportEmail();
}

// Looks only at the three split-mode options, in this order, and returns the object name of the
// first one checked. If none of the three is checked, including when another mode is chosen, it
// returns "none".
QString checkedOption(WindowFixture& w)
{
    for (const char* name : {"everyNLinesOption", "splitTextOption", "blankLineOption"})
        if (w.find<QRadioButton>(name)->isChecked())
            return name;
    return "none";
}

QByteArray numberedLines(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "line " + QByteArray::number(i) + "\r\n";
    return bytes;
}
}  // namespace

// desktopExists controls whether a Desktop folder is made under the fixture's home before the
// window opens. folder is the suffix the output folder box should then show after home.
void MainWindowTest::firstStartShowsDefaults_data()
{
    QTest::addColumn<bool>("desktopExists");
    QTest::addColumn<QString>("folder");  // under home
    QTest::newRow("desktop folder") << true << "/Desktop/";
    QTest::newRow("no desktop folder: home") << false << "/";
}

void MainWindowTest::firstStartShowsDefaults()
{
    QFETCH(bool, desktopExists);
    QFETCH(QString, folder);
    WindowFixture w;
    if (desktopExists)
        QVERIFY(QDir(w.home()).mkdir("Desktop"));
    MainWindow& window = w.open();

    QCOMPARE(window.windowTitle(), QString("Lattisaw"));
    QCOMPARE(w.find<QLineEdit>("lineCountEdit")->text(), QString("3"));
    QCOMPARE(w.find<QLineEdit>("splitTextEdit")->text(), QString(","));
    QCOMPARE(w.find<QLineEdit>("outputFolderEdit")->text(), w.home() + folder);
    QCOMPARE(checkedOption(w), QString("everyNLinesOption"));
    QVERIFY(w.find<QRadioButton>("toFolderOption")->isChecked());
    QVERIFY(!w.find<QRadioButton>("besideInputOption")->isChecked());
    QVERIFY(w.find<QGroupBox>("outputFolderBox")->isEnabled());
    QCOMPARE(w.find<FileList>("fileList")->model()->headerData(0, Qt::Horizontal).toString(), QString("Text File(s)"));
    QCOMPARE(w.find<QTreeWidget>("previewList")->headerItem()->text(0),
             QString("Preview (Click on added file above. This is how the file appears to this software.)"));
    QCOMPARE(w.find<CaptionedProgressBar>("progressBar")->caption(), QString("Progress Bar"));
    QCOMPARE(w.ui.applicationTitle(), QString("Lattisaw"));
    // A first start reports nothing.
    QVERIFY(w.ui.messages.isEmpty());

    // The start-up writes the three boxes back; the split mode stays unset.
    QCOMPARE(WindowFixture::stored("Number Of Lines"), QVariant("3"));
    QCOMPARE(WindowFixture::stored("Every X Character"), QVariant(","));
    QCOMPARE(WindowFixture::stored("Text3"), QVariant(w.home() + folder));
    // These keys are absent, so reading them gives an invalid QVariant, which is not the same as
    // an empty string.
    QVERIFY(!WindowFixture::stored("Split Option").isValid());
    QVERIFY(!WindowFixture::stored("Option4").isValid());
}

// Each row stores raw values before start-up and then checks the mode, where the output goes, the
// lines box and any warning. typingSelectsTheBoxMode shows that split modes 1, 2 and 3 stand for
// lines, characters and blank line.
void MainWindowTest::startRestoresStoredChoices_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("location");  // "folder", "beside" or "none"
    QTest::addColumn<QString>("lines");
    QTest::addColumn<int>("reportedLine");  // 0: no report

    QTest::newRow("split mode 2") << QVariantMap{{"Split Option", "2"}} << "splitTextOption" << "folder" << "3" << 0;
    QTest::newRow("split mode 3") << QVariantMap{{"Split Option", "3"}} << "blankLineOption" << "folder" << "3" << 0;
    // A mode number outside 1 to 3 still expects the characters option to be checked, and the
    // stored 7 is left as it was.
    QTest::newRow("unknown split mode leaves the characters mode")
        << QVariantMap{{"Split Option", "7"}} << "splitTextOption" << "folder" << "3" << 0;
    QTest::newRow("beside the input")
        << QVariantMap{{"Option4", "False"}, {"Option5", "True"}} << "everyNLinesOption" << "beside" << "3" << 0;
    // The numbers "0" and "-1" are read like "False" and "True".
    QTest::newRow("options as numbers")
        << QVariantMap{{"Option4", "0"}, {"Option5", "-1"}} << "everyNLinesOption" << "beside" << "3" << 0;
    QTest::newRow("neither save option")
        << QVariantMap{{"Option4", "False"}, {"Option5", "False"}} << "everyNLinesOption" << "none" << "3" << 0;
    // A value that is neither a word nor a number gives one warning. Its report names the start-up
    // procedure and statement 150; for Option5 it is 152.
    QTest::newRow("damaged Option4 is reported at 150")
        << QVariantMap{{"Option4", "maybe"}} << "everyNLinesOption" << "folder" << "3" << 150;
    QTest::newRow("damaged Option5 is reported at 152")
        << QVariantMap{{"Option5", "sometimes"}} << "everyNLinesOption" << "folder" << "3" << 152;
    // An empty stored count is shown empty; the default of 3 does not replace it.
    QTest::newRow("an empty lines box stays empty")
        << QVariantMap{{"Number Of Lines", ""}} << "everyNLinesOption" << "folder" << "" << 0;
    // The stored text is shown as it is and is not read as a list.
    QTest::newRow("a list-like value") << QVariantMap{{"Number Of Lines", "1, 2"}} << "everyNLinesOption" << "folder"
                                       << "1, 2" << 0;
}

void MainWindowTest::startRestoresStoredChoices()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, mode);
    QFETCH(QString, location);
    QFETCH(QString, lines);
    QFETCH(int, reportedLine);
    WindowFixture w;
    // storeRaw writes to the store before open(), so start-up reads these values instead of the
    // defaults.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        WindowFixture::storeRaw(it.key(), it.value());

    w.open();

    QCOMPARE(checkedOption(w), mode);
    const bool toFolder = w.find<QRadioButton>("toFolderOption")->isChecked();
    const bool beside = w.find<QRadioButton>("besideInputOption")->isChecked();
    // Both save options unchecked maps to "none", matching the rows whose two options are both
    // "False".
    QCOMPARE(toFolder ? QString("folder") : beside ? QString("beside") : QString("none"), location);
    // The folder box is enabled exactly when the output goes to a folder.
    QCOMPARE(w.find<QGroupBox>("outputFolderBox")->isEnabled(), toFolder);
    QCOMPARE(w.find<QLineEdit>("lineCountEdit")->text(), lines);
    // Start-up does not write the split mode back, even when it is the unknown 7.
    if (stored.contains("Split Option"))
        QCOMPARE(WindowFixture::stored("Split Option"), stored["Split Option"]);
    if (reportedLine == 0) {
        QVERIFY(w.ui.messages.isEmpty());
    } else {
        QCOMPARE(w.ui.messages.size(), 1);
        QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Warning);
        QCOMPARE(w.ui.messages[0].title, QString("Application Error"));
        // The report tail comes right after a CRLF at the end of the message.
        QVERIFY(w.ui.messages[0].text.endsWith("\r\n" + reportTail(procedure::startUp, reportedLine)));
    }
}

void MainWindowTest::tabOrderFollowsTheLayout()
{
    WindowFixture w;
    MainWindow& window = w.open();
    // The left column top to bottom, then the right one.
    const QStringList expected{"fileList",         "addFilesButton",   "addFolderButton",   "clearListButton",
                               "loadSamplesButton", "previewList",     "everyNLinesOption", "lineCountEdit",
                               "splitTextOption",  "splitTextEdit",    "blankLineOption",   "lineBytesOption",
                               "partSizeEdit",     "intoPartsOption",  "partCountEdit",     "patternOption",
                               "patternEdit",      "headerCheck",      "headerLinesEdit",   "moreButton",
                               "toFolderOption",
                               "outputFolderEdit", "browseOutputButton", "besideInputOption", "startButton"};
    QStringList chain;
    // Starts at the file list and follows nextInFocusChain. It stops when the chain comes back to
    // the list or reaches the window itself, since the chain is a ring. Only the expected names
    // are collected, each on its first visit, so widgets outside the list do not affect the order
    // being compared.
    QWidget* widget = w.find<QWidget>("fileList");
    do {
        if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != w.find<QWidget>("fileList") && widget != &window);
    QCOMPARE(chain, expected);
}

void MainWindowTest::languages_data()
{
    QTest::addColumn<QString>("translation");  // a .qm file; empty: English
    QTest::newRow("English") << QString();
    // LATTISAW_QM_FILES is one string of .qm paths separated by '|'. SkipEmptyParts keeps an empty
    // string or a trailing separator from adding a row with no file. A path ending in name_de.qm
    // gives the row name "name_de".
    for (const QString& qm : QString(LATTISAW_QM_FILES).split('|', Qt::SkipEmptyParts))
        QTest::newRow(qPrintable(QFileInfo(qm).completeBaseName())) << qm;
}

void MainWindowTest::everyButtonAndOptionHasItsOwnMnemonic()
{
    QFETCH(QString, translation);
    Language language(translation);
    WindowFixture w;
    MainWindow& window = w.open();
    // The keys of each window apart: a dialog the window holds has its own.
    QMap<QWidget*, QMap<QChar, QString>> taken;
    // Takes the letter after the first '&', in lower case, so "&A" and "&a" clash. The letter is
    // recorded for the widget's top-level window. A QVERIFY2 failing here returns only from the
    // lambda, so the loops below go on.
    const auto take = [&](QWidget* widget, QString text) {
        const qsizetype amp = text.indexOf('&');
        QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(widget->objectName() + " has no mnemonic: " + text));
        const QChar key = text[amp + 1].toLower();
        QMap<QChar, QString>& keys = taken[widget->window()];
        QVERIFY2(!keys.contains(key), qPrintable(text + " shares its key with " + keys.value(key)));
        keys[key] = text;
    };
    // Buttons with an empty object name are skipped.
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (!button->objectName().isEmpty())
            take(button, button->text());
    // A label's mnemonic counts only when it has a buddy to move focus to.
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy())
            take(label, label->text());
    // Requiring at least 20 keys in the main window stops the test from passing when few widgets
    // were found.
    QVERIFY(taken[&window].size() >= 20);
}

void MainWindowTest::windowFitsASmallScreen()
{
    // A 1024 x 768 screen, less the window's frame and a panel, with the
    // output options open (the tallest the window gets).
    QFETCH(QString, translation);
    Language language(translation);
    WindowFixture w;
    // "More..." says how many of its choices are set, which widens it.
    WindowFixture::storeRaw("Byte Order Mark", "none");
    WindowFixture::storeRaw("Name Template", "{stem}/{n}.{ext}");
    MainWindow& window = w.open();
    // Opening the options box makes the window as tall as it gets before measuring it.
    w.find<QAbstractButton>("outputOptionsButton")->click();
    QVERIFY(w.find<QWidget>("outputOptionsBox")->isVisible());
    const QSize least = window.minimumSizeHint();
    // 1000 x 700 leaves 24 pixels of width and 68 of height from a 1024 x 768 screen for the frame
    // and a panel.
    QVERIFY2(least.width() <= 1000 && least.height() <= 700,
             qPrintable(QString("%1 x %2").arg(least.width()).arg(least.height())));
}

void MainWindowTest::listsFieldsAndBarHaveAccessibleNames()
{
    WindowFixture w;
    w.open();
    // What a screen reader names them; a field inside a frame would
    // otherwise be read as the frame's caption.
    const QMap<QString, QString> names{{"fileList", "Input files"},
                                       {"previewList", "Preview"},
                                       {"lineCountEdit", "Number of lines"},
                                       {"splitTextEdit", "Text to split at"},
                                       {"partSizeEdit", "Part size"},
                                       {"partCountEdit", "Number of parts"},
                                       {"patternEdit", "Line pattern"},
                                       {"headerLinesEdit", "Number of header lines"},
                                       {"outputFolderEdit", "Output folder"},
                                       {"progressBar", "Progress"}};
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        QWidget* widget = w.find<QWidget>(it.key().toLatin1());
        QCOMPARE(widget->accessibleName(), it.value());
        // Only the progress bar is excused from having an accessible description.
        if (it.key() != "progressBar")
            QVERIFY2(!widget->accessibleDescription().isEmpty(), qPrintable(it.key()));
    }
    // A box is named by its label (the label's buddy), which also gives it a key.
    for (const char* name : {"digitsEdit", "startNumberEdit", "prefixEdit", "compressBox"}) {
        QWidget* field = w.find<QWidget>(name);
        bool labelled = false;
        // The field passes if any label in the window has it as buddy and has a '&' in its text.
        for (const QLabel* label : w.window().findChildren<QLabel*>())
            labelled = labelled || (label->buddy() == field && label->text().contains('&'));
        QVERIFY2(labelled, name);
    }
}

void MainWindowTest::refusedValueIsExplainedInTheWindowsLanguage_data()
{
    QTest::addColumn<QString>("translation");  // a .qm file; empty: English
    QTest::addColumn<QString>("reason");
    QTest::newRow("English") << QString() << "The number of lines must be a whole number of at least 1.";
    // Only a file whose name ends in "_de.qm" adds a row. Without one, just the English row runs.
    for (const QString& qm : QString(LATTISAW_QM_FILES).split('|', Qt::SkipEmptyParts))
        if (qm.endsWith("_de.qm"))
            QTest::newRow("German") << qm << "Die Anzahl der Zeilen muss eine ganze Zahl von mindestens 1 sein.";
}

void MainWindowTest::refusedValueIsExplainedInTheWindowsLanguage()
{
    // The reason comes from the check the command line shares, whose
    // messages are the engine's: a German window must not show it in English.
    QFETCH(QString, translation);
    QFETCH(QString, reason);
    Language language(translation);
    // Made after Language so that name() already gives the translation's language, which is empty
    // for English. Being made earlier, Language is also removed after the engine settings are
    // restored.
    EngineMessages messages(language.name());
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    // "abc" is not a whole number, so the split is refused with the reason from the table.
    w.find<QLineEdit>("lineCountEdit")->setText("abc");
    w.addFiles({w.writeFile("in.txt", "a\nb\n")});
    QVERIFY(w.split());
    // The reason is the only message and carries no other text.
    QCOMPARE(w.ui.messageTexts(), QStringList{reason});
}

void MainWindowTest::aTabDelimiterInTheWindowsLanguage()
{
    // The box offers a tab in the window's words; a .tsv file chooses it,
    // the split takes it as a tab, and the store keeps "tab".
    QFETCH(QString, translation);
    Language language(translation);
    WindowFixture w;
    w.open();
    // The expected word is looked up with the same context and source text the box must use, so it
    // matches only if the box was translated the same way.
    const QString tab = QCoreApplication::translate("lattisaw::RuleOptionsPanel", "tab");
    // In a translated window the word must differ from English, or the test could pass without any
    // translation.
    QVERIFY(language.name().isEmpty() || tab != "tab");
    auto* box = w.find<QComboBox>("delimiterBox");
    QCOMPARE(box->itemText(2), tab);
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    // With no header line, every line of the file is data.
    w.find<QCheckBox>("headerCheck")->setChecked(false);
    // The quoted field holds a line break, so the file has two records: "a" with "x\ny", and "b"
    // with "z". One line per part then gives two files, not three.
    w.addFiles({w.writeFile("in.tsv", "a\t\"x\ny\"\nb\tz\n")});
    // Adding a .tsv file is enough to set the box to tab.
    QCOMPARE(box->currentText(), tab);
    // The store keeps the English key and not the shown word, so a later start in any language can
    // find it again.
    QCOMPARE(WindowFixture::stored("Field Delimiter"), QVariant("tab"));
    QVERIFY(w.split());
    QCOMPARE(w.ui.messages.size(), 1);
    QCOMPARE(QDir(w.path("out")).entryList(QDir::Files).size(), 2);  // the quoted line break kept whole
    // Opening the window again reads the stored "tab" and shows it in the window's language.
    w.open();
    QCOMPARE(w.find<QComboBox>("delimiterBox")->currentText(), tab);
}

void MainWindowTest::geometryAndSplitterSurviveARestart()
{
    WindowFixture w;
    MainWindow& window = w.open();
    window.resize(1300, 900);
    auto* splitter = w.find<QSplitter>("listSplitter");
    QList<int> sizes = splitter->sizes();
    const int total = sizes[0] + sizes[1];
    // If the panes share 900 pixels, they are asked for 300 and 600.
    splitter->setSizes({total / 3, total - total / 3});
    // Sizes are read back because the splitter may not take exactly the sizes asked for. The
    // comparison after the restart uses what it really took.
    sizes = splitter->sizes();
    QVERIFY(window.close());

    // A second open() reads the same store, so the size and splitter sizes come back from there.
    MainWindow& again = w.open();
    QCOMPARE(again.size(), QSize(1300, 900));
    QCOMPARE(w.find<QSplitter>("listSplitter")->sizes(), sizes);
    QVERIFY(WindowFixture::stored("Window Geometry").isValid());
    QVERIFY(WindowFixture::stored("List Splitter").isValid());
    QVERIFY(w.ui.messages.isEmpty());
}

void MainWindowTest::unwritableStoreGivesOneMessage()
{
    WindowFixture w;
    const QString blocker = w.writeFile("blocker", "x");
    // The store's path runs through an ordinary file, so no folder can be made there and every
    // write to the store fails.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker + "/config");
    w.open();
    // The keys go after the default "3", which gives "345". The box keeps that text even though it
    // cannot be stored.
    QTest::keyClicks(w.find<QLineEdit>("lineCountEdit"), "45");
    w.find<QRadioButton>("besideInputOption")->click();

    // The start-up's two tries at recording the sample files fail under its
    // trap; every later failure to store a choice gives one message in all.
    QCOMPARE(w.ui.messages.size(), 3);
    QVERIFY(w.ui.messages[0].text.endsWith(reportTail(procedure::startUp, 106)));
    QVERIFY(w.ui.messages[1].text.endsWith(reportTail(procedure::startUp, 124)));
    QCOMPARE(w.ui.messages[2].kind, ScriptedDialogServices::Kind::Message);
    QVERIFY2(w.ui.messages[2].text.startsWith("The settings could not be saved to " + blocker),
             qPrintable(w.ui.messages[2].text));
    QCOMPARE(w.find<QLineEdit>("lineCountEdit")->text(), QString("345"));
}

void MainWindowTest::pointerImage_data()
{
    // "ICO" writes a real image in that format, "bad" writes text, and empty writes nothing at
    // all.
    QTest::addColumn<QByteArray>("format");  // empty: no image file; "bad": not an image
    QTest::addColumn<bool>("reported");
    QTest::newRow("no image file") << QByteArray() << false;
    QTest::newRow("an image") << QByteArray("ICO") << false;
    QTest::newRow("not an image") << QByteArray("bad") << true;
}

void MainWindowTest::pointerImage()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, reported);
    WindowFixture w;
    // The cursor file is placed under the fixture's program folder before start-up.
    const QString file = w.path("program/HAND-M.CUR");
    QDir().mkpath(w.path("program"));
    if (format == "bad") {
        w.writeFile("program/HAND-M.CUR", "not a cursor");
    } else if (!format.isEmpty()) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // Saving as ICO needs Qt's ICO image plugin; without it this check fails before the window
        // opens.
        QVERIFY(image.save(file, format.constData()));
    }
    MainWindow& window = w.open();

    // Only a file that exists but is not an image gives a report. A missing file gives none.
    QCOMPARE(w.ui.messages.size(), reported ? 1 : 0);
    if (reported)
        QVERIFY(w.ui.messages[0].text.endsWith(reportTail(procedure::startUp, 106)));
    WindowFixture::hover(w.find<QPushButton>("clearListButton"));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hand);
    // The pointer is Hand in all three cases. Only a loaded image makes a bitmap cursor; otherwise
    // Qt's pointing hand is used.
    QCOMPARE(window.cursor().shape(), format == "ICO" ? Qt::BitmapCursor : Qt::PointingHandCursor);
}

void MainWindowTest::typingSelectsTheBoxMode_data()
{
    QTest::addColumn<QString>("before");  // the option clicked first; empty: none
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("mode");
    // The blank-line option is clicked first so that typing has to change the mode. The third row
    // clicks nothing and keeps the default lines mode.
    QTest::newRow("lines box") << "blankLineOption" << "lineCountEdit" << "everyNLinesOption" << "Number Of Lines" << "1";
    QTest::newRow("characters box") << "blankLineOption" << "splitTextEdit" << "splitTextOption" << "Every X Character"
                                    << "2";
    QTest::newRow("lines box, its mode already selected")
        << "" << "lineCountEdit" << "everyNLinesOption" << "Number Of Lines" << "1";
}

void MainWindowTest::typingSelectsTheBoxMode()
{
    QFETCH(QString, before);
    QFETCH(QString, box);
    QFETCH(QString, option);
    QFETCH(QString, key);
    QFETCH(QString, mode);
    WindowFixture w;
    w.open();
    if (!before.isEmpty())
        w.find<QRadioButton>(before.toLatin1())->click();

    auto* edit = w.find<QLineEdit>(box.toLatin1());
    // Selecting everything first makes "12" replace the box's text instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, "12");

    QCOMPARE(checkedOption(w), option);
    // The mode is written even when it was already selected. After a first start it is unset, so
    // typing is what stores it.
    QCOMPARE(WindowFixture::stored("Split Option"), QVariant(mode));
    QCOMPARE(WindowFixture::stored(key), QVariant("12"));
}

void MainWindowTest::saveOptionsStoreBothKeys()
{
    WindowFixture w;
    w.open();
    auto* box = w.find<QGroupBox>("outputFolderBox");

    // Each click on a save option writes both keys as the words "True" and "False".
    w.find<QRadioButton>("besideInputOption")->click();
    QCOMPARE(WindowFixture::stored("Option4"), QVariant("False"));
    QCOMPARE(WindowFixture::stored("Option5"), QVariant("True"));
    QVERIFY(!box->isEnabled());
    // The browse button is disabled together with the box.
    QVERIFY(!w.find<QPushButton>("browseOutputButton")->isEnabled());

    w.find<QRadioButton>("toFolderOption")->click();
    QCOMPARE(WindowFixture::stored("Option4"), QVariant("True"));
    QCOMPARE(WindowFixture::stored("Option5"), QVariant("False"));
    QVERIFY(box->isEnabled());
}

void MainWindowTest::restartRestoresEveryChoice()
{
    WindowFixture w;
    w.open();
    w.find<QLineEdit>("lineCountEdit")->setText("250");
    w.find<QLineEdit>("splitTextEdit")->setText("; ");
    w.find<QRadioButton>("blankLineOption")->click();
    // The trailing separator is typed by hand and must survive the restart unchanged.
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("parts/"));
    w.find<QRadioButton>("besideInputOption")->click();

    w.open();

    QCOMPARE(w.find<QLineEdit>("lineCountEdit")->text(), QString("250"));
    QCOMPARE(w.find<QLineEdit>("splitTextEdit")->text(), QString("; "));
    QCOMPARE(checkedOption(w), QString("blankLineOption"));
    QCOMPARE(w.find<QLineEdit>("outputFolderEdit")->text(), w.path("parts/"));
    QVERIFY(w.find<QRadioButton>("besideInputOption")->isChecked());
    // The folder text is kept even though the box is disabled.
    QVERIFY(!w.find<QGroupBox>("outputFolderBox")->isEnabled());
    QVERIFY(w.ui.messages.isEmpty());
}

void MainWindowTest::browseForOutputFolder_data()
{
    QTest::addColumn<QString>("answer");  // empty: Cancel
    QTest::addColumn<QString>("text");    // the folder box afterwards; empty: unchanged
    // The trailing separator is added to the folder, but the root "/" is not doubled into "//".
    QTest::newRow("a folder gets a trailing separator") << "/srv/out" << "/srv/out/";
    QTest::newRow("the root keeps its one separator") << "/" << "/";
    QTest::newRow("cancel changes nothing") << "" << "";
}

void MainWindowTest::browseForOutputFolder()
{
    QFETCH(QString, answer);
    QFETCH(QString, text);
    WindowFixture w;
    // The remembered folder is where the folder dialog starts, and it comes back as the request's
    // detail.
    WindowFixture::storeRaw("LastFolderDot", "/remembered");
    w.open();
    auto* edit = w.find<QLineEdit>("outputFolderEdit");
    edit->setText("/typed/by/hand/");
    // The scripted answer is queued before the click, so the dialog consumes it.
    w.ui.folderAnswers.enqueue(answer);

    w.click("browseOutputButton");

    QCOMPARE(w.ui.folderRequests.size(), 1);
    QCOMPARE(w.ui.folderRequests[0].title, QString("Please select folder:"));
    QCOMPARE(w.ui.folderRequests[0].detail, QString("/remembered"));
    const QString expected = text.isEmpty() ? QString("/typed/by/hand/") : text;
    QCOMPARE(edit->text(), expected);
    // On Cancel the store still holds the typed text, so the hand-typed folder was stored as well.
    QCOMPARE(WindowFixture::stored("Text3"), QVariant(expected));
    // The remembered folder becomes the bare answer, without the separator added to the box.
    QCOMPARE(WindowFixture::stored("LastFolderDot"), QVariant(answer.isEmpty() ? QString("/remembered") : answer));
    QVERIFY(w.ui.messages.isEmpty());
}

void MainWindowTest::addFiles_data()
{
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("messages");
    const QString tooMany = "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";

    QTest::newRow("cancel") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("one file") << QStringList{"/data/log.txt"} << QStringList{"/data/log.txt"} << QStringList{};
    QTest::newRow("three files") << QStringList{"/data/b.txt", "/data/a.txt", "/data/c.htm"}
                                 << QStringList{"/data/b.txt", "/data/a.txt", "/data/c.htm"} << QStringList{};
    QTest::newRow("files in the root") << QStringList{"/a.txt", "/b.txt"} << QStringList{"/a.txt", "/b.txt"}
                                       << QStringList{};
    // A path that does not exist is still added as a row.
    QTest::newRow("a name that does not exist") << QStringList{"/nowhere/typed.txt"}
                                                << QStringList{"/nowhere/typed.txt"} << QStringList{};
    QStringList fits, tooLong;
    // The folder "/d" and NUL, each name and NUL, and a final NUL: 2 + 1 + 2999 * 10 + 1 = 29994.
    for (int i = 0; i < 2999; ++i)
        fits << QString("/d/%1.txt").arg(i, 5, 10, QChar('0'));
    tooLong = fits;
    // "extra1.txt" adds 10 characters and a NUL, making 30005, which is over the limit. The limit
    // therefore lies between 29994 and 30004.
    tooLong << "/d/extra1.txt";
    QTest::newRow("just fits") << fits << fits << QStringList{};
    // When too many files are picked, none of them is added; only the message is shown.
    QTest::newRow("too many") << tooLong << QStringList{} << QStringList{tooMany};
}

void MainWindowTest::addFiles()
{
    QFETCH(QStringList, picked);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, messages);
    WindowFixture w;
    w.open();

    w.addFiles(picked);

    // Exactly one file request is made per addFiles, including a cancelled one.
    QCOMPARE(w.ui.fileRequests.size(), 1);
    QCOMPARE(w.ui.fileRequests[0].title, QString("Add File(s) - Use Ctrl & Shift to select multiple files"));
    // The filters as they always were, then those for other text files.
    QCOMPARE(w.ui.fileRequests[0].detail,
             QString("Text Files (*.txt)|*.txt|HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*|"
                     "CSV Files (*.csv)|*.csv|Log Files (*.log)|*.log|"
                     "Compressed Files (*.gz;*.zst;*.xz;*.bz2)|*.gz;*.zst;*.xz;*.bz2|"));
    QCOMPARE(rowTexts(w.find<FileList>("fileList")), rows);
    QCOMPARE(w.ui.messageTexts(), messages);

    // Picking the same files again adds them again.
    if (!rows.isEmpty() && rows.size() < 10) {
        w.addFiles(picked);
        QCOMPARE(rowTexts(w.find<FileList>("fileList")), rows + rows);
    }
}

void MainWindowTest::previewLeavesWithItsFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("removed");  // the row removed; -1: the whole list
    QTest::addColumn<bool>("kept");
    QTest::newRow("Clear List") << "clear" << -1 << false;
    QTest::newRow("Delete on its row") << "delete" << 0 << false;
    QTest::newRow("a double-click on its row") << "double-click" << 0 << false;
    QTest::newRow("Delete on another row") << "delete" << 1 << true;
}

void MainWindowTest::previewLeavesWithItsFile()
{
    QFETCH(QString, how);
    QFETCH(int, removed);
    QFETCH(bool, kept);
    WindowFixture w;
    w.open();
    const QString file = w.writeFile("a.txt", "first\r\nsecond\r\n");
    w.addFiles({file, w.writeFile("b.txt", "other\n")});
    auto* list = w.find<FileList>("fileList");
    auto* preview = w.find<QTreeWidget>("previewList");
    // Clicking row 0 previews a.txt, and the CRLF line ends do not show in the rows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(0)).center());
    QCOMPARE(rowTexts(preview), (QStringList{"first", "second"}));

    if (how == "clear") {
        w.click("clearListButton");
    } else {
        // ClearAndSelect leaves only the row to remove selected.
        list->selectionModel()->select(list->files().index(removed), QItemSelectionModel::ClearAndSelect);
        if (how == "delete")
            QTest::keyClick(list, Qt::Key_Delete);
        else
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                               list->visualRect(list->files().index(removed)).center());
    }

    // The preview empties only when its own file leaves the list; removing another row leaves it
    // shown.
    QCOMPARE(rowTexts(preview), kept ? (QStringList{"first", "second"}) : QStringList());
    QVERIFY(w.ui.messages.isEmpty());
}

void MainWindowTest::rowCountAndUndo()
{
    WindowFixture w;
    MainWindow& window = w.open();
    auto* list = w.find<FileList>("fileList");
    auto* count = w.find<QLabel>("rowCountLabel");
    QCOMPARE(count->text(), QString("No files in the list"));
    w.addFiles({"/d/a.txt", "/d/b.txt", "/d/c.txt"});
    QCOMPARE(count->text(), QString("3 file(s) in the list"));

    list->selectionModel()->select(list->files().index(1), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(rowTexts(list), (QStringList{"/d/a.txt", "/d/c.txt"}));
    QCOMPARE(count->text(), QString("2 file(s) in the list"));
    w.click("clearListButton");
    QCOMPARE(count->text(), QString("No files in the list"));

    // Ctrl+Z in the window undoes the clear, then the removal.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Undo goes back in order: the first Ctrl+Z brings back the cleared rows and the second brings
    // back b.txt.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rowTexts(list), (QStringList{"/d/a.txt", "/d/c.txt"}));
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rowTexts(list), (QStringList{"/d/a.txt", "/d/b.txt", "/d/c.txt"}));
    QCOMPARE(count->text(), QString("3 file(s) in the list"));
    // Ctrl+Shift+Z and Ctrl+Y redo what was undone, in turn.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(rowTexts(list), (QStringList{"/d/a.txt", "/d/c.txt"}));
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(count->text(), QString("No files in the list"));
    // With nothing left to redo, Ctrl+Y changes nothing.
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(list->rowCount(), 0);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(rowTexts(list), (QStringList{"/d/a.txt", "/d/b.txt", "/d/c.txt"}));
    // A new removal ends what could be redone.
    list->selectionModel()->select(list->files().index(0), QItemSelectionModel::ClearAndSelect);
    // Calling removeSelectedRows directly also goes on the undo history and ends the redo steps,
    // so the Ctrl+Y after it does nothing.
    list->removeSelectedRows();
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(rowTexts(list), (QStringList{"/d/b.txt", "/d/c.txt"}));
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(list->rowCount(), 3);
    // A field keeps Ctrl+Z for its own text.
    auto* lines = w.find<QLineEdit>("lineCountEdit");
    lines->setFocus();
    QTest::keyClicks(lines, "9");
    list->selectionModel()->select(list->files().index(0), QItemSelectionModel::ClearAndSelect);
    list->removeSelectedRows();
    // With focus in the lines box, Ctrl+Z undoes the typed "9" and leaves the list at 2 rows.
    QTest::keyClick(lines, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(list->rowCount(), 2);
}

void MainWindowTest::pointerFollowsTheMouse()
{
    WindowFixture w;
    MainWindow& window = w.open();
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);

    WindowFixture::hover(w.find<QPushButton>("startButton"));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hand);
    // The save options and the folder box leave the pointer as it is.
    WindowFixture::hover(w.find<QRadioButton>("besideInputOption"));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hand);
    WindowFixture::hover(w.find<QRadioButton>("blankLineOption"));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
    WindowFixture::hover(w.find<QPushButton>("browseOutputButton"));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hand);
    // The point (2, 2) of the central widget lies where no child widget is, which gives Default.
    WindowFixture::hover(window.centralWidget(), QPoint(2, 2));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
    WindowFixture::hover(w.find<QPushButton>("loadSamplesButton"));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hand);
    WindowFixture::hover(w.find<FileList>("fileList")->viewport());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
}

void MainWindowTest::preview_data()
{
    QTest::addColumn<QByteArray>("content");  // "<folder>" or "<deleted>" for those cases
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("note");  // why the preview is empty
    QStringList first99;
    for (int i = 1; i <= 99; ++i)
        first99 << QString("line %1").arg(i);
    // The preview shows at most 99 rows, so 100 and 250 lines show the same rows as 99. An empty
    // note means no note is shown.
    QTest::newRow("250 lines show 99") << numberedLines(250) << first99 << QString();
    QTest::newRow("100 lines show 99") << numberedLines(100) << first99 << QString();
    QTest::newRow("99 lines show all") << numberedLines(99) << first99 << QString();
    QTest::newRow("empty file") << QByteArray() << QStringList{} << "input.txt is empty.";
    QTest::newRow("empty lines are rows") << QByteArray("a\n\nb") << QStringList{"a", "", "b"} << QString();
    // The length 12 is given because the data holds NUL bytes that would end a C string. It is 2
    // bytes of mark plus five 2-byte units.
    QTest::newRow("UTF-16LE with its mark")
        << QByteArray("\xff\xfe" "a\0b\0\r\0\n\0\xe4\0", 12) << QStringList{"ab", QString::fromUtf8("ä")} << QString();
    // The mark is not part of the first row.
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xef\xbb\xbf\xc3\xa4x\n") << QStringList{QString::fromUtf8("äx")}
                                         << QString();
    QTest::newRow("a deleted file") << QByteArray("<deleted>") << QStringList{} << "input.txt is not there any more.";
    QTest::newRow("a folder") << QByteArray("<folder>") << QStringList{} << "<folder> is a folder, not a file.";
    QTest::newRow("a hidden file") << QByteArray("<hidden>") << QStringList{} << ".input.txt is hidden, so it is not previewed.";
}

void MainWindowTest::preview()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(QString, note);
    WindowFixture w;
    MainWindow& window = w.open();
    // A name starting with a dot makes the file hidden.
    QString file = w.writeFile(content == "<hidden>" ? ".input.txt" : "input.txt", content);
    // The file is written and then removed, so the path added to the list no longer exists.
    if (content == "<deleted>")
        QVERIFY(QFile::remove(file));
    if (content == "<folder>")
        file = w.home();
    // The note names a folder by its last path component only.
    note.replace("<folder>", QFileInfo(w.home()).fileName());
    // The bytes before the preview are compared at the end, so previewing must not change the
    // file.
    const QByteArray before = WindowFixture::readFile(file);
    w.addFiles({file});
    auto* list = w.find<FileList>("fileList");
    auto* preview = w.find<QTreeWidget>("previewList");
    auto* shownNote = w.find<QLabel>("previewNote");

    // Added, the file is the highlighted row, and previewed as such; a
    // click on it reads it again, and files added later leave it shown.
    for (int pass = 0; pass < 3; ++pass) {
        QCOMPARE(rowTexts(preview), expected);
        QCOMPARE(shownNote->isVisible() ? shownNote->text() : QString(), note);
        // The note also begins the preview's accessible description; for an empty note this holds
        // trivially.
        QCOMPARE(preview->accessibleDescription().startsWith(note), true);
        if (pass == 0)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(0)).center());
        else
            w.addFiles({w.writeFile("other.txt", "other\n")});
    }
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(w.ui.messages.isEmpty());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
    QCOMPARE(WindowFixture::readFile(file), before);
}

void MainWindowTest::previewOfAnotherRowReplacesIt()
{
    WindowFixture w;
    w.open();
    w.addFiles({w.writeFile("one.txt", "1\n"), w.writeFile("two.txt", "2a\n2b\n")});
    auto* list = w.find<FileList>("fileList");
    auto* preview = w.find<QTreeWidget>("previewList");

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(0)).center());
    QCOMPARE(rowTexts(preview), QStringList{"1"});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(1)).center());
    QCOMPARE(rowTexts(preview), (QStringList{"2a", "2b"}));
}

void MainWindowTest::previewFollowsTheKeyboardAndOpensAtTheTop()
{
    WindowFixture w;
    w.open();
    w.addFiles({w.writeFile("one.txt", numberedLines(200)), w.writeFile("two.txt", "2a\n2b\n"),
                w.writeFile("three.txt", numberedLines(150))});
    auto* list = w.find<FileList>("fileList");
    auto* preview = w.find<QTreeWidget>("previewList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(0)).center());
    QCOMPARE(rowTexts(preview).value(0), QString("line 1"));
    // Scrolling to the bottom first shows whether the next preview really opens at the top.
    preview->scrollToBottom();
    QVERIFY(preview->verticalScrollBar()->value() > 0);

    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(rowTexts(preview), (QStringList{"2a", "2b"}));
    QTest::keyClick(list, Qt::Key_Down);
    // three.txt has 150 lines, so it shows 99.
    QCOMPARE(rowTexts(preview).size(), 99);
    QCOMPARE(preview->verticalScrollBar()->value(), 0);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(rowTexts(preview).value(0), QString("line 1"));
    QCOMPARE(preview->verticalScrollBar()->value(), 0);
}

void MainWindowTest::previewMarksRowsCutAtTheLimit()
{
    WindowFixture w;
    w.open();
    w.addFiles({w.writeFile("long.txt", QByteArray(5000, 'x') + "\nshort\n" + QByteArray(4096, 'y') + "\n")});
    auto* list = w.find<FileList>("fileList");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(0)).center());

    const QStringList rows = rowTexts(w.find<QTreeWidget>("previewList"));
    QCOMPARE(rows.size(), 3);
    // A row longer than 4096 characters keeps its first 4096 and ends in an ellipsis; the 5000 x's
    // become 4096 and the ellipsis.
    QCOMPARE(rows[0], QString(4096, QChar(0x78)) + QChar(0x2026));
    QCOMPARE(rows[1], QString("short"));
    // A row of exactly 4096 characters is not marked.
    QCOMPARE(rows[2], QString(4096, QChar(0x79)));
}

void MainWindowTest::previewFailures_data()
{
    QTest::addColumn<int>("failure");  // PreviewText::Failure
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("statement");
    // The enum is stored as an int and cast back in the test. Each failure kind names its own
    // statement in the report.
    QTest::newRow("open") << int(PreviewText::Failure::Open) << QStringList{} << 104;
    QTest::newRow("read, after two lines") << int(PreviewText::Failure::Read) << QStringList{"one", "two"} << 114;
}

void MainWindowTest::previewFailures()
{
    QFETCH(int, failure);
    QFETCH(QStringList, rows);
    QFETCH(int, statement);
    WindowFixture w;
    MainWindow& window = w.open();
    const QString file = w.writeFile("f.txt", "one\ntwo\nthree\n");
    // The reader replaces the real file reading. It captures rows and failure by reference, which
    // stay valid because w is declared after them and so the window goes first.
    window.setPreviewReader([&](const std::string&, int, const AnsiCharset&) {
        PreviewText text;
        for (const QString& r : rows) {
            text.lines.push_back(r.toStdString());
            text.cut.push_back(false);
        }
        text.failure = PreviewText::Failure(failure);
        // EIO is the standard errno for an input/output error.
        text.error = EIO;
        text.reason = "what went wrong";
        return text;
    });
    w.addFiles({file});
    auto* list = w.find<FileList>("fileList");
    // Previewed as it is added, a failure is told in the preview, not in a box.
    QCOMPARE(rowTexts(w.find<QTreeWidget>("previewList")), rows);
    // The note shows only when no rows were read.
    QCOMPARE(w.find<QLabel>("previewNote")->isVisible(), rows.isEmpty());
    QVERIFY(w.ui.messages.isEmpty());

    // Clicking the row reads the file again; this time the failure also gives a message box.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(0)).center());

    // The rows read before the failure stay; the report names the step.
    QCOMPARE(rowTexts(w.find<QTreeWidget>("previewList")), rows);
    QCOMPARE(w.ui.messages.size(), 1);
    // The report starts with the path and the reason, joined by ": ".
    QVERIFY(w.ui.messages[0].text.startsWith(file + ": what went wrong"));
    QVERIFY(w.ui.messages[0].text.endsWith(reportTail(procedure::preview, statement)));
}

void MainWindowTest::previewOfUnreadableFileIsReportedOnce()
{
    // A file that opens but cannot be read, even with every permission.
    const QString unreadable = "/proc/self/mem";
    // Where /proc/self/mem is not a file, the test is skipped.
    if (!QFileInfo(unreadable).isFile())
        QSKIP("needs /proc/self/mem");
    WindowFixture w;
    w.open();
    w.addFiles({unreadable});
    auto* list = w.find<FileList>("fileList");

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(0)).center());

    QVERIFY(rowTexts(w.find<QTreeWidget>("previewList")).isEmpty());
    QCOMPARE(w.ui.messages.size(), 1);
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Warning);
    QVERIFY(w.ui.messages[0].text.contains(unreadable));
    // This real read failure reports the same statement as the scripted read failure.
    QVERIFY(w.ui.messages[0].text.endsWith(reportTail(procedure::preview, 114)));
}

// QTEST_MAIN makes the application and runs every slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
