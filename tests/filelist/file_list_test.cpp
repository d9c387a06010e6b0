// The input-file list: what the Delete key and a double-click remove.
#include <QtTest>

#include "filelist/file_list.h"

using lattisaw::FileList;

class FileListTest : public QObject {
    Q_OBJECT
private slots:
    void removal_data();
    void removal();
    void doubleClickBelowLastRowRemovesSelectedRow();
    void duplicatesAreKeptAndRemovedOneAtATime();
};

namespace {
enum class Gesture { DeleteKey, BackspaceKey, OtherKey, DoubleClick };

void perform(FileList& list, Gesture gesture)
{
    switch (gesture) {
    case Gesture::DeleteKey: QTest::keyClick(&list, Qt::Key_Delete); break;
    case Gesture::BackspaceKey: QTest::keyClick(&list, Qt::Key_Backspace); break;
    case Gesture::OtherKey: QTest::keyClick(&list, Qt::Key_D); break;
    case Gesture::DoubleClick: {
        const QPoint center = list.viewport()->rect().center();
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, center);
        break;
    }
    }
}
}  // namespace

void FileListTest::removal_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");  // -1: none
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("gesture");
    QTest::addColumn<QStringList>("expected");

    const QStringList abc{"/d/a.txt", "/d/b.txt", "/d/c.txt"};
    const auto del = int(Gesture::DeleteKey);
    const auto dbl = int(Gesture::DoubleClick);
    QTest::newRow("delete removes the selected row") << abc << 1 << false << del << QStringList{"/d/a.txt", "/d/c.txt"};
    QTest::newRow("double-click removes the selected row") << abc << 0 << false << dbl << QStringList{"/d/b.txt", "/d/c.txt"};
    QTest::newRow("delete on the last row") << abc << 2 << false << del << QStringList{"/d/a.txt", "/d/b.txt"};
    QTest::newRow("delete without a selection") << abc << -1 << false << del << abc;
    QTest::newRow("delete on an empty list") << QStringList{} << -1 << false << del << QStringList{};
    QTest::newRow("double-click on an empty list") << QStringList{} << -1 << false << dbl << QStringList{};
    QTest::newRow("delete while busy") << abc << 1 << true << del << abc;
    QTest::newRow("double-click while busy") << abc << 1 << true << dbl << abc;
    QTest::newRow("backspace removes nothing") << abc << 1 << false << int(Gesture::BackspaceKey) << abc;
    QTest::newRow("another key removes nothing") << abc << 1 << false << int(Gesture::OtherKey) << abc;
}

void FileListTest::removal()
{
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(bool, busy);
    QFETCH(int, gesture);
    QFETCH(QStringList, expected);

    FileList list;
    list.resize(400, 300);
    list.show();
    list.setBusyCheck([busy] { return busy; });
    for (const QString& r : rows)
        list.addRow(r);
    if (selected >= 0)
        list.topLevelItem(selected)->setSelected(true);

    perform(list, Gesture(gesture));

    QStringList remaining;
    for (int i = 0; i < list.rowCount(); ++i)
        remaining << list.rowText(i);
    QCOMPARE(remaining, expected);
}

void FileListTest::doubleClickBelowLastRowRemovesSelectedRow()
{
    FileList list;
    list.resize(400, 300);
    list.show();
    list.addRow("/d/a.txt");
    list.addRow("/d/b.txt");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(1)).center());
    QCOMPARE(list.selectedRow(), 1);

    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, list.viewport()->height() - 5));

    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.rowText(0), QString("/d/a.txt"));
}

void FileListTest::duplicatesAreKeptAndRemovedOneAtATime()
{
    FileList list;
    list.addRow("/d/a.txt");
    list.addRow("/d/a.txt");
    QCOMPARE(list.rowCount(), 2);
    list.topLevelItem(0)->setSelected(true);
    list.removeSelectedRow();
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.rowText(0), QString("/d/a.txt"));
}

QTEST_MAIN(FileListTest)
#include "file_list_test.moc"
