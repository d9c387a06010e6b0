// "Start Splitting" end to end: the parts on disk, the messages, the bar
// and its captions, failures, Stop and the busy guard.
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/progress_bar.h"
#include "filelist/file_list.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::WindowFixture;

using Parts = QMap<QString, QByteArray>;  // file name -> bytes
Q_DECLARE_METATYPE(Parts)

class SplitRunTest : public QObject {
    Q_OBJECT
private slots:
    void splitsByEachRule_data();
    void splitsByEachRule();
    void refusesToStart_data();
    void refusesToStart();
    void barAndCaptionsFollowTheFiles();
    void engineFailureIsReportedAndRunGoesOn();
    void stopEndsTheRun();
    void closingTheWindowStopsTheRun();
    void busyWindowKeepsItsRows();
};

namespace {
enum class Location { Folder, FolderWithSeparator, Beside, Neither };

/// The files of a folder with their bytes.
Parts filesIn(const QString& folder)
{
    Parts parts;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        parts[name] = WindowFixture::readFile(dir.filePath(name));
    return parts;
}

void chooseRule(WindowFixture& w, const QString& rule, const QString& parameter)
{
    const char* box = rule == "lines" ? "lineCountEdit" : rule == "text" ? "splitTextEdit" : nullptr;
    const char* option = rule == "lines" ? "everyNLinesOption" : rule == "text" ? "splitTextOption" : "blankLineOption";
    if (box)
        w.find<QLineEdit>(box)->setText(parameter);
    w.find<QRadioButton>(option)->click();
}
}  // namespace

void SplitRunTest::splitsByEachRule_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<int>("location");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<Parts>("parts");

    const QByteArray lines = "a\r\nb\r\nc\r\nd\r\ne\r\n";
    const Parts byTwo{{"in-0001.txt", "a\r\nb\r\n"}, {"in-0002.txt", "c\r\nd\r\n"}, {"in-0003.txt", "e\r\n"}};
    QTest::newRow("every 2 lines into a folder") << "lines" << "2" << int(Location::Folder) << lines << byTwo;
    QTest::newRow("folder typed with a separator")
        << "lines" << "2" << int(Location::FolderWithSeparator) << lines << byTwo;
    QTest::newRow("every 2 lines beside the input") << "lines" << "2" << int(Location::Beside) << lines << byTwo;
    QTest::newRow("neither save option: beside the input")
        << "lines" << "2" << int(Location::Neither) << lines << byTwo;
    QTest::newRow("count with blanks and a fraction") << "lines" << " 2.5 " << int(Location::Folder) << lines << byTwo;
    QTest::newRow("more lines than the file")
        << "lines" << "100" << int(Location::Folder) << lines << Parts{{"in-0001.txt", lines}};
    QTest::newRow("at a text")
        << "text" << "," << int(Location::Folder) << QByteArray("a,b\r\nc\r\n")
        << Parts{{"in-0001.txt", "a,\r\n"}, {"in-0002.txt", "b\r\nc\r\n"}};
    QTest::newRow("at a text, any letter case")
        << "text" << "ab" << int(Location::Beside) << QByteArray("1AB2\r\n3\r\n")
        << Parts{{"in-0001.txt", "1AB\r\n"}, {"in-0002.txt", "2\r\n3\r\n"}};
    QTest::newRow("at blank lines")
        << "blank" << "" << int(Location::Folder) << QByteArray("a\r\n\r\nb\r\n   \r\nc\r\n")
        << Parts{{"in-0001.txt", "a\r\n"}, {"in-0002.txt", "b\r\n"}, {"in-0003.txt", "c\r\n"}};
}

void SplitRunTest::splitsByEachRule()
{
    QFETCH(QString, rule);
    QFETCH(QString, parameter);
    QFETCH(int, location);
    QFETCH(QByteArray, input);
    QFETCH(Parts, parts);
    WindowFixture w;
    if (location == int(Location::Neither)) {
        WindowFixture::storeRaw("Option4", "False");
        WindowFixture::storeRaw("Option5", "False");
    }
    w.open();
    const QString inputPath = w.writeFile("data/in.txt", input);
    QVERIFY(QDir().mkpath(w.path("out")));
    switch (Location(location)) {
    case Location::Folder: w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out")); break;
    case Location::FolderWithSeparator: w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out/")); break;
    case Location::Beside:
        w.find<QRadioButton>("besideInputOption")->click();
        // The folder box is not looked at.
        w.find<QLineEdit>("outputFolderEdit")->setText(w.path("no such folder"));
        break;
    case Location::Neither: w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out")); break;
    }
    chooseRule(w, rule, parameter);
    w.addFiles({inputPath});

    QVERIFY(w.split());

    QCOMPARE(w.ui.messageTexts(), QStringList{"Done."});
    const bool inFolder = location == int(Location::Folder) || location == int(Location::FolderWithSeparator);
    Parts expected = parts;
    if (!inFolder)
        expected["in.txt"] = input;
    QCOMPARE(filesIn(w.path(inFolder ? "out" : "data")), expected);
    QCOMPARE(filesIn(w.path(inFolder ? "data" : "out")).size(), inFolder ? 1 : 0);
}

void SplitRunTest::refusesToStart_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("folder");  // under home
    QTest::addColumn<QString>("message");

    const QString badCount = "Enter a whole number of lines greater than 0.";
    QTest::newRow("empty list") << false << "lines" << "3" << "out" << "Add files to list.";
    QTest::newRow("missing output folder")
        << true << "lines" << "3" << "missing" << "Folder does not exist. Please select another folder.";
    QTest::newRow("output folder is a file")
        << true << "lines" << "3" << "data/in.txt" << "Folder does not exist. Please select another folder.";
    QTest::newRow("zero lines") << true << "lines" << "0" << "out" << badCount;
    QTest::newRow("rounds to zero") << true << "lines" << "0.4" << "out" << badCount;
    QTest::newRow("negative lines") << true << "lines" << "-2" << "out" << badCount;
    QTest::newRow("empty lines box") << true << "lines" << "" << "out" << badCount;
    QTest::newRow("not a number") << true << "lines" << "ten" << "out" << badCount;
    QTest::newRow("beyond 32 bits") << true << "lines" << "4294967296" << "out" << badCount;
    QTest::newRow("empty split text") << true << "text" << "" << "out" << "Enter the character(s) to split at.";
}

void SplitRunTest::refusesToStart()
{
    QFETCH(bool, withFile);
    QFETCH(QString, rule);
    QFETCH(QString, parameter);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    WindowFixture w;
    w.open();
    const QString input = w.writeFile("data/in.txt", "a\r\nb\r\n");
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path(folder));
    chooseRule(w, rule, parameter);
    if (withFile)
        w.addFiles({input});

    QVERIFY(w.split());

    QCOMPARE(w.ui.messageTexts(), QStringList{message});
    QVERIFY(filesIn(w.path("out")).isEmpty());
    QCOMPARE(filesIn(w.path("data")).size(), 1);
    QCOMPARE(w.window().pointer(), MainWindow::Pointer::Default);
}

void SplitRunTest::barAndCaptionsFollowTheFiles()
{
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    const QString a = w.writeFile("a.txt", "1\r\n2\r\n3\r\n");
    const QString b = w.writeFile("b.txt", "1\r\n");
    QByteArray many;
    for (int i = 0; i < 2500; ++i)
        many += "x\n";
    const QString c = w.writeFile("c.txt", many);
    w.addFiles({a, b, c});
    auto* bar = w.find<CaptionedProgressBar>("progressBar");
    QSignalSpy values(bar, &CaptionedProgressBar::progressChanged);
    QSignalSpy captions(bar, &CaptionedProgressBar::captionChanged);
    bool barResetBeforeDone = false;
    w.ui.onMessage = [&](const ScriptedDialogServices::Message&) {
        barResetBeforeDone = bar->progress() == 0 && bar->caption() == "Progress Bar";
    };

    QVERIFY(w.split());

    QCOMPARE(w.ui.messageTexts(), QStringList{"Done."});
    QVERIFY(barResetBeforeDone);
    QCOMPARE(values.size(), 4);
    QVERIFY(qFuzzyCompare(values[0][0].toDouble(), 100.0 / 3));
    QVERIFY(qFuzzyCompare(values[1][0].toDouble(), 200.0 / 3));
    QCOMPARE(values[2][0].toDouble(), 100.0);
    QCOMPARE(values[3][0].toDouble(), 0.0);

    QStringList seen;
    for (const QList<QVariant>& args : captions)
        seen << args[0].toString();
    // The engine's line captions come at most a few dozen times a second,
    // so between "Processing file" and the end there may be none.
    seen.removeIf([](const QString& s) { return s.startsWith("Processing string "); });
    QCOMPARE(seen, (QStringList{"Processing: a.txt", "Please wait.. processing file 1 of 3.. 0", "Processing file " + a,
                                "Processing: b.txt", "Please wait.. processing file 2 of 3.. 3", "Processing file " + b,
                                "Processing: c.txt", "Please wait.. processing file 3 of 3.. 4", "Processing file " + c,
                                "Progress Bar"}));
    for (const QList<QVariant>& args : captions) {
        const QString s = args[0].toString();
        if (s.startsWith("Processing string "))
            QVERIFY2(QRegularExpression("^Processing string [12]000 in file " + QRegularExpression::escape(c) + "$")
                         .match(s)
                         .hasMatch(),
                     qPrintable(s));
    }
    QCOMPARE(filesIn(w.path("out")).size(), 3 + 1 + 2500);
}

void SplitRunTest::engineFailureIsReportedAndRunGoesOn()
{
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    const QString a = w.writeFile("a.txt", "a\r\n");
    const QString gone = w.writeFile("gone.txt", "g\r\n");
    const QString c = w.writeFile("c.txt", "c\r\n");
    w.addFiles({a, gone, c});
    QVERIFY(QFile::remove(gone));

    QVERIFY(w.split());

    QCOMPARE(w.ui.messages.size(), 2);
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Warning);
    QCOMPARE(w.ui.messages[0].title, QString("Application Error"));
    QVERIFY2(w.ui.messages[0].text.contains(gone), qPrintable(w.ui.messages[0].text));
    QVERIFY(w.ui.messages[0].text.contains("\r\nin Corvello2021/08/31.Split1.SplitFilesFSO at line "));
    QCOMPARE(w.ui.messages[1].text, QString("Done. 1 of 3 file(s) could not be split."));
    QCOMPARE(filesIn(w.path("out")), (Parts{{"a-0001.txt", "a\r\n"}, {"c-0001.txt", "c\r\n"}}));
}

void SplitRunTest::stopEndsTheRun()
{
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    const QString a = w.writeFile("a.txt", QByteArray(200000, '\n'));
    const QString b = w.writeFile("b.txt", "b\r\n");
    w.addFiles({a, b});
    auto* start = w.find<QPushButton>("startButton");
    auto* bar = w.find<CaptionedProgressBar>("progressBar");
    QString buttonDuringRun;
    connect(bar, &CaptionedProgressBar::captionChanged, this, [&](const QString& caption) {
        if (caption == "Processing file " + a) {
            buttonDuringRun = start->text();
            start->click();
        }
    });

    QVERIFY(w.split());

    QCOMPARE(buttonDuringRun, QString("Stop"));
    QCOMPARE(w.ui.messageTexts(), QStringList{"Stopped."});
    QCOMPARE(start->text(), QString("Start Splitting"));
    QCOMPARE(bar->caption(), QString("Progress Bar"));
    QCOMPARE(w.window().pointer(), MainWindow::Pointer::Default);
    const Parts parts = filesIn(w.path("out"));
    QVERIFY(!parts.contains("b-0001.txt"));
    // What was written stays, each part whole.
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        QCOMPARE(it.value(), QByteArray("\n"));
    QCOMPARE(WindowFixture::readFile(a), QByteArray(200000, '\n'));
}

void SplitRunTest::closingTheWindowStopsTheRun()
{
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    const QString big = w.writeFile("big.txt", QByteArray(500000, '\n'));
    w.addFiles({big});
    w.click("startButton");
    QVERIFY(w.window().isSplitting());

    w.open();  // the old window goes; its run must end with it

    QVERIFY(!w.window().isSplitting());
    QVERIFY(w.ui.messageTexts().isEmpty());
    QCOMPARE(WindowFixture::readFile(big), QByteArray(500000, '\n'));
    const Parts parts = filesIn(w.path("out"));
    QVERIFY(parts.size() < 500000);
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        QCOMPARE(it.value(), QByteArray("\n"));
}

void SplitRunTest::busyWindowKeepsItsRows()
{
    WindowFixture w;
    MainWindow& window = w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    const QString a = w.writeFile("a.txt", "a\r\n");
    const QString b = w.writeFile("b.txt", "b\r\n");
    w.addFiles({a, b});
    auto* list = w.find<FileList>("fileList");
    list->topLevelItem(0)->setSelected(true);

    // The run ends from the event loop, so everything below happens while it runs.
    w.click("startButton");
    QVERIFY(window.isSplitting());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hourglass);
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    w.click("clearListButton");
    WindowFixture::hover(w.find<QPushButton>("addFilesButton"));
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hourglass);
    // A preview keeps the hourglass; adding is allowed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hourglass);
    w.addFiles({a});
    QCOMPARE(list->rowCount(), 3);

    QVERIFY(QTest::qWaitFor([&] { return !window.isSplitting(); }, 20000));
    QCOMPARE(w.ui.messageTexts(), QStringList{"Done."});
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
    WindowFixture::hover(w.find<QPushButton>("addFilesButton"));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hand);
    w.click("clearListButton");
    QCOMPARE(list->rowCount(), 0);
}

QTEST_MAIN(SplitRunTest)
#include "split_run_test.moc"
