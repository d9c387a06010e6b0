// SPDX-License-Identifier: GPL-3.0-or-later
// "Start Splitting" end to end: the parts on disk, the checks before a run
// (numbers, the output folder, inputs that cannot be split, parts of an
// earlier run), the bar and its captions, failures, the summary, Stop, a
// double-click on Start, closing during a run, and the busy guard.
#include <QtTest>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleHints>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/progress_bar.h"
#include "filelist/file_list.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::firstLine;
using lattisaw::test::shownText;
using lattisaw::test::filesIn;
using lattisaw::test::WindowFixture;

using Parts = QMap<QString, QByteArray>;  // file name -> bytes
// Registering the map type lets QTest::addColumn<Parts> and QFETCH carry a whole expected folder
// in one data row. QMap keeps its keys sorted, so comparing two Parts does not depend on the order
// in which the directory lists its files.
Q_DECLARE_METATYPE(Parts)

class SplitRunTest : public QObject {
    Q_OBJECT
private slots:
    void splitsByEachRule_data();
    void splitsByEachRule();
    void refusesToStart_data();
    void refusesToStart();
    void missingOutputFolderIsOfferedToBeCreated_data();
    void missingOutputFolderIsOfferedToBeCreated();
    void outputFolderBehindADanglingLinkIsNamed();
    void folderThatCannotTakePartsIsOneMessage_data();
    void folderThatCannotTakePartsIsOneMessage();
    void inputsThatCannotBeSplitAreNamedFirst();
    void oneFolderThatCannotTakePartsLeavesTheOthers();
    void aFileListedTwiceIsSplitOnce_data();
    void aFileListedTwiceIsSplitOnce();
    void aTreeSplitsIntoATree_data();
    void aTreeSplitsIntoATree();
    void partNamingOfTheOutputOptions_data();
    void partNamingOfTheOutputOptions();
    void aRelativeFolderIsTakenFromHome();
    void summarySaysWhenNumbersPassTheirDigits_data();
    void summarySaysWhenNumbersPassTheirDigits();
    void partsOfAnEarlierRun_data();
    void partsOfAnEarlierRun();
    void namesThatAreNotUtf8AreSplit();
    void barAndCaptionsFollowTheFiles();
    void barFollowsTheBytesOfOneLargeFile();
    void longCaptionsAreShortenedInTheMiddle();
    void engineFailureIsReportedAndRunGoesOn();
    void summaryOpensTheOutputFolder_data();
    void summaryOpensTheOutputFolder();
    void stopEndsTheRun();
    void doubleClickOnStartKeepsRunning();
    void returnStartsAndEscapeStops();
    void closingDuringARunAsksAndStopsCleanly();
    void closingTheWindowStopsTheRun();
    void busyWindowKeepsItsRows();
};

namespace {
// Where a case sends the parts. Folder and FolderWithSeparator type the output folder, the second
// with a trailing "/". Beside clicks besideInputOption. Neither stores both save options as False
// and expects the parts beside the input. Rows carry this value as an int because that is the type
// of the data column.
enum class Location { Folder, FolderWithSeparator, Beside, Neither };

// Maps a rule name to widgets. "lines" fills lineCountEdit and "text" fills splitTextEdit; any
// other name picks blankLineOption and ignores the parameter. The box is filled before its radio
// button is clicked.
void chooseRule(WindowFixture& w, const QString& rule, const QString& parameter)
{
    const char* box = rule == "lines" ? "lineCountEdit" : rule == "text" ? "splitTextEdit" : nullptr;
    const char* option = rule == "lines" ? "everyNLinesOption" : rule == "text" ? "splitTextOption" : "blankLineOption";
    if (box)
        w.find<QLineEdit>(box)->setText(parameter);
    w.find<QRadioButton>(option)->click();
}

/// A window with its output folder "out" and n lines a part.
void openForLines(WindowFixture& w, const QString& lines)
{
    // The folder is made beforehand, so no question about creating it is asked. Callers still add
    // files and may change the rule.
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.find<QLineEdit>("lineCountEdit")->setText(lines);
}

/// Makes every split slow enough to be seen running: small reads, each
/// followed by a pause.
void slowDown(MainWindow& window, std::chrono::milliseconds pause)
{
    // The hook is applied to each SplitRequest before its split. A 4096-byte buffer produces many
    // progress calls, and each call sleeps for pause before passing on to the original callback,
    // if there was one. inner is captured by value, so the wrapper calls the old callback and
    // never itself.
    window.splitRun().setRequestHook([pause](SplitRequest& request) {
        request.bufferSize = 4096;
        auto inner = request.onProgress;
        request.onProgress = [inner, pause](const SplitProgress& p) {
            std::this_thread::sleep_for(pause);
            if (inner)
                inner(p);
        };
    });
}

QByteArray lines(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "line " + QByteArray::number(i) + "\n";
    return bytes;
}

// The text shown when the user declines to create a missing output folder.
const QString notThere = "Folder does not exist. Please select another folder.";
}  // namespace

void SplitRunTest::splitsByEachRule_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<int>("location");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<Parts>("parts");

    // Five CRLF lines. At 2 lines a part they give parts of 2, 2 and 1 lines, named with the
    // input's base name and four digits from 0001.
    const QByteArray lines = "a\r\nb\r\nc\r\nd\r\ne\r\n";
    const Parts byTwo{{"in-0001.txt", "a\r\nb\r\n"}, {"in-0002.txt", "c\r\nd\r\n"}, {"in-0003.txt", "e\r\n"}};
    QTest::newRow("every 2 lines into a folder") << "lines" << "2" << int(Location::Folder) << lines << byTwo;
    QTest::newRow("folder typed with a separator")
        << "lines" << "2" << int(Location::FolderWithSeparator) << lines << byTwo;
    QTest::newRow("every 2 lines beside the input") << "lines" << "2" << int(Location::Beside) << lines << byTwo;
    QTest::newRow("neither save option: beside the input")
        << "lines" << "2" << int(Location::Neither) << lines << byTwo;
    // Blanks around the count are ignored, so " 2 " splits like "2".
    QTest::newRow("count with blanks around it") << "lines" << " 2 " << int(Location::Folder) << lines << byTwo;
    QTest::newRow("more lines than the file")
        << "lines" << "100" << int(Location::Folder) << lines << Parts{{"in-0001.txt", lines}};
    // A count far beyond the 32-bit int range still gives one part holding the whole file.
    QTest::newRow("more lines than any file has")
        << "lines" << "99999999999" << int(Location::Folder) << lines << Parts{{"in-0001.txt", lines}};
    // The split text closes its part, which gets a CRLF added: "a,b\r\nc\r\n" split at "," gives
    // "a,\r\n" and then "b\r\nc\r\n".
    QTest::newRow("at a text")
        << "text" << "," << int(Location::Folder) << QByteArray("a,b\r\nc\r\n")
        << Parts{{"in-0001.txt", "a,\r\n"}, {"in-0002.txt", "b\r\nc\r\n"}};
    // Matching ignores letter case: "ab" finds "AB" in "1AB2", and the part keeps the file's own
    // "AB".
    QTest::newRow("at a text, any letter case")
        << "text" << "ab" << int(Location::Beside) << QByteArray("1AB2\r\n3\r\n")
        << Parts{{"in-0001.txt", "1AB\r\n"}, {"in-0002.txt", "2\r\n3\r\n"}};
    // A line of blanks also counts as blank. No blank line ends up in any part, so three
    // single-line parts remain.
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
    // Stored raw before open(), so the window starts with neither save option chosen.
    if (location == int(Location::Neither)) {
        WindowFixture::storeRaw("Option4", "False");
        WindowFixture::storeRaw("Option5", "False");
    }
    w.open();
    // The input lives in data and the output folder is out, so the two possible destinations can
    // be checked apart.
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

    QCOMPARE(w.firstLines(), QStringList{"Done."});
    // Parts go to out only for the two Folder locations. Otherwise they land in data beside
    // in.txt, which is therefore added to the expected contents unchanged.
    const bool inFolder = location == int(Location::Folder) || location == int(Location::FolderWithSeparator);
    Parts expected = parts;
    if (!inFolder)
        expected["in.txt"] = input;
    QCOMPARE(filesIn(w.path(inFolder ? "out" : "data")), expected);
    // The folder that did not get parts must hold just the input (when parts went to out) or
    // nothing (when out stayed empty).
    QCOMPARE(filesIn(w.path(inFolder ? "data" : "out")).size(), inFolder ? 1 : 0);
}

void SplitRunTest::refusesToStart_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("folder");  // under home
    QTest::addColumn<QString>("message");

    // The reasons are the command line's, word for word; %1 is the folder.
    const QString badCount = "The number of lines must be a whole number of at least 1.";
    // No row may write anything. The shown message is compared after replacing %1 with the exact
    // text typed into the folder box.
    QTest::newRow("empty list") << false << "lines" << "3" << "out" << "Add files to list.";
    QTest::newRow("output folder is a file")
        << true << "lines" << "3" << "data/in.txt" << "%1 is a file, not a folder. Please select another folder.";
    QTest::newRow("output folder below a file")
        << true << "lines" << "3" << "data/in.txt/sub"
        << "The output folder %1 cannot be used: Not a directory. Please select another folder.";
    QTest::newRow("output folder of blanks")
        << true << "lines" << "3" << "   " << "No output folder is given. Type one, or choose one with \"...\".";
    // A wrong value is named before the missing folder is offered (and made).
    QTest::newRow("a bad number and a missing folder") << true << "lines" << "abc" << "not/there" << badCount;
    QTest::newRow("zero lines") << true << "lines" << "0" << "out" << badCount;
    QTest::newRow("a fraction is no whole number") << true << "lines" << "2.5" << "out" << badCount;
    QTest::newRow("a fraction below one") << true << "lines" << "0.4" << "out" << badCount;
    QTest::newRow("negative lines") << true << "lines" << "-2" << "out" << badCount;
    QTest::newRow("empty lines box") << true << "lines" << "" << "out" << badCount;
    QTest::newRow("not a number") << true << "lines" << "ten" << "out" << badCount;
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
    // A folder of blanks is typed as is, so that row tests an untouched blank field. Every other
    // folder becomes a path under the fixture's home.
    const QString folderText = folder.trimmed().isEmpty() ? folder : w.path(folder);
    w.find<QLineEdit>("outputFolderEdit")->setText(folderText);
    chooseRule(w, rule, parameter);
    if (withFile)
        w.addFiles({input});

    QVERIFY(w.split());

    // After a refusal there is exactly one message, out holds no parts, no folder "not" was made
    // for the not/there row, the input is still the only file in data, and the pointer is back to
    // Default.
    QCOMPARE(w.ui.messageTexts(), QStringList{message.arg(folderText)});
    QVERIFY(filesIn(w.path("out")).isEmpty());
    QVERIFY(!QFileInfo::exists(w.path("not")));
    QCOMPARE(filesIn(w.path("data")).size(), 1);
    QCOMPARE(w.window().pointer(), MainWindow::Pointer::Default);
}

void SplitRunTest::missingOutputFolderIsOfferedToBeCreated_data()
{
    QTest::addColumn<bool>("create");
    QTest::newRow("yes: created, and the run goes on") << true;
    QTest::newRow("no: the old message, nothing written") << false;
}

void SplitRunTest::missingOutputFolderIsOfferedToBeCreated()
{
    QFETCH(bool, create);
    WindowFixture w;
    w.open();
    // Two levels are missing, so creating the folder means creating its parent too.
    const QString folder = w.path("new/deeper");
    w.find<QLineEdit>("outputFolderEdit")->setText(folder);
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    w.addFiles({w.writeFile("in.txt", "a\nb\n")});
    // The queued answer is used by the create question.
    w.ui.yesNoAnswers.enqueue(create);

    QVERIFY(w.split());

    // The question comes first. The second message is the summary when the answer was yes, or
    // notThere when it was no; no third message follows.
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Question);
    QCOMPARE(w.ui.messages[0].text, "The folder " + folder + " does not exist. Create it?");
    if (create) {
        QCOMPARE(firstLine(w.ui.messages[1].text), QString("Done."));
        // At one line a part, "a\nb\n" gives two parts in the newly made folder.
        QCOMPARE(filesIn(folder), (Parts{{"in-0001.txt", "a\n"}, {"in-0002.txt", "b\n"}}));
    } else {
        QCOMPARE(w.ui.messages[1].text, notThere);
        QVERIFY(!QFileInfo::exists(folder));
    }
    QCOMPARE(w.ui.messages.size(), 2);
}

void SplitRunTest::outputFolderBehindADanglingLinkIsNamed()
{
    WindowFixture w;
    w.open();
    // parts is a symbolic link whose target does not exist, and the output folder lies below it.
    QVERIFY(QFile::link("nowhere/else", w.path("parts")));
    const QString folder = w.path("parts/deeper");
    w.find<QLineEdit>("outputFolderEdit")->setText(folder);
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    w.addFiles({w.writeFile("in.txt", "a\n")});

    QVERIFY(w.split());

    // The message names the link by its full path and its target as written ("nowhere/else"). The
    // check below makes sure that target was not created along the way.
    QCOMPARE(w.ui.messageTexts(), QStringList{"The folder " + folder + " cannot be created: " + w.path("parts") +
                                              " is a symbolic link to nowhere/else, which does not exist."});
    QVERIFY(!QFileInfo::exists(w.path("nowhere")));
}

void SplitRunTest::folderThatCannotTakePartsIsOneMessage_data()
{
    QTest::addColumn<bool>("beside");
    QTest::newRow("into a folder") << false;
    QTest::newRow("beside inputs in such a folder") << true;
}

void SplitRunTest::folderThatCannotTakePartsIsOneMessage()
{
    // /proc takes no new files, whoever asks: not even root can put a part
    // there. Its files are regular files of size 0.
    QFETCH(bool, beside);
    if (!QFileInfo("/proc/version").isFile())
        QSKIP("needs /proc");
    WindowFixture w;
    w.open();
    QStringList inputs;
    // In beside mode three /proc files are the inputs. In folder mode /proc/ is typed with thirty
    // inputs, so a report per file would show as thirty lines.
    if (beside) {
        w.find<QRadioButton>("besideInputOption")->click();
        inputs << "/proc/version" << "/proc/cmdline" << "/proc/uptime";
    } else {
        w.find<QLineEdit>("outputFolderEdit")->setText("/proc/");
        for (int i = 0; i < 30; ++i)
            inputs << w.writeFile(QString("in%1.txt").arg(i), "x\n");
    }
    w.addFiles(inputs);

    QVERIFY(w.split());

    // One message, naming the folder once; no report for every file, no run.
    QCOMPARE(w.ui.messages.size(), 1);
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Message);
    const QString text = w.ui.messages[0].text;
    // The folder is named as it was given: "/proc/" with its separator when typed, "/proc" when it
    // is the inputs' own folder.
    QVERIFY2(text.startsWith("Parts cannot be written in " + QString(beside ? "/proc: " : "/proc/: ")), qPrintable(text));
    // The count at the end equals the number of inputs, because none of them was split.
    QVERIFY2(text.endsWith(QString(" (%1 file(s) not split)").arg(inputs.size())), qPrintable(text));
    QVERIFY(!text.contains('\n'));
    QCOMPARE(w.window().pointer(), MainWindow::Pointer::Default);
}

void SplitRunTest::inputsThatCannotBeSplitAreNamedFirst()
{
    WindowFixture w;
    openForLines(w, "1");
    // first and second share the name log.txt, so into one output folder second's parts would take
    // first's names.
    const QString first = w.writeFile("a/log.txt", "a\n");
    const QString second = w.writeFile("b/log.txt", "b\n");
    const QString other = w.writeFile("c/other.txt", "c\n");
    // Its second part would replace another input in the output folder.
    const QString named = w.writeFile("d/d.txt", "1\n2\n");
    // namedLike is listed as an input too; named's second part would be d-0002.txt, which is that
    // input.
    const QString namedLike = w.writeFile("out/d-0002.txt", "keep\n");
    QStringList gone;
    for (int i = 0; i < 4; ++i)
        gone << w.writeFile(QString("tree/gone%1.txt").arg(i), "g\n");
    // first is added alone and before the others, so it stands first in the list and second is the
    // one refused.
    w.addFiles({first});
    w.addFiles(QStringList{second, "/dev/null", other, named, namedLike} + gone);
    // The four gone files are deleted after being listed, so they fail only when opened for
    // reading.
    for (const QString& file : gone)
        QVERIFY(QFile::remove(file));
    // The first run is answered No, the second Yes.
    w.ui.yesNoAnswers << false << true;

    // First "No": nothing is split.
    QVERIFY(w.split());
    QCOMPARE(w.ui.messages.size(), 1);
    const QString question = w.ui.messages[0].text;
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Question);
    const QStringList lines = question.split('\n');
    QCOMPARE(lines.size(), 9);  // each of the seven, a blank line and the question
    QVERIFY2(lines[0].startsWith(second + ": not split: its parts would have the same names as those of " + first),
             qPrintable(question));
    QVERIFY2(lines[1].startsWith("/dev/null: not a regular file"), qPrintable(question));
    // The named entry is a full line with no extra text, unlike the two startsWith checks above.
    QCOMPARE(lines[2], named + ": not split: one of its part names is the input " + namedLike +
                           ", which a part must never replace");
    for (int i = 0; i < 4; ++i)
        QCOMPARE(lines[3 + i], gone[i] + ": cannot open for reading: No such file or directory");
    QVERIFY(question.endsWith("\n\nSplit the other file(s)?"));
    // After No, out holds only the input that was already there.
    QCOMPARE(filesIn(w.path("out")), (Parts{{"d-0002.txt", "keep\n"}}));

    // Then "Yes": the others are split, without a report for any of them,
    // and the summary counts those not split.
    QVERIFY(w.split());
    // With Yes, first, other and namedLike are split. namedLike's own part is d-0002-0001.txt, so
    // it never touches the input. Ten inputs minus the seven refused leaves 3 of 10, with 3 parts.
    QCOMPARE(filesIn(w.path("out")), (Parts{{"log-0001.txt", "a\n"}, {"other-0001.txt", "c\n"},
                                            {"d-0002.txt", "keep\n"}, {"d-0002-0001.txt", "keep\n"}}));
    // Three messages in all: the question answered No, the same question answered Yes, and the
    // summary.
    QCOMPARE(w.ui.messages.size(), 3);
    const QString summary = w.ui.messages.last().text;
    QCOMPARE(firstLine(summary), QString("Done."));
    QVERIFY2(summary.contains("3 of 10 file(s) split into 3 part(s).") &&
                 summary.contains("7 file(s) could not be split.") && summary.contains("Not split: " + second) &&
                 summary.contains("Not split: /dev/null") && summary.contains("Not split: " + gone[3]),
             qPrintable(summary));
}

void SplitRunTest::oneFolderThatCannotTakePartsLeavesTheOthers()
{
    // "Save results in folder of original file" with one input in a folder
    // no part can go to (/proc): that input is named, the other is split.
    if (!QFileInfo("/proc/version").isFile())
        QSKIP("needs /proc");
    WindowFixture w;
    w.open();
    w.find<QRadioButton>("besideInputOption")->click();
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    const QString mine = w.writeFile("data/in.txt", "a\nb\n");
    // Only /proc/version is refused by its folder; mine is split after the Yes.
    w.addFiles({"/proc/version", mine});
    w.ui.yesNoAnswers << true;

    QVERIFY(w.split());

    QCOMPARE(w.ui.messages.size(), 2);
    // The question is a single line for the folder with the count 1, then a blank line and the
    // question itself.
    QVERIFY2(QRegularExpression("^Parts cannot be written in /proc: [^\n]+ \\(1 file\\(s\\) not split\\)\n\nSplit "
                                "the other file\\(s\\)\\?$")
                 .match(w.ui.messages[0].text)
                 .hasMatch(),
             qPrintable(w.ui.messages[0].text));
    QVERIFY2(w.ui.messages[1].text.contains("1 of 2 file(s) split into 2 part(s)."), qPrintable(w.ui.messages[1].text));
    // The parts sit beside in.txt in data, and the input is unchanged.
    QCOMPARE(filesIn(w.path("data")), (Parts{{"in.txt", "a\nb\n"}, {"in-0001.txt", "a\n"}, {"in-0002.txt", "b\n"}}));
}

void SplitRunTest::aFileListedTwiceIsSplitOnce_data()
{
    QTest::addColumn<bool>("folders");  // added as two folders, subfolders kept; else as one file twice
    QTest::addColumn<QString>("prefix");
    QTest::newRow("a file added twice") << false << "";
    QTest::newRow("a file added twice, with a prefix") << false << "pre";
    QTest::newRow("a folder and its subfolder, subfolders kept") << true << "";
}

void SplitRunTest::aFileListedTwiceIsSplitOnce()
{
    QFETCH(bool, folders);
    QFETCH(QString, prefix);
    WindowFixture w;
    openForLines(w, "1");
    // A prefix names the parts of one file: a file listed twice is one.
    w.find<QLineEdit>("prefixEdit")->setText(prefix);
    const QString file = w.writeFile("tree/sub/f.txt", "a\nb\n");
    if (folders) {
        // The tree lists f.txt once and tree/sub lists it again, giving two rows for one file.
        // QTRY_COMPARE waits because folder rows appear only after events are processed.
        w.window().addInputs({FilePath::fromDisplay(w.path("tree"))});
        QTRY_COMPARE(w.find<FileList>("fileList")->rowCount(), 1);
        w.window().addInputs({FilePath::fromDisplay(w.path("tree/sub"))});
        QTRY_COMPARE(w.find<FileList>("fileList")->rowCount(), 2);
        // With subfolders kept, the row from tree would place parts in out/sub and the row from
        // tree/sub in out. The row that stands first wins, so out itself must stay empty.
        w.find<QCheckBox>("keepSubfoldersCheck")->setChecked(true);
    } else {
        w.addFiles({file});
        w.addFiles({file});
    }

    QVERIFY(w.split());
    // No question before the run; the summary says what happened.
    QCOMPARE(w.ui.messages.size(), 1);
    const QString summary = w.ui.messages[0].text;
    QVERIFY2(summary.startsWith("Done.") && summary.contains("1 of 1 file(s) split into 2 part(s).") &&
                 summary.contains(file + " is listed twice; it was split once.") && !summary.contains("Not split"),
             qPrintable(summary));
    // Its parts in one place: where it stands first in the list.
    const QString folder = folders ? w.path("out/sub") : w.path("out");
    // With a prefix the parts are named prefix-NNNN.txt, and the base name f is not used.
    const QString name = prefix.isEmpty() ? "f" : prefix;
    QCOMPARE(filesIn(folder), (Parts{{name + "-0001.txt", "a\n"}, {name + "-0002.txt", "b\n"}}));
    if (folders)
        QCOMPARE(filesIn(w.path("out")), Parts{});
}

void SplitRunTest::aTreeSplitsIntoATree_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("subfolders kept: a tree of parts") << true;
    QTest::newRow("one folder: the same names clash") << false;
}

void SplitRunTest::aTreeSplitsIntoATree()
{
    QFETCH(bool, keep);
    WindowFixture w;
    openForLines(w, "1");
    // Four files: tree/d1/sub and tree/d2/sub each hold f1.txt and f2.txt. Each file has two
    // lines, its folder and then its name, so each gives 2 parts at one line a part.
    for (const char* dir : {"d1/sub", "d2/sub"})
        for (const char* name : {"f1.txt", "f2.txt"})
            w.writeFile(QString("tree/%1/%2").arg(dir, name), QByteArray(dir) + "\n" + name + "\n");
    // single's f1.txt shares its name with the tree's f1 files.
    const QString single = w.writeFile("single/f1.txt", "alone\n");
    // A tree added whole (as a drop adds it), and a file added on its own.
    w.window().addInputs({FilePath::fromDisplay(w.path("tree"))});
    // The four tree rows must be listed before the fifth file is added, to keep the list order
    // fixed.
    QTRY_COMPARE(w.find<FileList>("fileList")->rowCount(), 4);
    w.addFiles({single});
    w.find<QAbstractButton>("outputOptionsButton")->click();
    if (keep) {
        w.find<QCheckBox>("keepSubfoldersCheck")->click();
        // The setting is stored as "True" as soon as the box is clicked.
        QCOMPARE(WindowFixture::stored("Keep Subfolders"), QVariant("True"));
    }
    // The Yes is for the clash question in the one-folder row. The kept row asks nothing, as its
    // message count of 1 shows.
    w.ui.yesNoAnswers << true;

    QVERIFY(w.split());

    const QString summary = w.ui.messages.last().text;
    if (keep) {
        QCOMPARE(w.ui.messages.size(), 1);
        // Kept: the four tree files give 8 parts, split between out/d1/sub and out/d2/sub, and
        // single gives 1 part in out, for 9 in all.
        QVERIFY2(summary.contains("5 of 5 file(s) split into 9 part(s)."), qPrintable(summary));
        QCOMPARE(filesIn(w.path("out/d1/sub")), (Parts{{"f1-0001.txt", "d1/sub\n"}, {"f1-0002.txt", "f1.txt\n"},
                                                  {"f2-0001.txt", "d1/sub\n"}, {"f2-0002.txt", "f2.txt\n"}}));
        QCOMPARE(filesIn(w.path("out/d2/sub")).size(), 4);
        QCOMPARE(filesIn(w.path("out")), (Parts{{"f1-0001.txt", "alone\n"}}));
    } else {
        // The clashes left are named as ever: here every later f1 and f2.
        QCOMPARE(w.ui.messages.size(), 2);
        // In one folder only the first f1 and first f2 of the list are split (2 files, 4 parts).
        // The other two tree files and single's f1 clash, which makes three named clashes.
        QCOMPARE(w.ui.messages[0].text.count("its parts would have the same names"), 3);
        QVERIFY2(summary.contains("2 of 5 file(s) split into 4 part(s)."), qPrintable(summary));
        QVERIFY(!QFileInfo::exists(w.path("out/d1")));
    }
}

void SplitRunTest::partNamingOfTheOutputOptions_data()
{
    QTest::addColumn<QStringList>("naming");  // digits, first number, prefix
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("problem");     // empty: split
    QTest::addColumn<QString>("field");       // of the problem
    QTest::addColumn<QStringList>("names");   // of the parts

    // The input is in0.txt, so in0 is its base name. Two digits from 0 give in0-00 to in0-02 for
    // three one-line parts.
    QTest::newRow("two digits from zero") << QStringList{"2", "0", ""} << 1 << QString() << QString()
                                          << QStringList{"in0-00.txt", "in0-01.txt", "in0-02.txt"};
    // A prefix replaces the base name; the numbering still starts at 1 with four digits.
    QTest::newRow("a prefix for one file") << QStringList{"4", "1", "chunk"} << 1 << QString() << QString()
                                           << QStringList{"chunk-0001.txt", "chunk-0002.txt", "chunk-0003.txt"};
    // The reasons are the command line's, word for word.
    QTest::newRow("no digits") << QStringList{"0", "1", ""} << 1 << "The number of digits must be a whole number from 1 to 9."
                               << "digitsEdit" << QStringList{};
    QTest::newRow("a first number that is none")
        << QStringList{"4", "x", ""} << 1 << "The first part number must be a whole number from 0 to 999999999999999."
        << "startNumberEdit" << QStringList{};
    QTest::newRow("a prefix with a separator")
        << QStringList{"4", "1", "a/b"} << 1 << "The prefix of the part names cannot hold a folder separator." << "prefixEdit"
        << QStringList{};
    // Two files with one prefix would both write chunk-0001.txt and onward, so the run is refused.
    QTest::newRow("a prefix for two files")
        << QStringList{"4", "1", "chunk"} << 2
        << "A name prefix names the parts of one file only: the 2 files of the list would give parts of the same "
           "names. Empty the prefix field, or split one file."
        << "prefixEdit" << QStringList{};
}

void SplitRunTest::partNamingOfTheOutputOptions()
{
    QFETCH(QStringList, naming);
    QFETCH(int, files);
    QFETCH(QString, problem);
    QFETCH(QString, field);
    QFETCH(QStringList, names);
    WindowFixture w;
    openForLines(w, "1");
    // Each file is in<i>.txt with three lines, so one line a part makes three parts.
    for (int i = 0; i < files; ++i)
        w.addFiles({w.writeFile(QString("in%1.txt").arg(i), "a\nb\nc\n")});
    // naming[i] goes into fields[i]: digits, then first number, then prefix.
    const char* fields[] = {"digitsEdit", "startNumberEdit", "prefixEdit"};
    for (int i = 0; i < 3; ++i)
        w.find<QLineEdit>(fields[i])->setText(naming[i]);
    // The options stay closed: a problem in them opens them.
    QVERIFY(!w.find<QWidget>("outputOptionsBox")->isVisible());
    // The window is made active so that focusWidget can show which field a refusal focused.
    w.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window()));

    QVERIFY(w.split());

    if (!problem.isEmpty()) {
        QCOMPARE(w.ui.messageTexts(), QStringList{problem});
        QVERIFY(w.find<QWidget>("outputOptionsBox")->isVisible());
        // Focus goes to the field the row names as the problem.
        QCOMPARE(QApplication::focusWidget(), w.find<QWidget>(field.toLatin1()));
        QVERIFY(filesIn(w.path("out")).isEmpty());
        return;
    }
    QCOMPARE(w.firstLines(), QStringList{"Done."});
    QCOMPARE(filesIn(w.path("out")).keys(), names);
    // Restarted, the window shows the same naming.
    w.open();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w.find<QLineEdit>(fields[i])->text(), naming[i]);
}

void SplitRunTest::aRelativeFolderIsTakenFromHome()
{
    WindowFixture w;
    w.open();
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    w.addFiles({w.writeFile("in.txt", "a\nb\n")});
    auto* folder = w.find<QLineEdit>("outputFolderEdit");
    folder->setText("rel/out");
    w.ui.yesNoAnswers << true;

    QVERIFY(w.split());

    // Shown as the folder it stands for, asked about and used as that.
    const QString resolved = w.home() + "/rel/out";
    QCOMPARE(folder->text(), resolved);
    QCOMPARE(w.ui.messages[0].text, "The folder " + resolved + " does not exist. Create it?");
    // The folder is made after the Yes, and "a\nb\n" at one line a part puts two parts there.
    QCOMPARE(filesIn(resolved).size(), 2);

    // "~" is the home folder too, and the field shows it so once left.
    folder->setText("~/parts/");
    // editingFinished is emitted by hand, as leaving the field would emit it, and the field then
    // rewrites "~" as the home path.
    emit folder->editingFinished();
    QCOMPARE(folder->text(), w.home() + "/parts/");
}

void SplitRunTest::summarySaysWhenNumbersPassTheirDigits_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("passed");
    // With one digit and numbering from 1, 9 parts use 1 to 9. 12 parts reach 10, 11 and 12, so
    // the summary must name 12 as the highest number.
    QTest::newRow("9 parts in one digit") << 9 << false;
    QTest::newRow("12 parts in one digit") << 12 << true;
}

void SplitRunTest::summarySaysWhenNumbersPassTheirDigits()
{
    QFETCH(int, parts);
    QFETCH(bool, passed);
    WindowFixture w;
    openForLines(w, "1");
    w.find<QLineEdit>("digitsEdit")->setText("1");
    w.addFiles({w.writeFile("in.txt", lines(parts))});

    QVERIFY(w.split());

    // value(0) gives an empty message if none was shown, so the check fails instead of reading
    // past the end of the list.
    const QString summary = w.ui.messages.value(0).text;
    QCOMPARE(summary.contains("Part numbers went past 1 digit(s) (up to 12), so sorting the parts by name no longer "
                              "gives their order. To keep it, split again with 2 digits (Output Options)."),
             passed);
    QCOMPARE(filesIn(w.path("out")).size(), parts);
}

void SplitRunTest::partsOfAnEarlierRun_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<Parts>("parts");
    // What the second run writes from 1 to 5 at two lines a part.
    const Parts byTwo{{"in-0001.txt", "1\n2\n"}, {"in-0002.txt", "3\n4\n"}, {"in-0003.txt", "5\n"}};
    // An earlier run with one line a part left in-0001 to in-0005; a file
    // after a gap, and another input named like a part, are not its parts.
    Parts kept = byTwo;
    kept["in-0004.txt"] = "4\n";
    kept["in-0005.txt"] = "5\n";
    QTest::newRow("remove them") << "Remove Them" << byTwo;
    QTest::newRow("keep them") << "Keep Them" << kept;
    // Cancel's empty map is not used: the case expects the earlier parts instead.
    QTest::newRow("cancel") << "Cancel" << Parts{};
}

void SplitRunTest::partsOfAnEarlierRun()
{
    QFETCH(QString, answer);
    QFETCH(Parts, parts);
    WindowFixture w;
    openForLines(w, "1");
    const QString input = w.writeFile("in.txt", "1\n2\n3\n4\n5\n");
    w.addFiles({input});
    // The first run, at one line a part, writes in-0001 to in-0005.
    QVERIFY(w.split());
    QCOMPARE(filesIn(w.path("out")).size(), 5);
    const Parts earlier = filesIn(w.path("out"));
    // in-0007 comes after the gap at 0006 and must not be taken for a part of the earlier run.
    w.writeFile("out/in-0007.txt", "not a part\n");
    // Clearing the messages makes the indexes below count from the second run.
    w.ui.messages.clear();

    w.find<QLineEdit>("lineCountEdit")->setText("2");
    // The queued answer is used by the Choice question.
    w.ui.choiceAnswers.enqueue(answer);
    QVERIFY(w.split());

    // One question for the whole run, before anything is written.
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Choice);
    QCOMPARE(w.ui.messages[0].buttons, (QStringList{"Remove Them", "Keep Them", "Cancel"}));
    // The question counts 5 files for 1 input and names the range by the first part's full path
    // and the last part's name.
    QVERIFY2(w.ui.messages[0].text.startsWith("Parts of an earlier run are already there: 5 file(s) for 1 of the "
                                              "file(s) to split, such as " + w.path("out/in-0001.txt") + " to in-0005.txt."),
             qPrintable(w.ui.messages[0].text));
    Parts expected = answer == "Cancel" ? earlier : parts;
    // in-0007 stays in every case.
    expected["in-0007.txt"] = "not a part\n";
    QCOMPARE(filesIn(w.path("out")), expected);
    if (answer == "Cancel") {
        QCOMPARE(w.ui.messages.size(), 1);
    } else {
        QCOMPARE(w.ui.messages.size(), 2);
        // Remove Them reports 2 removed: in-0004 and in-0005, since the new run itself writes
        // in-0001 to in-0003.
        QCOMPARE(w.ui.messages[1].text.contains("2 part(s) of an earlier run removed."), answer == "Remove Them");
        // Those kept are named in the summary, as the question said they would stay.
        QCOMPARE(w.ui.messages[1].text.contains("2 part(s) of an earlier run remain beside the new ones, such as " +
                                                w.path("out/in-0004.txt") + "."),
                 answer == "Keep Them");
    }
    // The input is left unchanged whichever answer was given.
    QCOMPARE(WindowFixture::readFile(input), QByteArray("1\n2\n3\n4\n5\n"));
}

void SplitRunTest::namesThatAreNotUtf8AreSplit()
{
    WindowFixture w;
    w.open();
    w.find<QRadioButton>("besideInputOption")->click();
    w.find<QLineEdit>("lineCountEdit")->setText("1");
    const QByteArray folder = QFile::encodeName(w.path("tree"));
    QVERIFY(QDir().mkpath(w.path("tree")));
    // Each name holds a byte (0xe9, 0xff, 0xfe) that does not form valid UTF-8 in its place.
    const QByteArray scanned = folder + "/caf\xe9.txt";
    const QByteArray dropped = folder + "/dropped\xff.log";
    const QByteArray picked = folder + "/picked\xfe.dat";
    for (const QByteArray& name : {scanned, dropped, picked}) {
        // POSIX open() creates each file by its raw bytes, without going through QString. O_EXCL
        // makes the call fail if the name already exists. A failure skips the case, because some
        // file systems refuse such names.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            QSKIP("this file system takes no names that are not UTF-8");
        QVERIFY(::write(fd, "a\nb\n", 4) == 4 && ::close(fd) == 0);
    }
    auto* list = w.find<FileList>("fileList");

    // A folder scan, a drop and the file dialog each bring one in.
    w.ui.promptAnswers.enqueue("txt");
    w.ui.folderAnswers.enqueue(w.path("tree"));
    w.click("addFolderButton");
    QTRY_VERIFY(!list->filler().isBusy());
    w.window().addInputs({FilePath::fromNative(dropped)});
    QTRY_COMPARE(list->rowCount(), 2);
    w.addFiles(QList<FilePath>{FilePath::fromNative(picked)});
    QCOMPARE(list->rowCount(), 3);
    // native() must give back the exact bytes each file was created with.
    QCOMPARE(list->path(0).native(), scanned);
    QCOMPARE(list->path(1).native(), dropped);
    QCOMPARE(list->path(2).native(), picked);
    // For display, the byte that cannot be decoded is shown as U+FFFD.
    QCOMPARE(list->rowText(0), w.path("tree/caf\uFFFD.txt"));

    QVERIFY(w.split());

    QCOMPARE(w.ui.messages.size(), 1);
    QVERIFY2(w.ui.messages[0].text.startsWith("Done.\n\n3 of 3 file(s) split into 6 part(s)."),
             qPrintable(w.ui.messages[0].text));
    // Reads up to 16 bytes by raw path. It returns "<missing>" if the file cannot be opened or
    // read, so a missing part fails the comparison with a readable value.
    const auto bytesOf = [](const QByteArray& path) {
        QByteArray bytes(16, '\0');
        const int fd = ::open(path.constData(), O_RDONLY);
        const ssize_t n = fd < 0 ? -1 : ::read(fd, bytes.data(), bytes.size());
        if (fd >= 0)
            ::close(fd);
        return n < 0 ? QByteArray("<missing>") : bytes.left(n);
    };
    // Each part keeps the raw bytes of its stem and its extension, numbered -0001; caf's file also
    // gets a -0002 part for "b\n".
    for (const QByteArray& part : {folder + "/caf\xe9-0001.txt", folder + "/dropped\xff-0001.log",
                                   folder + "/picked\xfe-0001.dat"})
        QCOMPARE(bytesOf(part), QByteArray("a\n"));
    QCOMPARE(bytesOf(folder + "/caf\xe9-0002.txt"), QByteArray("b\n"));
}

void SplitRunTest::barAndCaptionsFollowTheFiles()
{
    WindowFixture w;
    openForLines(w, "1");
    const QString a = w.writeFile("a.txt", "1\r\n2\r\n3\r\n");
    const QString b = w.writeFile("b.txt", "1\r\n");
    // c.txt is 2500 lines of "x\n", 5000 bytes, so it yields line captions at 1000 and 2000.
    QByteArray many;
    for (int i = 0; i < 2500; ++i)
        many += "x\n";
    const QString c = w.writeFile("c.txt", many);
    w.addFiles({a, b, c});
    auto* bar = w.find<CaptionedProgressBar>("progressBar");
    QSignalSpy values(bar, &CaptionedProgressBar::progressChanged);
    QStringList seen;
    QStringList details;
    // Captions are recorded in order. Line captions are checked and not recorded, and so are
    // Checking captions that come before any file caption.
    connect(bar, &CaptionedProgressBar::captionChanged, this, [&](const QString& caption) {
        if (caption.startsWith("Processing string "))
            QVERIFY2(QRegularExpression("^Processing string [12]000 in file " + QRegularExpression::escape(c) + "$")
                         .match(caption)
                         .hasMatch(),
                     qPrintable(caption));
        // The engine's line captions come at most a few dozen times a
        // second, so between "Processing file" and the end there may be none;
        // so do those of the checks before the first file.
        else if (!(caption.startsWith("Checking file ") && seen.isEmpty()))
            seen << caption;
        // detail() is read when each file's caption appears; it holds the file number and the
        // parts written so far.
        if (caption.startsWith("Processing file "))
            details << bar->detail();
    });
    bool barResetBeforeDone = false;
    // This runs when the summary is shown, and at that moment the bar must already be back at 0
    // with the default caption and no detail.
    w.ui.onMessage = [&](const ScriptedDialogServices::Message&) {
        barResetBeforeDone = bar->progress() == 0 && bar->caption() == "Progress Bar" && bar->detail().isEmpty();
    };

    QVERIFY(w.split());

    QCOMPARE(w.firstLines(), QStringList{"Done."});
    QVERIFY(barResetBeforeDone);
    // The number at the end of "processing file k of 3.." is the parts written so far: 0 before a,
    // 3 after a's three lines, 4 after b's one line.
    QCOMPARE(seen, (QStringList{"Processing: a.txt", "Please wait.. processing file 1 of 3.. 0", "Processing file " + a,
                                "Processing: b.txt", "Please wait.. processing file 2 of 3.. 3", "Processing file " + b,
                                "Processing: c.txt", "Please wait.. processing file 3 of 3.. 4", "Processing file " + c,
                                "Progress Bar"}));
    QCOMPARE(details, (QStringList{"file 1 of 3, 0 part(s)", "file 2 of 3, 3 part(s)", "file 3 of 3, 4 part(s)"}));
    // The bar follows the bytes: each file starts where the bytes before it
    // end, it never goes back, and it rests at 0 after the run.
    const double total = 9 + 3 + 5000;
    QList<double> shown;
    for (const QList<QVariant>& args : values)
        shown << args[0].toDouble();
    QVERIFY(shown.size() >= 4);
    QCOMPARE(shown.first(), 0.0);
    QVERIFY(shown.contains(9 / total * 100) && shown.contains(12 / total * 100));
    QCOMPARE(shown.last(), 0.0);
    // The loop stops before the last value, because that value is the reset to 0.
    for (qsizetype i = 1; i + 1 < shown.size(); ++i)
        QVERIFY(shown[i] >= shown[i - 1] && shown[i] <= 100.0);
    // One line a part: 3 + 1 + 2500 parts.
    QCOMPARE(filesIn(w.path("out")).size(), 3 + 1 + 2500);
}

void SplitRunTest::barFollowsTheBytesOfOneLargeFile()
{
    WindowFixture w;
    // 40000 lines at 1000 a part. The 3 ms pause on each progress call keeps a single file running
    // long enough for values in between to appear.
    openForLines(w, "1000");
    slowDown(w.window(), std::chrono::milliseconds(3));
    w.addFiles({w.writeFile("big.txt", lines(40000))});
    auto* bar = w.find<CaptionedProgressBar>("progressBar");
    QList<double> during;
    connect(bar, &CaptionedProgressBar::progressChanged, this, [&](double value) {
        // Only values sent while isSplitting() is true are kept, which leaves out the final reset
        // to 0.
        if (w.window().isSplitting())
            during << value;
    });

    QVERIFY(w.split());

    // One file, and still the bar moves while it is split.
    QVERIFY2(std::any_of(during.cbegin(), during.cend(), [](double v) { return v > 5 && v < 95; }),
             qPrintable(QString::number(during.size())));
    QVERIFY(std::is_sorted(during.cbegin(), during.cend()));
}

void SplitRunTest::longCaptionsAreShortenedInTheMiddle()
{
    CaptionedProgressBar bar;
    // At 300 pixels wide, a caption of more than 200 characters must be shortened.
    bar.resize(300, 30);
    const QString caption = "Processing file /" + QString("very/").repeated(40) + "long/name.txt";
    bar.setCaption(caption);
    bar.setDetail("file 2 of 3, 7 part(s)");

    const QString shown = bar.text();
    // U+2026 is the ellipsis. The caption's start and its file name survive, and the detail stays
    // at the end.
    QVERIFY(shown.contains(QChar(0x2026)));
    QVERIFY2(shown.startsWith("Processing") && shown.contains("name.txt") && shown.endsWith("file 2 of 3, 7 part(s)"),
             qPrintable(shown));
    QVERIFY(bar.fontMetrics().horizontalAdvance(shown) <= bar.width());
    // Only the shown text is shortened; caption() and the accessible description keep the full
    // caption.
    QCOMPARE(bar.caption(), caption);
    QVERIFY(bar.accessibleDescription().startsWith(caption));
}

void SplitRunTest::engineFailureIsReportedAndRunGoesOn()
{
    WindowFixture w;
    openForLines(w, "1");
    const QString a = w.writeFile("a.txt", "a\r\n");
    const QString gone = w.writeFile("gone.txt", "g\r\n");
    const QString c = w.writeFile("c.txt", "c\r\n");
    w.addFiles({a, gone, c});
    // It goes after the checks, just before its split.
    w.window().splitRun().setRequestHook([&](SplitRequest& request) {
        // inputPath is a std::string, so gone is converted before comparing.
        if (request.inputPath == gone.toStdString())
            QFile::remove(gone);
    });

    QVERIFY(w.split());

    // Two messages: the warning for gone, then the summary.
    QCOMPARE(w.ui.messages.size(), 2);
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Warning);
    QCOMPARE(w.ui.messages[0].title, QString("Application Error"));
    QVERIFY2(w.ui.messages[0].text.contains(gone), qPrintable(w.ui.messages[0].text));
    // The warning text holds a CRLF followed by the engine's location line.
    QVERIFY(w.ui.messages[0].text.contains("\r\nin Corvello2021/08/31.Split1.SplitFilesFSO at line "));
    const QString summary = w.ui.messages[1].text;
    QCOMPARE(firstLine(summary), QString("Done."));
    QVERIFY2(summary.contains("2 of 3 file(s) split into 2 part(s).") && summary.contains("1 file(s) could not be split.") &&
                 summary.contains("Not split: " + gone),
             qPrintable(summary));
    // Only a and c have parts; gone left nothing in out.
    QCOMPARE(filesIn(w.path("out")), (Parts{{"a-0001.txt", "a\r\n"}, {"c-0001.txt", "c\r\n"}}));
}

void SplitRunTest::summaryOpensTheOutputFolder_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("a file manager shows it") << true;
    QTest::newRow("none answers: that is said") << false;
}

void SplitRunTest::summaryOpensTheOutputFolder()
{
    QFETCH(bool, shown);
    WindowFixture w;
    openForLines(w, "2");
    w.addFiles({w.writeFile("in.txt", "1\n2\n3\n")});
    // The summary's choice is answered with Open Output Folder; folderShown decides whether a file
    // manager answers.
    w.ui.choiceAnswers.enqueue("Open Output Folder");
    w.ui.folderShown = shown;

    QVERIFY(w.split());

    QCOMPARE(w.ui.messages.size(), shown ? 1 : 2);
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Choice);
    QCOMPARE(w.ui.messages[0].buttons, (QStringList{"OK", "Open Output Folder"}));
    // The summary's lines are: Done., a blank line, the count line, then the bytes line.
    // "1\n2\n3\n" is 6 bytes, and the time may use "." or "," as its decimal mark.
    const QStringList summary = w.ui.messages[0].text.split('\n');
    QCOMPARE(summary.value(0), QString("Done."));
    QCOMPARE(summary.value(2), QString("1 of 1 file(s) split into 2 part(s)."));
    QVERIFY2(QRegularExpression("^6 bytes read, 6 bytes written in \\d+[.,]\\d s\\.$").match(summary.value(3)).hasMatch(),
             qPrintable(summary.value(3)));
    QCOMPARE(w.ui.openedFolders, QStringList{w.path("out")});
    if (!shown)
        QCOMPARE(w.ui.messages[1].text,
                 "The folder " + w.path("out") + " could not be opened: no file manager answered.");
}

void SplitRunTest::stopEndsTheRun()
{
    WindowFixture w;
    openForLines(w, "1");
    slowDown(w.window(), std::chrono::milliseconds(20));
    // 200000 newlines at one a part. The buffer of 4096 bytes means about 49 reads, and each
    // progress call sleeps 20 ms.
    const QString a = w.writeFile("a.txt", QByteArray(200000, '\n'));
    const QString b = w.writeFile("b.txt", "b\r\n");
    w.addFiles({a, b});
    auto* start = w.find<QPushButton>("startButton");
    auto* bar = w.find<CaptionedProgressBar>("progressBar");

    start->click();
    QCOMPARE(shownText(start), QString("Stop"));
    // Waiting past the double-click interval makes the second click count as Stop and not as the
    // second half of a double-click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QVERIFY(w.window().isSplitting());
    start->click();
    QVERIFY(QTest::qWaitFor([&] { return !w.window().isSplitting(); }, 20000));

    QCOMPARE(w.ui.messages.size(), 1);
    const QString summary = w.ui.messages[0].text;
    QCOMPARE(firstLine(summary), QString("Stopped."));
    QVERIFY2(summary.contains("Stopped in file 1 of 2, " + a + ", after ") &&
                 summary.contains("The parts written so far are kept."),
             qPrintable(summary));
    QCOMPARE(shownText(start), QString("Start Splitting"));
    QCOMPARE(bar->caption(), QString("Progress Bar"));
    QCOMPARE(w.window().pointer(), MainWindow::Pointer::Default);
    const Parts parts = filesIn(w.path("out"));
    QVERIFY(!parts.contains("b-0001.txt"));
    // Fewer than 200000 parts shows the run ended early, and b was never reached.
    QVERIFY(parts.size() < 200000);
    // What was written stays, each part whole, and the summary names the last.
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        QCOMPARE(it.value(), QByteArray("\n"));
    // The last part's name is built from the part count: 37 parts would give a-0037.txt, since
    // each part holds one line and parts are numbered from 1 with four digits.
    QVERIFY2(summary.contains(QString("The last part, %1, is complete.").arg(w.path("out/a-%1.txt").arg(parts.size(), 4, 10, QChar('0')))),
             qPrintable(summary));
    QCOMPARE(WindowFixture::readFile(a), QByteArray(200000, '\n'));
}

void SplitRunTest::doubleClickOnStartKeepsRunning()
{
    WindowFixture w;
    openForLines(w, "100");
    slowDown(w.window(), std::chrono::milliseconds(5));
    w.addFiles({w.writeFile("in.txt", lines(20000))});
    auto* start = w.find<QPushButton>("startButton");

    // Both clicks of a double-click, as the mouse delivers them.
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseDClick(start, Qt::LeftButton);
    QVERIFY(w.window().isSplitting());
    QCOMPARE(shownText(start), QString("Stop"));
    QVERIFY(QTest::qWaitFor([&] { return !w.window().isSplitting(); }, 20000));

    QCOMPARE(w.firstLines(), QStringList{"Done."});
    // 20000 lines at 100 a part give 200 parts, which shows the run finished and was not stopped.
    QCOMPARE(filesIn(w.path("out")).size(), 200);
}

void SplitRunTest::returnStartsAndEscapeStops()
{
    WindowFixture w;
    openForLines(w, "1");
    slowDown(w.window(), std::chrono::milliseconds(20));
    w.addFiles({w.writeFile("in.txt", QByteArray(100000, '\n'))});
    auto* lines = w.find<QLineEdit>("lineCountEdit");
    w.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window()));
    lines->setFocus();

    QTest::keyClick(lines, Qt::Key_Return);
    QVERIFY(w.window().isSplitting());
    // QTRY waits until the split itself runs, past the checks, so that Escape stops a split.
    QTRY_VERIFY(w.window().splitRun().isRunning());
    QTest::keyClick(lines, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !w.window().isSplitting(); }, 20000));

    QCOMPARE(w.firstLines(), QStringList{"Stopped."});
    QVERIFY(filesIn(w.path("out")).size() < 100000);

    // Return in the output folder's field starts a run too; Escape while
    // the inputs are checked ends the checks, and nothing is split.
    w.ui.messages.clear();
    // Each progress call of the checks sleeps one second, so the checks are still running when
    // Escape arrives.
    w.window().runCheck().setPlanHook([](PlanOptions& options) {
        options.onProgress = [](std::size_t, std::size_t) { std::this_thread::sleep_for(std::chrono::seconds(1)); };
    });
    auto* folder = w.find<QLineEdit>("outputFolderEdit");
    folder->setText(w.path("out2"));
    folder->setFocus();
    QTest::keyClick(folder, Qt::Key_Return);
    QVERIFY(w.window().isSplitting());
    QVERIFY(w.window().runCheck().isRunning());
    QTest::keyClick(folder, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !w.window().isSplitting(); }, 20000));
    QCOMPARE(w.ui.messageTexts(),
             QStringList{"Stopped.\n\nThe checks before the run were stopped; nothing was split."});
    // out2 is never made.
    QVERIFY(!QFileInfo::exists(w.path("out2")));
}

void SplitRunTest::closingDuringARunAsksAndStopsCleanly()
{
    WindowFixture w;
    openForLines(w, "1");
    slowDown(w.window(), std::chrono::milliseconds(20));
    // A line of 100000 x characters comes first, then 100000 newlines, so the first part is one
    // long line.
    const QString big = w.writeFile("big.txt", QByteArray(100000, 'x') + "\n" + QByteArray(100000, '\n'));
    w.addFiles({big});
    MainWindow& window = w.window();
    w.click("startButton");
    QVERIFY(window.isSplitting());
    QTRY_VERIFY(window.splitRun().isRunning());

    // "No" keeps the window and the run.
    w.ui.yesNoAnswers.enqueue(false);
    // close() returns false because the close was refused.
    QVERIFY(!window.close());
    QCOMPARE(w.ui.messageTexts(), QStringList{"A split is running. Stop it and quit?"});
    QVERIFY(window.isVisible() && window.isSplitting());

    // "Yes" stops the run once the line in hand is read to its end (no part
    // is left cut within a line), says what was kept, and closes.
    auto* bar = w.find<CaptionedProgressBar>("progressBar");
    QTRY_VERIFY(bar->progress() > 0);  // in the long first line
    w.ui.yesNoAnswers.enqueue(true);
    // The second close is not checked; the case waits for the window to hide once the run has
    // stopped.
    window.close();
    QVERIFY(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
    QVERIFY(!window.isSplitting());
    const QStringList shown = w.ui.messageTexts();
    // The three messages are the question answered No, the question answered Yes, and the summary.
    QCOMPARE(shown.size(), 3);
    QVERIFY2(shown[2].startsWith("Stopped.") && shown[2].contains("big-0001.txt") &&
                 shown[2].contains("The parts written so far are kept."),
             qPrintable(shown[2]));
    // The stop came in the long first line: its part holds it whole.
    const Parts parts = filesIn(w.path("out"));
    QVERIFY(!parts.isEmpty());
    // The first part holds the whole long line with its newline, so the stop waited for the line's
    // end.
    QCOMPARE(parts.first(), QByteArray(100000, 'x') + "\n");
    for (const QByteArray& part : parts)
        QVERIFY(part.endsWith('\n'));
}

void SplitRunTest::closingTheWindowStopsTheRun()
{
    WindowFixture w;
    openForLines(w, "1");
    const QString big = w.writeFile("big.txt", QByteArray(500000, '\n'));
    w.addFiles({big});
    w.click("startButton");
    QVERIFY(w.window().isSplitting());
    QTRY_VERIFY(w.window().splitRun().isRunning());

    w.open();  // the old window goes; its run must end with it

    QVERIFY(!w.window().isSplitting());
    // Closing this way shows no question and no summary.
    QVERIFY(w.ui.messageTexts().isEmpty());
    QCOMPARE(WindowFixture::readFile(big), QByteArray(500000, '\n'));
    const Parts parts = filesIn(w.path("out"));
    // Not all 500000 parts were written, and each one written is a whole single-line part.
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
    // Row 0 is selected so that Delete has a row to act on.
    list->selectionModel()->select(list->files().index(0), QItemSelectionModel::ClearAndSelect);

    // The run ends from the event loop, so everything below happens while it runs.
    w.click("startButton");
    QVERIFY(window.isSplitting());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hourglass);
    QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
    // While the run is going, Delete, a double-click on a row, Clear List and a hover over Add
    // Files must all leave both rows and the hourglass in place.
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(0)).center());
    w.click("clearListButton");
    WindowFixture::hover(w.find<QPushButton>("addFilesButton"));
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hourglass);
    // A preview keeps the hourglass; adding is allowed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->files().index(1)).center());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hourglass);
    // a is added again, giving a third row: adding is not blocked during a run.
    w.addFiles({a});
    QCOMPARE(list->rowCount(), 3);

    QVERIFY(QTest::qWaitFor([&] { return !window.isSplitting(); }, 20000));
    QCOMPARE(w.firstLines(), QStringList{"Done."});
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
    WindowFixture::hover(w.find<QPushButton>("addFilesButton"));
    // Once idle, the same hover that kept the hourglass during the run shows the Hand pointer.
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hand);
    // Clear List works again once the run is over.
    w.click("clearListButton");
    QCOMPARE(list->rowCount(), 0);
}

QTEST_MAIN(SplitRunTest)
#include "split_run_test.moc"
