// SPDX-License-Identifier: GPL-3.0-or-later
// "Records are CSV" in the window: with it every rule that counts lines
// counts records, and the parts are those of lattisaw-split --csv; the
// first file added ticks it for .csv and .tsv; it has no say over the
// rules that cut inside lines, refuses a delimiter the command line refuses,
// reports a quoted field that never closes, and is kept for
// the next start.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "split/request/rule.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::filesIn;
using lattisaw::test::utf16leWithMark;
using lattisaw::test::WindowFixture;

using Parts = QMap<QString, QByteArray>;  // file name -> bytes

// Each _data slot feeds its rows to the slot of the same name.
class CsvOptionTest : public QObject {
    Q_OBJECT
private slots:
    void splitsAsTheCommandLine_data();
    void splitsAsTheCommandLine();
    void theFirstFileAddedChoosesIt_data();
    void theFirstFileAddedChoosesIt();
    void hasNoSayOverRulesThatCutInsideLines_data();
    void hasNoSayOverRulesThatCutInsideLines();
    void refusesWithTheCommandLinesReason_data();
    void refusesWithTheCommandLinesReason();
    void anUnclosedQuoteIsReportedAndEveryPartWritten();
    void choicesSurviveARestart();
};

namespace {

// Records 1 and 3 hold quoted CRLF line breaks and record 4 holds doubled quotes. That makes 9
// lines but 6 records (the header and 5 rows), so counting lines and counting records give
// different cuts.
const QByteArray export_ =
    "id,note\r\n1,\"first line\r\nsecond line\"\r\n2,plain\r\n3,\"a\r\nb\r\nc\"\r\n4,\"say \"\"hi\"\"\"\r\n5,end\r\n";

}  // namespace

void CsvOptionTest::splitsAsTheCommandLine_data()
{
    QTest::addColumn<QString>("rule");       // the command line's option
    QTest::addColumn<QString>("parameter");  // typed into the rule's field
    QTest::addColumn<int>("header");         // records repeated; 0: the box unchecked
    QTest::addColumn<QString>("delimiter");  // as typed
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("every 2 records, header") << "-l" << "2" << 1 << "," << "export.csv" << export_;
    QTest::newRow("every 40 bytes, whole records") << "-C" << "40" << 1 << "," << "export.csv" << export_;
    QTest::newRow("into 3 parts") << "-n" << "3" << 0 << "," << "export.csv" << export_;
    // The pattern matches the lines that begin records 2 and 4. None of the continuation lines
    // starts with 2 or 4.
    QTest::newRow("at records matching") << "-r" << "^[24]," << 1 << "," << "export.csv" << export_;
    // The first field has a quote after its start, and the second field opens a quote that runs
    // onto the next line, "4\"". The comparison checks that both tools read these alike.
    QTest::newRow("semicolons, a quote after a field's start")
        << "-l" << "1" << 0 << ";" << "prices.csv" << QByteArray("12\" pipe;\"3;\n4\"\n\"x\";y\n");
    // The delimiter is typed as the word "tab", and the same word is passed to -t.
    QTest::newRow("tab, UTF-16LE") << "-l" << "1" << 1 << "tab" << "report.tsv"
                                   << utf16leWithMark("h\tn\r\n1\t\"a\r\nb\"\r\n2\tc\r\n");
}

void CsvOptionTest::splitsAsTheCommandLine()
{
    QFETCH(QString, rule);
    QFETCH(QString, parameter);
    QFETCH(int, header);
    QFETCH(QString, delimiter);
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    WindowFixture w;
    w.open();
    const QString inputPath = w.writeFile("data/" + name, input);
    w.compareWithCommandLine();
    w.chooseRule(rule, parameter);
    // The header field gets at least 1, so it holds a valid count even in rows where the box is
    // unchecked.
    w.find<QLineEdit>("headerLinesEdit")->setText(QString::number(std::max(header, 1)));
    w.find<QCheckBox>("headerCheck")->setChecked(header > 0);
    w.addFiles({inputPath});
    // Adding a .csv or .tsv file ticks the box, as the next test shows.
    QVERIFY(w.find<QCheckBox>("csvCheck")->isChecked());
    // The delimiter is typed after the file is added, because adding the first file can change it.
    w.find<QComboBox>("delimiterBox")->setEditText(delimiter);

    QVERIFY(w.split());
    QVERIFY2(w.ui.messageTexts().size() == 1 && w.ui.messageTexts()[0].startsWith("Done."),
             qPrintable(w.ui.messageTexts().join(" | ")));

    QStringList arguments{"--csv", "-t", delimiter, rule, parameter};
    if (header > 0)
        arguments << "--header" << QString::number(header);
    arguments << "-q" << "-o" << w.path("cli") << inputPath;
    QVERIFY(test::runProgram(LATTISAW_SPLIT_BIN, arguments));

    const Parts parts = filesIn(w.path("window"));
    // More than one part is required, so each row must actually cut its input.
    QVERIFY(parts.size() > 1);
    QCOMPARE(parts, filesIn(w.path("cli")));
}

void CsvOptionTest::theFirstFileAddedChoosesIt_data()
{
    QTest::addColumn<QString>("storedDelimiter");
    QTest::addColumn<QStringList>("files");  // added one at a time, in this order
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("delimiter");

    QTest::newRow(".csv") << "," << QStringList{"a.csv"} << true << ",";
    // The suffix is matched whatever its case. A stored semicolon is kept for .csv, but a stored
    // tab gives way to a comma, and .tsv sets tab.
    QTest::newRow(".CSV keeps a semicolon") << ";" << QStringList{"a.CSV"} << true << ";";
    QTest::newRow(".csv after a tab") << "tab" << QStringList{"a.csv"} << true << ",";
    QTest::newRow(".tsv") << ";" << QStringList{"a.tsv"} << true << "tab";
    // Only the first file decides: a .txt added first leaves the box unticked even though a .csv
    // follows it.
    QTest::newRow(".txt first") << "," << QStringList{"a.txt", "b.csv"} << false << ",";
    QTest::newRow(".csv first, then others") << "," << QStringList{"a.csv", "b.log"} << true << ",";
}

void CsvOptionTest::theFirstFileAddedChoosesIt()
{
    QFETCH(QString, storedDelimiter);
    QFETCH(QStringList, files);
    QFETCH(bool, ticked);
    QFETCH(QString, delimiter);
    WindowFixture w;
    // The stored state is the opposite of what the files call for, so the result must come from
    // the file and not from the setting.
    WindowFixture::storeRaw("CSV Records", ticked ? "False" : "True");  // the opposite of what the file says
    WindowFixture::storeRaw("Field Delimiter", storedDelimiter);
    w.open();
    for (const QString& file : files)
        w.addFiles({w.writeFile(file, "a,b\n")});
    QCOMPARE(w.find<QCheckBox>("csvCheck")->isChecked(), ticked);
    QCOMPARE(w.find<QComboBox>("delimiterBox")->currentText(), delimiter);
    QCOMPARE(WindowFixture::stored("CSV Records"), QVariant(ticked ? "True" : "False"));
}

void CsvOptionTest::hasNoSayOverRulesThatCutInsideLines_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<Parts>("parts");
    // A quoted line break is cut like any other: these rules see lines.
    QTest::newRow("at a text") << "-s" << Parts{{"in-0001.csv", "a,\"x\n"}, {"in-0002.csv", "y\"\n"}};
    // The blank line sits inside quotes, yet the cut is still made there, and that blank line
    // appears in neither part.
    QTest::newRow("at blank lines") << "-p" << Parts{{"in-0001.csv", "a,\"x\n"}, {"in-0002.csv", "y\"\n"}};
}

void CsvOptionTest::hasNoSayOverRulesThatCutInsideLines()
{
    QFETCH(QString, rule);
    QFETCH(Parts, parts);
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.find<QCheckBox>("headerCheck")->setChecked(false);
    // For -s the parameter "x" is the text cut at. For -p the parameter is not used.
    w.addFiles({w.writeFile("in.csv", rule == "-s" ? "a,\"x\ny\"\n" : "a,\"x\n\ny\"\n")});
    auto* box = w.find<QCheckBox>("csvCheck");
    QVERIFY(box->isChecked() && box->isEnabled());
    w.chooseRule(rule, "x");
    // The box and the delimiter are disabled, but the tick is kept for the next rule that counts
    // lines.
    QVERIFY(!box->isEnabled() && !w.find<QComboBox>("delimiterBox")->isEnabled());
    QVERIFY(box->isChecked());  // kept for the next rule that counts lines

    QVERIFY(w.split());
    // Only the summary is shown, with no extra message about the quote left open at the cut.
    QCOMPARE(w.ui.messageTexts().size(), 1);  // the summary alone
    QCOMPARE(filesIn(w.path("out")), parts);
    w.chooseRule("-l", "1");
    QVERIFY(box->isEnabled());
}

void CsvOptionTest::refusesWithTheCommandLinesReason_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("control");  // the one that gets the focus

    QTest::newRow("two characters") << "-l" << ",;" << "delimiterBox";
    QTest::newRow("a quote") << "-l" << "\"" << "delimiterBox";
    QTest::newRow("nothing") << "-l" << "" << "delimiterBox";
}

void CsvOptionTest::refusesWithTheCommandLinesReason()
{
    QFETCH(QString, rule);
    QFETCH(QString, delimiter);
    QFETCH(QString, control);
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.chooseRule(rule, "2");
    w.find<QCheckBox>("headerCheck")->setChecked(false);
    w.addFiles({w.writeFile("in.csv", "a\nb\n")});
    w.find<QComboBox>("delimiterBox")->setEditText(delimiter);

    QVERIFY(w.split());

    // parseDelimiter writes into refused.delimiter and returns the command line's reason for the
    // same text.
    Rule refused;
    refused.kind = SplitRule::EveryNLines;
    refused.count = 2;
    refused.csv = true;
    const Reason expected = parseDelimiter(delimiter.toStdString(), refused.delimiter);
    QVERIFY(expected.has_value());
    QCOMPARE(w.ui.messageTexts(), QStringList{QString::fromStdString(*expected)});
    QVERIFY(w.focusIsOn(control.toLatin1()));
    QVERIFY(filesIn(w.path("out")).isEmpty());
}

void CsvOptionTest::anUnclosedQuoteIsReportedAndEveryPartWritten()
{
    WindowFixture w;
    w.open();
    const QByteArray input = "a,b\n1,\"never closed\n2,x\n";
    const QString inputPath = w.writeFile("damaged.csv", input);
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.chooseRule("-l", "1");
    w.find<QCheckBox>("headerCheck")->setChecked(false);
    w.addFiles({inputPath});

    QVERIFY(w.split());
    // A warning in the summary, not a failure's report: the file is split.
    const QStringList shown = w.ui.messageTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith("Done.") && shown[0].contains("1 of 1 file(s) split") &&
                 shown[0].contains("Warning: ") && shown[0].contains("line 2") && shown[0].contains("never closed"),
             qPrintable(shown[0]));
    // The summary is shown as a Choice message, not as a plain report.
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Choice);
    const Parts parts = filesIn(w.path("out"));
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.first() + parts.last(), input);
}

void CsvOptionTest::choicesSurviveARestart()
{
    WindowFixture w;
    w.open();
    QVERIFY(!w.find<QCheckBox>("csvCheck")->isChecked());
    QCOMPARE(w.find<QComboBox>("delimiterBox")->currentText(), QString(","));
    // Typing a delimiter ticks the box, as typing the header lines does.
    QTest::keyClick(w.find<QComboBox>("delimiterBox")->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(w.find<QComboBox>("delimiterBox")->lineEdit(), "|");
    QVERIFY(w.find<QCheckBox>("csvCheck")->isChecked());
    QCOMPARE(WindowFixture::stored("CSV Records"), QVariant("True"));
    QCOMPARE(WindowFixture::stored("Field Delimiter"), QVariant("|"));
    w.open();
    QVERIFY(w.find<QCheckBox>("csvCheck")->isChecked());
    QCOMPARE(w.find<QComboBox>("delimiterBox")->currentText(), QString("|"));
    // Unticking is stored too, so the next start shows the box unticked.
    w.find<QCheckBox>("csvCheck")->setChecked(false);
    w.open();
    QVERIFY(!w.find<QCheckBox>("csvCheck")->isChecked());
    QVERIFY(w.ui.messages.isEmpty());
}

QTEST_MAIN(CsvOptionTest)
#include "csv_option_test.moc"
