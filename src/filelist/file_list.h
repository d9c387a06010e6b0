#pragma once
/// The input-file list: one row per input file, each row holding exactly
/// the file's full path. Rows are kept in the order they were added and
/// duplicates are allowed. The Delete key and a double-click remove the
/// selected row, except while the window is busy.

#include <QTreeWidget>

#include <functional>

namespace lattisaw {

class FileList : public QTreeWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    /// The window's busy flag; removals do nothing while it answers true.
    void setBusyCheck(std::function<bool()> isBusy);
    bool isBusy() const;

    void addRow(const QString& path);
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<bool()> m_isBusy;
};

}  // namespace lattisaw
