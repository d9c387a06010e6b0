// SPDX-License-Identifier: GPL-3.0-or-later
// The input-file list: what the Delete key, a double-click and the context
// menu remove, what Ctrl+Z puts back, and when the list asks for a preview.
#include <QtTest>

#include <QMenu>

#include "filelist/file_list.h"

using lattisaw::FileList;

// Checks which gestures remove rows from a FileList, how undo restores them, when previewRequested
// fires, and what the context menu offers and does. Each test builds its own list, fills it with
// addRows or addRow, and selects rows through the selection model. It then drives keys, clicks or
// menu actions and compares the row texts, canUndo or the emitted signals. Tests that click at
// positions show and resize the widget first so that row rectangles exist, and removal() installs
// a busy check to show that a busy list ignores removal gestures.
class FileListTest : public QObject {
    Q_OBJECT
private slots:
    void removal_data();
    void removal();
    void doubleClickBelowLastRowRemovesSelectedRows();
    void duplicatesAreKeptAndRemovedOneAtATime();
    void undoPutsRowsBack_data();
    void undoPutsRowsBack();
    void previewFollowsClicksAndKeysNotRemovals();
    void contextMenu();
};

namespace {
// Gesture travels through the removal table as an int column and is cast back in removal(), so the
// data rows stay plain ints.
enum class Gesture { DeleteKey, BackspaceKey, OtherKey, DoubleClick };

void perform(FileList& list, Gesture gesture)
{
    switch (gesture) {
    case Gesture::DeleteKey: QTest::keyClick(&list, Qt::Key_Delete); break;
    case Gesture::BackspaceKey: QTest::keyClick(&list, Qt::Key_Backspace); break;
    case Gesture::OtherKey: QTest::keyClick(&list, Qt::Key_D); break;
    // The double-click lands on the viewport centre rather than on a chosen row, so the expected
    // results in removal_data follow from the rows select() chose beforehand.
    case Gesture::DoubleClick: {
        const QPoint center = list.viewport()->rect().center();
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, center);
        break;
    }
    }
}

QStringList rows(const FileList& list)
{
    QStringList texts;
    for (int i = 0; i < list.rowCount(); ++i)
        texts << list.rowText(i);
    return texts;
}

// Adds each row to the selection without clearing what is already selected; the current index
// moves to the last listed row with NoUpdate so the selection itself is unchanged, and an empty
// list leaves the current index alone.
void select(FileList& list, const QList<int>& selected)
{
    for (int row : selected)
        list.selectionModel()->select(list.files().index(row), QItemSelectionModel::Select);
    if (!selected.isEmpty())
        list.selectionModel()->setCurrentIndex(list.files().index(selected.last()), QItemSelectionModel::NoUpdate);
}

// visualRect only gives a usable point once the list has a size and rows.
QPoint rowCentre(const FileList& list, int row) { return list.visualRect(list.files().index(row)).center(); }
}  // namespace

void FileListTest::removal_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("gesture");
    QTest::addColumn<QStringList>("expected");

    const QStringList abc{"/d/a.txt", "/d/b.txt", "/d/c.txt"};
    const auto del = int(Gesture::DeleteKey);
    const auto dbl = int(Gesture::DoubleClick);
    QTest::newRow("delete removes the selected row") << abc << QList<int>{1} << false << del << QStringList{"/d/a.txt", "/d/c.txt"};
    QTest::newRow("delete removes every selected row") << abc << QList<int>{0, 2} << false << del << QStringList{"/d/b.txt"};
    QTest::newRow("double-click removes the selected row") << abc << QList<int>{0} << false << dbl << QStringList{"/d/b.txt", "/d/c.txt"};
    QTest::newRow("delete on the last row") << abc << QList<int>{2} << false << del << QStringList{"/d/a.txt", "/d/b.txt"};
    // With nothing selected, Delete leaves all three rows, and the canUndo check in removal()
    // expects false because the rows are unchanged.
    QTest::newRow("delete without a selection") << abc << QList<int>{} << false << del << abc;
    QTest::newRow("delete on an empty list") << QStringList{} << QList<int>{} << false << del << QStringList{};
    QTest::newRow("double-click on an empty list") << QStringList{} << QList<int>{} << false << dbl << QStringList{};
    // The busy check returns true, so both Delete and double-click leave the rows as they were.
    QTest::newRow("delete while busy") << abc << QList<int>{1} << true << del << abc;
    QTest::newRow("double-click while busy") << abc << QList<int>{1} << true << dbl << abc;
    // Only Delete removes; Backspace and other keys with a selected row leave the list intact.
    QTest::newRow("backspace removes nothing") << abc << QList<int>{1} << false << int(Gesture::BackspaceKey) << abc;
    QTest::newRow("another key removes nothing") << abc << QList<int>{1} << false << int(Gesture::OtherKey) << abc;
}

void FileListTest::removal()
{
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, selected);
    QFETCH(bool, busy);
    QFETCH(int, gesture);
    QFETCH(QStringList, expected);

    FileList list;
    list.resize(400, 300);
    list.show();
    // The lambda captures busy by value, so the list sees this data row's flag for its whole life.
    list.setBusyCheck([busy] { return busy; });
    list.addRows(rows);
    select(list, selected);

    perform(list, Gesture(gesture));

    QCOMPARE(::rows(list), expected);
    // Undo is offered exactly when the rows changed: deleting row 1 of a,b,c expects true, while
    // every no-op case expects false.
    QCOMPARE(list.canUndo(), expected != rows);
}

void FileListTest::doubleClickBelowLastRowRemovesSelectedRows()
{
    FileList list;
    list.resize(400, 300);
    list.show();
    list.addRows({"/d/a.txt", "/d/b.txt"});
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, 1));
    QCOMPARE(list.selectedRow(), 1);

    // The point is 5 pixels above the viewport bottom, below both rows, yet row 1 (b), selected by
    // the earlier click, is removed.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, list.viewport()->height() - 5));

    QCOMPARE(rows(list), QStringList{"/d/a.txt"});
}

void FileListTest::duplicatesAreKeptAndRemovedOneAtATime()
{
    FileList list;
    // The same path added twice gives two rows, and removing the selected index 0 takes out only
    // one of them.
    list.addRow("/d/a.txt");
    list.addRow("/d/a.txt");
    QCOMPARE(list.rowCount(), 2);
    select(list, {0});
    list.removeSelectedRows();
    QCOMPARE(rows(list), QStringList{"/d/a.txt"});
}

void FileListTest::undoPutsRowsBack_data()
{
    QTest::addColumn<QList<int>>("removedFirst");  // empty: a clear
    QTest::addColumn<QList<int>>("removedThen");
    const QStringList abcde{"a", "b", "c", "d", "e"};
    QTest::newRow("rows here and there") << QList<int>{1, 3} << QList<int>{};
    QTest::newRow("a clear") << QList<int>{} << QList<int>{};
    // From a..e, removing row 0 leaves b,c,d,e; removing rows 2 and 3 then takes d and e, leaving
    // b,c. The first undo gives back b,c,d,e and the second gives back a..e.
    QTest::newRow("two removals, undone last first") << QList<int>{0} << QList<int>{2, 3};
}

void FileListTest::undoPutsRowsBack()
{
    QFETCH(QList<int>, removedFirst);
    QFETCH(QList<int>, removedThen);
    const QStringList abcde{"a", "b", "c", "d", "e"};
    FileList list;
    list.addRows(abcde);

    const auto remove = [&](const QList<int>& selected) {
        // Clearing first stops a selection left from the earlier step from adding to the rows
        // removed now.
        list.selectionModel()->clearSelection();
        if (selected.isEmpty()) {
            list.clearRows();
        } else {
            select(list, selected);
            list.removeSelectedRows();
        }
    };
    remove(removedFirst);
    const QStringList afterFirst = rows(list);
    if (!removedThen.isEmpty())
        remove(removedThen);
    QVERIFY(rows(list) != abcde);

    if (!removedThen.isEmpty()) {
        QVERIFY(list.undoRemoval());
        QCOMPARE(rows(list), afterFirst);
    }
    // After the final undo, the restored rows are selected: all 5 after a clear, or as many as the
    // first removal took. A further undo returns false and changes nothing.
    QVERIFY(list.undoRemoval());
    QCOMPARE(rows(list), abcde);
    // What came back is selected, so that Delete takes it out again.
    QCOMPARE(list.selectedRows().size(), removedFirst.isEmpty() ? 5 : removedFirst.size());
    QVERIFY(!list.undoRemoval());
    QCOMPARE(rows(list), abcde);
}

void FileListTest::previewFollowsClicksAndKeysNotRemovals()
{
    FileList list;
    list.resize(400, 300);
    list.show();
    // Waiting for exposure makes the row rectangles that the clicks use valid.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.addRows({"a", "b", "c", "d"});
    QSignalSpy asked(&list, &FileList::previewRequested);

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(list, 1));
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_End);
    QTest::keyClick(&list, Qt::Key_Up);
    // A click in the empty space below the rows shows the selected row again.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, list.viewport()->height() - 5));
    // A removal moves the current row, but asks for no preview.
    QTest::keyClick(&list, Qt::Key_Delete);

    QList<int> requested;
    for (const QList<QVariant>& args : asked)
        requested << args[0].toInt();
    // Click on row 1 gives 1, Down gives 2, End gives 3, Up gives 2, and the click below the rows
    // re-requests the selected row 2. Delete then removes c without a request.
    QCOMPARE(requested, (QList<int>{1, 2, 3, 2, 2}));
    QCOMPARE(rows(list), (QStringList{"a", "b", "d"}));
}

void FileListTest::contextMenu()
{
    FileList list;
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.addRows({"/d/a.txt", "/e/b.txt", "/f/c.txt"});
    QSignalSpy previews(&list, &FileList::previewRequested);
    QSignalSpy folders(&list, &FileList::openFolderRequested);

    // Opens the menu on a row and picks one of its entries.
    const auto pick = [&](int row, const QString& entry) {
        QStringList offered;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* a : menu->actions()) {
                offered << a->text().remove('&');
                if (a->text().remove('&') == entry)
                    a->trigger();
            }
            menu->close();
        });
        const QPoint at = rowCentre(list, row);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
        return offered;
    };

    // The menu lists Remove, Open Containing Folder and Preview in that order, and the folder
    // request carries the clicked row's index.
    QCOMPARE(pick(1, "Open Containing Folder"), (QStringList{"Remove", "Open Containing Folder", "Preview"}));
    QCOMPARE(folders.size(), 1);
    QCOMPARE(folders[0][0].toInt(), 1);
    pick(2, "Preview");
    QCOMPARE(previews.size(), 1);
    QCOMPARE(previews[0][0].toInt(), 2);
    pick(0, "Remove");
    QCOMPARE(rows(list), (QStringList{"/e/b.txt", "/f/c.txt"}));
    // A removal from the context menu can be undone like one made with Delete.
    QVERIFY(list.undoRemoval());
    QCOMPARE(rows(list), (QStringList{"/d/a.txt", "/e/b.txt", "/f/c.txt"}));
}

QTEST_MAIN(FileListTest)
#include "file_list_test.moc"
