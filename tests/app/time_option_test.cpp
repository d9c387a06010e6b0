// SPDX-License-Identifier: GPL-3.0-or-later
// "A file for each [hour|day|week|n minutes] of the time stamp" and the time
// range in the window: its files are those of lattisaw-split --every,
// --since and --until; a bad span or time is refused with the command line's
// reason; the preview says how the first time stamp reads; the choices are
// kept for the next start.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>

#include "filelist/file_list.h"
#include "split/request/rule.h"
#include "split/request/time_zone.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::filesIn;
using lattisaw::test::WindowFixture;

class TimeOptionTest : public QObject {
    Q_OBJECT
private slots:
    void splitsAsTheCommandLine_data();
    void splitsAsTheCommandLine();
    void refusesWithTheCommandLinesReason_data();
    void refusesWithTheCommandLinesReason();
    void previewShowsTheFirstTimeStamp();
    void choicesSurviveARestart();
};

namespace {

const QByteArray appLog = "boot\n2024-05-06T13:01:02Z up\n  at main\n2024-05-06T13:20:00+02:00 x\n"
                          "2024-05-06 13:59:59 y\n2024-05-13T00:00:00Z z\n";

void setRange(WindowFixture& w, const QString& start, const QString& end)
{
    w.find<QLineEdit>("rangeStartEdit")->setText(start);
    w.find<QLineEdit>("rangeEndEdit")->setText(end);
    w.find<QCheckBox>("rangeCheck")->setChecked(!start.isEmpty() || !end.isEmpty());
}

}  // namespace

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
    QVERIFY(QDir().mkpath(w.path("window")));
    QVERIFY(QDir().mkpath(w.path("cli")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("window"));
    w.addFiles({inputPath});
    w.chooseRule(flag, value);
    setRange(w, start, end);

    QVERIFY(w.split());
    const QStringList shown = w.ui.messageTexts();
    QVERIFY2(shown.size() == 1 && shown[0].startsWith("Done."), qPrintable(shown.join(" | ")));

    QStringList arguments{flag, value};
    if (!start.isEmpty())
        arguments << "--since" << start;
    if (!end.isEmpty())
        arguments << "--until" << end;
    arguments << "-q" << "-o" << w.path("cli") << inputPath;
    QProcess cli;
    cli.start(LATTISAW_SPLIT_BIN, arguments);
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 0);

    const auto made = filesIn(w.path("window"));
    QCOMPARE(made.size(), files);
    QCOMPARE(made, filesIn(w.path("cli")));
}

void TimeOptionTest::refusesWithTheCommandLinesReason_data()
{
    QTest::addColumn<QString>("minutes");  // empty: a file for each hour
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("reason");   // empty: the engine's, computed below
    QTest::addColumn<QString>("control");  // the one that gets the focus

    QTest::newRow("0 minutes") << "0" << "" << "" << "" << "minutesEdit";
    QTest::newRow("minutes past a day") << "1441" << "" << "" << "" << "minutesEdit";
    QTest::newRow("a start that is no time") << "" << "yesterday" << "" << "" << "rangeStartEdit";
    QTest::newRow("an end that is no time") << "" << "" << "2024-13-01" << "" << "rangeEndEdit";
    QTest::newRow("the end before the start") << "" << "2024-05-07" << "2024-05-06" << "" << "rangeEndEdit";
    QTest::newRow("a range of no time") << "" << " " << "" << "Give the time the range begins, or ends, or both."
                                        << "rangeStartEdit";
}

void TimeOptionTest::refusesWithTheCommandLinesReason()
{
    QFETCH(QString, minutes);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, reason);
    QFETCH(QString, control);
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.addFiles({w.writeFile("app.log", appLog)});
    w.chooseRule("--every", minutes.isEmpty() ? "1h" : minutes + "m");
    setRange(w, start, end);

    QVERIFY(w.split());

    if (reason.isEmpty()) {
        Rule rule;
        rule.kind = SplitRule::ByTime;
        Reason expected = parseTimeSpan((minutes.isEmpty() ? "1h" : minutes + "m").toStdString(), rule.span);
        Instant t = 0;
        if (!expected && !start.isEmpty() && !(expected = parseTimeBound(start.toStdString(), "", t)))
            rule.since = t;
        if (!expected && !end.isEmpty() && !(expected = parseTimeBound(end.toStdString(), "", t)))
            rule.until = t;
        if (!expected)
            expected = checkRule(rule);
        QVERIFY(expected.has_value());
        reason = QString::fromStdString(*expected);
    }
    QCOMPARE(w.ui.messageTexts(), QStringList{reason});
    QVERIFY(w.focusIsOn(control.toLatin1()));
    QVERIFY(filesIn(w.path("out")).isEmpty());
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
    w.chooseRule("-l", "10");
    QVERIFY(label->isHidden());
    w.find<QCheckBox>("rangeCheck")->setChecked(true);
    QVERIFY(!label->isHidden());
    // A number of parts cannot take a range: it is greyed out, the stamp not shown.
    w.chooseRule("-n", "2");
    QVERIFY(!w.find<QCheckBox>("rangeCheck")->isEnabled());
    QVERIFY(!w.find<QLineEdit>("rangeStartEdit")->isEnabled());
    QVERIFY(label->isHidden());
    w.chooseRule("--every", "1h");
    emit w.find<FileList>("fileList")->previewRequested(1);
    QCOMPARE(label->text(), QString("No time stamp in the first 2 line(s)."));
}

void TimeOptionTest::choicesSurviveARestart()
{
    WindowFixture w;
    w.open();
    QVERIFY(!w.find<QRadioButton>("spanOption")->isChecked());
    QVERIFY(!w.find<QLineEdit>("minutesEdit")->isEnabled());
    // Choosing a span chooses the rule; typing a time ticks the range.
    w.find<QComboBox>("spanBox")->setCurrentIndex(3);
    QVERIFY(w.find<QRadioButton>("spanOption")->isChecked());
    QVERIFY(w.find<QLineEdit>("minutesEdit")->isEnabled());
    w.find<QLineEdit>("minutesEdit")->setText("20");
    w.find<QLineEdit>("rangeEndEdit")->setText("2024-05-07");
    QVERIFY(w.find<QCheckBox>("rangeCheck")->isChecked());
    QCOMPARE(WindowFixture::stored("Split Rule"), QVariant("Time"));
    QCOMPARE(WindowFixture::stored("Time Span"), QVariant("minutes"));
    w.open();
    QVERIFY(w.find<QRadioButton>("spanOption")->isChecked());
    QCOMPARE(w.find<QComboBox>("spanBox")->currentIndex(), 3);
    QCOMPARE(w.find<QLineEdit>("minutesEdit")->text(), QString("20"));
    QVERIFY(w.find<QCheckBox>("rangeCheck")->isChecked());
    QCOMPARE(w.find<QLineEdit>("rangeEndEdit")->text(), QString("2024-05-07"));
    w.find<QComboBox>("spanBox")->setCurrentIndex(1);
    w.find<QCheckBox>("rangeCheck")->setChecked(false);
    w.find<QRadioButton>("everyNLinesOption")->click();
    w.open();
    QVERIFY(!w.find<QRadioButton>("spanOption")->isChecked());
    QCOMPARE(w.find<QComboBox>("spanBox")->currentIndex(), 1);
    QVERIFY(!w.find<QCheckBox>("rangeCheck")->isChecked());
    QVERIFY(w.ui.messages.isEmpty());
}

QTEST_MAIN(TimeOptionTest)
#include "time_option_test.moc"
