// Table models of the four lists. A model keeps each row's check mark apart
// from the object until StoreCheckMarks copies it back, as the window's
// commands expect; the texts come from the tour on demand.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/list_rows.h"

namespace tb::app {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // rows: the live number of objects; cell: (row, column) text;
    // checked / setChecked: the objects' Checked flags (null: no check boxes).
    struct Source {
        std::function<int()> rows;
        std::function<std::string(int row, int column)> cell;
        std::function<bool(int row)> checked;
        std::function<void(int row, bool checked)> setChecked;
    };

    ListModel(std::span<const ListColumn> columns, Source source, QObject* parent = nullptr);

    // Discards every row and takes them anew from the objects.
    void Rebuild();
    // Each row's mark into its object.
    void StoreCheckMarks();
    void SetAllChecked(bool checked);
    bool RowChecked(int row) const;
    void SetRowChecked(int row, bool checked);
    std::span<const ListColumn> Columns() const { return columns_; }
    // The longest text of each number column over all rows (see LongestNumberCells).
    std::vector<std::string> LongestNumberTexts() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::span<const ListColumn> columns_;
    Source source_;
    int rows_ = 0;
    std::vector<char> checks_;
};

}  // namespace tb::app
