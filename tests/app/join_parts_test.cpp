// SPDX-License-Identifier: GPL-3.0-or-later
// Checksum lists in the window: the check box writes one beside the parts
// and is kept for the next start; "Join Parts..." checks the parts, asks
// where the input goes and writes what lattisaw-split --join writes, or
// names every damaged part in one message and writes nothing.
#include <QtTest>

#include <QCheckBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <thread>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "app/join_run.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::WindowFixture;

class JoinPartsTest : public QObject {
    Q_OBJECT
private slots:
    void checkBoxWritesAListAndIsKept();
    void joinIsTheCommandLinesJoin();
    void damagedPartsAreNamedInOneMessage();
    void partsThatDoNotJoinBackAreRefused();
    void aStopJoinsNothing();
    void listsAreLookedForWhereThePartsGoAndTheSaveDialogIsNotTimed();
};

namespace {

QByteArray csv(int rows)
{
    QByteArray bytes = "id,name\r\n";
    for (int i = 1; i <= rows; ++i)
        bytes += QByteArray::number(i) + ",item " + QByteArray::number(i) + (i % 3 ? "\n" : "\r\n");
    return bytes;
}

/// Runs lattisaw-split; true when it exits 0.
bool runCli(const QStringList& arguments) { return test::runProgram(LATTISAW_SPLIT_BIN, arguments); }

/// Presses "Join Parts..." with the list picked and target answered (empty:
/// the save dialog is cancelled), and waits for the run to end.
bool join(WindowFixture& w, const QString& list, const QString& target)
{
    w.ui.fileAnswers.enqueue({FilePath::fromDisplay(list)});
    if (!target.isEmpty())
        w.ui.saveAnswers.enqueue(FilePath::fromDisplay(target));
    w.click("joinButton");
    return QTest::qWaitFor([&w] { return !w.window().isJoining(); }, 20000);
}

}  // namespace

void JoinPartsTest::checkBoxWritesAListAndIsKept()
{
    WindowFixture w;
    w.open();
    auto* box = w.find<QCheckBox>("checksumListCheck");
    QVERIFY(!box->isChecked());
    box->setChecked(true);
    QCOMPARE(WindowFixture::stored(key::checksumList).toString(), QString("True"));
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.find<QLineEdit>("lineCountEdit")->setText("4");
    w.addFiles({w.writeFile("data.csv", csv(10))});

    QVERIFY(w.split());
    QCOMPARE(w.firstLines(), QStringList{"Done."});
    QVERIFY2(w.ui.messageTexts()[0].contains("checksum list"), qPrintable(w.ui.messageTexts()[0]));
    QCOMPARE(QDir(w.path("out")).entryList(QDir::Files),
             (QStringList{"data-0001.csv", "data-0002.csv", "data-0003.csv", "data.csv.parts.sha256"}));
    QVERIFY(WindowFixture::readFile(w.path("out/data.csv.parts.sha256")).contains("# rule: -l 4 --csv\n"));  // .csv ticks the CSV box

    w.open();
    QVERIFY(w.find<QCheckBox>("checksumListCheck")->isChecked());
    WindowFixture::storeRaw(key::checksumList, "not a truth value");
    w.open();
    QVERIFY(!w.find<QCheckBox>("checksumListCheck")->isChecked());
}

void JoinPartsTest::joinIsTheCommandLinesJoin()
{
    WindowFixture w;
    w.open();
    const QByteArray input = "\xEF\xBB\xBF" + csv(300);
    const QString inputPath = w.writeFile("data/in.csv", input);
    const QString list = w.path("parts/in.csv.parts.sha256");
    QVERIFY(runCli({"-C", "700", "--header", "1", "--manifest", "-q", "-o", w.path("parts"), inputPath}));
    QVERIFY(runCli({"--join", "-q", "-o", w.path("cli.csv"), list}));
    QCOMPARE(WindowFixture::readFile(w.path("cli.csv")), input);

    // The window's file goes where the dialog says, replacing what is there
    // (the dialog asked).
    w.writeFile("joined/window.csv", "old");
    QVERIFY(join(w, list, w.path("joined/window.csv")));
    QCOMPARE(WindowFixture::readFile(w.path("joined/window.csv")), WindowFixture::readFile(w.path("cli.csv")));
    QCOMPARE(QDir(w.path("joined")).entryList(QDir::Files | QDir::Hidden), QStringList{"window.csv"});

    QCOMPARE(w.ui.fileRequests.size(), 1);
    QVERIFY(w.ui.fileRequests[0].detail.contains("*.sha256"));
    QCOMPARE(w.ui.saveRequests.size(), 1);
    QCOMPARE(w.ui.saveRequests[0].detail, w.path("parts/in.csv"));  // the input's name beside the parts
    QCOMPARE(w.firstLines(), QStringList{"Done."});
    QVERIFY2(w.ui.messages[0].text.contains("window.csv"), qPrintable(w.ui.messages[0].text));
    QVERIFY(!w.window().isBusy());
    QVERIFY(w.find<QPushButton>("startButton")->isEnabled());

    // A cancelled save dialog writes nothing and says nothing more.
    w.ui.messages.clear();
    QVERIFY(join(w, list, QString()));
    QVERIFY(w.ui.messages.isEmpty());
}

void JoinPartsTest::damagedPartsAreNamedInOneMessage()
{
    WindowFixture w;
    w.open();
    const QString inputPath = w.writeFile("data/in.csv", csv(100));
    QVERIFY(runCli({"-l", "20", "--manifest", "-q", "-o", w.path("parts"), inputPath}));
    QByteArray part = WindowFixture::readFile(w.path("parts/in-0002.csv"));
    part[5] = part[5] ^ 1;
    w.writeFile("parts/in-0002.csv", part);
    QVERIFY(QFile::remove(w.path("parts/in-0004.csv")));

    QVERIFY(join(w, w.path("parts/in.csv.parts.sha256"), w.path("joined.csv")));
    QCOMPARE(w.ui.messages.size(), 1);
    const QString text = w.ui.messages[0].text;
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Warning);
    QVERIFY2(text.contains("in-0002.csv: changed") && text.contains("in-0004.csv: missing"), qPrintable(text));
    QVERIFY2(!text.contains("in-0001.csv") && !text.contains("in-0003.csv"), qPrintable(text));
    QVERIFY(w.ui.saveRequests.isEmpty());
    QVERIFY(!QFile::exists(w.path("joined.csv")));
}

void JoinPartsTest::partsThatDoNotJoinBackAreRefused()
{
    WindowFixture w;
    w.open();
    const QString inputPath = w.writeFile("notes.txt", "a\n\nb\n");
    QVERIFY(runCli({"-p", "--manifest", "-q", "-o", w.path("parts"), inputPath}));
    QVERIFY(join(w, w.path("parts/notes.txt.parts.sha256"), w.path("joined.txt")));
    QCOMPARE(w.ui.messages.size(), 1);
    QVERIFY2(w.ui.messages[0].text.contains("-p leaves out the blank lines"), qPrintable(w.ui.messages[0].text));
    QVERIFY(w.ui.saveRequests.isEmpty());
    QVERIFY(!QFile::exists(w.path("joined.txt")));
}

void JoinPartsTest::aStopJoinsNothing()
{
    WindowFixture w;
    w.open();
    const QString inputPath = w.writeFile("data/in.csv", csv(2000));
    QVERIFY(runCli({"-l", "100", "--manifest", "-q", "-o", w.path("parts"), inputPath}));
    // The stop comes with the first progress of the phase asked for, as a
    // click on "Stop Joining" would.
    for (const bool whileJoining : {false, true}) {
        w.ui.messages.clear();
        w.ui.saveAnswers.clear();
        w.window().joinRun().setRequestHook([&w, whileJoining](CheckRequest& request, bool joining) {
            request.bufferSize = 512;
            if (joining != whileJoining)
                return;
            request.onProgress = [&w, report = request.onProgress](const CheckProgress& progress) {
                w.window().joinRun().stop();
                report(progress);
            };
        });
        QVERIFY(join(w, w.path("parts/in.csv.parts.sha256"), w.path("joined.csv")));
        QCOMPARE(w.firstLines(), QStringList{whileJoining ? "Stopped. Nothing was joined, and no file was written."
                                                          : "Stopped. Nothing was joined."});
        QVERIFY(!QFile::exists(w.path("joined.csv")));
        QCOMPARE(QDir(w.home()).entryList(QDir::Files | QDir::Hidden).filter("joined"), QStringList{});
    }
}

void JoinPartsTest::listsAreLookedForWhereThePartsGoAndTheSaveDialogIsNotTimed()
{
    WindowFixture w;
    w.open();
    const QString inputPath = w.writeFile("data/in.csv", csv(50));
    const QString list = w.path("parts/in.csv.parts.sha256");
    QVERIFY(runCli({"-l", "10", "--manifest", "-q", "-o", w.path("parts"), inputPath}));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("parts"));
    // The user takes a while to answer the save dialog.
    w.ui.onSaveFile = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
    QVERIFY(join(w, list, w.path("joined.csv")));
    QCOMPARE(w.ui.fileRequests.size(), 1);
    QCOMPARE(w.ui.fileRequests[0].folder, w.path("parts"));
    const QRegularExpressionMatch took = QRegularExpression("In ([0-9.]+) s\\.").match(w.ui.messages[0].text);
    QVERIFY2(took.hasMatch() && took.captured(1).toDouble() < 1.0, qPrintable(w.ui.messages[0].text));

    // Parts beside their files: the lists are looked for beside the first file.
    w.find<QRadioButton>("besideInputOption")->click();
    w.addFiles({inputPath});
    w.ui.onSaveFile = nullptr;
    QVERIFY(join(w, list, QString()));
    QCOMPARE(w.ui.fileRequests.last().folder, w.path("data"));
}

QTEST_MAIN(JoinPartsTest)
#include "join_parts_test.moc"
