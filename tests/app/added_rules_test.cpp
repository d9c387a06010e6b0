// SPDX-License-Identifier: GPL-3.0-or-later
// The rules added beside the first three, and the header option, in the
// window: each splits a file exactly as lattisaw-split does, refuses what
// the command line refuses with the same reason, and is kept for the next
// start without changing what the first three rules stored.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>

#include "packing.h"
#include "split/request/rule.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::filesIn;
using lattisaw::test::utf16leWithMark;
using lattisaw::test::WindowFixture;

using Parts = QMap<QString, QByteArray>;  // file name -> bytes

// Each _data slot fills a table that QtTest runs through the slot of the same name, one row at a
// time, and that slot reads the row's columns back with QFETCH.
class AddedRulesTest : public QObject {
    Q_OBJECT
private slots:
    void splitsAsTheCommandLine_data();
    void splitsAsTheCommandLine();
    void compressesAndReadsCompressedAsTheCommandLine_data();
    void compressesAndReadsCompressedAsTheCommandLine();
    void refusesWithTheCommandLinesReason_data();
    void refusesWithTheCommandLinesReason();
    void choicesSurviveARestart();
    void storeOfTheFirstRulesLoadsUnchanged_data();
    void storeOfTheFirstRulesLoadsUnchanged();
};

namespace {

/// The rule, and its header lines (0: none).
void chooseRule(WindowFixture& w, const QString& rule, const QString& parameter, int header)
{
    // The header field is written only for a positive count, so with 0 it keeps whatever it held.
    // The check box is set every time, which unchecks it for 0.
    w.chooseRule(rule, parameter);
    if (header > 0)
        w.find<QLineEdit>("headerLinesEdit")->setText(QString::number(header));
    w.find<QCheckBox>("headerCheck")->setChecked(header > 0);
}

// Builds a header line plus the given number of rows, each ended by CRLF. Row 12, for example, is
// "12,item 12,84" because 12 * 7 % 100 = 84, and row 15 ends in 5 because 105 % 100 = 5.
QByteArray csv(int rows)
{
    QByteArray bytes = "id,name,amount\r\n";
    for (int i = 1; i <= rows; ++i)
        bytes += QByteArray::number(i) + ",item " + QByteArray::number(i) + "," + QByteArray::number(i * 7 % 100) + "\r\n";
    return bytes;
}

/// Runs lattisaw-split with the arguments; true when it exits 0.
bool runCommandLine(const QStringList& arguments) { return test::runProgram(LATTISAW_SPLIT_BIN, arguments); }

}  // namespace

// Each row names a rule by the command line's option. "-p" takes no parameter, so its row carries
// an empty one, and the test leaves that value off the command line.
void AddedRulesTest::splitsAsTheCommandLine_data()
{
    QTest::addColumn<QString>("rule");       // the command line's option
    QTest::addColumn<QString>("parameter");  // typed into the rule's field
    QTest::addColumn<int>("header");         // lines repeated; 0: the box unchecked
    QTest::addColumn<QByteArray>("input");

    // The text has a preface before the first "## " line and no line break after its last line, so
    // both tools must agree on text before the first match and on an unended last line.
    const QByteArray chapters = "Preface\n\n## One\nfirst\nmore\n## Two\nsecond\n## Three\nthird\nlast line";
    QTest::newRow("every 60 bytes") << "-C" << "60" << 0 << csv(12);
    QTest::newRow("every 1K, header repeated") << "-C" << "1K" << 1 << csv(200);
    // The line "this line is long\n" is 18 bytes, more than the 10-byte size, so this row checks
    // that both tools treat an oversized line alike.
    QTest::newRow("a line longer than the size") << "-C" << "10" << 0 << QByteArray("short\nthis line is long\nx\n");
    QTest::newRow("into 3 parts") << "-n" << "3" << 0 << csv(20);
    QTest::newRow("into 4 parts, two header lines, UTF-16LE")
        << "-n" << "4" << 2 << utf16leWithMark("title\r\ncolumns\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
    // 99999999999 is beyond the 32-bit range (about 4.29e9), so the count must be read as a wider
    // number, as the std::uint64_t used with parsePartCount in the refusal test allows.
    QTest::newRow("into more parts than lines") << "-n" << "99999999999" << 0 << QByteArray("a\nb\nc\n");
    QTest::newRow("at lines matching") << "-r" << "^## " << 0 << chapters;
    // With "(?i)" the pattern ignores case. In the chapters text it matches "## Two" and "##
    // Three" but not "## One".
    QTest::newRow("at lines matching, any case, header") << "-r" << "(?i)^## T" << 1 << chapters;
    QTest::newRow("every 5 lines, header repeated") << "-l" << "5" << 1 << csv(12);
    // The text "item 1" also occurs inside "item 10", "item 11" and "item 12", so in csv(12) it is
    // found on rows 1 and 10 to 12.
    QTest::newRow("at a text, header repeated") << "-s" << "item 1" << 1 << csv(12);
    // The line of two spaces checks that the window and the command line agree on whether a line
    // holding only spaces counts as blank.
    QTest::newRow("at blank lines, header repeated") << "-p" << "" << 1 << QByteArray("h\na\n\nb\n  \nc\n");
}

void AddedRulesTest::splitsAsTheCommandLine()
{
    QFETCH(QString, rule);
    QFETCH(QString, parameter);
    QFETCH(int, header);
    QFETCH(QByteArray, input);
    WindowFixture w;
    w.open();
    const QString inputPath = w.writeFile("data/in.txt", input);
    // The window's parts are read back below from the fixture's "window" folder, and the command
    // line writes its parts into "cli" beside it.
    w.compareWithCommandLine();
    chooseRule(w, rule, parameter, header);
    w.addFiles({inputPath});

    // The run must show exactly one message, and it must begin with "Done.". On failure every
    // message shown is joined into the report.
    QVERIFY(w.split());
    QVERIFY2(w.ui.messageTexts().size() == 1 && w.ui.messageTexts()[0].startsWith("Done."),
             qPrintable(w.ui.messageTexts().join(" | ")));

    // These arguments mirror the row: the rule's option, its parameter unless the rule is "-p",
    // and --header only when the box was checked.
    QStringList arguments{rule};
    if (rule != "-p")
        arguments << parameter;
    if (header > 0)
        arguments << "--header" << QString::number(header);
    arguments << "-q" << "-o" << w.path("cli") << inputPath;
    QVERIFY(runCommandLine(arguments));

    const Parts parts = filesIn(w.path("window"));
    // If both tools wrote nothing, the comparison would pass with no parts at all, so at least one
    // part is required.
    QVERIFY(!parts.isEmpty());
    QCOMPARE(parts, filesIn(w.path("cli")));
    // Splitting must leave the input file's bytes as they were.
    QCOMPARE(WindowFixture::readFile(inputPath), input);
}

// The compress column holds the names --compress takes. An input name ending in ".gz" is written
// gzip-packed.
void AddedRulesTest::compressesAndReadsCompressedAsTheCommandLine_data()
{
    QTest::addColumn<QString>("compress");  // the box's choice, as --compress names it
    QTest::addColumn<QString>("input");     // the file's name; .gz: written compressed
    QTest::newRow("gzip parts") << "gz" << "in.csv";
    QTest::newRow("zstd parts") << "zst" << "in.csv";
    QTest::newRow("xz parts of a gzip file") << "xz" << "in.csv.gz";
    QTest::newRow("plain parts of a gzip file") << "none" << "in.csv.gz";
}

void AddedRulesTest::compressesAndReadsCompressedAsTheCommandLine()
{
    QFETCH(QString, compress);
    QFETCH(QString, input);
    WindowFixture w;
    w.open();
    const QByteArray text = csv(40);
    const QByteArray bytes = input.endsWith(".gz")
                                 ? QByteArray::fromStdString(test::packed(Compression::Gzip, text.toStdString()))
                                 : text;
    const QString inputPath = w.writeFile(input, bytes);
    w.compareWithCommandLine();
    // csv(40) is one header line and 40 rows. Every 15 lines with the header repeated gives rows
    // of 15, 15 and 10, which is the three part names expected below.
    chooseRule(w, "-l", "15", 1);
    auto* box = w.find<QComboBox>("compressBox");
    // Maps each --compress name to the box's text: gz to "gzip", zst to "zstd", and xz and none to
    // themselves.
    box->setCurrentIndex(box->findText(compress == "none" ? "none" : compress == "gz" ? "gzip"
                                                                : compress == "zst" ? "zstd" : "xz"));
    w.addFiles({inputPath});

    QVERIFY(w.split());
    QVERIFY2(w.ui.messageTexts().size() == 1 && w.ui.messageTexts()[0].startsWith("Done."),
             qPrintable(w.ui.messageTexts().join(" | ")));
    QVERIFY(runCommandLine({"-l", "15", "--header", "1", "--compress", compress, "-q", "-o", w.path("cli"), inputPath}));

    const Parts parts = filesIn(w.path("window"));
    // For the input "in.csv.gz" the expected names still read "in-0001.csv" plus the chosen
    // suffix, so the input's ".gz" does not carry over into the part names.
    const QString suffix = compress == "none" ? QString() : "." + compress;
    QCOMPARE(parts.keys(), QStringList({"in-0001.csv" + suffix, "in-0002.csv" + suffix, "in-0003.csv" + suffix}));
    QCOMPARE(parts, filesIn(w.path("cli")));
    // The stored choice is checked only when a compression was chosen. With "none" nothing is
    // expected of the key.
    if (compress != "none")
        QCOMPARE(WindowFixture::stored("Compress Parts"), QVariant(compress));
}

// The header is a text column so that a non-number can be typed. The field column names the
// control that must hold the focus after the refusal.
void AddedRulesTest::refusesWithTheCommandLinesReason_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("header");  // empty: the box unchecked
    QTest::addColumn<QString>("field");   // the field that gets the focus

    QTest::newRow("a size with an unknown suffix") << "-C" << "10X" << "" << "partSizeEdit";
    QTest::newRow("a size of 0") << "-C" << "0K" << "" << "partSizeEdit";
    QTest::newRow("parts: a fraction") << "-n" << "2.5" << "" << "partCountEdit";
    QTest::newRow("parts: 0") << "-n" << "0" << "" << "partCountEdit";
    QTest::newRow("an invalid pattern") << "-r" << "(unclosed" << "" << "patternEdit";
    QTest::newRow("an empty pattern") << "-r" << "" << "" << "patternEdit";
    QTest::newRow("header lines: not a number") << "-C" << "1K" << "one" << "headerLinesEdit";
    // With "-p" the rule itself has nothing to refuse, so the reason must come from the header
    // lines "0".
    QTest::newRow("header lines: 0") << "-p" << "" << "0" << "headerLinesEdit";
}

// w.split() still returns true here: the refusal is shown as a message and no part is written.
void AddedRulesTest::refusesWithTheCommandLinesReason()
{
    QFETCH(QString, rule);
    QFETCH(QString, parameter);
    QFETCH(QString, header);
    QFETCH(QString, field);
    WindowFixture w;
    w.open();
    // The output folder exists and is set, so the empty folder checked at the end shows the
    // refusal stopped the split, not a missing folder.
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.chooseRule(rule, parameter);
    if (!header.isEmpty())
        w.find<QLineEdit>("headerLinesEdit")->setText(header);
    w.find<QCheckBox>("headerCheck")->setChecked(!header.isEmpty());
    w.addFiles({w.writeFile("in.txt", "a\nb\n")});

    QVERIFY(w.split());

    // The reason is the one the command line gives for the same text.
    Reason expected;
    std::uint64_t n = 0;
    // When header text is given, the rows give the rule a valid parameter (1K, or none for -p), so
    // the header text is the text refused and is parsed first.
    const std::string typed = (header.isEmpty() ? parameter : header).toStdString();
    if (!header.isEmpty())
        expected = parseHeaderLines(typed, n);
    else if (rule == "-C")
        expected = parseSize(typed, n);
    else if (rule == "-n")
        expected = parsePartCount(typed, n);
    else
        expected = checkPattern(typed);
    // Reason holds a value only for a refusal, so a row that the command line's parser would
    // accept fails here.
    QVERIFY(expected.has_value());
    QCOMPARE(w.ui.messageTexts(), QStringList{QString::fromStdString(*expected)});
    // The unclosed group must be reported as "missing )". The empty pattern is left out because
    // its reason is different.
    if (rule == "-r" && !parameter.isEmpty())
        QVERIFY2(w.ui.messageTexts()[0].contains("missing )"), qPrintable(w.ui.messageTexts()[0]));
    QCOMPARE(w.window().focusWidget(), w.find<QWidget>(field.toLatin1()));
    QVERIFY(filesIn(w.path("out")).isEmpty());
}

// Each w.open() starts the window again from the stored settings, which is how a restart is shown.
void AddedRulesTest::choicesSurviveARestart()
{
    WindowFixture w;
    w.open();
    w.find<QRadioButton>("blankLineOption")->click();
    QCOMPARE(WindowFixture::stored("Split Option"), QVariant("3"));

    // Each entry holds the rule's button, its field, the text typed, the key that text is stored
    // under, and the value stored under "Split Rule".
    const struct {
        const char* option;
        const char* field;
        const char* text;
        const char* key;
        const char* stored;
    } rules[] = {{"lineBytesOption", "partSizeEdit", "250K", "Part Size", "Bytes"},
                 {"intoPartsOption", "partCountEdit", "7", "Number Of Parts", "Parts"},
                 {"patternOption", "patternEdit", "^-- (\\d+) --$", "Line Pattern", "Pattern"}};
    for (const auto& r : rules) {
        // Typing in the field selects its rule, as with the first two boxes.
        w.find<QRadioButton>("everyNLinesOption")->click();
        w.find<QLineEdit>(r.field)->setText(r.text);
        QVERIFY(w.find<QRadioButton>(r.option)->isChecked());
        QCOMPARE(WindowFixture::stored(r.key), QVariant(r.text));
        QCOMPARE(WindowFixture::stored("Split Rule"), QVariant(r.stored));
        // The first three rules' key keeps the last of them.
        QCOMPARE(WindowFixture::stored("Split Option"), QVariant("1"));

        w.open();
        QVERIFY2(w.find<QRadioButton>(r.option)->isChecked(), r.option);
        QCOMPARE(w.find<QLineEdit>(r.field)->text(), QString(r.text));
    }
    // Typing "2" after the field's existing text gives the "12" expected below, and typing alone
    // ticks the header box.
    QTest::keyClicks(w.find<QLineEdit>("headerLinesEdit"), "2");
    QVERIFY(w.find<QCheckBox>("headerCheck")->isChecked());
    w.open();
    QVERIFY(w.find<QCheckBox>("headerCheck")->isChecked());
    QCOMPARE(w.find<QLineEdit>("headerLinesEdit")->text(), QString("12"));
    QCOMPARE(WindowFixture::stored("Repeat Header"), QVariant("True"));
    QCOMPARE(WindowFixture::stored("Header Lines"), QVariant("12"));
    // The pattern rule, the last one typed in the loop, is still chosen after the restart.
    QVERIFY(w.find<QRadioButton>("patternOption")->isChecked());
    QVERIFY(w.ui.messages.isEmpty());

    // Back to a first-three rule: the next start shows it again.
    w.find<QRadioButton>("splitTextOption")->click();
    // Going back to a first-three rule empties "Split Rule", so on the next start the old key
    // alone decides the rule.
    QCOMPARE(WindowFixture::stored("Split Option"), QVariant("2"));
    QCOMPARE(WindowFixture::stored("Split Rule"), QVariant(""));
    w.open();
    QVERIFY(w.find<QRadioButton>("splitTextOption")->isChecked());
}

// Each row stores raw settings before the window opens and names the button that must then be
// checked.
void AddedRulesTest::storeOfTheFirstRulesLoadsUnchanged_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("option");
    QTest::newRow("blank lines, no added key") << QVariantMap{{"Split Option", "3"}} << "blankLineOption";
    // "7" is not one of the first three modes, and the window falls back to the characters rule.
    QTest::newRow("unknown mode still leaves the characters mode")
        << QVariantMap{{"Split Option", "7"}} << "splitTextOption";
    QTest::newRow("an empty added rule leaves the old key's rule")
        << QVariantMap{{"Split Option", "3"}, {"Split Rule", ""}} << "blankLineOption";
    QTest::newRow("an added rule") << QVariantMap{{"Split Option", "3"}, {"Split Rule", "Parts"}} << "intoPartsOption";
}

// The raw values are stored before w.open(), so they are what the window reads on starting.
void AddedRulesTest::storeOfTheFirstRulesLoadsUnchanged()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, option);
    WindowFixture w;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        WindowFixture::storeRaw(it.key(), it.value());

    w.open();

    QVERIFY2(w.find<QRadioButton>(option.toLatin1())->isChecked(), qPrintable(option));
    // Opening must not rewrite any stored value, so each key still holds what was stored raw.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        QCOMPARE(WindowFixture::stored(it.key()), it.value());
    QVERIFY(!w.find<QCheckBox>("headerCheck")->isChecked());
    QVERIFY(w.ui.messages.isEmpty());
}

QTEST_MAIN(AddedRulesTest)
#include "added_rules_test.moc"
