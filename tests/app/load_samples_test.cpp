// SPDX-License-Identifier: GPL-3.0-or-later
// The sample files in the window: the record made at the first start and
// kept across restarts, the user's copies of the shipped files, and "Load
// Sample/Example Files".
#include <QDirIterator>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include "app/error_report.h"
#include "filelist/file_list.h"
#include "samples/sample_files.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::rowTexts;
using lattisaw::test::WindowFixture;

// Each slot builds its own WindowFixture. Samples are written either under the fixture's
// "program/Samples", beside the program, or under an installation prefix, and the user's copies
// are expected in copiesFolder().
class LoadSamplesTest : public QObject {
    Q_OBJECT
private slots:
    void recordAcrossRestarts_data();
    void recordAcrossRestarts();
    void load_data();
    void load();
    void secondClickAddsNothingAndAsksAgain();
    void aFolderNoFileManagerShowsIsSaid();
    void recordFromAnotherPlace_data();
    void recordFromAnotherPlace();
    void recordOfGoneFilesIsMadeAfresh();
    void copiesAreKeptOrMadeAgain();
    void installedLayout();
    void copyFailureIsReported();
    void installedTree();
};

namespace {

// The exact question "Load Sample/Example Files" must ask. Tests compare whole message texts
// against it, so any change to the window's wording has to be made here as well.
const QString question =
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?";

/// Where the user's copies go: the program's folder in the user's data location.
QString copiesFolder()
{
    // Rows, the record and opened folders are all compared against this path. It must therefore
    // match the place the window copies samples to, under the writable generic data location.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Pendrake/Lattisaw/Samples";
}

// Joins with '/' and nothing else: a name holding a subfolder gives a nested path.
QString copyOf(const QString& name) { return copiesFolder() + '/' + name; }

/// The stored record as plain paths, in record order.
QStringList recordedPaths()
{
    // storeRecord wrote the scrambled bytes with fromLatin1, so toLatin1 gives back one byte for
    // each character, unchanged.
    const QByteArray stored = WindowFixture::stored("Snapshot").toString().toLatin1();
    // An empty result counts as no paths at all. A missing setting and a record of no samples both
    // give an empty list.
    const std::string plain = unscrambleText(stored.toStdString(), sampleRecordKey);
    // decodeName undoes storeRecord's encodeName. Splitting on '|' gives the paths back in the
    // order they were stored.
    return plain.empty() ? QStringList() : QFile::decodeName(QByteArray::fromStdString(plain)).split('|');
}

void storeRecord(const QStringList& paths)
{
    // The inverse of recordedPaths: the paths are joined with '|', encoded as file names and
    // scrambled with the same key.
    const std::string scrambled = scrambleText(QFile::encodeName(paths.join('|')).toStdString(), sampleRecordKey);
    // Stored raw, with each byte as one Latin-1 character, so that recordedPaths can read back the
    // same bytes.
    WindowFixture::storeRaw("Snapshot", QString::fromLatin1(scrambled.data(), qsizetype(scrambled.size())));
}

// Takes its copy by value and sorts it, so comparisons ignore the order of rows or record entries.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

/// Every entry below folder with its bytes, to show that a tree is unchanged.
QMap<QString, QByteArray> treeOf(const QString& folder)
{
    QMap<QString, QByteArray> tree;
    // Hidden and system entries are included and subfolders are walked, so a file written anywhere
    // below the folder changes the map.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A folder maps to a marker, so even an added empty folder makes two trees differ; a file
        // maps to its bytes.
        tree[path] = QFileInfo(path).isDir() ? QByteArray("<folder>") : WindowFixture::readFile(path);
    }
    return tree;
}

/// Splits every row every 2 lines, the parts beside each row's file.
bool splitBesideTheOriginals(WindowFixture& w)
{
    // Output beside each input, a count of 2, and the rule chosen last, after its count is typed.
    w.find<QRadioButton>("besideInputOption")->click();
    w.find<QLineEdit>("lineCountEdit")->setText("2");
    w.find<QRadioButton>("everyNLinesOption")->click();
    // Passes only if the split runs and the last of the summary's first lines is "Done.".
    return w.split() && w.firstLines().endsWith("Done.");
}

}  // namespace

void LoadSamplesTest::recordAcrossRestarts_data()
{
    // "<no folder>" means Samples is never created, which is not the same as an empty folder.
    QTest::addColumn<QStringList>("samples");  // names in Samples; "<no folder>": none
    QTest::newRow("three files") << QStringList{"a.txt", "b.csv", "c.log"};
    // Names beyond ASCII test that encodeName, scrambling and decodeName give the same path back.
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
    // For the sentinel, no folder is made and expected stays empty, just as with an empty folder.
    if (samples != QStringList{"<no folder>"}) {
        QVERIFY(QDir().mkpath(folder));
        for (const QString& name : samples) {
            w.writeFile("program/Samples/" + name, "text\n");
            // The record holds the paths the copies will have, not the paths of the shipped files.
            expected << copyOf(name);
        }
    }

    w.open();
    // The record names the copies the files will have; none is made yet.
    QCOMPARE(sorted(recordedPaths()), sorted(expected));
    // A record is stored even when it lists no file.
    QVERIFY(WindowFixture::stored("Snapshot").isValid());
    QVERIFY(w.ui.messages.isEmpty());
    // Opening the window makes the record but copies nothing; the copies' folder is still absent.
    QVERIFY(!QFileInfo::exists(copiesFolder()));

    // Files added later count only while nothing is recorded yet.
    const QVariant first = WindowFixture::stored("Snapshot");
    w.writeFile("program/Samples/later.txt", "text\n");
    w.open();
    // With an empty record, the second start records later.txt. Otherwise the stored value must be
    // the first one, unchanged, and later.txt is left out.
    if (expected.isEmpty()) {
        QCOMPARE(recordedPaths(), QStringList{copyOf("later.txt")});
    } else {
        QCOMPARE(WindowFixture::stored("Snapshot"), first);
        QCOMPARE(sorted(recordedPaths()), sorted(expected));
    }
}

void LoadSamplesTest::load_data()
{
    QTest::addColumn<QStringList>("listedBefore");  // names of copies, or other rows
    QTest::addColumn<QStringList>("deleted");       // shipped names removed after the record
    QTest::addColumn<QStringList>("skipped");       // sample names not added
    QTest::addColumn<bool>("yes");

    // Each row ships a.txt, b.txt and c.txt.
    QTest::newRow("every sample, then No") << QStringList{} << QStringList{} << QStringList{} << false;
    QTest::newRow("Yes opens the folder of the copies") << QStringList{} << QStringList{} << QStringList{} << true;
    // b.txt is already a row and is skipped. A.TXT differs only in case, so a.txt is still added:
    // rows are matched case-sensitively.
    QTest::newRow("a listed sample is left out; a row differing in case is not")
        << QStringList{"b.txt", "A.TXT"} << QStringList{} << QStringList{"b.txt"} << false;
    QTest::newRow("a sample no longer shipped is left out")
        << QStringList{} << QStringList{"c.txt"} << QStringList{"c.txt"} << false;
    QTest::newRow("none shipped any more: nothing added, still asked")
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
    // Each file's bytes include its own name, so the check below can tell which copy came from
    // which sample.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        w.writeFile(QString("program/Samples/") + name, QByteArray("sample ") + name + "\r\n");
    w.open();
    auto* list = w.find<FileList>("fileList");
    // Rows listed before the click stay first; the samples follow them.
    for (const QString& name : listedBefore)
        list->addRow(copyOf(name));
    // Removed after open, so the record still names these files.
    for (const QString& name : deleted)
        QVERIFY(QFile::remove(w.path("program/Samples/" + name)));
    // Consumed by the one question the click asks.
    w.ui.yesNoAnswers.enqueue(yes);

    w.click("loadSamplesButton");

    QStringList expected;
    for (const QString& name : listedBefore)
        expected << copyOf(name);
    // Expected rows are the earlier rows, then the recorded copies in record order, minus the
    // skipped names.
    for (const QString& path : recordedPaths())
        if (!skipped.contains(QFileInfo(path).fileName()))
            expected << path;
    QCOMPARE(rowTexts(list), expected);
    for (const QString& path : recordedPaths()) {
        const QString name = QFileInfo(path).fileName();
        // A sample deleted before the click gets no copy. Every other copy equals its shipped
        // bytes, CRLF included.
        QCOMPARE(WindowFixture::readFile(path),
                 deleted.contains(name) ? QByteArray("<missing>") : "sample " + name.toUtf8() + "\r\n");
    }
    // Loading leaves no row selected.
    QCOMPARE(list->selectedRow(), -1);
    QCOMPARE(w.ui.messages.size(), 1);
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Question);
    QCOMPARE(w.ui.messages[0].title, QString("Lattisaw"));
    QCOMPARE(w.ui.messages[0].text, question);
    // The folder is opened only on Yes, and with a trailing '/'.
    QCOMPARE(w.ui.openedFolders, yes ? QStringList{copiesFolder() + '/'} : QStringList{});
}

void LoadSamplesTest::aFolderNoFileManagerShowsIsSaid()
{
    // As the summary's "Open Output Folder" says it.
    WindowFixture w;
    w.writeFile("program/Samples/a.txt", "text\n");
    w.open();
    w.ui.yesNoAnswers.enqueue(true);
    // The scripted services now report that no file manager showed the folder.
    w.ui.folderShown = false;

    w.click("loadSamplesButton");

    // Two messages: the question, then the failure, naming the copies' folder with its trailing
    // '/'.
    QCOMPARE(w.ui.messageTexts(),
             (QStringList{question, "The folder " + copiesFolder() + "/ could not be opened: no file manager answered."}));
}

void LoadSamplesTest::secondClickAddsNothingAndAsksAgain()
{
    WindowFixture w;
    w.writeFile("program/Samples/a.txt", "text\n");
    w.writeFile("program/Samples/b.txt", "text\n");
    w.open();
    auto* list = w.find<FileList>("fileList");

    w.click("loadSamplesButton");
    // The second click adds no duplicate rows but asks the question again.
    w.click("loadSamplesButton");

    QCOMPARE(sorted(rowTexts(list)), sorted({copyOf("a.txt"), copyOf("b.txt")}));
    QCOMPARE(w.ui.messageTexts(), (QStringList{question, question}));
}

void LoadSamplesTest::recordFromAnotherPlace_data()
{
    QTest::addColumn<QString>("record");  // "<absent>", "<too long>", or a path under home
    QTest::addColumn<bool>("added");
    QTest::addColumn<int>("reported");  // statement reported, 0: none
    QTest::newRow("a record of an old program folder") << "old/Samples/moved.txt" << true << 0;
    QTest::newRow("no record at all") << "<absent>" << false << 0;
    // 100 is the line number composeErrorReport is expected to name in the report.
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
        // Removes the record that open made, so the click meets none: nothing is added, yet the
        // question is still asked.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Pendrake", "Lattisaw").remove("Snapshot");
    } else if (record == "<too long>") {
        // One character longer than maxScrambleLength. The click must report an Overflow before
        // asking anything.
        WindowFixture::storeRaw("Snapshot", QString(int(maxScrambleLength) + 1, QChar('x')));
    } else {
        path = w.writeFile(record, "text\n");
        // A record naming a file outside the current samples. That file is added as a row at its
        // own path, not copied.
        storeRecord({path});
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
        // The folder opened is that of the copies, wherever the record points.
        QCOMPARE(w.ui.messageTexts(), QStringList{question});
        QCOMPARE(w.ui.openedFolders, QStringList{copiesFolder() + '/'});
    }
}

void LoadSamplesTest::recordOfGoneFilesIsMadeAfresh()
{
    WindowFixture w;
    w.writeFile("program/Samples/a.txt", "a\n");
    w.writeFile("program/Samples/b.txt", "b\n");
    w.open();
    // A record made by a program that has since moved, for a home since gone.
    storeRecord({w.path("old/bin/Samples/a.txt"), w.path("old/home/Samples/b.txt")});

    w.click("loadSamplesButton");

    // Both recorded paths are gone, so the current samples are copied again and the record is
    // rewritten to name those copies.
    QCOMPARE(sorted(rowTexts(w.find<FileList>("fileList"))), sorted({copyOf("a.txt"), copyOf("b.txt")}));
    QCOMPARE(sorted(recordedPaths()), sorted({copyOf("a.txt"), copyOf("b.txt")}));
    QCOMPARE(WindowFixture::readFile(copyOf("b.txt")), QByteArray("b\n"));
    QCOMPARE(w.ui.messageTexts(), QStringList{question});
}

void LoadSamplesTest::copiesAreKeptOrMadeAgain()
{
    WindowFixture w;
    w.writeFile("program/Samples/a.txt", "a\n");
    w.writeFile("program/Samples/b.txt", "b\n");
    w.open();
    w.click("loadSamplesButton");
    auto* list = w.find<FileList>("fileList");
    // Cleared so that the second click's rows come from that click alone.
    list->clearRows();
    // The user changed one copy and deleted the other.
    QFile changed(copyOf("a.txt"));
    QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(changed.write("mine\n"), qint64(5));
    changed.close();
    QVERIFY(QFile::remove(copyOf("b.txt")));

    w.click("loadSamplesButton");

    QCOMPARE(sorted(rowTexts(list)), sorted({copyOf("a.txt"), copyOf("b.txt")}));
    // A copy the user changed is kept as it is; only the deleted copy is made again from the
    // shipped file.
    QCOMPARE(WindowFixture::readFile(copyOf("a.txt")), QByteArray("mine\n"));
    QCOMPARE(WindowFixture::readFile(copyOf("b.txt")), QByteArray("b\n"));
}

void LoadSamplesTest::installedLayout()
{
    // An installation: the program in <prefix>/bin, its samples read only in
    // <prefix>/share/lattisaw/samples and nothing beside the program.
    WindowFixture w;
    const QString prefix = w.path("prefix");
    const QString shipped = prefix + "/share/lattisaw/samples";
    w.writeFile("prefix/share/lattisaw/samples/lines.txt", "1\r\n2\r\n3\r\n");
    // UTF-16LE with a byte order mark. The length 12 is given because the embedded NULs would end
    // a C string early.
    w.writeFile("prefix/share/lattisaw/samples/table.csv", QByteArray("\xFF\xFE" "a\0\n\0b\0\n\0c\0", 12));
    QVERIFY(QDir().mkpath(prefix + "/bin"));
    for (const char* name : {"lines.txt", "table.csv"})
        QVERIFY(QFile::setPermissions(shipped + '/' + name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const auto installed = treeOf(prefix);

    // The program folder is prefix/bin, with nothing beside it, so the samples must be found under
    // share/lattisaw/samples.
    w.open(prefix + "/bin");
    w.ui.yesNoAnswers.enqueue(true);
    w.click("loadSamplesButton");

    QCOMPARE(sorted(rowTexts(w.find<FileList>("fileList"))), sorted({copyOf("lines.txt"), copyOf("table.csv")}));
    for (const char* name : {"lines.txt", "table.csv"}) {
        QCOMPARE(WindowFixture::readFile(copyOf(name)), WindowFixture::readFile(shipped + '/' + name));
        QVERIFY(QFileInfo(copyOf(name)).permissions() & QFile::WriteOwner);
    }
    QCOMPARE(w.ui.openedFolders, QStringList{copiesFolder() + '/'});

    // "Beside the original" writes beside the copies, never into the installation.
    QVERIFY(splitBesideTheOriginals(w));
    // Three lines split every 2 give a second part, named with -0002, written beside the copy.
    QVERIFY(QFileInfo::exists(copyOf("lines-0002.txt")));
    QVERIFY(QFileInfo::exists(copyOf("table-0002.csv")));
    // The installation tree must be unchanged, byte for byte and entry for entry.
    QCOMPARE(treeOf(prefix), installed);
}

void LoadSamplesTest::copyFailureIsReported()
{
    WindowFixture w;
    w.writeFile("program/Samples/a.txt", "a\n");
    w.open();
    // Something that is not a folder where the copies' folder goes.
    QVERIFY(QDir().mkpath(QFileInfo(copiesFolder()).path()));
    // writeFile takes paths relative to the fixture's home, so this puts a plain file where the
    // copies' folder should be.
    w.writeFile(QDir(w.home()).relativeFilePath(copiesFolder()), "not a folder");

    w.click("loadSamplesButton");

    QVERIFY(rowTexts(w.find<FileList>("fileList")).isEmpty());
    QCOMPARE(w.ui.messages.size(), 1);  // no question after the failure
    QCOMPARE(w.ui.messages[0].kind, ScriptedDialogServices::Kind::Warning);
    QVERIFY2(w.ui.messages[0].text.contains(QFileInfo(copiesFolder()).fileName()), qPrintable(w.ui.messages[0].text));
    QVERIFY(w.ui.messages[0].text.contains(QString::fromLatin1(procedure::loadSamples) + "at line 100"));
    // The failed load leaves the blocking file as it was.
    QCOMPARE(WindowFixture::readFile(copiesFolder()), QByteArray("not a folder"));
}

void LoadSamplesTest::installedTree()
{
    // Run by the installation check against a real installation, as a user
    // who cannot write it.
    const QString prefix = qEnvironmentVariable("LATTISAW_INSTALLED_PREFIX");
    // Skipped unless an installation prefix is given.
    if (prefix.isEmpty())
        QSKIP("LATTISAW_INSTALLED_PREFIX names no installation");
    const QString shipped = prefix + "/share/lattisaw/samples";
    const QStringList names = QDir(shipped).entryList(QDir::Files, QDir::Name);
    QVERIFY2(!names.isEmpty(), qPrintable(shipped + " holds no samples"));
    // Only meaningful when the samples folder cannot be written by the user running it.
    QVERIFY2(!QFileInfo(shipped).isWritable(), "run this as a user who cannot write the installation");
    const auto installed = treeOf(prefix);
    WindowFixture w;

    w.open(prefix + "/bin");
    w.click("loadSamplesButton");

    QStringList copies;
    for (const QString& name : names) {
        copies << copyOf(name);
        QCOMPARE(WindowFixture::readFile(copyOf(name)), WindowFixture::readFile(shipped + '/' + name));
    }
    QCOMPARE(sorted(rowTexts(w.find<FileList>("fileList"))), copies);
    QVERIFY(splitBesideTheOriginals(w));
    // More files than samples, because the parts were written beside the copies.
    QVERIFY(QDir(copiesFolder()).entryList(QDir::Files).size() > names.size());  // the parts
    QCOMPARE(treeOf(prefix), installed);
}

QTEST_MAIN(LoadSamplesTest)
#include "load_samples_test.moc"
