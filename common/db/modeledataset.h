#pragma once

#include "db/dataset.h"

#include <QAbstractTableModel>

#include <functional>

namespace velt::db {

// Shows a dataset in a QTableView: one row per record read, more read as the
// view scrolls; the record being edited shows its values in progress.
class ModeleDataset : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModeleDataset(DataSet* dataset, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An edit in a cell goes through the window's navigator (rights, modify
    // rules, the field's checks); without one the model is read-only.
    bool setData(const QModelIndex& index, const QVariant& valeur, int role = Qt::EditRole) override;
    std::function<bool(int ligne, int champ, const QString& texte)> ecriture;
    std::function<bool(int champ)> modifiable;
    // Told when reading more rows failed; the model then stops asking until
    // the dataset is opened again.
    std::function<void(const QString& message)> erreurLecture;

    DataSet* dataset() const { return m_dataset; }

private:
    DataSet* m_dataset;
    int m_lignes = 0;
    bool m_lectureEchouee = false;
};

}  // namespace velt::db
