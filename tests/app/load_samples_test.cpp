// The sample files in the window: the record made at the first start and
// kept across restarts, and "Load Sample/Example Files".
#include <QtTest>

#include "app/error_report.h"
#include "filelist/file_list.h"
#include "samples/sample_files.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::rowTexts;
using lattisaw::test::WindowFixture;

class LoadSamplesTest : public QObject {
    Q_OBJECT
private slots:
    void recordAcrossRestarts_data();
    void recordAcrossRestarts();
    void load_data();
    void load();
    void secondClickAddsNothingAndAsksAgain();
    void recordFromAnotherPlace_data();
    void recordFromAnotherPlace();
};

namespace {

const QString question =
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?";

/// The stored record as plain paths, in record order.
QStringList recordedPaths()
{
    const QByteArray stored = WindowFixture::stored("Snapshot").toString().toLatin1();
    const std::string plain = unscrambleText(stored.toStdString(), sampleRecordKey);
    return plain.empty() ? QStringList() : QFile::decodeName(QByteArray::fromStdString(plain)).split('|');
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

}  // namespace

void LoadSamplesTest::recordAcrossRestarts_data()
{
    QTest::addColumn<QStringList>("samples");  // names in Samples; "<no folder>": none
    QTest::newRow("three files") << QStringList{"a.txt", "b.csv", "c.log"};
    QTest::newRow("names beyond ASCII")
        << QStringList{QString::fromUtf8("Tagebuch-ä.txt"), QString::fromUtf8("日記.txt")};
    QTest::newRow("an empty samples folder") << QStringList{};
    QTest::newRow("no samples folder") << QStringList{"<no folder>"};
}

void LoadSamplesTest::recordAcrossRestarts()
{
    QFETCH(QStringList, samples);
    WindowFixture w;
    const QString folder = w.path("program/Samples/");
    QStringList expected;
    if (samples != QStringList{"<no folder>"}) {
        QVERIFY(QDir().mkpath(folder));
        for (const QString& name : samples)
            expected << w.writeFile("program/Samples/" + name, "text\n");
    }

    w.open();
    QCOMPARE(sorted(recordedPaths()), sorted(expected));
    QVERIFY(WindowFixture::stored("Snapshot").isValid());
    QVERIFY(w.ui.messages.isEmpty());

    // Files added later count only while nothing is recorded yet.
    const QVariant first = WindowFixture::stored("Snapshot");
    const QString later = w.writeFile("program/Samples/later.txt", "text\n");
    w.open();
    if (expected.isEmpty()) {
        QCOMPARE(recordedPaths(), QStringList{later});
    } else {
        QCOMPARE(WindowFixture::stored("Snapshot"), first);
        QCOMPARE(sorted(recordedPaths()), sorted(expected));
    }
}

void LoadSamplesTest::load_data()
{
    QTest::addColumn<QStringList>("listedBefore");  // names in Samples, or other rows
    QTest::addColumn<QStringList>("deleted");       // sample names removed after the record
    QTest::addColumn<QStringList>("skipped");       // sample names not added
    QTest::addColumn<bool>("yes");

    QTest::newRow("every sample, then No") << QStringList{} << QStringList{} << QStringList{} << false;
    QTest::newRow("Yes opens the samples folder") << QStringList{} << QStringList{} << QStringList{} << true;
    QTest::newRow("a listed sample is left out; a row differing in case is not")
        << QStringList{"b.txt", "A.TXT"} << QStringList{} << QStringList{"b.txt"} << false;
    QTest::newRow("a deleted sample is left out")
        << QStringList{} << QStringList{"c.txt"} << QStringList{"c.txt"} << false;
    QTest::newRow("all deleted: nothing added, still asked")
        << QStringList{} << QStringList{"a.txt", "b.txt", "c.txt"} << QStringList{"a.txt", "b.txt", "c.txt"}
        << false;
}

void LoadSamplesTest::load()
{
    QFETCH(QStringList, listedBefore);
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, skipped);
    QFETCH(bool, yes);
    WindowFixture w;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        w.writeFile(QString("program/Samples/") + name, "text\n");
    const auto sample = [&](const QString& name) { return w.path("program/Samples/" + name); };
    w.open();
    auto* list = w.find<FileList>("fileList");
    for (const QString& name : listedBefore)
        list->addRow(sample(name));
    for (const QString& name : deleted)
        QVERIFY(QFile::remove(sample(name)));
    w.ui.yesNoAnswers.enqueue(yes);

    w.click("loadSamplesButton");

    QStringList expected;
    for (const QString& name : listedBefore)
        expected << sample(name);
    for (const QString& path : recordedPaths())
        if (!skipped.contains(QFileInfo(path).fileName()))
            expected << path;
    QCOMPARE(rowTexts(list), expected);
    QCOMPARE(list->selectedRow(), -1);
    QCOMPARE(w.ui.messages.size(), 1);
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Question);
    QCOMPARE(w.ui.messages[0].title, QString("Lattisaw"));
    QCOMPARE(w.ui.messages[0].text, question);
    QCOMPARE(w.ui.openedFolders, yes ? QStringList{w.path("program/Samples/")} : QStringList{});
}

void LoadSamplesTest::secondClickAddsNothingAndAsksAgain()
{
    WindowFixture w;
    w.writeFile("program/Samples/a.txt", "text\n");
    w.writeFile("program/Samples/b.txt", "text\n");
    w.open();
    auto* list = w.find<FileList>("fileList");

    w.click("loadSamplesButton");
    w.click("loadSamplesButton");

    QCOMPARE(sorted(rowTexts(list)), sorted({w.path("program/Samples/a.txt"), w.path("program/Samples/b.txt")}));
    QCOMPARE(w.ui.messageTexts(), (QStringList{question, question}));
}

void LoadSamplesTest::recordFromAnotherPlace_data()
{
    QTest::addColumn<QString>("record");  // "<absent>", "<too long>", or a path under home
    QTest::addColumn<bool>("added");
    QTest::addColumn<int>("reported");  // statement reported, 0: none
    QTest::newRow("a record of an old program folder") << "old/Samples/moved.txt" << true << 0;
    QTest::newRow("no record at all") << "<absent>" << false << 0;
    QTest::newRow("a record too long to unscramble") << "<too long>" << false << 100;
}

void LoadSamplesTest::recordFromAnotherPlace()
{
    QFETCH(QString, record);
    QFETCH(bool, added);
    QFETCH(int, reported);
    WindowFixture w;
    w.writeFile("program/Samples/current.txt", "text\n");
    w.open();
    QString path;
    if (record == "<absent>") {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Pendrake", "Lattisaw").remove("Snapshot");
    } else if (record == "<too long>") {
        WindowFixture::storeRaw("Snapshot", QString(int(maxScrambleLength) + 1, QChar('x')));
    } else {
        path = w.writeFile(record, "text\n");
        const std::string scrambled = scrambleText(QFile::encodeName(path).toStdString(), sampleRecordKey);
        WindowFixture::storeRaw("Snapshot", QString::fromLatin1(scrambled.data(), qsizetype(scrambled.size())));
    }
    w.ui.yesNoAnswers.enqueue(true);

    w.click("loadSamplesButton");

    QCOMPARE(rowTexts(w.find<FileList>("fileList")), added ? QStringList{path} : QStringList{});
    if (reported) {
        // The failure ends the command before the question.
        QCOMPARE(w.ui.messages.size(), 1);
        QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Warning);
        QCOMPARE(w.ui.messages[0].text,
                 composeErrorReport("Overflow", QString::fromLatin1(procedure::loadSamples), reported));
        QVERIFY(w.ui.openedFolders.isEmpty());
    } else {
        // The folder opened is the one beside the program now.
        QCOMPARE(w.ui.messageTexts(), QStringList{question});
        QCOMPARE(w.ui.openedFolders, QStringList{w.path("program/Samples/")});
    }
}

QTEST_MAIN(LoadSamplesTest)
#include "load_samples_test.moc"
