#pragma once

// What an operator may declare at the terminal and how it is written into the
// scenario block sent to the server. No widgets: the dialogs only gather input
// and show these texts.

#include "core/dates.h"
#include "enregistrements.h"
#include "trame.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velt::scenarios {
class TInfoLigne;
}

namespace velt::terminal {

// The scenario numbers of the declarations.
namespace declaration {
constexpr int EtatMachine = 4;
constexpr int Rebut = 6;
constexpr int Quantite = 12;
constexpr int Personnes = 13;
constexpr int DebutOF = 28;
constexpr int FinOF = 29;
// The OF state asked for when an OF starts.
constexpr int EnPreparation = 3000;
constexpr int EnProduction = 4000;
constexpr int SansPrecision = 4001;
}  // namespace declaration

// The declaration date check; an empty text means the date may be sent.
QString VerifieDateDeclaration(const QDateTime& choisie, const QDateTime& maintenant, TDateTime dernierEvt);
// "(au plus tot : 03/12/2026 20:17)", empty when the line's last event is unknown.
QString TexteAuPlusTot(TDateTime dernierEvt);

// States an operator may move the line to, from its state and its OF's state.
bool EtatPermis(int code, int etatPoste, int etatOF);
QList<int> EtatsPermis(const QList<int>& codes, int etatPoste, int etatOF);

// The OF modification window's buttons.
struct BoutonsModif {
    bool finOF = false, debutOF = false, production = false, rebut = false, personnes = false, etat = true;
    bool operator==(const BoutonsModif&) const = default;
};
BoutonsModif BoutonsPermis(const scenarios::TInfoLigne& ligne);

// Operator input: whole numbers (spaces as thousands separators allowed), and
// decimals with a comma or a point. Nothing when the text is not such a number.
std::optional<qint64> LitEntier(const QString& texte);
std::optional<double> LitDecimal(const QString& texte);

// The largest total a line record holds.
constexpr qint64 kTotalMax = 2147483647;

// Checks of the quantity and scrap declarations, in the order they are made.
enum class ControleAjout { Ok, TotalNegatif, AjoutNul, TropGrand, Suppression };
ControleAjout ControleTotal(qint64 ajout, qint64 total);

// People: divisor 1 and the count, or divisor 10 and tenths (one byte each).
struct CodePersonnes {
    quint8 diviseur = 1;
    quint8 valeur = 0;
    bool operator==(const CodePersonnes&) const = default;
};
// Nothing when the count does not fit the byte (above 255, or above 25.5 with a fraction).
std::optional<CodePersonnes> CodeNombrePersonnes(double nombre);

// An article whose reference starts with "0" is counted in pieces, any other in kilograms.
bool ArticleEnPieces(const QString& refArticle);

// The line summary shown in the dialogs.
struct TexteInfoMachine {
    QString poste, etat, of, article, libelleQuantite, quantite, cartonsFaits, piecesCarton, cartonsAFaire, rebut,
        reste;
    bool pieces = true;
};
TexteInfoMachine TexteInfo(const scenarios::TInfoLigne& ligne, const QString& libelleEtat);

// Cartons for a number of pieces: "?" when the pieces per carton are unknown.
QString TexteCartons(qint64 pieces, int piecesParCarton);

// One entry of the start-of-OF list.
QString TexteOFSuivant(const QString& of, const QString& refArticle, qint64 qteLancee);

// The declarations written into the terminal's scenario object: the header
// and the date stay, the declaration's own fields are written afresh. `date` is
// in days, 0 for "now".
void PrepareEtatMachine(plc::TUnScenario& s, int etat, TDateTime date);
void PrepareRebut(plc::TUnScenario& s, quint32 total, TDateTime date);
void PrepareQuantite(plc::TUnScenario& s, quint32 total, quint32 base, TDateTime date);
void PreparePersonnes(plc::TUnScenario& s, CodePersonnes personnes);
void PrepareDebutOF(plc::TUnScenario& s, const QString& numeroOF, int operation, int etatOF, TDateTime date);
// The code a start sends for a part of a split order, which shares its order's
// number: "#" and its key.
QString CodeDebutPartie(int cleOF);
void PrepareFinOF(plc::TUnScenario& s, TDateTime date);
// The message for the server: the station, the block with the station at 4 and
// the line's OF at 8, and the flag byte.
liaison::ScenarioManuel MessageDeclaration(plc::TUnScenario& s, int poste, int codeOF);

}  // namespace velt::terminal
