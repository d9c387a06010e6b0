// SPDX-License-Identifier: GPL-3.0-or-later
// "Add All Text File(s) In Folder" and dropped folders in the window: the
// prompt and the folder picker, the rows of real folder trees, and the scan
// running beside the window.
#include <QtTest>

#include <QMimeData>
#include <QPushButton>
#include <QSemaphore>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "app/error_report.h"
#include "filelist/file_list.h"
#include "filelist/list_filler.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::rowTexts;
using lattisaw::test::WindowFixture;

class AddFolderTest : public QObject {
    Q_OBJECT
private slots:
    void command_data();
    void command();
    void treeOrderAndSkips();
    void scanRunsBesideTheWindow();
    void splitEndingDuringAScanKeepsTheHourglass();
    void scanFailuresAreReported();
    void droppedFolderShowsNoHourglassAndReportsAsTheDrop();
    void closingStopsTheScan();
};

namespace {

const QString extensionPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";

void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("x\n") != 2 || !file.flush())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
}

/// Rows as runs of one folder each, "folder: names" with the names sorted
/// (a folder's files come in the file system's own order); "." is root.
QStringList runsByFolder(const QStringList& rows, const QString& root)
{
    QStringList runs;
    QString folder;
    QStringList names;
    const auto endRun = [&] {
        if (names.isEmpty())
            return;
        names.sort();
        runs << folder + ": " + names.join(' ');
        names.clear();
    };
    for (const QString& row : rows) {
        if (!row.startsWith(root + '/'))
            return runs << "outside the tree: " + row;
        const QString relative = row.mid(root.size() + 1);
        const qsizetype cut = relative.lastIndexOf('/');
        const QString rowFolder = cut < 0 ? QString(".") : relative.left(cut);
        if (rowFolder != folder)
            endRun();
        folder = rowFolder;
        names << relative.mid(cut + 1);
    }
    endRun();
    return runs;
}

void dropFiles(FileList& list, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    // As the platform delivers a drop: it enters, moves, and is let go.
    const QPoint at = list.viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
}

/// Holds every scan before each folder it opens until the test lets it go
/// on, or until the scan is asked to stop; rows are handed over one at a
/// time. Declare it before the window, which stops its scans when it goes.
struct Gate {
    QSemaphore passes;
    std::atomic<int> foldersOpened{0};

    void install(ListFiller& filler)
    {
        filler.setRequestHook([this](FolderScanRequest& request) {
            request.batchSize = 1;
            const std::atomic<bool>* stop = request.stopRequested;
            request.seams.readError = [this, stop](const std::string&, std::size_t entriesRead) {
                if (entriesRead == 0) {
                    ++foldersOpened;
                    while (!passes.tryAcquire(1, 5) && !stop->load()) {
                    }
                }
                return 0;
            };
        });
    }
};

/// Makes the scans run as an ordinary user (nobody) when the tests run as
/// root, so that permissions count; the tree is handed to that user.
class OrdinaryUserScans {
public:
    OrdinaryUserScans(ListFiller& filler, const QString& tree)
    {
        if (::geteuid() != 0)
            return;
        m_switch = true;
        QDirIterator it(tree, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        bool handed = ::lchown(QFile::encodeName(tree).constData(), nobody, nobody) == 0;
        while (it.hasNext())
            handed = ::lchown(QFile::encodeName(it.next()).constData(), nobody, nobody) == 0 && handed;
        m_possible = handed;
        filler.setRequestHook([this](FolderScanRequest&) { m_possible = ::seteuid(nobody) == 0 && m_possible; });
    }
    ~OrdinaryUserScans()
    {
        if (m_switch && ::seteuid(0) != 0)
            qFatal("cannot become root again");
    }
    /// False when the switch could not be made here.
    bool possible() const { return m_possible; }
    /// Back to root once the scans are done.
    void end()
    {
        if (m_switch && ::seteuid(0) != 0)
            qFatal("cannot become root again");
    }

private:
    static constexpr uid_t nobody = 65534;
    bool m_switch = false;
    bool m_possible = true;
};

}  // namespace

void AddFolderTest::command_data()
{
    QTest::addColumn<QString>("storedExtension");  // null: none stored
    QTest::addColumn<QString>("answer");           // empty: Cancel
    QTest::addColumn<bool>("pickFolder");          // false: Cancel in the picker
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QString>("message");  // after the scan; "ROOT" stands for the folder

    QTest::newRow("cancel at the prompt") << QString() << "" << true << "txt" << QStringList{} << "";
    QTest::newRow("cancel in the folder picker") << QString() << "txt" << false << "txt" << QStringList{} << "";
    QTest::newRow("txt, any letter case, no '~' names")
        << QString() << "txt" << true << "txt" << QStringList{".: a.txt c.TXT", "sub: e.txt"} << "";
    QTest::newRow("a leading dot is the same answer")
        << QString() << ".txt" << true << "txt" << QStringList{".: a.txt c.TXT", "sub: e.txt"} << "";
    QTest::newRow("so is a leading *.")
        << QString() << "*.txt" << true << "txt" << QStringList{".: a.txt c.TXT", "sub: e.txt"} << "";
    QTest::newRow("* for every file")
        << QString() << "*" << true << "txt" << QStringList{".: a.txt c.TXT d.log", "sub: e.txt"} << "";
    QTest::newRow("the stored answer is proposed") << "log" << "log" << true << "log" << QStringList{".: d.log"} << "";
    QTest::newRow("nothing found is said") << QString() << ".csv" << true << "txt" << QStringList{}
                                           << "No .csv files in ROOT.";
}

void AddFolderTest::command()
{
    QFETCH(QString, storedExtension);
    QFETCH(QString, answer);
    QFETCH(bool, pickFolder);
    QFETCH(QString, proposed);
    QFETCH(QStringList, runs);
    QFETCH(QString, message);
    WindowFixture w;
    const QString root = w.path("tree");
    for (const char* name : {"a.txt", "~b.txt", "c.TXT", "d.log", "sub/e.txt"})
        writeFile(root + '/' + name);
    if (!storedExtension.isNull())
        WindowFixture::storeRaw("Extension", storedExtension);
    WindowFixture::storeRaw("LastFolder", "/remembered");
    MainWindow& window = w.open();
    auto* list = w.find<FileList>("fileList");
    w.ui.promptAnswers.enqueue(answer);
    w.ui.folderAnswers.enqueue(pickFolder ? root : QString());

    w.click("addFolderButton");
    QTRY_VERIFY(!list->filler().isBusy());

    QCOMPARE(w.ui.prompts.size(), 1);
    QCOMPARE(w.ui.prompts[0].title, QString("Lattisaw"));
    QCOMPARE(w.ui.prompts[0].label, extensionPrompt);
    QCOMPARE(w.ui.prompts[0].detail, proposed);
    const bool answered = !answer.isEmpty();
    const QVariant extensionBefore = storedExtension.isNull() ? QVariant() : QVariant(storedExtension);
    // The answer is kept as typed.
    QCOMPARE(WindowFixture::stored("Extension"), answered ? QVariant(answer) : extensionBefore);
    QCOMPARE(w.ui.folderRequests.size(), answered ? 1 : 0);
    if (answered) {
        QCOMPARE(w.ui.folderRequests[0].title, QString("Please select folder:"));
        QCOMPARE(w.ui.folderRequests[0].detail, QString("/remembered"));
    }
    QCOMPARE(WindowFixture::stored("LastFolder"), QVariant(answered && pickFolder ? root : QString("/remembered")));
    QCOMPARE(runsByFolder(rowTexts(list), root), runs);
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
    QCOMPARE(w.ui.messageTexts(), message.isEmpty() ? QStringList() : QStringList{QString(message).replace("ROOT", root)});
}

void AddFolderTest::treeOrderAndSkips()
{
    WindowFixture w;
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString root = scratch.filePath("tree");
    for (const char* name : {"r.txt", ".writable-hidden.txt", ".read-only-hidden.txt", "~temp.txt", "A/a.txt",
                             "A/A1/a1.txt", "B/b.txt", "locked/secret.txt"})
        writeFile(root + '/' + name);
    writeFile(scratch.filePath("outside/o.txt"));
    QVERIFY(QFile::setPermissions(root + "/.read-only-hidden.txt", QFileDevice::ReadOwner | QFileDevice::ReadUser));
    // Links: one back up the tree (a loop), one to a folder outside it.
    QVERIFY(QFile::link("..", root + "/A/loop"));
    QVERIFY(QFile::link(scratch.filePath("outside"), root + "/A/toOutside"));
    // Names that are not UTF-8: a file, and a folder with a file inside.
    const QByteArray rawRoot = QFile::encodeName(root);
    const QByteArray badFile = rawRoot + "/bad\xff.txt";
    const QByteArray badFolder = rawRoot + "/bad\xff" "dir";
    const QByteArray badFolderFile = badFolder + "/inner.txt";
    const int fd = ::open(badFile.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        QSKIP("this file system takes no names that are not UTF-8");
    QVERIFY(::close(fd) == 0);
    QVERIFY(::mkdir(badFolder.constData(), 0755) == 0);
    // What the temporary folder's own clean-up cannot undo.
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(badFolderFile.constData());
        ::rmdir(badFolder.constData());
        ::unlink(badFile.constData());
        ::chmod(QFile::encodeName(root + "/locked").constData(), 0700);
    });
    const int inner = ::open(badFolderFile.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(inner >= 0 && ::close(inner) == 0);

    w.open();
    auto* list = w.find<FileList>("fileList");
    OrdinaryUserScans asUser(list->filler(), scratch.path());
    QVERIFY(QFile::setPermissions(root + "/locked", {}));
    w.ui.promptAnswers.enqueue("*");
    w.ui.folderAnswers.enqueue(root);

    w.click("addFolderButton");
    QTRY_VERIFY(!list->filler().isBusy());
    asUser.end();
    if (!asUser.possible())
        QSKIP("cannot scan as an ordinary user here");

    // A level at a time, each level's folders and each folder's files in
    // name order; names that are not UTF-8 are listed with their bytes.
    const QString shownBad = QFile::decodeName(QByteArray("bad\xff"));
    QCOMPARE(runsByFolder(rowTexts(list), root),
             (QStringList{".: .read-only-hidden.txt " + shownBad + ".txt r.txt", "A: a.txt", "B: b.txt",
                          shownBad + "dir: inner.txt", "A/A1: a1.txt", "A/toOutside: o.txt"}));
    QList<QByteArray> bytes;
    for (int row = 0; row < list->rowCount(); ++row)
        bytes << list->path(row).native();
    QVERIFY(bytes.contains(badFile));
    QVERIFY(bytes.contains(badFolderFile));
    QVERIFY(w.ui.messages.isEmpty());
}

void AddFolderTest::scanRunsBesideTheWindow()
{
    Gate gate;
    WindowFixture w;
    writeFile(w.path("first/x.txt"));
    writeFile(w.path("first/s/y.txt"));
    writeFile(w.path("second/z.txt"));
    const QString dropped = w.path("dropped.txt");
    writeFile(dropped);
    MainWindow& window = w.open();
    auto* list = w.find<FileList>("fileList");
    list->addRow("/listed/before.txt");
    list->selectionModel()->select(list->files().index(0), QItemSelectionModel::ClearAndSelect);
    gate.install(list->filler());

    w.ui.promptAnswers << "txt" << "txt";
    w.ui.folderAnswers << w.path("first") << w.path("second");
    w.click("addFolderButton");
    // The scan waits before its first folder; the window goes on.
    QVERIFY(list->filler().isBusy());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hourglass);
    QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
    // A second scan and a drop wait behind the first.
    w.click("addFolderButton");
    dropFiles(*list, {dropped});
    // The removal commands do nothing meanwhile.
    w.click("clearListButton");
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(rowTexts(list), QStringList{"/listed/before.txt"});

    // Rows of the first folder arrive while the scan waits at the next one.
    gate.passes.release();
    QTRY_COMPARE(rowTexts(list), (QStringList{"/listed/before.txt", w.path("first/x.txt")}));
    QVERIFY(list->filler().isBusy());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hourglass);

    gate.passes.release(100);
    QTRY_VERIFY(!list->filler().isBusy());
    QCOMPARE(rowTexts(list), (QStringList{"/listed/before.txt", w.path("first/x.txt"), w.path("first/s/y.txt"),
                                       w.path("second/z.txt"), dropped}));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
    QVERIFY(w.ui.messages.isEmpty());
    w.click("clearListButton");
    QCOMPARE(list->rowCount(), 0);
}

void AddFolderTest::splitEndingDuringAScanKeepsTheHourglass()
{
    Gate gate;
    WindowFixture w;
    writeFile(w.path("tree/t.txt"));
    MainWindow& window = w.open();
    auto* list = w.find<FileList>("fileList");
    w.addFiles({w.writeFile("input.txt", "1\r\n2\r\n3\r\n4\r\n")});
    gate.install(list->filler());
    w.ui.promptAnswers.enqueue("txt");
    w.ui.folderAnswers.enqueue(w.path("tree"));
    w.click("addFolderButton");

    QVERIFY(w.split());
    QCOMPARE(w.firstLines(), QStringList{"Done."});
    QCOMPARE(window.pointer(), MainWindow::Pointer::Hourglass);
    w.click("clearListButton");
    QCOMPARE(list->rowCount(), 1);

    gate.passes.release(10);
    QTRY_VERIFY(!list->filler().isBusy());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
    QCOMPARE(list->rowCount(), 2);
}

void AddFolderTest::scanFailuresAreReported()
{
    WindowFixture w;
    writeFile(w.path("tree/a.txt"));
    writeFile(w.path("tree/broken/b.txt"));
    writeFile(w.path("tree/broken/deeper/c.txt"));
    MainWindow& window = w.open();
    auto* list = w.find<FileList>("fileList");
    const std::string broken = QFile::encodeName(w.path("tree/broken/")).toStdString();
    list->filler().setRequestHook([broken](FolderScanRequest& request) {
        request.seams.readError = [broken](const std::string& folder, std::size_t) {
            return folder == broken ? EIO : 0;
        };
    });
    w.ui.promptAnswers.enqueue("txt");
    w.ui.folderAnswers.enqueue(w.path("tree"));

    w.click("addFolderButton");
    QTRY_VERIFY(!list->filler().isBusy());

    // The folder that failed gives its report and no rows; the rest of the
    // tree is listed, and the pointer comes back.
    QCOMPARE(rowTexts(list), QStringList{w.path("tree/a.txt")});
    QCOMPARE(w.ui.messages.size(), 1);
    const auto& report = w.ui.messages[0];
    QCOMPARE(report.kind, ScriptedDialogServices::Kind::Warning);
    QCOMPARE(report.title, QString("Application Error"));
    QVERIFY2(report.text.startsWith("Cannot list the files of " + w.path("tree/broken/")), qPrintable(report.text));
    QVERIFY(report.text.endsWith(composeErrorReport(QString(), QString::fromLatin1(procedure::addFolder), 124)));
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
}

void AddFolderTest::droppedFolderShowsNoHourglassAndReportsAsTheDrop()
{
    Gate gate;
    WindowFixture w;
    writeFile(w.path("tree/a.txt"));
    writeFile(w.path("tree/broken/b.txt"));
    MainWindow& window = w.open();
    auto* list = w.find<FileList>("fileList");
    w.addFiles({"/listed/before.txt"});
    gate.install(list->filler());
    const std::string broken = QFile::encodeName(w.path("tree/broken/")).toStdString();
    const auto gated = list->filler().requestHook();
    list->filler().setRequestHook([broken, gated](FolderScanRequest& request) {
        gated(request);
        const auto wait = request.seams.readError;
        request.seams.readError = [broken, wait](const std::string& folder, std::size_t entries) {
            const int e = wait(folder, entries);
            return folder == broken ? EIO : e;
        };
    });

    dropFiles(*list, {w.path("tree")});
    QTRY_COMPARE(gate.foldersOpened.load(), 1);
    // No hourglass while a dropped folder is scanned, and the removal
    // commands stay usable.
    QVERIFY(list->filler().isBusy());
    QCOMPARE(window.pointer(), MainWindow::Pointer::Default);
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    list->selectionModel()->select(list->files().index(0), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->rowCount(), 0);

    gate.passes.release(10);
    QTRY_VERIFY(!list->filler().isBusy());
    QCOMPARE(rowTexts(list), QStringList{w.path("tree/a.txt")});
    // The failure carries the drop handler's tag, not the button's.
    QCOMPARE(w.ui.messages.size(), 1);
    QVERIFY2(w.ui.messages[0].text.startsWith("Cannot list the files of " + w.path("tree/broken/")),
             qPrintable(w.ui.messages[0].text));
    QVERIFY(w.ui.messages[0].text.endsWith(
        composeErrorReport(QString(), "in Corvello2021/08/31.Form1.ListView1_OLEDragDrop ", 102)));
}

void AddFolderTest::closingStopsTheScan()
{
    Gate gate;
    WindowFixture w;
    for (int i = 0; i < 20; ++i)
        writeFile(w.path(QString("tree/f%1/x.txt").arg(i)));
    w.open();
    gate.install(w.find<FileList>("fileList")->filler());
    w.ui.promptAnswers.enqueue("*");
    w.ui.folderAnswers.enqueue(w.path("tree"));
    w.click("addFolderButton");
    QTRY_COMPARE(gate.foldersOpened.load(), 1);

    // A restart closes the window, which stops the scan and waits for it.
    MainWindow& again = w.open();

    QCOMPARE(gate.foldersOpened.load(), 1);
    QCOMPARE(w.find<FileList>("fileList")->rowCount(), 0);
    QCOMPARE(again.pointer(), MainWindow::Pointer::Default);
}

QTEST_MAIN(AddFolderTest)
#include "add_folder_test.moc"
