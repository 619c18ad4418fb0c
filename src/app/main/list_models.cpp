/*
 * Serves one tour list to a Qt view. The row count is fixed when Rebuild runs, and cell texts are
 * fetched from the Source callbacks each time a cell is painted. Check marks live in a per-row
 * copy held by the model. Rebuild reads the marks in, the view and SetAllChecked/SetRowChecked
 * change the copy, and StoreCheckMarks writes it back through setChecked. Without a checked
 * callback there are no check boxes, and every check edit is refused.
 */
#include "app/main/list_models.h"

#include "app/main/texts.h"

namespace tb::app {

ListModel::ListModel(std::span<const ListColumn> columns, Source source, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns), source_(std::move(source)) {}

void ListModel::Rebuild() {
    beginResetModel();
    // rows_ stays fixed until the next Rebuild even if the source shrinks, which is why data and
    // StoreCheckMarks compare against source_.rows() again.
    rows_ = source_.rows();
    // The vector is zero-filled first, so checks_ always has rows_ entries even without a checked
    // callback, and the accessors index it with no further size test.
    checks_.assign(static_cast<std::size_t>(rows_), 0);
    if (source_.checked) {
        for (int r = 0; r < rows_; ++r)
            checks_[static_cast<std::size_t>(r)] = source_.checked(r) ? 1 : 0;
    }
    endResetModel();
}

std::vector<std::string> ListModel::LongestNumberTexts() const {
    return LongestNumberCells(columns_, rows_, source_.cell);
}

void ListModel::StoreCheckMarks() {
    if (!source_.setChecked) return;
    // The tour may have fewer objects than rows while a command is changing it.
    const int live = std::min(rows_, source_.rows());
    for (int r = 0; r < live; ++r)
        source_.setChecked(r, checks_[static_cast<std::size_t>(r)] != 0);
}

void ListModel::SetAllChecked(bool checked) {
    if (!source_.checked || rows_ == 0) return;
    std::fill(checks_.begin(), checks_.end(), checked ? 1 : 0);
    // One signal covers column 0 from the first to the last row; for example, with 5 rows it spans
    // (0,0) to (4,0). The rows_ == 0 guard above prevents index(-1, 0).
    emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::CheckStateRole});
}

bool ListModel::RowChecked(int row) const {
    // Rows out of range read as unchecked instead of indexing past checks_.
    return row >= 0 && row < rows_ && checks_[static_cast<std::size_t>(row)] != 0;
}

void ListModel::SetRowChecked(int row, bool checked) {
    if (!source_.checked || row < 0 || row >= rows_) return;
    checks_[static_cast<std::size_t>(row)] = checked ? 1 : 0;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole: {
            // Paint events run inside long commands; a row whose object is
            // gone for the moment shows nothing until the list is rebuilt.
            if (row >= source_.rows()) return {};
            const std::string text = source_.cell(row, column);
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
        case Qt::CheckStateRole:
            if (column != 0 || !source_.checked) return {};
            return checks_[static_cast<std::size_t>(row)] ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::AlignVCenter |
                (columns_[static_cast<std::size_t>(column)].alignRight ? Qt::AlignRight : Qt::AlignLeft));
        default:
            return {};
    }
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 || !source_.checked)
        return false;
    // Only Qt::Checked counts as ticked, so a partial state stores unchecked. The call still
    // returns true when SetRowChecked refuses an out-of-range row.
    SetRowChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Only column 0 carries a check box, matching data and setData.
    if (index.column() == 0 && source_.checked) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    const ListColumn& c = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return TrQ(c.caption);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (c.alignRight ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

}  // namespace tb::app
