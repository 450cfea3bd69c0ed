#pragma once

#include "trame.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace velt::simulateur {

// One event of a script: at `instant` ms after the start, the controller
// (1-based index, or its address) sends a scenario of one line, or a free text.
//
//   # comment
//   0    1         2 TopCycle OF=1234 Qte=500 NbCycle=250 CadenceReel=60
//   1500 127.0.0.3 1 Rebut Quantite=3 Defaut=1 Cause=2
//   2000 1 CX 0 "OF123456"
//
// Field names may omit the scenario's prefix; text values may be quoted.
struct EvenementScript {
    qint64 instant = 0;
    int automate = 0;  // 1-based index, 0 when given by address
    QString adresse;
    int ligne = 0;
    bool texteLibre = false;
    plc::TUnScenario trame;  // everything but the message counter
};

struct ResultatScript {
    bool ok = false;
    int ligneErreur = 0;
    QString erreur;
    std::vector<EvenementScript> evenements;
};

ResultatScript AnalyseScript(const QByteArray& texte);

}  // namespace velt::simulateur
