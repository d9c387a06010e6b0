// SPDX-License-Identifier: GPL-3.0-or-later
// The checks before a run and the plan of the parts: RunCheck asked
// directly, and the plan as the window shows it ("Plan the Parts").
#include <QtTest>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <chrono>
#include <thread>

#include "app/plan_dialog.h"
#include "app/progress_bar.h"
#include "app/run_check.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::WindowFixture;

// Each private slot is one Qt Test case; theOutputFolder runs once for each row that
// theOutputFolder_data adds, the two being paired by the _data suffix.
class RunCheckTest : public QObject {
    Q_OBJECT
private slots:
    void theOutputFolder_data();
    void theOutputFolder();
    void inputsFoldersAndEarlierParts();
    void namesFollowWhatAnInputHolds();
    void stopEndsTheChecks();
    void planShowsWhatSplittingWouldWrite();
    void planCanBeStopped();
};

namespace {
/// Runs the checks (or the plan) and waits for what they found.
RunFindings findingsOf(RunCheck& check, const RunRequest& request, QList<PlanRow>* rows = nullptr)
{
    // Both spies are attached before the call, so a finished signal that comes quickly is still
    // caught; planned keeps one PlanRow for each emission, in order.
    QSignalSpy done(&check, &RunCheck::finished);
    QSignalSpy planned(&check, &RunCheck::planned);
    // Given rows, plan() runs instead of check(); either way the end is signalled by finished,
    // which carries the RunFindings.
    rows ? check.plan(request) : check.check(request);
    // A hang aborts the whole test program rather than failing one case, because the code below
    // reads done[0].
    if (!done.wait(20000))
        qFatal("the checks did not end");
    // Rows are read only after finished, so every planned signal sent before it is already in the
    // spy.
    if (rows)
        for (const QList<QVariant>& args : planned)
            *rows << args[0].value<PlanRow>();
    // Only the first finished emission is used; its first argument holds the findings.
    return done[0][0].value<RunFindings>();
}

// Builds a request of one line per part; an empty folder leaves outputFolder unset, which the
// tests use to mean parts beside each input.
RunRequest linesRequest(const QStringList& inputs, const QString& folder)
{
    RunRequest request;
    request.rule.kind = SplitRule::EveryNLines;
    request.rule.count = 1;
    for (const QString& input : inputs)
        request.inputs.append({FilePath::fromDisplay(input), {}});
    if (!folder.isEmpty())
        request.outputFolder = FilePath::fromDisplay(folder);
    return request;
}

// Full paths of every file below folder, hidden ones and subfolders included; compared before and
// after to show that planning writes nothing.
QStringList filesBelow(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}
}  // namespace

void RunCheckTest::theOutputFolder_data()
{
    QTest::addColumn<QString>("folder");  // under the home folder; "-": beside the inputs
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("reason");  // %1: the folder
    QTest::newRow("there") << "out" << int(RunFindings::Folder::Ready) << QString();
    QTest::newRow("beside the inputs") << "-" << int(RunFindings::Folder::Ready) << QString();
    // Neither new nor new/deeper exists, yet the state is Missing rather than Unusable.
    QTest::newRow("missing, with its parent") << "new/deeper" << int(RunFindings::Folder::Missing) << QString();
    // in.txt is written by the test itself, so this folder path names a regular file.
    QTest::newRow("a file") << "in.txt" << int(RunFindings::Folder::Unusable)
                            << "%1 is a file, not a folder. Please select another folder.";
    QTest::newRow("below a file")
        << "in.txt/out" << int(RunFindings::Folder::Unusable)
        << "The output folder %1 cannot be used: Not a directory. Please select another folder.";
}

void RunCheckTest::theOutputFolder()
{
    QFETCH(QString, folder);
    QFETCH(int, state);
    QFETCH(QString, reason);
    WindowFixture w;
    const QString input = w.writeFile("in.txt", "a\n");
    QVERIFY(QDir().mkpath(w.path("out")));
    // "-" becomes an empty path so that no output folder is set; any other row is made absolute
    // under the fixture's home, and reason.arg fills %1 with this same path.
    const QString path = folder == "-" ? QString() : w.path(folder);
    RunCheck check;

    const RunFindings f = findingsOf(check, linesRequest({input}, path));

    QCOMPARE(int(f.folder), state);
    QCOMPARE(f.folderReason, reason.arg(path));
    QVERIFY(!f.stopped);
    // Looking makes nothing.
    QVERIFY(!QFileInfo::exists(w.path("new")));
    // The plan is compared only for a usable folder: one input holding "a\n", which is 2 bytes,
    // with nothing refused.
    if (f.folder != RunFindings::Folder::Unusable) {
        QCOMPARE(f.plan.inputs.size(), std::size_t(1));
        QCOMPARE(f.plan.inputs[0].size, std::uint64_t(2));
        QCOMPARE(f.refusedInputs, 0);
    }
}

void RunCheckTest::inputsFoldersAndEarlierParts()
{
    // Beside each input: one folder that takes no parts (/proc) for two of
    // them, a missing input, a file listed twice, and parts of an earlier run.
    if (!QFileInfo("/proc/version").isFile())
        QSKIP("needs /proc");
    WindowFixture w;
    const QString a = w.writeFile("a/log.txt", "1\n2\n");
    const QString gone = w.path("a/gone.txt");
    const QString b = w.writeFile("b/log.txt", "x\n");
    w.writeFile("b/log-0001.txt", "old\n");
    w.writeFile("b/log-0002.txt", "old\n");
    w.writeFile("b/log-0004.txt", "after a gap: no part\n");
    RunCheck check;

    // Six inputs, in order: a, /proc/version, gone, b, /proc/uptime, and a again.
    const RunFindings f =
        findingsOf(check, linesRequest({a, "/proc/version", gone, b, "/proc/uptime", a}, QString()));

    // Three refused inputs (the two /proc files and the missing one) give only two messages,
    // because both /proc files share one line ending "(2 file(s) not split)"; the second a is
    // reported as a repeat instead.
    QCOMPARE(f.refusedInputs, 3);
    QCOMPARE(f.refused.size(), 2);
    QVERIFY2(QRegularExpression("^Parts cannot be written in /proc: .+ \\(2 file\\(s\\) not split\\)$")
                 .match(f.refused[0])
                 .hasMatch(),
             qPrintable(f.refused[0]));
    QCOMPARE(f.refused[1], gone + ": cannot open for reading: No such file or directory");
    // Split once where it stands first, and said as what it is.
    QCOMPARE(f.plan.repeats, QStringList{a + " is listed twice; it was split once."});
    const std::vector<RunInput>& inputs = f.plan.inputs;
    // Five planned inputs, the repeated a being dropped; index 1 is /proc/version, refused at the
    // step that creates its first part.
    QCOMPARE(inputs.size(), std::size_t(5));
    QCOMPARE(inputs[1].planned.refusal->step, SplitStep::CreateFirstPart);
    QVERIFY(!inputs[0].planned.refusal && !inputs[3].planned.refusal);
    // log-0001 and log-0002 count as earlier parts, but log-0004 does not, because the run stops
    // at the missing 0003; only b has any.
    QCOMPARE(f.earlierParts, std::uint64_t(2));
    QCOMPARE(f.inputsWithEarlierParts, 1);
    // The example gives the first earlier part in full and the last by its file name alone.
    QCOMPARE(f.earlierExample, w.path("b/log-0001.txt") + " to log-0002.txt");
    // The identities of the inputs that exist, so that no part replaces one.
    QCOMPARE(f.plan.inputIds.size(), std::size_t(4));
}

void RunCheckTest::namesFollowWhatAnInputHolds()
{
    // Text named like a compressed file keeps its whole name; a compressed
    // file's parts leave out its suffix: the checks and the plan name both
    // as the split does.
    WindowFixture w;
    // The length 24 is passed explicitly so that the zero bytes inside the literal are kept.
    const QByteArray gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\xe4\x4a\xe2\x02\x00\x97\x2a\x57\x18"
                             "\x04\x00\x00\x00",
                             24);  // "a\nb\n"
    // plain is text under a .gz name, so its parts keep the whole name (x.log-0001.gz); packed is
    // real gzip, so its parts drop .gz (x-0001.log), the same names that text would get.
    const QString plain = w.writeFile("p/x.log.gz", "a\nb\n");
    const QString packed = w.writeFile("c/x.log.gz", gzipped);
    const QString text = w.writeFile("t/x.log", "a\nb\n");
    // Each of these matches the first part of plain or packed, so two inputs count as having
    // earlier parts.
    w.writeFile("out/x.log-0001.gz", "earlier\n");
    w.writeFile("out/x-0001.log", "earlier\n");
    RunCheck check;
    QList<PlanRow> rows;

    const RunFindings f = findingsOf(check, linesRequest({plain, packed, text}, w.path("out")), &rows);

    // text is refused because packed, listed before it, already claims those names; the message
    // quotes packed's first part.
    QCOMPARE(f.refused, QStringList{text + ": not split: its parts would have the same names as those of " + packed +
                                    " (" + w.path("out/x-0001.log") + ", ...)"});
    QCOMPARE(f.earlierParts, std::uint64_t(2));
    QCOMPARE(f.inputsWithEarlierParts, 2);
    // Every input gets a plan row, the refused one included; plain and packed each hold two lines,
    // so each makes 2 parts.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].firstPart, w.path("out/x.log-0001.gz"));
    QCOMPARE(rows[1].firstPart, w.path("out/x-0001.log"));
    QCOMPARE(rows[0].parts, std::uint64_t(2));
    QCOMPARE(rows[1].parts, std::uint64_t(2));
}

void RunCheckTest::stopEndsTheChecks()
{
    WindowFixture w;
    QStringList inputs;
    for (int i = 0; i < 50; ++i)
        inputs << w.writeFile(QString("in%1.txt").arg(i), "a\n");
    RunCheck check;
    // The hook adjusts the PlanOptions before planning; stop is queued to check through its event
    // loop rather than called inside the progress callback, and the 20 ms sleep per input lets it
    // arrive long before all 50 are done.
    check.setPlanHook([&check](PlanOptions& options) {
        options.onProgress = [&check](std::size_t done, std::size_t) {
            if (done == 3)
                QMetaObject::invokeMethod(&check, &RunCheck::stop, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        };
    });

    const RunFindings f = findingsOf(check, linesRequest(inputs, w.path("out")));

    // A stopped check still sends finished, and since checks only look, the missing out folder is
    // never created.
    QVERIFY(f.stopped);
    QVERIFY(!check.isRunning());
    QVERIFY(!QFileInfo::exists(w.path("out")));
}

void RunCheckTest::planShowsWhatSplittingWouldWrite()
{
    WindowFixture w;
    w.open();
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    // Two lines per part with one digit, so part numbers beyond 9 run past the width.
    w.find<QLineEdit>("lineCountEdit")->setText("2");
    w.find<QLineEdit>("digitsEdit")->setText("1");
    QByteArray twentyOne;
    for (int i = 1; i <= 21; ++i)
        twentyOne += "line " + QByteArray::number(i) + "\n";
    const QString big = w.writeFile("data/big.txt", twentyOne);
    const QString small = w.writeFile("data/small.txt", "a\r\nb\r\nc\r\n");
    const QString empty = w.writeFile("data/empty.txt", "");
    // Four rows in this order: big, small, the missing gone.txt, and empty.
    w.addFiles({big, small, w.path("data/gone.txt"), empty});
    const QStringList before = filesBelow(w.home());

    w.click("planButton");
    auto* dialog = w.window().findChild<PlanDialog*>("planDialog");
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPlanning(), 20000);

    auto* table = dialog->findChild<QTreeWidget*>("planTable");
    QCOMPARE(table->topLevelItemCount(), 4);
    const auto figures = [&](int row) {
        QList<qulonglong> values;
        for (int column : {PlanDialog::PartsColumn, PlanDialog::LinesColumn, PlanDialog::SizeColumn,
                           PlanDialog::SmallestColumn, PlanDialog::LargestColumn})
            values << table->topLevelItem(row)->data(column, Qt::UserRole).toULongLong();
        return values;
    };
    QCOMPARE(figures(0), (QList<qulonglong>{11, 21, qulonglong(twentyOne.size()), 8, 16}));
    // small: three CRLF lines of 3 bytes each (9 bytes) make parts of 6 and 3 bytes.
    QCOMPARE(figures(1), (QList<qulonglong>{2, 3, 9, 3, 6}));
    // An empty input still plans one part, with no lines and no bytes.
    QCOMPARE(figures(3), (QList<qulonglong>{1, 0, 0, 0, 0}));
    // With 1 digit the first part is big-1.txt, but 11 parts need 2 digits, which the note
    // reports.
    QCOMPARE(table->topLevelItem(0)->text(PlanDialog::NotesColumn),
             "First part: " + w.path("out/big-1.txt") + "; numbers up to 11, past 1 digit(s)");
    QCOMPARE(table->topLevelItem(2)->text(PlanDialog::NotesColumn),
             "Not split: " + w.path("data/gone.txt") + ": cannot open for reading: No such file or directory");
    // gone.txt is not counted: 3 files, 11+2+1 = 14 parts, 21+3+0 = 24 lines, and 159+9 bytes.
    QCOMPARE(dialog->findChild<QLabel*>("planTotals")->text(),
             QString("Total: 3 file(s), 14 part(s), 24 line(s), %1. 1 file(s) would not be split.")
                 .arg(QLocale().formattedDataSize(twentyOne.size() + 9)));
    const QString notes = dialog->findChild<QLabel*>("planNotes")->text();
    QVERIFY2(notes.startsWith("The folder " + w.path("out") + " does not exist yet; splitting offers to create it.\n"
                              "Part numbers would go past 1 digit(s) (up to 11)"),
             qPrintable(notes));
    QCOMPARE(dialog->findChild<CaptionedProgressBar*>("planProgress")->caption(), QString("Planned. Nothing was written."));
    QCOMPARE(filesBelow(w.home()), before);
    QVERIFY(w.ui.messages.isEmpty());

    // The run that follows writes what the plan said.
    dialog->findChild<QAbstractButton*>("planCloseButton")->click();
    QTRY_VERIFY(!w.window().findChild<PlanDialog*>("planDialog"));
    // The split's questions are answered yes from this queue; one of them is the offer to create
    // the missing folder that the plan notes mention.
    w.ui.yesNoAnswers << true << true;
    QVERIFY(w.split());
    // The real run writes the 14 parts the plan totalled.
    QCOMPARE(QDir(w.path("out")).entryList(QDir::Files).size(), 14);
}

void RunCheckTest::planCanBeStopped()
{
    WindowFixture w;
    w.open();
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    QStringList inputs;
    for (int i = 0; i < 20; ++i)
        inputs << w.writeFile(QString("in%1.txt").arg(i), "a\nb\n");
    w.addFiles(inputs);
    // A 50 ms sleep per input makes 20 inputs take about a second, so the dialog is still planning
    // when Stop is clicked.
    w.window().runCheck().setPlanHook([](PlanOptions& options) {
        options.onProgress = [](std::size_t, std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    });

    w.click("planButton");
    auto* dialog = w.window().findChild<PlanDialog*>("planDialog");
    QVERIFY(dialog && dialog->isPlanning());
    dialog->findChild<QAbstractButton*>("planStopButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPlanning(), 20000);

    const QString caption = dialog->findChild<CaptionedProgressBar*>("planProgress")->caption();
    QVERIFY2(caption.startsWith("Stopped: the plan covers the first "), qPrintable(caption));
    // Fewer than 20 rows shows the plan ended part way, and Stop is greyed out once planning has
    // stopped.
    QVERIFY(dialog->findChild<QTreeWidget*>("planTable")->topLevelItemCount() < 20);
    QVERIFY(!dialog->findChild<QAbstractButton*>("planStopButton")->isEnabled());
}

QTEST_MAIN(RunCheckTest)
#include "run_check_test.moc"
