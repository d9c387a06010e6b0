// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/file_list.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>

#include "filelist/list_filler.h"

namespace lattisaw {

namespace {
/// The pattern a dropped folder is scanned with: every file.
const QByteArray everyFile = QByteArrayLiteral("*.*");
/// How many removals can be undone, one after the other.
constexpr qsizetype undoDepth = 20;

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

FileList::FileList(QWidget* parent)
    : QTreeView(parent), m_model(new InputFileModel(this)), m_filler(std::make_unique<ListFiller>(*this))
{
    setModel(m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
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

void FileList::addPath(const FilePath& path) { m_model->append({path}); }

void FileList::addPaths(const QList<FilePath>& paths, const FilePath& base) { m_model->append(paths, base); }

void FileList::addRow(const QString& path) { addPath(FilePath::fromDisplay(path)); }

void FileList::addRows(const QStringList& paths)
{
    QList<FilePath> list;
    list.reserve(paths.size());
    for (const QString& p : paths)
        list << FilePath::fromDisplay(p);
    addPaths(list);
}

int FileList::rowCount() const { return m_model->rowCount(); }

QString FileList::rowText(int row) const
{
    return row >= 0 && row < rowCount() ? m_model->path(row).display() : QString();
}

const FilePath& FileList::path(int row) const { return m_model->path(row); }

int FileList::selectedRow() const
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current))
        return current.row();
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> FileList::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileList::remember(QList<InputFileModel::Removed> removed)
{
    if (removed.isEmpty())
        return;
    m_redo.clear();
    m_undo.append(std::move(removed));
    if (m_undo.size() > undoDepth)
        m_undo.removeFirst();
}

void FileList::removeSelectedRows()
{
    if (isBusy() || rowCount() == 0)
        return;
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // The row after the removed ones becomes the current one, unselected,
    // so that Delete pressed again removes nothing more by surprise.
    const int next = rows.first();
    remember(m_model->take(rows));
    selectionModel()->clearSelection();
    if (next < rowCount())
        selectionModel()->setCurrentIndex(m_model->index(next), QItemSelectionModel::NoUpdate);
}

void FileList::clearRows() { remember(m_model->takeAll()); }

bool FileList::undoRemoval()
{
    if (m_undo.isEmpty())
        return false;
    const QList<InputFileModel::Removed> rows = m_undo.takeLast();
    const QList<int> positions = m_model->restore(rows);
    selectionModel()->clearSelection();
    QList<QPersistentModelIndex> restored;
    for (int row : positions) {
        const QModelIndex index = m_model->index(row);
        selectionModel()->select(index, QItemSelectionModel::Select);
        restored << QPersistentModelIndex(index);
    }
    m_redo.append(restored);
    return true;
}

bool FileList::redoRemoval()
{
    if (m_redo.isEmpty() || isBusy())
        return false;
    // The rows put back may have moved since, or gone: those still listed go.
    QList<int> rows;
    for (const QPersistentModelIndex& index : m_redo.takeLast())
        if (index.isValid())
            rows << index.row();
    QList<InputFileModel::Removed> removed = m_model->take(rows);
    selectionModel()->clearSelection();
    if (!removed.isEmpty()) {
        m_undo.append(std::move(removed));
        if (m_undo.size() > undoDepth)
            m_undo.removeFirst();
    }
    return true;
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
        removeSelectedRows();
        event->accept();
        return;
    }
    m_keyMove = true;
    QTreeView::keyPressEvent(event);
    m_keyMove = false;
}

void FileList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // Only a move by the user: a removal also moves the current row.
    if (m_keyMove)
        emit previewRequested(current.isValid() ? current.row() : -1);
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Wherever the double-click lands, it removes the selected rows.
    removeSelectedRows();
    event->accept();
}

void FileList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press on empty space keeps the selection, as the list always did.
    if (index.isValid() || event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier)
        QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_buttonDown = true;
    const bool carry = index.isValid() && event->modifiers() == Qt::NoModifier;
    m_carried = carry ? QPersistentModelIndex(index) : QPersistentModelIndex();
    if (carry && m_carryPointer)
        viewport()->setCursor(*m_carryPointer);
}

void FileList::mouseMoveEvent(QMouseEvent* event)
{
    // A release that never arrived (a box opened meanwhile) ends the gesture.
    if (m_buttonDown && event->buttons() == Qt::NoButton)
        endCarry();
    if (!m_buttonDown) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    carryTo(event->position().toPoint());
    event->accept();
}

void FileList::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_buttonDown;
    endCarry();
    QTreeView::mouseReleaseEvent(event);
    // A click anywhere in the list shows the selected row.
    if (click && event->button() == Qt::LeftButton && rowCount() > 0)
        emit previewRequested(selectedRow());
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
    const QModelIndex target = indexAt(pointer);
    // The rows in between close up behind the carried row, however many the
    // pointer skipped. Two rows with one path stay as they are.
    if (target.isValid() && target.row() != from && m_model->path(target.row()) != m_model->path(from)) {
        const int to = target.row();
        m_model->moveRow(from, to);
        const QModelIndex moved = m_model->index(to);
        selectionModel()->setCurrentIndex(moved, QItemSelectionModel::ClearAndSelect);
        m_carried = QPersistentModelIndex(moved);
    }
    const int row = m_carried.row();
    const int rowHeight = visualRect(m_carried).height();
    if (pointer.y() < rowHeight && row > 0)
        scrollTo(m_model->index(row - 1));
    else if (pointer.y() >= viewport()->height() - rowHeight && row + 1 < rowCount())
        scrollTo(m_model->index(row + 1));
}

void FileList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (index.isValid() && !selectionModel()->isSelected(index))
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    const int row = index.isValid() ? index.row() : selectedRow();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("fileListMenu"));
    QAction* remove = menu.addAction(tr("&Remove"), this, &FileList::removeSelectedRows);
    remove->setEnabled(!selectedRows().isEmpty() && !isBusy());
    QAction* open = menu.addAction(tr("&Open Containing Folder"), this, [this, row] { emit openFolderRequested(row); });
    open->setEnabled(row >= 0);
    QAction* preview = menu.addAction(tr("&Preview"), this, [this, row] { emit previewRequested(row); });
    preview->setEnabled(row >= 0);
    menu.exec(event->globalPos());
    event->accept();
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
    QList<FilePath> paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths << FilePath::fromUrl(url);
    addDropped(paths);
    event->acceptProposedAction();
}

void FileList::addDropped(const QList<FilePath>& paths)
{
    for (const FilePath& path : paths) {
        struct stat st {};
        if (path.isEmpty() || ::stat(path.native().constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            m_filler->addFolderTree(path, everyFile, FillOrigin::Drop);
        else
            m_filler->addRow(path);
    }
}

}  // namespace lattisaw
