#include "filelist/file_list.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace lattisaw {

FileList::FileList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The column can be dragged wider than the list to show long paths.
    header()->setStretchLastSection(false);
    setToolTip(tr("Drag and drop files here. Double-click item to remove it. "
                  "Move | line to right and out of window to reveal full names."));
}

void FileList::setBusyCheck(std::function<bool()> isBusy) { m_isBusy = std::move(isBusy); }

bool FileList::isBusy() const { return m_isBusy && m_isBusy(); }

void FileList::addRow(const QString& path) { addTopLevelItem(new QTreeWidgetItem(QStringList{path})); }

int FileList::rowCount() const { return topLevelItemCount(); }

QString FileList::rowText(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(0) : QString();
}

int FileList::selectedRow() const
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : indexOfTopLevelItem(items.first());
}

void FileList::removeRow(int row) { delete takeTopLevelItem(row); }

void FileList::removeAllRows() { clear(); }

void FileList::removeSelectedRow()
{
    if (isBusy() || rowCount() == 0)
        return;
    const int row = selectedRow();
    if (row >= 0)
        removeRow(row);
}

void FileList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        removeSelectedRow();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Wherever the double-click lands, it removes the selected row.
    removeSelectedRow();
    event->accept();
}

}  // namespace lattisaw
