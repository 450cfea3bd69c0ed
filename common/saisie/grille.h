#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace velt::db {
class DataSet;
}

namespace velt::saisie {

// One column of a grid's saved layout: its identity (the column's index in the
// window's design), visibility and width.
struct ColonneDisposition {
    int identite = 0;
    bool visible = true;
    int largeur = 64;
};

// The three settings of a grid's layout: "Nb", "Col", "Tri".
struct DispositionGrille {
    int nb = 0;
    QString col;
    int tri = 0;  // sort column + 1 ascending, its complement descending, 0 none
};

// "V03=120;" per column in display order; widths clamped to 0..999, at most 250
// characters (31 columns).
QString EncodeColonnes(const QVector<ColonneDisposition>& colonnes);
// The entries of a "Col" text, in display order; parsing stops at the first
// malformed entry, an entry whose width is not three digits comes back with a
// width of -1 (to be ignored, its place kept).
QVector<ColonneDisposition> DecodeColonnes(const QString& texte);
int EncodeTri(int colonne, bool croissant);
// The stored "Tri" back to a column and a direction; false for none.
bool DecodeTri(int tri, int& colonne, bool& croissant);

// The title of a column as the grid shows it: a title equal to the field's name
// in lower case, "(E)" turned into the currency symbol in brackets.
QString TitreColonne(const QString& titre, const QString& nomChamp, const QString& symboleMonetaire);

// What a column's field says of its origin, for the SQL expression it sorts by.
struct OrigineChamp {
    QString nom;       // the field's name in the dataset
    QString relation;  // table or view it comes from; empty for an expression
    QString colonne;   // column of that relation
    bool calcule = false;
};

// The SQL expression a sort on this field uses: the column when the field comes
// from a table (qualified "RELATION.COLONNE" when its name differs), else the
// expression found in the statement's select list before " FROM ", else the name.
QString ExpressionSqlChamp(const OrigineChamp& champ, const QString& requete);

// The statement with its ORDER BY part replaced by `ordre` (without the
// keyword), or a new last line "ORDER BY " + `ordre` when it had none.
QString RemplaceOrderBy(const QString& requete, const QString& ordre);

// The ORDER BY clause of a grid's sort: the master fields or the prefix first,
// then the expression and " DESC"; the window's hook may add secondary keys.
struct DemandeTri {
    int colonne = -1;
    bool croissant = true;
    QString expression;
    bool calcule = false;
    QStringList champsMaitre;
};
enum class ResultatTri { Aucun, Clause, ChampCalcule };
ResultatTri FiltreColonneTri(const DemandeTri& demande, const QString& prefixe,
                             const std::function<QString(const QString&)>& orderByPlus, QString& clause);

// Sorting a list's dataset: its statement's ORDER BY rewritten, the dataset
// reopened (only its first block is read) and the record the user was on made
// current again when it is among the rows read. On a failure the statement as
// it was is put back and the dataset reopened.
enum class ResultatTriDataset {
    Trie,
    Echec,            // the sorted statement failed; the old one is back
    EchecReouverture  // and the dataset could not be opened again either
};
ResultatTriDataset TrieDataset(db::DataSet& dataset, const QString& tri);

// Typing in a grid finds the first record that begins with what was typed: keys
// within 3 s add to the text, a pause starts it again, and the search runs one
// second after the last key. Time comes from the caller (a tick in ms).
class RechercheIncrementale {
public:
    static constexpr int kPause = 3000;
    static constexpr int kDelai = 1000;

    // Backspace is '\b', Escape '\x1b'. True when a search is now due at
    // echeance() (the timer restarted).
    bool touche(QChar c, quint32 tick);
    // The text to look for once the timer fired; empty when nothing is due. The
    // text is forgotten.
    QString declenche(quint32 tick);
    QString texte() const { return m_texte; }
    bool enAttente() const { return m_enAttente; }
    quint32 echeance() const { return m_dernier + kDelai; }

private:
    QString m_texte;
    quint32 m_dernier = 0;
    bool m_premiere = true;
    bool m_enAttente = false;
};

}  // namespace velt::saisie
