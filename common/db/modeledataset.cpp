/*
 * Presents a DataSet to Qt views as a flat table. Cell text, fields and column count are read live
 * from the dataset, while the row count is held in m_lignes and moves only inside the begin/end
 * pairs run by the dataset's signals. Edits leave through the ecriture callback, and further rows
 * are requested through canFetchMore and fetchMore.
 */
#include "db/modeledataset.h"

namespace velt::db {

ModeleDataset::ModeleDataset(DataSet* dataset, QObject* parent) : QAbstractTableModel(parent), m_dataset(dataset)
{
    m_lignes = dataset->RecordCount();
    connect(dataset, &DataSet::reinitialise, this, [this] {
        // A reset lifts the block left by a failed read, so fetching can start again.
        m_lectureEchouee = false;
        beginResetModel();
        m_lignes = m_dataset->RecordCount();
        endResetModel();
    });
    connect(dataset, &DataSet::lignesAjoutees, this, [this](int premiere, int derniere) {
        // An insertion is announced only when the new rows directly follow the known ones. With
        // m_lignes at 100, a signal (100, 149) inserts 50 rows and gives 150; a signal (120, 149)
        // would leave a gap, so the whole model is reset and recounted.
        if (premiere != m_lignes) {
            beginResetModel();
            m_lignes = m_dataset->RecordCount();
            endResetModel();
            return;
        }
        beginInsertRows({}, premiere, derniere);
        m_lignes = derniere + 1;
        endInsertRows();
    });
    connect(dataset, &DataSet::ligneInseree, this, [this](int ligne) {
        beginInsertRows({}, ligne, ligne);
        ++m_lignes;
        endInsertRows();
    });
    connect(dataset, &DataSet::ligneRetiree, this, [this](int ligne) {
        beginRemoveRows({}, ligne, ligne);
        --m_lignes;
        endRemoveRows();
    });
    connect(dataset, &DataSet::ligneModifiee, this, [this](int ligne) {
        // A row outside the count known to the views is ignored.
        if (ligne >= 0 && ligne < m_lignes) {
            Q_EMIT dataChanged(index(ligne, 0), index(ligne, columnCount() - 1));
        }
    });
}

// A valid parent is a cell, and cells have no children in a table.
int ModeleDataset::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_lignes; }

int ModeleDataset::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_dataset->FieldCount();
}

QVariant ModeleDataset::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_dataset->texteAffiche(index.row(), index.column());
    }
    if (role == Qt::EditRole) {
        // The editor starts from the text the cell shows, so that what the user
        // types is read back the same way.
        return m_dataset->texteAffiche(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole && m_dataset->Field(index.column()).estNumerique()) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant ModeleDataset::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        // Row numbers shown start at 1: section 0 gives 1.
        return section + 1;
    }
    if (section < 0 || section >= m_dataset->FieldCount()) {
        return {};
    }
    const ChampDataset& champ = m_dataset->Field(section);
    return champ.libelle.isEmpty() ? champ.nom : champ.libelle;
}

Qt::ItemFlags ModeleDataset::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Both callbacks must be set for a cell to be editable; otherwise the base flags stand.
    if (index.isValid() && ecriture && modifiable && modifiable(index.column())) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool ModeleDataset::setData(const QModelIndex& index, const QVariant& valeur, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !ecriture) {
        return false;
    }
    // Editors hand back text (or a number); the dataset converts and checks it.
    const QString texte = valeur.typeId() == QMetaType::QString ? valeur.toString()
                          : valeur.isNull()                     ? QString()
                                                                : valeur.toString();
    // dataChanged is not emitted here: views refresh when the dataset signals ligneModifiee.
    return ecriture(index.row(), index.column(), texte);
}

bool ModeleDataset::canFetchMore(const QModelIndex& parent) const
{
    // After a failed read this stays false until the next reset, otherwise the view would keep
    // repeating the failing request.
    return !parent.isValid() && !m_lectureEchouee && m_dataset->Active() && !m_dataset->toutLu();
}

void ModeleDataset::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid()) {
        return;
    }
    try {
        m_dataset->litPlus();
    } catch (const std::exception& e) {
        // A view asks from its paint code: nothing may be thrown back there.
        m_lectureEchouee = true;
        // The flag is already set here, so a repaint triggered by the callback does not start
        // another read.
        if (erreurLecture) {
            erreurLecture(QString::fromUtf8(e.what()));
        }
    }
}

}  // namespace velt::db
