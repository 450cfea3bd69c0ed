#pragma once

#include "saisie/etatgestion.h"

#include <QChar>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace velt::db {
class ErreurBase;
}

namespace velt::saisie {

// What an edit box holds when a key arrives: its text, the caret and the
// selection (start and length), as the key rules see them.
struct TexteSaisi {
    QString texte;
    int curseur = 0;
    int debutSelection = 0;
    int longueurSelection = 0;
};

// The key rules of the numeric boxes. `c` is the typed character (Backspace is
// '\b'); the result is the character to insert, or a null QChar when refused.
enum class TypeBoite { Reel, Entier, DBReel, DBEntier };
QChar FiltreTouche(TypeBoite type, const TexteSaisi& saisi, QChar c, QChar separateur);

// Reading a box: blanks (and non-breaking blanks) removed; what does not convert
// gives 0.
double LitReel(const QString& texte, QChar separateur);
qint64 LitEntier(const QString& texte);
// "#,##0.00"-style formats: grouping when the format has ",", as many decimals
// as zeros after the point.
QString FormateReel(double valeur, const QString& format, QChar separateur, QChar groupe);

// One line of a mandatory-field list: "NomControle" or "NomControle=message".
struct ChampObligatoire {
    QString nom;
    QString message;  // empty: the standard message
};
QVector<ChampObligatoire> LitChampsObligatoires(const QStringList& lignes);
QString MessageObligatoire(const ChampObligatoire& champ);

// The gauge: the colour of cell k of n on the ramp, and the cells to paint.
QColor CouleurRampe(const QColor& debut, const QColor& fin, int k, int n);
struct CellulesJauge {
    int nombre = 0;   // cells across
    int largeur = 0;  // width of one cell
    int peintes = 0;  // cells painted
    int ecart = 0;    // gap after each cell
};
CellulesJauge CalculeCellules(int largeur, int hauteur, int max, int position, bool carreau);
// Where cell k is painted: its left edge and its width, inside the 2-pixel
// frame. The gap after a cell is part of its step, so the last cell ends
// within the gauge.
QPair<int, int> PlaceCellule(const CellulesJauge& cellules, int k);

// The text of a database error as the bar shows it: the kind line, the
// database's message (or the duplicate-key text), the retry question. Field
// names found in the message are replaced by their titles when known.
QString LigneTypeErreur(TErreur type);
// Whether trying the same write again can succeed: not after a duplicate, a row
// still referenced, a value refused by its column (the user must change something).
bool RepriseUtile(const db::ErreurBase& erreur);
QString TexteErreurBase(const db::ErreurBase& erreur, const std::function<QString(const QString&)>& titreChamp);
QString MessageErreurGestion(TErreur type, const db::ErreurBase& erreur,
                             const std::function<QString(const QString&)>& titreChamp);

}  // namespace velt::saisie
