// SPDX-License-Identifier: GPL-3.0-or-later
// The input-file list: files and folders dropped onto it, and rows carried
// to another place with a mouse button held.
#include <QtTest>

#include <QMimeData>
#include <QScrollBar>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filelist/file_list.h"
#include "filelist/list_filler.h"

using lattisaw::FileList;

// Each private slot is a test function run in declaration order, and each slot ending in _data
// supplies the table of rows for the slot of the same name, which QFETCH then reads once per row.
class ListGesturesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dragOver_data();
    void dragOver();
    void drop_data();
    void drop();
    void dropKeepsTheBytesOfNames();
    void carry_data();
    void carry();
    void carryScrollsNearTheEdges_data();
    void carryScrollsNearTheEdges();
    void carryPointer_data();
    void carryPointer();

private:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    // One temporary folder shared by every test: initTestCase fills it once, and the drop tests
    // build their expected absolute paths from it, so its fixture files must not be renamed or
    // removed by any single test.
    QTemporaryDir m_dir;
};

namespace {

// Reads every row's text top to bottom, so whole lists, including their order and any duplicates,
// can be compared in one QCOMPARE.
QStringList rows(const FileList& list)
{
    QStringList texts;
    for (int i = 0; i < list.rowCount(); ++i)
        texts << list.rowText(i);
    return texts;
}

void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Any failure aborts the whole run rather than one test, because every later drop test
    // compares against this tree.
    if (!file.open(QIODevice::WriteOnly) || file.write("x\n") != 2 || !file.flush())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
}

/// Data offered by a drag: "urls:" then paths or URLs separated by "|", or
/// "text:" then plain text.
std::unique_ptr<QMimeData> dragData(const QString& spec, const QString& base)
{
    // Both prefixes, "text:" and "urls:", are five characters, so mid(5) strips either; with
    // SkipEmptyParts a bare "urls:" gives an empty URL list.
    auto data = std::make_unique<QMimeData>();
    if (spec.startsWith("text:")) {
        data->setText(spec.mid(5));
    } else {
        QList<QUrl> urls;
        for (const QString& item : spec.mid(5).split('|', Qt::SkipEmptyParts))
            urls << (item.contains("://") ? QUrl(item) : QUrl::fromLocalFile(base + '/' + item));
        data->setUrls(urls);
    }
    return data;
}

struct DragAnswer {
    bool enterAccepted;
    bool moveAccepted;
    bool dropAccepted;
};

// The three events are delivered directly with sendEvent rather than through a real drag, so the
// answer for each is read from that event's accepted flag after the list has handled it.
DragAnswer dragAndDrop(FileList& list, const QMimeData& data)
{
    QWidget* target = list.viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
}

/// The centre of row `row` as the list lays it out now; -1: below the rows.
QPoint rowCentre(const FileList& list, int row)
{
    // The point 2 pixels above the viewport's bottom lies below the rows only while they do not
    // fill the view, as with the five short rows in the carry tests.
    if (row < 0)
        return QPoint(20, list.viewport()->height() - 2);
    return list.visualRect(list.files().index(row)).center();
}

void mouse(FileList& list, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    // A move carries no button of its own and reports the buttons still down through held, while
    // press and release name the left button. A release passes no held buttons because that button
    // is already up.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), list.viewport()->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &event);
}

void press(FileList& list, QPoint at) { mouse(list, QEvent::MouseButtonPress, at, Qt::LeftButton); }
void moveHeld(FileList& list, QPoint at) { mouse(list, QEvent::MouseMove, at, Qt::LeftButton); }
void release(FileList& list, QPoint at) { mouse(list, QEvent::MouseButtonRelease, at, Qt::NoButton); }

// The list is shown and exposed before the rows are added, so visualRect and indexAt work on real
// geometry when the gestures start.
void showList(FileList& list, const QStringList& texts, QSize size = {400, 300})
{
    list.resize(size);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.addRows(texts);
}

}  // namespace

void ListGesturesTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // These names cover the filter cases in drop_data: the "~" file and the writable hidden file
    // are left out of folder drops, while the hidden .cache folder is still searched.
    for (const char* name : {"docs/a.txt", "docs/~skipped.txt", "docs/.writable-hidden", "docs/sub/b.log",
                             "docs/sub/.cache/k.txt", "other/c.csv", "loose.txt", "second.txt"})
        writeFile(path(name));
}

void ListGesturesTest::dragOver_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a file list") << "urls:loose.txt" << true;
    // The drag is accepted when at least one local file URL is offered, even if that file does not
    // exist. Plain text and web-only links are refused.
    QTest::newRow("a file list naming nothing existing") << "urls:missing.txt" << true;
    QTest::newRow("a local file among web links") << "urls:https://example.org/a.txt|loose.txt" << true;
    QTest::newRow("plain text") << "text:" + path("loose.txt") << false;
    QTest::newRow("web links only") << "urls:https://example.org/a.txt" << false;
}

void ListGesturesTest::dragOver()
{
    QFETCH(QString, data);
    QFETCH(bool, accepted);
    FileList list;
    showList(list, {});
    const auto mime = dragData(data, m_dir.path());

    const DragAnswer answer = dragAndDrop(list, *mime);

    QCOMPARE(answer.enterAccepted, accepted);
    QCOMPARE(answer.moveAccepted, accepted);
    QCOMPARE(answer.dropAccepted, accepted);
    if (!accepted)
        QCOMPARE(list.rowCount(), 0);
}

void ListGesturesTest::drop_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("expected");  // relative to the test folder
    // Breadth-first order: the files of docs come first, then those of docs/sub, then those of
    // docs/sub/.cache one level deeper.
    const QStringList docs{"docs/a.txt", "docs/sub/b.log", "docs/sub/.cache/k.txt"};
    QTest::newRow("three files in the drop's order")
        << "urls:second.txt|docs/a.txt|loose.txt" << QStringList{"second.txt", "docs/a.txt", "loose.txt"};
    QTest::newRow("the same file twice") << "urls:loose.txt|loose.txt" << QStringList{"loose.txt", "loose.txt"};
    QTest::newRow("a folder: its whole tree but '~' names and writable hidden files") << "urls:docs" << docs;
    QTest::newRow("two folders, each once") << "urls:other|docs" << QStringList{"other/c.csv"} + docs;
    // A plain file dropped after a folder appears only after that folder's whole tree, so the rows
    // keep the order of the drop.
    QTest::newRow("files wait behind the folders before them")
        << "urls:docs/sub|loose.txt|other|second.txt"
        << QStringList{"docs/sub/b.log", "docs/sub/.cache/k.txt", "loose.txt", "other/c.csv", "second.txt"};
    QTest::newRow("a path naming nothing is left out")
        << "urls:missing.txt|loose.txt|gone/" << QStringList{"loose.txt"};
}

void ListGesturesTest::drop()
{
    QFETCH(QString, data);
    QFETCH(QStringList, expected);
    FileList list;
    showList(list, {});
    const auto mime = dragData(data, m_dir.path());

    QVERIFY(dragAndDrop(list, *mime).dropAccepted);
    // Folder contents are added by the filler in the background, so the rows are compared only
    // once it reports idle. QTRY_VERIFY keeps polling until then or until its timeout.
    QTRY_VERIFY(!list.filler().isBusy());

    QStringList wanted;
    for (const QString& item : expected)
        wanted << path(item);
    QCOMPARE(rows(list), wanted);
}

void ListGesturesTest::dropKeepsTheBytesOfNames()
{
    // A file manager escapes a name's bytes in the URL as they are.
    const QByteArray base = QFile::encodeName(m_dir.path());
    // The names hold the raw bytes 0xe9 and 0xff, so they cannot round-trip through QString; the
    // test builds them as bytes and creates them with POSIX calls.
    const QByteArray file = base + "/raw\xe9.txt";
    const QByteArray folder = base + "/rawdir\xff";
    const QByteArray inner = folder + "/x.txt";
    if (::mkdir(folder.constData(), 0755) != 0)
        QSKIP("this file system takes no names that are not UTF-8");
    // The guard runs on every exit from the test, including a failed QVERIFY, and removes inner
    // before folder because rmdir needs an empty folder.
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(inner.constData());
        ::rmdir(folder.constData());
        ::unlink(file.constData());
    });
    for (const QByteArray& f : {file, inner}) {
        // O_EXCL makes the call fail if the name already exists, so a leftover entry fails the
        // test instead of being reused.
        const int fd = ::open(f.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0 && ::close(fd) == 0);
    }
    QMimeData data;
    // toPercentEncoding("/") leaves the separators alone and escapes each other byte outside the
    // unreserved set, so 0xe9 becomes %E9. Setting text/uri-list directly keeps the bytes away
    // from QUrl's own encoding.
    data.setData("text/uri-list", "file://" + file.toPercentEncoding("/") + "\r\nfile://" + folder.toPercentEncoding("/") +
                                      "\r\n");
    FileList list;
    showList(list, {});

    QVERIFY(dragAndDrop(list, data).dropAccepted);
    QTRY_VERIFY(!list.filler().isBusy());

    QCOMPARE(list.rowCount(), 2);
    // The native path bytes must equal the bytes on disk, which shows that the drop did not
    // re-encode the name.
    QCOMPARE(list.path(0).native(), file);
    QCOMPARE(list.path(1).native(), inner);
}

void ListGesturesTest::carry_data()
{
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<int>("pressed");  // -1: below the rows; -2: no press, the pointer only moves
    QTest::addColumn<QList<int>>("over");  // rows the pointer then moves over; -1: below the rows
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("released");  // false: the release never arrives

    const QStringList abcde{"a", "b", "c", "d", "e"};
    // Pressing row 1 ("b") and moving over rows 2 and 3 carries "b" one step at a time to index 3,
    // leaving a c d b e with that row selected.
    QTest::newRow("down one row at a time")
        << abcde << 1 << QList<int>{2, 3} << QStringList{"a", "c", "d", "b", "e"} << 3 << true;
    QTest::newRow("down, skipping a row")
        << abcde << 1 << QList<int>{3} << QStringList{"a", "c", "d", "b", "e"} << 3 << true;
    QTest::newRow("up, skipping two rows")
        << abcde << 4 << QList<int>{1} << QStringList{"a", "e", "b", "c", "d"} << 1 << true;
    // Pressing "a" and moving over row 2 gives b c a d e; moving back over row 1 then gives b a c
    // d e.
    QTest::newRow("down and back")
        << abcde << 0 << QList<int>{2, 1} << QStringList{"b", "a", "c", "d", "e"} << 1 << true;
    QTest::newRow("staying on the row") << abcde << 2 << QList<int>{2} << abcde << 2 << true;
    QTest::newRow("below the rows nothing moves") << abcde << 1 << QList<int>{-1} << abcde << 1 << true;
    // The rows under the pointer and under the press both read "a", so nothing moves and the
    // selection stays on row 0.
    QTest::newRow("over a row with the same path")
        << QStringList{"a", "b", "a"} << 0 << QList<int>{2} << QStringList{"a", "b", "a"} << 0 << true;
    QTest::newRow("a press below the rows carries nothing")
        << abcde << -1 << QList<int>{0, 3, -1} << abcde << -1 << true;
    // After the move to row 2 no release is sent; the unheld move at the end of carry must end the
    // carry without moving "b" again.
    QTest::newRow("a lost release ends the carry at the next move")
        << abcde << 1 << QList<int>{2} << QStringList{"a", "c", "b", "d", "e"} << 2 << false;
    // Selected -1 means that no row is selected when no button was pressed.
    QTest::newRow("moving without a button carries nothing")
        << abcde << -2 << QList<int>{1, 3} << abcde << -1 << true;
}

void ListGesturesTest::carry()
{
    QFETCH(QStringList, start);
    QFETCH(int, pressed);
    QFETCH(QList<int>, over);
    QFETCH(QStringList, expected);
    QFETCH(int, selected);
    QFETCH(bool, released);
    FileList list;
    showList(list, start);

    if (pressed != -2)
        press(list, rowCentre(list, pressed));
    for (int row : over) {
        if (pressed == -2)
            mouse(list, QEvent::MouseMove, rowCentre(list, row), Qt::NoButton);
        else
            moveHeld(list, rowCentre(list, row));
    }
    if (pressed != -2 && released)
        release(list, rowCentre(list, over.last()));

    QCOMPARE(rows(list), expected);
    QCOMPARE(list.selectedRow(), selected);
    // With no button down, moving on carries nothing.
    mouse(list, QEvent::MouseMove, rowCentre(list, 0), Qt::NoButton);
    QCOMPARE(rows(list), expected);
    QCOMPARE(list.viewport()->cursor().shape(), Qt::ArrowCursor);
}

void ListGesturesTest::carryScrollsNearTheEdges_data()
{
    QTest::addColumn<bool>("fromBottom");  // start scrolled to the end
    QTest::addColumn<int>("pointerY");     // in the view: >= 0 from its top, < 0 from its bottom
    QTest::addColumn<int>("scroll");       // -1 up, 0 not at all, 1 down
    QTest::newRow("in the middle of the view") << false << 0 << 0;
    QTest::newRow("on the bottom row") << false << -1 << 1;
    QTest::newRow("on the top row") << true << 1 << -1;
}

void ListGesturesTest::carryScrollsNearTheEdges()
{
    QFETCH(bool, fromBottom);
    QFETCH(int, pointerY);
    QFETCH(int, scroll);
    QStringList many;
    // The rows are zero-padded so that each text is distinct, and 40 of them overflow the
    // 160-pixel view, leaving room to scroll both ways.
    for (int i = 0; i < 40; ++i)
        many << QString("row %1").arg(i, 2, 10, QChar('0'));
    FileList list;
    showList(list, many, {300, 160});
    if (fromBottom)
        list.scrollToBottom();
    QScrollBar* bar = list.verticalScrollBar();
    const int before = bar->value();
    const int height = list.viewport()->height();
    const QPoint middle(20, height / 2);
    // A negative pointerY counts back from the bottom, so -1 is the viewport's last pixel row and
    // 1 is its second from the top.
    const QPoint pointer = pointerY == 0 ? middle : QPoint(20, pointerY > 0 ? pointerY : height + pointerY);
    const QString carried = list.rowText(list.indexAt(middle).row());

    press(list, middle);
    moveHeld(list, pointer);

    const int moved = bar->value() - before;
    // Only the direction of the scroll is compared, because the step size belongs to the list.
    QCOMPARE(moved > 0 ? 1 : moved < 0 ? -1 : 0, scroll);
    // The carried row stays with the pointer's row and in sight.
    const int row = list.selectedRow();
    QCOMPARE(list.rowText(row), carried);
    QVERIFY(list.viewport()->rect().intersects(list.visualRect(list.files().index(row))));
    release(list, pointer);
}

void ListGesturesTest::carryPointer_data()
{
    QTest::addColumn<QByteArray>("image");  // empty: no file; "bad": not an image
    QTest::addColumn<int>("shape");         // while carrying
    QTest::newRow("drag image") << QByteArray("ICO") << int(Qt::BitmapCursor);
    QTest::newRow("no drag image") << QByteArray() << int(Qt::ArrowCursor);
    QTest::newRow("a file that is no image") << QByteArray("bad") << int(Qt::ArrowCursor);
}

void ListGesturesTest::carryPointer()
{
    QFETCH(QByteArray, image);
    QFETCH(int, shape);
    // Each data row gets its own file name, for example "drag image" gives pointer-drag-image.ico,
    // so the "no drag image" row points at a file that is never written.
    const QString file = path("pointer-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".ico");
    if (image == "bad") {
        writeFile(file);
    } else if (!image.isEmpty()) {
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        // Saving as "ICO" needs Qt's ICO image plugin; if it is absent, save fails and so does the
        // row.
        QVERIFY(picture.save(file, image.constData()));
    }
    FileList list;
    list.setCarryPointerImage(file);
    showList(list, {"a", "b"});

    press(list, rowCentre(list, 0));
    // While the button is down the pointer is a bitmap cursor only when the file loaded as an
    // image; a missing or non-image file leaves the arrow.
    QCOMPARE(int(list.viewport()->cursor().shape()), shape);
    release(list, rowCentre(list, 0));
    QCOMPARE(list.viewport()->cursor().shape(), Qt::ArrowCursor);
}

// The generated main runs every private slot of the test object, and the moc include that follows
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ListGesturesTest)
#include "list_gestures_test.moc"
