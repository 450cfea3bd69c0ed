#pragma once

#include "trame.h"

#include <QString>

#include <functional>

namespace velt::serveur {

// The longest duration formatted so far (the console and the status pages show it).
qint64 DureeMaxObservee();
// A byte count in kilobytes: "1 234ko".
QString TexteKo(qint64 valeur);
// "durée=12 345ms)", "durée<1ms)", ")" for a negative count.
QString TexteDuree(qint64 millisecondes);
// The text of a failure, whatever its kind (database, link, other).
QString TexteErreur(const std::exception& e);
// " (ok=0, durée<1ms)", " (erreur=-1019, ...", " (exception, ..."
QString SuffixeResultat(int resultat, qint64 millisecondes);
// "scénario TopCycle : ligne=2(102=Presse 250 T n°2), of=1, msg=17" (+ the seconds waited).
QString PrefixeScenario(int numero, const QString& nomScenario, int ligne, int poste, const QString& nomPoste,
                        quint32 numeroOF, int msg, int secondes);
// " (OF1=quantité,cadence,OF2=empr)" from the flags of a changed order; empty without flags.
QString TexteModificationOF(int drapeaux);
// The fields of a scenario the journal shows after its prefix; a scenario
// journaled on two lines has its two texts separated by a line feed.
QString ChampsScenario(const plc::TUnScenario& s, const std::function<QString(int)>& libelleEtat, int cartonInitial);

}  // namespace velt::serveur
