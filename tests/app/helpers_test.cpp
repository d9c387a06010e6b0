// SPDX-License-Identifier: GPL-3.0-or-later
// The small helpers of the start-up, the error report and the dialogs.
#include <QtTest>

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "app/error_report.h"
#include "app/qt_dialog_services.h"
#include "app/scripted_dialog_services.h"
#include "app/settings_store.h"
#include "app/split_run.h"
#include "app/startup_helpers.h"
#include "filelist/file_list.h"

using namespace lattisaw;

// Each slot that has a matching _data slot runs once per row that slot adds; the others run once.
class HelpersTest : public QObject {
    Q_OBJECT
private slots:
    void applicationTitle_data();
    void applicationTitle();
    void fileExists_data();
    void fileExists();
    void desktopFolder_data();
    void desktopFolder();
    void desktopFolderWithoutHomeFails();
    void listContainsTextIsExact();
    void errorReportText_data();
    void errorReportText();
    void trapResumesAndEntersFailedTest();
    void truthValue_data();
    void truthValue();
    void nameFilters();
    void displayLines();
    void skinIsAppliedOnlyWhenPresent_data();
    void skinIsAppliedOnlyWhenPresent();
};

void HelpersTest::applicationTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::newRow("no blank: the whole name") << "Lattisaw" << "Lattisaw";
    // At 31 characters this name is already within 40, yet its last word is still dropped, so a
    // name with a blank is always cut at least once.
    QTest::newRow("short name still loses its last word") << "Lattisaw Text File Splitter Pro" << "Lattisaw Text File Splitter";
    const QString longName = QString(36, 'a') + " bbbbbbbb";  // 45 characters, last blank at 37
    QTest::newRow("one cut to 36 characters") << longName << QString(36, 'a');
    // Traced: 30 + 1 + 15 + 1 + 5 = 52 characters; cutting at the last blank leaves 46, still over
    // 40, so a second cut at the remaining blank leaves the 30 'a's.
    QTest::newRow("cuts until 40 or fewer") << QString(30, 'a') + " " + QString(15, 'b') + " " + QString(5, 'c')
                                            << QString(30, 'a');
    // An empty name gives an empty title rather than a failure.
    QTest::newRow("empty") << "" << "";
}

void HelpersTest::applicationTitle()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QCOMPARE(lattisaw::applicationTitle(name), title);
}

void HelpersTest::fileExists_data()
{
    QTest::addColumn<QString>("relative");  // under a temporary folder; "" means the empty path
    QTest::addColumn<bool>("exists");
    QTest::newRow("a file") << "file.txt" << true;
    QTest::newRow("a folder") << "folder" << true;
    QTest::newRow("a missing file") << "missing.txt" << false;
    QTest::newRow("the empty path") << "" << false;
    // Appending QChar(0) puts a NUL inside the path, and the helper must answer false rather than
    // find file.txt.
    QTest::newRow("a name with a NUL") << QString("file.txt") + QChar(0) << false;
}

void HelpersTest::fileExists()
{
    QFETCH(QString, relative);
    QFETCH(bool, exists);
    // Each row builds a fresh temporary folder holding file.txt and a subfolder, so both a file
    // and a folder count as existing.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // An empty row passes a null QString rather than the folder's own path, which would exist.
    QCOMPARE(lattisaw::fileExists(relative.isEmpty() ? QString() : dir.filePath(relative)), exists);
}

void HelpersTest::desktopFolder_data()
{
    QTest::addColumn<bool>("desktopExists");
    QTest::addColumn<bool>("homeEndsInSeparator");
    QTest::addColumn<QString>("expected");  // relative to the temporary folder
    QTest::newRow("desktop folder") << true << false << "/Desktop/";
    QTest::newRow("no desktop folder: home") << false << false << "/";
    QTest::newRow("home with a separator of its own") << false << true << "/";
}

void HelpersTest::desktopFolder()
{
    QFETCH(bool, desktopExists);
    QFETCH(bool, homeEndsInSeparator);
    QFETCH(QString, expected);
    QTemporaryDir home;
    if (desktopExists)
        QVERIFY(QDir(home.path()).mkdir("Desktop"));
    // When home already ends in '/', the expected result still has one separator, so the helper
    // must not add a second.
    const QString homePath = home.path() + (homeEndsInSeparator ? "/" : "");
    // The desktop path is used only when that folder exists; otherwise the result is home with a
    // trailing separator.
    QCOMPARE(lattisaw::desktopFolder(home.path() + "/Desktop", homePath), home.path() + expected);
}

void HelpersTest::desktopFolderWithoutHomeFails()
{
    // With neither a desktop nor a home, the helper throws Failure instead of returning a path.
    QVERIFY_THROWS_EXCEPTION(Failure, lattisaw::desktopFolder(QString(), QString()));
}

// The match is on the whole text and is case-sensitive: a different case or a prefix does not
// count.
void HelpersTest::listContainsTextIsExact()
{
    FileList list;
    QVERIFY(!listContainsText(list, "/d/a.txt"));
    list.addRow("/d/a.txt");
    list.addRow("/d/b.txt");
    QVERIFY(listContainsText(list, "/d/b.txt"));
    QVERIFY(!listContainsText(list, "/d/A.txt"));
    QVERIFY(!listContainsText(list, "/d/a.tx"));
}

void HelpersTest::errorReportText_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");
    const QString tail = "Please email screenshot of this message to " + supportEmail();
    // The layout is the description, CRLF, the procedure and line, two bare CRs, then the tail.
    QTest::newRow("description") << "Path not found"
                                 << "Path not found\r\nin Corvello2021/08/31.Form1.Form_Load at line 140\r\r" + tail;
    // An empty description still keeps the leading CRLF.
    QTest::newRow("empty description") << "" << "\r\nin Corvello2021/08/31.Form1.Form_Load at line 140\r\r" + tail;
}

void HelpersTest::errorReportText()
{
    QFETCH(QString, description);
    QFETCH(QString, expected);
    QCOMPARE(composeErrorReport(description, procedure::startUp, 140), expected);
    QVERIFY(!supportEmail().isEmpty());
}

void HelpersTest::trapResumesAndEntersFailedTest()
{
    ScriptedDialogServices ui;
    // The trap reports each exception through ui and lets the later calls go on.
    ErrorTrap trap(ui, nullptr, procedure::browseOutput);
    QStringList ran;
    trap.run(100, [&] { throw Failure("first"); });
    trap.run(102, [&] { ran << "102"; });
    // A test whose lambda throws is reported and then treated as true, so the branch below is
    // entered.
    if (trap.test(104, [&]() -> bool { throw std::runtime_error("second"); }))
        ran << "branch";
    trap.run(106, [&] { ran << "106"; });

    QCOMPARE(ran, (QStringList{"102", "branch", "106"}));
    // Exactly one report per throw, each built with the line number given to that call: 100 and
    // 104, whether the exception was a Failure or a std::runtime_error.
    QCOMPARE(ui.messages.size(), 2);
    QCOMPARE(ui.messages[0].kind, ScriptedDialogServices::Kind::Warning);
    QCOMPARE(ui.messages[0].title, QString("Application Error"));
    QCOMPARE(ui.messages[0].text, composeErrorReport("first", procedure::browseOutput, 100));
    QCOMPARE(ui.messages[1].text, composeErrorReport("second", procedure::browseOutput, 104));
}

void HelpersTest::truthValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");  // -1: cannot be converted
    QTest::newRow("True") << "True" << 1;
    QTest::newRow("False") << "False" << 0;
    QTest::newRow("lower case") << "true" << 1;
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("zero") << "0" << 0;
    // Minus one reads as true, just as one does.
    QTest::newRow("minus one") << "-1" << 1;
    QTest::newRow("word") << "yes" << -1;
    QTest::newRow("empty") << "" << -1;
}

void HelpersTest::truthValue()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    // Rows marked -1 expect parseTruth to throw Failure.
    if (value < 0)
        QVERIFY_THROWS_EXCEPTION(Failure, parseTruth(text));
    else
        QCOMPARE(parseTruth(text), value == 1);
}

void HelpersTest::nameFilters()
{
    // Pipe-separated description and pattern pairs become Qt's ';;'-joined filters, ';' inside a
    // pattern becomes a blank, '*.*' becomes '*', and the trailing '|' adds no empty entry.
    QCOMPARE(toQtNameFilters("Text Files (*.txt)|*.txt|HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*|"),
             QString("Text Files (*.txt);;HTML Files (*.htm *.html);;All Files (*)"));
}

void HelpersTest::displayLines()
{
    // CRLF and a lone CR each become one newline, so the "\r\r" between b and c leaves an empty
    // line.
    QCOMPARE(toDisplayLines("a\r\nb\r\rc"), QString("a\nb\n\nc"));
}

void HelpersTest::skinIsAppliedOnlyWhenPresent_data()
{
    QTest::addColumn<int>("skin");  // 0 absent, 1 a folder of that name, 2 a style sheet
    QTest::newRow("absent") << 0;
    QTest::newRow("a folder") << 1;
    QTest::newRow("present") << 2;
}

void HelpersTest::skinIsAppliedOnlyWhenPresent()
{
    QFETCH(int, skin);
    QTemporaryDir program;
    // The style sheet is looked for at x/o.cjs below the program folder; a folder at that path
    // must be ignored like an absent file.
    QVERIFY(QDir(program.path()).mkpath("x"));
    const QString sheet = "QPushButton { color: red; }";
    if (skin == 1)
        QVERIFY(QDir(program.path()).mkpath("x/o.cjs"));
    if (skin == 2) {
        QFile file(program.filePath("x/o.cjs"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(sheet.toUtf8()) == sheet.size());
        file.close();
    }
    QWidget window;
    auto* frame = new QGroupBox("Frame", &window);
    auto* option = new QRadioButton("Option", frame);
    auto* button = new QPushButton("Button", &window);
    // The palette is taken before applySkin so the colour it had as designed can be compared
    // afterwards.
    const QPalette designed = option->palette();

    applySkin(&window, program.path());

    // Only a real file applies the skin: the window takes the sheet's text, the group box and
    // radio button fill their backgrounds, the push button never does, and the radio's background
    // takes the Button colour of its earlier palette.
    const bool applied = skin == 2;
    QCOMPARE(window.styleSheet(), applied ? sheet : QString());
    QCOMPARE(frame->autoFillBackground(), applied);
    QCOMPARE(option->autoFillBackground(), applied);
    QVERIFY(!button->autoFillBackground());
    if (applied)
        QCOMPARE(option->palette().color(option->backgroundRole()), designed.color(QPalette::Button));
}

QTEST_MAIN(HelpersTest)
#include "helpers_test.moc"
