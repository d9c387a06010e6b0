// SPDX-License-Identifier: GPL-3.0-or-later
// The output options when they are folded away: the line that folds them
// says which differ from their defaults, and the summary of a run names the
// naming they gave (prefix, compression) and which bytes it counted.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::filesIn;
using lattisaw::test::WindowFixture;

class OutputOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void theFoldedLineSaysWhatDiffersFromTheDefaults();
    void theSummaryNamesTheNamingAndItsBytes_data();
    void theSummaryNamesTheNamingAndItsBytes();
};

void OutputOptionsTest::theFoldedLineSaysWhatDiffersFromTheDefaults()
{
    WindowFixture w;
    w.open();
    auto* line = w.find<QLabel>("outputChoicesLabel");
    auto* options = w.find<QToolButton>("outputOptionsButton");
    QVERIFY(!options->isChecked());
    QCOMPARE(line->toolTip(), QString());
    w.find<QLineEdit>("prefixEdit")->setText("chunk");
    w.find<QComboBox>("compressBox")->setCurrentIndex(1);
    w.find<QLineEdit>("digitsEdit")->setText("2");
    QCOMPARE(line->toolTip(), QString("digits: 2, prefix: chunk, compressed: gzip"));

    // Open, the fields say it; folded again, the line.
    options->click();
    QCOMPARE(line->toolTip(), QString());
    options->click();
    QVERIFY(!line->toolTip().isEmpty());

    // Kept from an earlier use: said from the start. Digits do not apply to
    // a file for each value, so they are not said then.
    w.open();
    line = w.find<QLabel>("outputChoicesLabel");
    QCOMPARE(line->toolTip(), QString("digits: 2, prefix: chunk, compressed: gzip"));
    w.chooseRule("-k", "1");
    QCOMPARE(line->toolTip(), QString("prefix: chunk, compressed: gzip"));
}

void OutputOptionsTest::theSummaryNamesTheNamingAndItsBytes_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("compression");  // the box's item: 0 none, 1 gzip
    QTest::addColumn<bool>("compressedInput");
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("unsaid");

    QTest::newRow("defaults") << "" << 0 << false << QStringList{" read, "}
                              << QStringList{"prefix", "compress", "(compressed)", "before compression"};
    QTest::newRow("a prefix and gzip")
        << "chunk" << 1 << false
        << QStringList{"The names begin with the prefix \"chunk\"", "Compressed with gzip: the names end in .gz",
                       "written (before compression)"}
        << QStringList{"(compressed)"};
    QTest::newRow("a compressed input") << "" << 0 << true << QStringList{"read (compressed)"}
                                        << QStringList{"prefix", "before compression"};
}

void OutputOptionsTest::theSummaryNamesTheNamingAndItsBytes()
{
    QFETCH(QString, prefix);
    QFETCH(int, compression);
    QFETCH(bool, compressedInput);
    QFETCH(QStringList, said);
    QFETCH(QStringList, unsaid);
    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.find<QLineEdit>("prefixEdit")->setText(prefix);
    w.find<QComboBox>("compressBox")->setCurrentIndex(compression);
    w.chooseRule("-l", "2");
    QString input = w.writeFile("in.log", "a\nb\nc\n");
    if (compressedInput) {
        QVERIFY(test::runProgram("gzip", {"-k", input}));
        input += ".gz";
    }
    w.addFiles({input});

    QVERIFY(w.split());
    const QStringList shown = w.ui.messageTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith("Done."), qPrintable(shown[0]));
    for (const QString& text : said)
        QVERIFY2(shown[0].contains(text), qPrintable(text + " is not in: " + shown[0]));
    for (const QString& text : unsaid)
        QVERIFY2(!shown[0].contains(text, Qt::CaseInsensitive), qPrintable(text + " is in: " + shown[0]));
    QCOMPARE(filesIn(w.path("out")).size(), 2);
}

QTEST_MAIN(OutputOptionsTest)
#include "output_options_test.moc"
