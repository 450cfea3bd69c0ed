#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace velt {

class GardeInstance;
class TFormDemarrage;
class TParametres;

// What differs between the three programs at start.
struct IdentiteProgramme {
    QString nomApplication;  // title and lock name: "Tremolan", "VELT-Serveur", "VELT-Interface"
    QString nomCle = QStringLiteral("VELTDemo");
    QString fichierReg;               // site file beside the executable
    bool amenerAuPremierPlan = true;  // a second start brings the first forward
    bool verifieSauvegarde = false;   // refuse to start while a backup runs
    QString programmeExclu;           // the program that may not run beside this one
    QString messageExclusion;
    QString parametreTransmis;  // switch whose value is handed to the running instance
    bool quitterSurDerniereFenetre = true;
    QStringList aide;  // extra lines for --help
};

// Handed to the program while it builds its main window.
struct ContexteDemarrage {
    TParametres& parametres;
    TFormDemarrage& fenetre;
    GardeInstance& garde;
    QStringList arguments;
};

// The main window the program built, and whether it is shown at once (the tracking
// server stays hidden unless asked).
struct FenetrePrincipale {
    std::unique_ptr<QWidget> fenetre;
    bool afficher = true;
};

using FabriqueFenetre = std::function<FenetrePrincipale(ContexteDemarrage&)>;

// The start-up order shared by the three programs: single instance, backup lock,
// exclusion between planning and tracking, settings, site files, start-up window,
// main window, event loop. Returns the process exit code.
int ExecuteProgramme(int argc, char** argv, const IdentiteProgramme& identite, const FabriqueFenetre& fabrique);

// Qt's own texts (Oui/Non, Annuler, the print dialog) in French like every text
// of ours; false when the translations are not installed (the texts stay English).
bool InstalleTraductionsQt();

// True (after showing the message when asked) while a database backup holds its lock.
bool SauvegardeEnCours(bool afficherMessage);

// The switches every program understands, for --help.
QString texteAide(const IdentiteProgramme& identite, const QString& executable);

}  // namespace velt
