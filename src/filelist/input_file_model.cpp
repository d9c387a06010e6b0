// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/input_file_model.h"

#include <QLocale>

#include <algorithm>

namespace lattisaw {

InputFileModel::InputFileModel(QObject* parent) : QAbstractListModel(parent) {}

int InputFileModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, so any valid parent reports none.
    return parent.isValid() ? 0 : int(m_files.size());
}

QVariant InputFileModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end are turned away here because file() indexes the vector without a check.
    if (!index.isValid() || index.row() >= rowCount() || index.column() != 0)
        return {};
    const InputFile& f = file(index.row());
    switch (role) {
    case Qt::DisplayRole: return f.path.display();
    case Qt::ToolTipRole: {
        QStringList lines{f.path.display()};
        // Size and format lines appear only after setSize or setFormat has filled them in, so a
        // fresh row's tooltip is just its path.
        if (f.size)
            lines << tr("Size: %1").arg(QLocale().formattedDataSize(qint64(*f.size)));
        if (f.format)
            lines << tr("Text format: %1").arg(QString::fromLatin1(formatName(*f.format)));
        return lines.join(QLatin1Char('\n'));
    }
    default: return {};
    }
}

QVariant InputFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the one horizontal section's display text comes from m_header; every other request goes
    // to the base class.
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_header;
    return QAbstractListModel::headerData(section, orientation, role);
}

bool InputFileModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // Only the display role of horizontal section 0 is stored; any other section, orientation or
    // role returns false and changes nothing.
    if (section != 0 || orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return false;
    m_header = value.toString();
    emit headerDataChanged(orientation, 0, 0);
    return true;
}

Qt::ItemFlags InputFileModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void InputFileModel::append(const QList<FilePath>& paths, const FilePath& base)
{
    if (paths.isEmpty())
        return;
    // New rows go at the end: adding 3 paths to 5 rows announces rows 5 to 7.
    beginInsertRows({}, rowCount(), rowCount() + int(paths.size()) - 1);
    m_files.reserve(m_files.size() + std::size_t(paths.size()));
    for (const FilePath& p : paths)
        m_files.push_back({p, base, std::nullopt, std::nullopt});
    endInsertRows();
}

QList<FilePath> InputFileModel::paths() const
{
    QList<FilePath> all;
    all.reserve(rowCount());
    for (const InputFile& f : m_files)
        all << f.path;
    return all;
}

QList<InputFileModel::Removed> InputFileModel::take(QList<int> rows)
{
    // Sorting, dropping duplicates and dropping rows out of range let the loop below find runs of
    // neighbours; with 6 rows, {4,2,3,9,2} becomes {2,3,4} and goes in one removal.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int r) { return r < 0 || r >= rowCount(); });
    QList<Removed> removed;
    removed.reserve(rows.size());
    for (int r : rows)
        removed.append({r, m_files[std::size_t(r)]});
    // From the last, so that the positions before stay valid; runs of
    // neighbouring rows go in one step.
    for (qsizetype i = rows.size(); i > 0;) {
        const int last = rows[--i];
        int first = last;
        while (i > 0 && rows[i - 1] == first - 1)
            first = rows[--i];
        beginRemoveRows({}, first, last);
        m_files.erase(m_files.begin() + first, m_files.begin() + last + 1);
        endRemoveRows();
    }
    return removed;
}

QList<InputFileModel::Removed> InputFileModel::takeAll()
{
    QList<Removed> removed;
    removed.reserve(rowCount());
    for (int r = 0; r < rowCount(); ++r)
        removed.append({r, m_files[std::size_t(r)]});
    // All rows go at once, so a model reset is announced instead of a row removal.
    beginResetModel();
    m_files.clear();
    endResetModel();
    return removed;
}

QList<int> InputFileModel::restore(const QList<Removed>& rows)
{
    QList<int> positions;
    for (const Removed& r : rows) {
        // In ascending order each earlier row is already back, so later positions line up again; a
        // position past the current end is clamped to the end.
        const int at = std::min(r.row, rowCount());
        beginInsertRows({}, at, at);
        m_files.insert(m_files.begin() + at, r.file);
        endInsertRows();
        positions << at;
    }
    return positions;
}

void InputFileModel::moveRow(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= rowCount() || to >= rowCount())
        return;
    // Qt counts the destination before the move: one further when moving down.
    if (!beginMoveRows({}, from, from, {}, to > from ? to + 1 : to))
        return;
    // After the erase, later rows shift down by one, so inserting at to leaves the row exactly at
    // to: moving 1 to 3 in [a,b,c,d,e] gives [a,c,d,b,e].
    InputFile moved = std::move(m_files[std::size_t(from)]);
    m_files.erase(m_files.begin() + from);
    m_files.insert(m_files.begin() + to, std::move(moved));
    endMoveRows();
}

void InputFileModel::setSize(int row, std::uint64_t size)
{
    // The row must be valid, since it is not checked; only the tooltip shows the size, so only
    // that role is announced.
    m_files[std::size_t(row)].size = size;
    emit dataChanged(index(row), index(row), {Qt::ToolTipRole});
}

void InputFileModel::setFormat(int row, TextFormat format)
{
    m_files[std::size_t(row)].format = format;
    emit dataChanged(index(row), index(row), {Qt::ToolTipRole});
}

}  // namespace lattisaw
