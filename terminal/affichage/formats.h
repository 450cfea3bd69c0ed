#pragma once

#include "core/dates.h"

#include <QRect>
#include <QString>
#include <QVector>

namespace velt::scenarios {
class TInfoLigne;
}
namespace velt::liaison {
struct Constantes;
}

namespace velt::terminal {

// The terminal's number and time formats.
QString FormatQuantite(double valeur);        // "?" when negative, "12 345"
QString FormatQuantiteSignee(double valeur);  // "-12"
// Rates travel in pieces per hour: "1 440"; "?" when unknown (negative).
QString FormatCadenceHeure(double piecesParHeure);
// The same rate in pieces per minute, one decimal: "24,0".
QString FormatCadenceMinute(double piecesParHeure);
QString FormatPourcentage(double valeur, int decimales);
QString FormatHeuresMinutes(double jours);  // "26 h 05 mn"
QString FormatJoursHeure(double jours);     // "2 jours 12:00:00", "fin", "?"
QString FormatDate(TDateTime valeur);       // "?" negative, "fin" for 0

// What a machine row shows, computed from the line record.
struct TexteLigne {
    QString poste, of, cadenceTheo, etat, qteLancee, qteBonne, qteRestante, cartonProduit, cartonRestant, tauxRebut,
        dernierEvt, tempsEcoule, tpsRestant;
    bool timeOut = false;
    int couleurEtat = 0;
};
TexteLigne TexteLigneMachine(const scenarios::TInfoLigne& ligne, const QString& libelleEtat, int couleurEtat,
                             TDateTime maintenant, TDateTime dernierEvt);
// Cartons still to make: ceiling of (launched + manual scrap - good) / pieces per carton.
int CartonsRestants(const scenarios::TInfoLigne& ligne);
// Cartons made, as the database counts them: full and started ones.
int CartonsProduits(const scenarios::TInfoLigne& ligne);

// The OF information window's rate colour (0x00BBGGRR), which compares cycle
// times, and times in days (remaining pieces / pieces per hour).
qint32 CouleurCadenceReelle(const scenarios::TInfoLigne& ligne, const liaison::Constantes& c);
double TempsProductionRestant(const scenarios::TInfoLigne& ligne);
double TempsProductionTotal(const scenarios::TInfoLigne& ligne);

// Where the workshop choice puts its n buttons (80 px high) in a panel.
QVector<QRect> DispositionChoixAtelier(int n, int largeurPanneau, int hauteurPanneau, int largeurBouton);

// A row's top and height: b is the row's position (heading = 1), e the pitch.
double PasLignes(int nbLignes, int hauteurClient);
QRect GeometrieLigne(int position, double pas, int largeur);

}  // namespace velt::terminal
