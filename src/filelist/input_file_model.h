// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The input files of the next split run: one row per file, in the order
/// they were added, duplicates allowed. A row holds the file's path (its
/// bytes; the shown text is the display form) and, once known, its size and
/// text format. The folder scan, drops, the file dialog and the split run
/// all go through this one model.

#include <QAbstractListModel>
#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

#include "filelist/file_path.h"
#include "split/text/text_format.h"

namespace lattisaw {

struct InputFile {
    FilePath path;
    /// The folder tree it was added with ("Add All", a dropped folder);
    /// empty for a file added on its own.
    FilePath base;
    std::optional<std::uint64_t> size;
    std::optional<TextFormat> format;
};

class InputFileModel : public QAbstractListModel {
    Q_OBJECT
public:
    /// A row taken out, with the position it had, so that it can go back.
    struct Removed {
        int row = 0;
        InputFile file;
    };

    explicit InputFileModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Appends rows; base is the folder tree they come from, if any.
    void append(const QList<FilePath>& paths, const FilePath& base = {});
    const InputFile& file(int row) const { return m_files[std::size_t(row)]; }
    const FilePath& path(int row) const { return file(row).path; }
    QList<FilePath> paths() const;

    /// Removes the rows given (in any order, duplicates ignored) and returns
    /// them in ascending order of their positions.
    QList<Removed> take(QList<int> rows);
    QList<Removed> takeAll();
    /// Puts rows taken earlier back at their positions (as far as the list
    /// is long enough), in ascending order. Returns where they went.
    QList<int> restore(const QList<Removed>& rows);
    /// Moves the row at from to position to; the rows in between close up.
    void moveRow(int from, int to);

    void setSize(int row, std::uint64_t size);
    void setFormat(int row, TextFormat format);

private:
    std::vector<InputFile> m_files;
    QString m_header;
};

}  // namespace lattisaw
