#include "filelist/file_list.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

#include <algorithm>

#include "filelist/list_filler.h"

namespace lattisaw {

namespace {
/// The pattern a dropped folder is scanned with: every file.
const QByteArray everyFile = QByteArrayLiteral("*.*");

/// True for a file list from a file manager: URLs of which at least one
/// names a local path.
bool offersLocalFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}
}  // namespace

FileList::FileList(QWidget* parent) : QTreeWidget(parent), m_filler(std::make_unique<ListFiller>(*this))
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
    // Rows are never dragged out to other programs; files come in.
    setDragEnabled(false);
    setDropIndicatorShown(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

FileList::~FileList() = default;

void FileList::setBusyCheck(std::function<bool()> isBusy) { m_isBusy = std::move(isBusy); }

bool FileList::isBusy() const { return m_isBusy && m_isBusy(); }

void FileList::addRow(const QString& path) { addTopLevelItem(new QTreeWidgetItem(QStringList{path})); }

void FileList::addRows(const QStringList& paths)
{
    QList<QTreeWidgetItem*> items;
    items.reserve(paths.size());
    for (const QString& path : paths)
        items.append(new QTreeWidgetItem(QStringList{path}));
    addTopLevelItems(items);
}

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

void FileList::setCarryPointerImage(const QString& imageFile)
{
    const QPixmap image(imageFile);
    if (image.isNull())
        m_carryPointer.reset();
    else
        m_carryPointer = QCursor(image);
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

void FileList::mousePressEvent(QMouseEvent* event)
{
    // The press selects the row; releasing it over the same row clicks it.
    QTreeWidget::mousePressEvent(event);
    m_buttonDown = true;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    m_carried = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
    if (item && m_carryPointer)
        viewport()->setCursor(*m_carryPointer);
}

void FileList::mouseMoveEvent(QMouseEvent* event)
{
    // A release that never arrived (a box opened meanwhile) ends the gesture.
    if (m_buttonDown && event->buttons() == Qt::NoButton)
        endCarry();
    if (!m_buttonDown) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    carryTo(event->position().toPoint());
    event->accept();
}

void FileList::mouseReleaseEvent(QMouseEvent* event)
{
    endCarry();
    QTreeWidget::mouseReleaseEvent(event);
}

void FileList::endCarry()
{
    m_buttonDown = false;
    m_carried = QPersistentModelIndex();
    viewport()->unsetCursor();
}

void FileList::carryTo(QPoint pointer)
{
    if (!m_carried.isValid())
        return;
    const int from = m_carried.row();
    if (QTreeWidgetItem* target = itemAt(pointer)) {
        const int to = indexOfTopLevelItem(target);
        // The rows in between close up behind the carried row, however many
        // the pointer skipped. Two rows with one path stay as they are.
        if (to != from && rowText(to) != rowText(from)) {
            QTreeWidgetItem* carried = takeTopLevelItem(from);
            insertTopLevelItem(to, carried);
            setCurrentItem(carried);
            m_carried = QPersistentModelIndex(indexFromItem(carried));
        }
    }
    const int row = m_carried.row();
    const int rowHeight = visualRect(m_carried).height();
    if (pointer.y() < rowHeight && row > 0)
        scrollToItem(topLevelItem(row - 1));
    else if (pointer.y() >= viewport()->height() - rowHeight && row + 1 < rowCount())
        scrollToItem(topLevelItem(row + 1));
}

void FileList::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void FileList::dragMoveEvent(QDragMoveEvent* event)
{
    // Anything but a file list shows the refused pointer while it hovers.
    if (offersLocalFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileList::dropEvent(QDropEvent* event)
{
    if (!offersLocalFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(url.toLocalFile());
    addDropped(paths);
    event->acceptProposedAction();
}

void FileList::addDropped(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            m_filler->addFolderTree(path, everyFile);
        else if (info.exists())
            m_filler->addRow(path);
    }
}

}  // namespace lattisaw
