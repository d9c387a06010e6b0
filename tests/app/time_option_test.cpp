// SPDX-License-Identifier: GPL-3.0-or-later
// A file for each hour, day, week or n minutes of the time stamp, and the
// time range's dialog: the window's files are those of lattisaw-split
// --every, --since and --until; a bad span or time is refused with the
// command line's reason; the range's button says which range is set; the
// preview says how the first time stamp reads; the choices are kept for the
// next start.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/time_range_dialog.h"
#include "filelist/file_list.h"
#include "split/request/rule.h"
#include "split/request/time_zone.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::filesIn;
using lattisaw::test::WindowFixture;

// Each private slot is a Qt Test case; a slot ending in _data fills the table of rows that the
// slot of the same name without that suffix runs once per row.
class TimeOptionTest : public QObject {
    Q_OBJECT
private slots:
    void splitsAsTheCommandLine_data();
    void splitsAsTheCommandLine();
    void refusesASpanWithTheCommandLinesReason();
    void rangeDialogRefusesWithTheCommandLinesReason_data();
    void rangeDialogRefusesWithTheCommandLinesReason();
    void rangeButtonShowsTheRange();
    void previewShowsTheFirstTimeStamp();
    void choicesSurviveARestart();
};

namespace {

// Some lines have no time stamp ("boot", "  at main"), and the stamps take three forms: Z, a
// +02:00 offset and no zone. The +02:00 line is 11:20 UTC, earlier than the 13:01Z line above it.
// The last line falls seven days after the first.
const QByteArray appLog = "boot\n2024-05-06T13:01:02Z up\n  at main\n2024-05-06T13:20:00+02:00 x\n"
                          "2024-05-06 13:59:59 y\n2024-05-13T00:00:00Z z\n";

}  // namespace

// Each row is checked twice: its file count must match the window's output, and the window's
// listing must match the command line's. So a wrong count fails even when the two outputs agree.
void TimeOptionTest::splitsAsTheCommandLine_data()
{
    QTest::addColumn<QString>("flag");   // the rule, as chooseRule takes it
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("start");  // the range; empty: none
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("files");

    QTest::newRow("hours") << "--every" << "1h" << "" << "" << 3;
    QTest::newRow("15 minutes") << "--every" << "15m" << "" << "" << 4;
    QTest::newRow("weeks, from a time") << "--every" << "1w" << "2024-05-06 13:30" << "" << 2;
    QTest::newRow("lines of a range") << "-l" << "2" << "2024-05-06" << "2024-05-06T13:30+00:00" << 2;
}

// The same log goes through the window and through the lattisaw-split program. The window's files
// are read from the "window" folder and the program writes to the "cli" folder, so the two
// listings can be compared name for name.
void TimeOptionTest::splitsAsTheCommandLine()
{
    QFETCH(QString, flag);
    QFETCH(QString, value);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, files);
    WindowFixture w;
    w.open();
    const QString inputPath = w.writeFile("data/app.log", appLog);
    w.compareWithCommandLine();
    w.addFiles({inputPath});
    w.chooseRule(flag, value);
    // The range is only set when a row gives a bound, so rows without one keep the window's
    // default of no range.
    if (!start.isEmpty() || !end.isEmpty())
        QVERIFY(w.setTimeRange(start, end));

    QVERIFY(w.split());
    const QStringList shown = w.ui.messageTexts();
    // Exactly one message is expected. On failure, all shown messages are joined so the report
    // says what appeared instead.
    QVERIFY2(shown.size() == 1 && shown[0].startsWith("Done."), qPrintable(shown.join(" | ")));
    if (flag == "--every")  // the files are said to be the spans', not keys'
        QVERIFY2(shown[0].contains("one for each span of time:"), qPrintable(shown[0]));

    // The arguments mirror the window's choices. For the "lines of a range" row they are -l 2
    // --since 2024-05-06 --until 2024-05-06T13:30+00:00 -q -o <cli folder> <input>.
    QStringList arguments{flag, value};
    if (!start.isEmpty())
        arguments << "--since" << start;
    if (!end.isEmpty())
        arguments << "--until" << end;
    arguments << "-q" << "-o" << w.path("cli") << inputPath;
    QVERIFY(test::runProgram(LATTISAW_SPLIT_BIN, arguments));

    const auto made = filesIn(w.path("window"));
    // The count is compared first, so a wrong number is reported as such before the listing
    // comparison.
    QCOMPARE(made.size(), files);
    QCOMPARE(made, filesIn(w.path("cli")));
}

void TimeOptionTest::refusesASpanWithTheCommandLinesReason()
{
    // A fresh fixture is built for each value, so a refusal for one value cannot leave state
    // behind for the next.
    for (const QString minutes : {"0", "1441"}) {
        WindowFixture w;
        w.open();
        // The output folder exists and is empty beforehand, so the check at the end shows that a
        // refused span writes nothing.
        QVERIFY(QDir().mkpath(w.path("out")));
        w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
        w.addFiles({w.writeFile("app.log", appLog)});
        w.chooseRule("--every", minutes + "m");
        QVERIFY(w.split());
        TimeSpan span;
        // The expected text comes from the engine's parseTimeSpan rather than a literal, so the
        // window must show the command line's own wording. A present value is the refusal's
        // reason.
        const Reason expected = parseTimeSpan((minutes + "m").toStdString(), span);
        QVERIFY(expected.has_value());
        QCOMPARE(w.ui.messageTexts(), QStringList{QString::fromStdString(*expected)});
        // After the refusal, focus returns to the text that holds the span, so it can be corrected
        // at once.
        QVERIFY(w.focusIsOn("keyEdit"));
        QVERIFY(filesIn(w.path("out")).isEmpty());
    }
}

void TimeOptionTest::rangeDialogRefusesWithTheCommandLinesReason_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("reason");   // empty: the engine's for the text at fault
    QTest::addColumn<QString>("control");  // the one that gets the focus

    QTest::newRow("a start that is no time") << "yesterday" << "" << "" << "rangeStartEdit";
    QTest::newRow("an end that is no time") << "" << "2024-13-01" << "" << "rangeEndEdit";
    QTest::newRow("the end before the start") << "2024-05-07" << "2024-05-06"
                                              << "The start of the time range must come before its end."
                                              << "rangeEndEdit";
}

void TimeOptionTest::rangeDialogRefusesWithTheCommandLinesReason()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, reason);
    QFETCH(QString, control);
    // An empty reason means the expected text is taken from parseTimeBound, run on whichever text
    // the focus column names: the start for rangeStartEdit, otherwise the end.
    if (reason.isEmpty()) {
        Instant t = 0;
        const Reason expected = parseTimeBound((control == "rangeStartEdit" ? start : end).toStdString(), "", t);
        QVERIFY(expected.has_value());
        reason = QString::fromStdString(*expected);
    }
    WindowFixture w;
    w.open();
    auto* button = w.find<QPushButton>("timeRangeButton");
    const QString before = button->text();
    TimeRangeDialog* dialog = w.openTimeRange();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>("rangeStartEdit")->setText(start);
    dialog->findChild<QLineEdit*>("rangeEndEdit")->setText(end);
    // accept() is called as OK would call it; a refusal must keep the dialog open rather than
    // close it.
    dialog->accept();
    // OK leaves the dialog open, saying why, at the field at fault.
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel*>("rangeProblemLabel")->text(), reason);
    QCOMPARE(dialog->focusWidget(), dialog->findChild<QLineEdit*>(control));
    // Cancelling after a refusal must leave the button's text unchanged and store no start.
    dialog->reject();
    QCOMPARE(button->text(), before);
    QCOMPARE(WindowFixture::stored("Range Start"), QVariant());
}

// The cases run one after another on the same window, so each one must replace the previous range;
// the last clears it and must bring back the default text.
void TimeOptionTest::rangeButtonShowsTheRange()
{
    WindowFixture w;
    w.open();
    auto* button = w.find<QPushButton>("timeRangeButton");
    const struct {
        const char* start;
        const char* end;
        const char* text;
        const char* toolTip;
    } cases[] = {
        {"2024-05-06 13:00", "2024-05-06T14:00Z", "Time &window: 13:00\u201314:00Z\u2026",
         "Only the lines from 2024-05-06 13:00 until 2024-05-06T14:00Z are split."},
        {"2024-05-06", "", "Time &window: from 2024-05-06\u2026", "Only the lines from 2024-05-06 on are split."},
        {"", "2024-05-07 00:00", "Time &window: until 00:00\u2026", "Only the lines before 2024-05-07 00:00 are split."},
        {"", "", "Time &window\u2026", "Split only the lines between two times."},
    };
    // With both bounds set, the text drops the date and keeps each bound's clock time as typed
    // (13:00–14:00Z), while the tool tip repeats both bounds in full. The & marks the button's
    // keyboard mnemonic.
    for (const auto& c : cases) {
        QVERIFY(w.setTimeRange(c.start, c.end));
        QCOMPARE(button->text(), QString::fromUtf8(c.text));
        QCOMPARE(button->toolTip(), QString::fromUtf8(c.toolTip));
    }
}

void TimeOptionTest::previewShowsTheFirstTimeStamp()
{
    WindowFixture w;
    w.open();
    w.addFiles({w.writeFile("web.log", "# start\n1.2.3.4 - - [06/May/2024:13:01:02 +0200] \"GET /\" 200\n"),
                w.writeFile("plain.txt", "no\ntime\n")});
    auto* label = w.find<QLabel>("previewStampLabel");
    // Shown only while time stamps are read: by the time rule, or the range.
    QVERIFY(label->isHidden());
    w.chooseRule("--every", "1d");
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QString("Time stamp of line 2 (web server log): 2024-05-06 11:01:02 UTC"));
    // A line count with no range reads no stamps, so the label is hidden until a range is set.
    w.chooseRule("-l", "10");
    QVERIFY(label->isHidden());
    QVERIFY(w.setTimeRange("2024-05-06", ""));
    QVERIFY(!label->isHidden());
    // A number of parts cannot take a range: its button is greyed out, the stamp not shown.
    w.chooseRule("-n", "2");
    QVERIFY(!w.find<QPushButton>("timeRangeButton")->isEnabled());
    QVERIFY(label->isHidden());
    w.chooseRule("--every", "1h");
    // The signal is emitted directly as if the list asked to preview row 1. That row is plain.txt,
    // whose two lines give the "first 2 line(s)" text.
    emit w.find<FileList>("fileList")->previewRequested(1);
    QCOMPARE(label->text(), QString("No time stamp in the first 2 line(s)."));
}

// Calling open() again rebuilds the window from the stored settings, which stands in for a
// restart. The stored values are checked before the reopen, so they are written when the choices
// change.
void TimeOptionTest::choicesSurviveARestart()
{
    WindowFixture w;
    w.open();
    auto* sources = w.find<QComboBox>("keySourceBox");
    auto* keyEdit = w.find<QLineEdit>("keyEdit");
    QVERIFY(!w.find<QRadioButton>("keyOption")->isChecked());
    // Choosing a span chooses the rule; an hour, a day or a week needs no text.
    sources->setCurrentIndex(3);
    QVERIFY(w.find<QRadioButton>("keyOption")->isChecked());
    QVERIFY(!keyEdit->isEnabled());
    QVERIFY(keyEdit->text().isEmpty());
    sources->setCurrentIndex(5);
    QVERIFY(keyEdit->isEnabled());
    keyEdit->setText("20");
    QVERIFY(w.setTimeRange("", "2024-05-07"));
    QCOMPARE(WindowFixture::stored("Split Rule"), QVariant("Key"));
    QCOMPARE(WindowFixture::stored("Key Source"), QVariant("Minutes"));
    w.open();
    QVERIFY(w.find<QRadioButton>("keyOption")->isChecked());
    QCOMPARE(w.find<QComboBox>("keySourceBox")->currentIndex(), 5);
    QCOMPARE(w.find<QLineEdit>("keyEdit")->text(), QString("20"));
    QCOMPARE(w.find<QPushButton>("timeRangeButton")->toolTip(), QString("Only the lines before 2024-05-07 are split."));
    // Each source keeps its own text.
    w.find<QComboBox>("keySourceBox")->setCurrentIndex(0);
    QCOMPARE(w.find<QLineEdit>("keyEdit")->text(), QString("1"));
    w.find<QComboBox>("keySourceBox")->setCurrentIndex(5);
    QCOMPARE(w.find<QLineEdit>("keyEdit")->text(), QString("20"));
    QVERIFY(w.setTimeRange("", ""));
    w.find<QComboBox>("keySourceBox")->setCurrentIndex(2);
    // The line option is chosen after the source, so the reopened window must keep index 2 even
    // though the key rule is no longer chosen.
    w.find<QRadioButton>("everyNLinesOption")->click();
    w.open();
    QVERIFY(!w.find<QRadioButton>("keyOption")->isChecked());
    QCOMPARE(w.find<QComboBox>("keySourceBox")->currentIndex(), 2);
    QCOMPARE(w.find<QPushButton>("timeRangeButton")->toolTip(), QString("Split only the lines between two times."));
    // None of these choices may raise a message.
    QVERIFY(w.ui.messages.isEmpty());
}

QTEST_MAIN(TimeOptionTest)
#include "time_option_test.moc"
