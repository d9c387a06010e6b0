#pragma once
/// The input-file list: one row per input file, each row holding exactly
/// the file's full path. Rows are kept in the order they were added and
/// duplicates are allowed. The Delete key and a double-click remove the
/// selected row, except while the window is busy.
///
/// Files and folders dropped from the desktop's file manager are added: a
/// file as one row, a folder as every file of its tree. Pressing a mouse
/// button on a row and moving over other rows with the button held carries
/// that row along, which reorders the list.

#include <QCursor>
#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>

namespace lattisaw {

class ListFiller;

class FileList : public QTreeWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);
    ~FileList() override;

    /// The window's busy flag; removals do nothing while it answers true.
    void setBusyCheck(std::function<bool()> isBusy);
    bool isBusy() const;

    /// Appends rows at once; see filler() for appending behind running scans.
    void addRow(const QString& path);
    void addRows(const QStringList& paths);
    /// Adds paths as a drop of them does, in order and behind running scans:
    /// a folder as every file of its tree, anything else that exists as one
    /// row as given; a path naming nothing is left out.
    void addDropped(const QStringList& paths);
    int rowCount() const;
    /// The path in row 0 .. rowCount()-1.
    QString rowText(int row) const;
    /// The selected row, or -1 when none is selected.
    int selectedRow() const;
    void removeRow(int row);
    void removeAllRows();

    /// Removes the selected row unless the window is busy, the list is
    /// empty or nothing is selected.
    void removeSelectedRow();

    /// Where folder trees (the "Add All" command and dropped folders) are
    /// scanned, and where rows wait behind a running scan.
    ListFiller& filler() { return *m_filler; }

    /// The pointer image shown while a row is carried; a file that is
    /// missing or not an image leaves the ordinary pointer.
    void setCarryPointerImage(const QString& imageFile);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// Moves the carried row to the row under the pointer and scrolls when
    /// the pointer is within one row of the view's top or bottom edge.
    void carryTo(QPoint pointer);
    void endCarry();

    std::function<bool()> m_isBusy;
    std::unique_ptr<ListFiller> m_filler;

    bool m_buttonDown = false;
    QPersistentModelIndex m_carried;  ///< invalid when no row is carried
    std::optional<QCursor> m_carryPointer;
};

}  // namespace lattisaw
