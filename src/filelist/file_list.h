// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The input-file list: a view of the input files (InputFileModel), one row
/// per file. Delete and a double-click remove the selected rows, and the
/// context menu does too, except while the window is busy; what was removed
/// can be put back (undoRemoval), a clear included.
///
/// Files and folders dropped from the desktop's file manager are added: a
/// file as one row, a folder as every file of its tree. Pressing a mouse
/// button on a row and moving over other rows with the button held carries
/// that row along, which reorders the list.

#include <QCursor>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>

#include "filelist/file_path.h"
#include "filelist/input_file_model.h"

namespace lattisaw {

class ListFiller;

class FileList : public QTreeView {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);
    ~FileList() override;

    InputFileModel& files() { return *m_model; }
    const InputFileModel& files() const { return *m_model; }

    /// The window's busy flag; removals do nothing while it answers true.
    void setBusyCheck(std::function<bool()> isBusy);
    bool isBusy() const;

    /// Appends rows at once; see filler() for appending behind running scans.
    void addPath(const FilePath& path);
    /// base: the folder tree the paths come from (see InputFile::base).
    void addPaths(const QList<FilePath>& paths, const FilePath& base = {});
    /// The same for paths known only as text.
    void addRow(const QString& path);
    void addRows(const QStringList& paths);
    /// Adds paths as a drop of them does, in order and behind running scans:
    /// a folder as every file of its tree, anything else that exists as one
    /// row as given; a path naming nothing is left out.
    void addDropped(const QList<FilePath>& paths);

    int rowCount() const;
    /// The path in row 0 .. rowCount()-1, as shown.
    QString rowText(int row) const;
    const FilePath& path(int row) const;
    /// The row the user is on: the current row when it is selected, else the
    /// first selected row; -1 when none is selected.
    int selectedRow() const;
    QList<int> selectedRows() const;

    /// Removes the selected rows unless the window is busy, the list is
    /// empty or nothing is selected; the removal can be undone.
    void removeSelectedRows();
    /// Removes every row (the caller checks the busy flag); can be undone.
    void clearRows();
    /// Puts back the rows of the last removal or clear not yet undone.
    /// False when there is none.
    bool undoRemoval();
    bool canUndo() const { return !m_undo.isEmpty(); }
    /// Removes again the rows the last undo put back (those still listed),
    /// unless the window is busy. False when there is nothing to redo.
    bool redoRemoval();
    bool canRedo() const { return !m_redo.isEmpty(); }

    /// Where folder trees (the "Add All" command and dropped folders) are
    /// scanned, and where rows wait behind a running scan.
    ListFiller& filler() { return *m_filler; }

    /// The pointer image shown while a row is carried; a file that is
    /// missing or not an image leaves the ordinary pointer.
    void setCarryPointerImage(const QString& imageFile);

signals:
    /// The preview should show this row (-1: none): a click anywhere in the
    /// list, a move with the keyboard, or the context menu asked for it.
    void previewRequested(int row);
    /// The context menu asked to show the folder that holds a row's file.
    void openFolderRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    /// Moves the carried row to the row under the pointer and scrolls when
    /// the pointer is within one row of the view's top or bottom edge.
    void carryTo(QPoint pointer);
    void endCarry();
    void remember(QList<InputFileModel::Removed> removed);

    InputFileModel* m_model;
    std::function<bool()> m_isBusy;
    std::unique_ptr<ListFiller> m_filler;

    bool m_buttonDown = false;
    bool m_keyMove = false;  ///< the current row changes because of a key
    QPersistentModelIndex m_carried;  ///< invalid when no row is carried
    std::optional<QCursor> m_carryPointer;
    QList<QList<InputFileModel::Removed>> m_undo;
    /// The rows each undo put back, latest last; a new removal empties it.
    QList<QList<QPersistentModelIndex>> m_redo;
};

}  // namespace lattisaw
