// SPDX-License-Identifier: GPL-3.0-or-later
// The choices beside the rule ("More...": limits, the size after
// compression, buckets, the mark's place) and the name template in the
// window: the files are those of lattisaw-split given the same options, a
// bad value is refused with the command line's reason at its field, what
// cannot apply is greyed out, the plan lists every part, and the choices
// are kept for the next start.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "app/more_options_dialog.h"
#include "app/plan_dialog.h"
#include "split/request/naming.h"
#include "split/request/option_table.h"
#include "split/request/rule.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::runProgram;
using lattisaw::test::shownText;
using lattisaw::test::WindowFixture;

using Files = QMap<QString, QByteArray>;  // path below the folder -> bytes

class DeliveryOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void splitsAsTheCommandLine_data();
    void splitsAsTheCommandLine();
    void refusesAtTheField_data();
    void refusesAtTheField();
    void greysOutWhatCannotApply();
    void planListsEveryPart();
    void choicesSurviveARestart();
};

namespace {

/// Every file below a folder, subfolders included.
Files filesBelow(const QString& folder)
{
    Files found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.insert(QDir(folder).relativeFilePath(path), WindowFixture::readFile(path));
    }
    return found;
}

/// The window's choice of each option, as the command line's arguments
/// name it: "-l N" and "-C SIZE" beside another rule, "--compressed-size",
/// "--buckets N", "--bom WHERE", "--name T", "--compress F", "--csv",
/// "--header N".
void choose(WindowFixture& w, const QStringList& options)
{
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QString& o = options[i];
        const QString value = i + 1 < options.size() ? options[i + 1] : QString();
        if (o == "-l")
            w.find<QLineEdit>("lineLimitEdit")->setText(value);
        else if (o == "-C")
            w.find<QLineEdit>("sizeLimitEdit")->setText(value);
        else if (o == "--compressed-size")
            w.find<QCheckBox>("compressedSizeCheck")->setChecked(true);
        else if (o == "--buckets")
            w.find<QLineEdit>("bucketsEdit")->setText(value);
        else if (o == "--bom")
            w.find<QComboBox>("bomBox")->setCurrentIndex(QStringList{"keep", "first", "none"}.indexOf(value));
        else if (o == "--name")
            w.find<QLineEdit>("nameTemplateEdit")->setText(value);
        else if (o == "--compress")
            w.find<QComboBox>("compressBox")->setCurrentIndex(QStringList{"none", "gz", "zst", "xz"}.indexOf(value));
        else if (o == "--csv")
            w.find<QCheckBox>("csvCheck")->setChecked(true);
        else if (o == "--header") {
            w.find<QLineEdit>("headerLinesEdit")->setText(value);
            w.find<QCheckBox>("headerCheck")->setChecked(true);
        }
    }
}

QByteArray numberedLines(int n)
{
    QByteArray text;
    for (int i = 1; i <= n; ++i)
        text += "line " + QByteArray::number(i) + " of the sample, some words that repeat\n";
    return text;
}

const QByteArray orders = "id,country\n1,DE\n2,FR\n3,DE\n4,\n5,DE\n6,IT\n7,DE\n";

}  // namespace

void DeliveryOptionsTest::splitsAsTheCommandLine_data()
{
    QTest::addColumn<QString>("rule");          // the rule's flag, as WindowFixture::chooseRule takes it
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QStringList>("options");   // beside the rule, as the command line gives them
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("someFiles");  // some of those written, below the output folder
    QTest::addColumn<QString>("said");  // the summary's count of what was written, where it matters

    QTest::newRow("bytes, and lines") << "-C" << "200" << QStringList{"-l", "2"} << numberedLines(9) << "log.txt"
                                      << QStringList{"log-0001.txt", "log-0005.txt"} << QString();
    QTest::newRow("lines, and bytes") << "-l" << "4" << QStringList{"-C", "120"} << numberedLines(9) << "log.txt"
                                      << QStringList{"log-0001.txt", "log-0005.txt"} << QString();
    QTest::newRow("capped keys, a folder each")
        << "-k" << "2" << QStringList{"--csv", "--header", "1", "-l", "2", "--name", "country={key}/part-{n}.csv"}
        << orders << "orders.csv"
        << QStringList{"country=DE/part-0001.csv", "country=DE/part-0002.csv",
                       "country=__HIVE_DEFAULT_PARTITION__/part-0001.csv"}
        << "1 of 1 file(s) split into 5 file(s):";
    QTest::newRow("buckets") << "-k" << "2" << QStringList{"--csv", "--header", "1", "--buckets", "5"} << orders
                             << "orders.csv" << QStringList{"orders-0001.csv", "orders-0005.csv"}
                             << "1 of 1 file(s) split into 5 file(s):";
    QTest::newRow("dealt in turn") << "-n r/N" << "r/3" << QStringList{} << numberedLines(7) << "log.txt"
                                   << QStringList{"log-0001.txt", "log-0003.txt"} << QString();
    QTest::newRow("the mark in the first part") << "-l" << "1" << QStringList{"--bom", "first"}
                                                << QByteArray("\xEF\xBB\xBF" "a\nb\n") << "m.txt"
                                                << QStringList{"m-0001.txt", "m-0002.txt"} << QString();
    QTest::newRow("compressed size")
        << "-C" << "4K" << QStringList{"--compress", "gz", "--compressed-size"} << numberedLines(4000) << "log.txt"
        << QStringList{"log-0001.txt.gz", "log-0002.txt.gz"} << QString();
}

void DeliveryOptionsTest::splitsAsTheCommandLine()
{
    QFETCH(QString, rule);
    QFETCH(QString, parameter);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QString, name);
    QFETCH(QStringList, someFiles);
    QFETCH(QString, said);
    WindowFixture w;
    w.open();
    const QString inputPath = w.writeFile("data/" + name, input);
    w.compareWithCommandLine();
    w.addFiles({inputPath});
    w.chooseRule(rule, parameter);
    choose(w, options);

    QVERIFY(w.split());
    const QStringList shown = w.ui.messageTexts();
    QVERIFY2(shown.size() == 1 && shown[0].startsWith("Done."), qPrintable(shown.join(" | ")));
    if (!said.isEmpty())
        QCOMPARE(shown[0].split('\n').value(2), said);

    QVERIFY(runProgram(LATTISAW_SPLIT_BIN, QStringList{rule == "-n r/N" ? "-n" : rule, parameter} + options +
                                               QStringList{"-q", "-o", w.path("cli"), inputPath}));
    const Files made = filesBelow(w.path("window"));
    for (const QString& file : someFiles)
        QVERIFY2(made.contains(file), qPrintable(QStringList(made.keys()).join(' ')));
    QCOMPARE(made, filesBelow(w.path("cli")));
}

void DeliveryOptionsTest::refusesAtTheField_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("field");     // that holds the problem, and gets the focus
    QTest::addColumn<QString>("expected");  // the engine's reason

    std::uint64_t n = 0;
    QTest::newRow("a cap of 0 lines") << "-k" << QStringList{"-l", "0"} << "lineLimitEdit"
                                      << QString::fromStdString(*parseLineCount("0", n));
    QTest::newRow("a size of nothing") << "-l" << QStringList{"-C", "x"} << "sizeLimitEdit"
                                       << QString::fromStdString(*parseSize("x", n));
    QTest::newRow("no buckets") << "-k" << QStringList{"--buckets", "0"} << "bucketsEdit"
                                << QString::fromStdString(*parseBuckets("0", n));
    QTest::newRow("numbered parts without {n}")
        << "-l" << QStringList{"--name", "{stem}.{ext}"} << "nameTemplateEdit"
        << QString::fromStdString(*checkNameTemplate("{stem}.{ext}", true, false));
    QTest::newRow("out of the folder") << "-k" << QStringList{"--name", "../{key}.csv"} << "nameTemplateEdit"
                                       << QString::fromStdString(*checkNameTemplate("../{key}.csv", false, true));
}

void DeliveryOptionsTest::refusesAtTheField()
{
    QFETCH(QString, rule);
    QFETCH(QStringList, options);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    WindowFixture w;
    w.open();
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.addFiles({w.writeFile("in.txt", "a,b\nc,d\n")});
    w.chooseRule(rule, "1");
    choose(w, options);

    QVERIFY(w.split());
    QCOMPARE(w.ui.messageTexts(), QStringList{expected});
    QVERIFY(w.focusIsOn(field.toLatin1()));
    // A field of "More..." is shown with its dialog.
    QVERIFY(w.find<QWidget>(field.toLatin1())->isVisible());
    QVERIFY(!QFileInfo::exists(w.path("out")));
}

void DeliveryOptionsTest::greysOutWhatCannotApply()
{
    WindowFixture w;
    w.open();
    auto* compressedSize = w.find<QCheckBox>("compressedSizeCheck");
    auto* lineLimit = w.find<QCheckBox>("lineLimitCheck");
    auto* buckets = w.find<QCheckBox>("bucketsCheck");
    const auto why = [](Option option, SplitRule rule) {
        return QString::fromStdString(windowReason(*refusalOf(option, Choice(rule))));
    };
    // Every n lines: no second number of lines, and nothing compressed to measure.
    QVERIFY(!lineLimit->isEnabled());
    QCOMPARE(lineLimit->toolTip(), why(Option::LineLimit, SplitRule::EveryNLines));
    QVERIFY(!compressedSize->isEnabled());
    QVERIFY(!buckets->isEnabled());
    // A size beside the lines is parts of a size: compressed, they can be measured so.
    w.find<QLineEdit>("sizeLimitEdit")->setText("1M");
    w.find<QComboBox>("compressBox")->setCurrentIndex(1);
    QVERIFY(compressedSize->isEnabled());
    // A file for each value: limits and buckets, but a bucket takes no limit.
    w.chooseRule("-k", "1");
    QVERIFY(lineLimit->isEnabled());
    QVERIFY(!compressedSize->isEnabled());
    QVERIFY(!buckets->isEnabled());
    QCOMPARE(buckets->toolTip(), QString::fromStdString(windowReason(
                                     Refusal{Option::Buckets, SplitRule::ByField, false, Option::SizeLimit})));
    w.find<QCheckBox>("sizeLimitCheck")->setChecked(false);
    QVERIFY(buckets->isEnabled());
    // A prefix names the parts its own way: no template beside it.
    w.find<QLineEdit>("prefixEdit")->setText("p");
    QVERIFY(!w.find<QLineEdit>("nameTemplateEdit")->isEnabled());
    // The button says how many of its choices are in effect.
    w.find<QComboBox>("bomBox")->setCurrentIndex(2);
    QCOMPARE(shownText(w.find<QPushButton>("moreButton")), QString("More (1 set)\u2026"));
    // A cap ticked where it cannot apply (as a stored choice) numbers a
    // value's files as soon as the rule takes it.
    w.chooseRule("-l", "3");
    lineLimit->setChecked(true);
    w.chooseRule("-k", "1");
    QVERIFY(lineLimit->isEnabled());
    QVERIFY(w.find<QLineEdit>("digitsEdit")->isEnabled());
}

void DeliveryOptionsTest::planListsEveryPart()
{
    WindowFixture w;
    w.open();
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.addFiles({w.writeFile("data/log.txt", numberedLines(4000))});
    w.chooseRule("-C", "4K");
    choose(w, {"--compress", "gz", "--compressed-size"});

    w.click("planButton");
    auto* dialog = w.window().findChild<PlanDialog*>("planDialog");
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPlanning(), 20000);
    auto* table = dialog->findChild<QTreeWidget*>("planTable");
    QVERIFY(!table->isColumnHidden(PlanDialog::CompressedColumn));
    const QTreeWidgetItem* file = table->topLevelItem(0);
    const auto value = [](const QTreeWidgetItem* item, int column) {
        return item->data(column, Qt::UserRole).toULongLong();
    };
    QVERIFY(file->isExpanded());
    QCOMPARE(qulonglong(file->childCount()), value(file, PlanDialog::PartsColumn));
    QVERIFY(file->childCount() > 2);
    qulonglong lines = 0, compressed = 0;
    for (int i = 0; i < file->childCount(); ++i) {
        const QTreeWidgetItem* part = file->child(i);
        QCOMPARE(part->text(PlanDialog::FileColumn), QString("log-%1.txt.gz").arg(i + 1, 4, 10, QChar('0')));
        QVERIFY(value(part, PlanDialog::CompressedColumn) <= 4096);
        lines += value(part, PlanDialog::LinesColumn);
        compressed += value(part, PlanDialog::CompressedColumn);
    }
    QCOMPARE(lines, 4000u);
    QCOMPARE(compressed, value(file, PlanDialog::CompressedColumn));
    QStringList sizes;
    for (int i = 0; i < file->childCount(); ++i)
        sizes << QString::number(value(file->child(i), PlanDialog::CompressedColumn));
    dialog->findChild<QAbstractButton*>("planCloseButton")->click();

    // The run writes the sizes the plan showed.
    w.ui.yesNoAnswers << true;  // the output folder is made
    QVERIFY(w.split());
    QStringList written;
    for (const QByteArray& bytes : filesBelow(w.path("out")))
        written << QString::number(bytes.size());
    QCOMPARE(written, sizes);
}

void DeliveryOptionsTest::choicesSurviveARestart()
{
    WindowFixture w;
    w.open();
    w.chooseRule("-k", "1");
    choose(w, {"-l", "7", "-C", "2M", "--bom", "none", "--name", "k={key}/p-{n}.txt"});
    w.find<QCheckBox>("sizeLimitCheck")->setChecked(false);
    w.open();
    QVERIFY(w.find<QCheckBox>("lineLimitCheck")->isChecked());
    QCOMPARE(w.find<QLineEdit>("lineLimitEdit")->text(), QString("7"));
    QVERIFY(!w.find<QCheckBox>("sizeLimitCheck")->isChecked());
    QCOMPARE(w.find<QLineEdit>("sizeLimitEdit")->text(), QString("2M"));
    QCOMPARE(w.find<QComboBox>("bomBox")->currentIndex(), 2);
    QCOMPARE(w.find<QLineEdit>("nameTemplateEdit")->text(), QString("k={key}/p-{n}.txt"));
    QCOMPARE(shownText(w.find<QPushButton>("moreButton")), QString("More (3 set)\u2026"));
    QCOMPARE(WindowFixture::stored("Byte Order Mark"), QVariant("none"));
}

QTEST_MAIN(DeliveryOptionsTest)
#include "delivery_options_test.moc"
