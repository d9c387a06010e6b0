// SPDX-License-Identifier: GPL-3.0-or-later
// "A file for each value of" in the window: a field's value or what a
// pattern captures; its files are those of lattisaw-split -k / --key-match,
// the summary says how many files each input gave, a bad value is refused
// with the command line's reason, and the choices are kept for the next start.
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

using Files = QMap<QString, QByteArray>;  // file name -> bytes

class KeyOptionTest : public QObject {
    Q_OBJECT
private slots:
    void splitsAsTheCommandLine_data();
    void splitsAsTheCommandLine();
    void refusesWithTheCommandLinesReason_data();
    void refusesWithTheCommandLinesReason();
    void choicesSurviveARestart();
    void mostFilesBoundsTheKeysAndIsNamedWhenPassed();
};

namespace {

/// Chooses a file for each value of field n (source "field") or of what the
/// pattern captures (source "pattern").
void chooseKey(WindowFixture& w, const QString& source, const QString& value)
{
    w.find<QComboBox>("keySourceBox")->setCurrentIndex(source == "field" ? 0 : 1);
    w.find<QLineEdit>("keyEdit")->setText(value);
    w.find<QRadioButton>("keyOption")->click();
}

const QByteArray orders = "id,who,country\r\n1,ann,DE\r\n2,bob,\"F,R\"\r\n3,cy,de\r\n4,dee\r\n5,eve,DE\r\n";
const QByteArray appLog = "boot\n2024-05-01 up\n  at main\n2024-05-02 down\n2024-05-01 late";

}  // namespace

void KeyOptionTest::splitsAsTheCommandLine_data()
{
    QTest::addColumn<QString>("source");     // "field" or "pattern"
    QTest::addColumn<QString>("value");      // typed into the key's field
    QTest::addColumn<bool>("csv");
    QTest::addColumn<QString>("delimiter");  // as typed
    QTest::addColumn<int>("header");         // lines repeated; 0: the box unchecked
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("said");  // the summary's line of the input (%1: its path)

    QTest::newRow("CSV, a field, header") << "field" << "3" << true << "," << 1 << "orders.csv" << orders << 4
                                          << "%1: 4 file(s)";
    QTest::newRow("semicolons, not CSV") << "field" << "2" << false << ";" << 0 << "semi.txt"
                                         << QByteArray("a;x/y\nb;.z\nc;x/y\n") << 2 << "%1: 2 file(s)";
    QTest::newRow("by day, a continuation line stays") << "pattern" << "^(\\d{4}-\\d\\d-\\d\\d)" << false << ","
                                                       << 0 << "app.log" << appLog << 3 << "%1: 3 file(s)";
    QTest::newRow("UTF-16LE, header") << "field" << "1" << true << "tab" << 1 << "report.tsv"
                                      << utf16leWithMark("k\tn\r\nä\t1\r\nb\t2\r\nä\t3\r\n") << 2
                                      << "%1: 2 file(s)";
    QTest::newRow("nothing after the header") << "field" << "1" << true << "," << 1 << "head.csv"
                                              << QByteArray("id,n\r\n") << 0
                                              << "%1: no record follows its header record, so there is no key "
                                                 "and no file";
}

void KeyOptionTest::splitsAsTheCommandLine()
{
    QFETCH(QString, source);
    QFETCH(QString, value);
    QFETCH(bool, csv);
    QFETCH(QString, delimiter);
    QFETCH(int, header);
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    QFETCH(int, files);
    QFETCH(QString, said);
    WindowFixture w;
    w.open();
    const QString inputPath = w.writeFile("data/" + name, input);
    w.compareWithCommandLine();
    w.addFiles({inputPath});
    chooseKey(w, source, value);
    w.find<QLineEdit>("headerLinesEdit")->setText(QString::number(std::max(header, 1)));
    w.find<QCheckBox>("headerCheck")->setChecked(header > 0);
    w.find<QComboBox>("delimiterBox")->setEditText(delimiter);
    w.find<QCheckBox>("csvCheck")->setChecked(csv);

    QVERIFY(w.split());
    const QStringList shown = w.ui.messageTexts();
    QVERIFY2(shown.size() == 1 && shown[0].startsWith("Done.") &&
                 shown[0].contains(QString("1 of 1 file(s) split into %1 file(s), one for each key:").arg(files)) &&
                 shown[0].contains(said.arg(QDir::toNativeSeparators(inputPath))),
             qPrintable(shown.join(" | ")));

    QStringList arguments;
    if (csv)
        arguments << "--csv";
    if (source == "field")
        arguments << "-t" << delimiter << "-k" << value;
    else
        arguments << "--key-match" << value;
    if (header > 0)
        arguments << "--header" << QString::number(header);
    arguments << "-q" << "-o" << w.path("cli") << inputPath;
    QVERIFY(test::runProgram(LATTISAW_SPLIT_BIN, arguments));

    const Files made = filesIn(w.path("window"));
    QCOMPARE(made.size(), files);
    QCOMPARE(made, filesIn(w.path("cli")));
}

void KeyOptionTest::refusesWithTheCommandLinesReason_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("control");  // the one that gets the focus

    QTest::newRow("field 0") << "field" << "0" << "," << "keyEdit";
    QTest::newRow("no field") << "field" << "" << "," << "keyEdit";
    QTest::newRow("two delimiters") << "field" << "2" << ",;" << "delimiterBox";
    QTest::newRow("no pattern") << "pattern" << "" << "," << "keyEdit";
    QTest::newRow("a pattern that does not parse") << "pattern" << "(" << "," << "keyEdit";
}

void KeyOptionTest::refusesWithTheCommandLinesReason()
{
    QFETCH(QString, source);
    QFETCH(QString, value);
    QFETCH(QString, delimiter);
    QFETCH(QString, control);
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.addFiles({w.writeFile("in.txt", "a,b\nc,d\n")});
    chooseKey(w, source, value);
    w.find<QComboBox>("delimiterBox")->setEditText(delimiter);
    w.find<QCheckBox>("csvCheck")->setChecked(false);

    QVERIFY(w.split());

    Rule refused;
    Reason expected;
    if (source == "field") {
        refused.kind = SplitRule::ByField;
        expected = parseKeyField(value.toStdString(), refused.keyField);
        if (!expected)
            expected = parseDelimiter(delimiter.toStdString(), refused.delimiter);
    } else {
        expected = checkKeyPattern(value.toStdString());
    }
    QVERIFY(expected.has_value());
    QCOMPARE(w.ui.messageTexts(), QStringList{QString::fromStdString(*expected)});
    QVERIFY(w.focusIsOn(control.toLatin1()));
    QVERIFY(filesIn(w.path("out")).isEmpty());
}

void KeyOptionTest::choicesSurviveARestart()
{
    WindowFixture w;
    w.open();
    QVERIFY(!w.find<QRadioButton>("keyOption")->isChecked());
    // Typing the key chooses the rule; each source keeps its own value: the
    // field number stays while the pattern is typed.
    w.find<QLineEdit>("keyEdit")->setText("4");
    QVERIFY(w.find<QRadioButton>("keyOption")->isChecked());
    chooseKey(w, "pattern", "^(\\w+)");
    QCOMPARE(WindowFixture::stored("Split Rule"), QVariant("Key"));
    QCOMPARE(WindowFixture::stored("Key Source"), QVariant("Pattern"));
    QCOMPARE(WindowFixture::stored("Key Field"), QVariant("4"));
    QCOMPARE(WindowFixture::stored("Key Pattern"), QVariant("^(\\w+)"));
    w.find<QComboBox>("keySourceBox")->setCurrentIndex(0);
    QCOMPARE(w.find<QLineEdit>("keyEdit")->text(), QString("4"));
    // Typing a delimiter for a key field is no sign of CSV records.
    QTest::keyClicks(w.find<QComboBox>("delimiterBox")->lineEdit(), ";");
    QVERIFY(!w.find<QCheckBox>("csvCheck")->isChecked());
    w.open();
    QVERIFY(w.find<QRadioButton>("keyOption")->isChecked());
    QCOMPARE(w.find<QComboBox>("keySourceBox")->currentIndex(), 0);
    QCOMPARE(w.find<QLineEdit>("keyEdit")->text(), QString("4"));
    w.find<QComboBox>("keySourceBox")->setCurrentIndex(1);
    QCOMPARE(w.find<QLineEdit>("keyEdit")->text(), QString("^(\\w+)"));
    w.find<QRadioButton>("everyNLinesOption")->click();
    w.open();
    QVERIFY(!w.find<QRadioButton>("keyOption")->isChecked());
    QCOMPARE(w.find<QComboBox>("keySourceBox")->currentIndex(), 1);
    QVERIFY(w.ui.messages.isEmpty());
}

void KeyOptionTest::mostFilesBoundsTheKeysAndIsNamedWhenPassed()
{
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.addFiles({w.writeFile("in.txt", "a,1\nb,2\nc,3\n")});
    auto* most = w.find<QLineEdit>("maxFilesEdit");
    // Numbered parts have no bound of files: greyed out, saying why.
    w.chooseRule("-l", "1");
    QVERIFY(!most->isEnabled() && !most->toolTip().isEmpty());
    chooseKey(w, "field", "1");
    QVERIFY(most->isEnabled());
    QCOMPARE(most->text(), QString("10000"));

    // A value the command line refuses, with its reason.
    most->setText("0");
    QVERIFY(w.split());
    std::uint64_t files = 0;
    QCOMPARE(w.ui.messageTexts(), QStringList{QString::fromStdString(*parseMaxFiles("0", files))});
    QVERIFY(w.focusIsOn("maxFilesEdit"));

    // Past the bound: the report says where it is set, and nothing is kept.
    w.ui.messages.clear();
    most->setText("2");
    QVERIFY(w.split());
    QCOMPARE(w.ui.messages.size(), 2);
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Warning);
    QVERIFY2(w.ui.messages[0].text.contains("\"Most files\" in the Output Options"), qPrintable(w.ui.messages[0].text));
    QVERIFY(filesIn(w.path("out")).isEmpty());

    // Raised, the split goes through; the bound is kept for the next start.
    w.ui.messages.clear();
    most->setText("3");
    QVERIFY(w.split());
    QCOMPARE(w.firstLines(), QStringList{"Done."});
    QCOMPARE(filesIn(w.path("out")).size(), 3);
    QCOMPARE(WindowFixture::stored("Max Files"), QVariant("3"));
    w.open();
    QCOMPARE(w.find<QLineEdit>("maxFilesEdit")->text(), QString("3"));
}

QTEST_MAIN(KeyOptionTest)
#include "key_option_test.moc"
