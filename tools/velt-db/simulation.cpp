/*
 * Turns the unfinished orders in the database into the text the controller simulator takes, one
 * entry for each line that has any. A single query does the selection and the sorting; the loop
 * then relies on that order to keep the first few orders of each line and to work out their cycle
 * times.
 */
#include "simulation.h"

#include "db/firebird.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace velt::outils {

QStringList OrdresSimulation(db::Connexion& connexion, int ordresParLigne)
{
    db::Transaction transaction(connexion, db::Transaction::Acces::Lecture);
    // The sort puts started orders (state 2 and above) ahead of planned ones, then goes by start
    // with undated ones last. Real cavities come from the line's follow-up of this order, else
    // from the tool, else 1.
    db::Requete r(transaction,
                  QStringLiteral("SELECT TRIM(A.AD_TERM), P.N_MACHINE, O.C_OF, TRIM(O.N_OF), O.C_ETAT_OF, "
                                 "COALESCE(S.NB_EMPR_REEL, T.NB_EMPR_REEL, 1), COALESCE(T.NB_EMPR, 1), "
                                 "COALESCE(AR.NB_PIECE_CARTON, 0), O.QTE_LANCEE - COALESCE(O.QTE_REEL, 0), "
                                 "COALESCE(O.CADENCE_GPAO, 0) "
                                 "FROM SP_POSTE P "
                                 "JOIN SP_AUTOMATE A ON A.C_AUTOMATE = P.C_AUTOMATE "
                                 "JOIN SP_OF O ON O.N_POSTE = P.N_POSTE AND O.C_ETAT_OF BETWEEN 1 AND 4 "
                                 "LEFT JOIN SP_ARTICLE AR ON AR.C_ARTICLE = O.C_ARTICLE "
                                 "LEFT JOIN SP_OUTIL T ON T.C_OUTIL = COALESCE(O.C_OUTIL, AR.C_OUTIL) "
                                 "LEFT JOIN SP_POSTE_SUIVI S ON S.N_POSTE = P.N_POSTE AND S.C_OF = O.C_OF "
                                 "WHERE P.N_MACHINE BETWEEN 1 AND 12 AND O.QTE_LANCEE > COALESCE(O.QTE_REEL, 0) "
                                 "ORDER BY A.C_AUTOMATE, P.N_MACHINE, IIF(O.C_ETAT_OF >= 2, 0, 1), "
                                 "O.DHD_OF NULLS LAST, O.C_OF"));
    r.execute();
    QStringList cles;
    QMap<QString, QStringList> ordres;
    while (r.suivant()) {
        const QString cle = QStringLiteral("%1/%2").arg(r.valeur(0).toString()).arg(r.valeur(1).toInt());
        QStringList& liste = ordres[cle];
        if (liste.isEmpty()) {
            cles << cle;
        }
        // Example: with states 3, 2, 1, 1 the second order is dropped, since one is already
        // running, and the two planned ones follow the first.
        const bool enCours = r.valeur(4).toInt() >= 2;
        // Only the first order can be the one the line is running.
        if (liste.size() >= ordresParLigne || (enCours && !liste.isEmpty())) {
            continue;
        }
        const int empreintesReelles = std::max(1, r.valeur(5).toInt());
        const int empreintesTheoriques = std::max(1, r.valeur(6).toInt());
        // At 1200 pieces an hour with 4 cavities the cycle is 3600000 * 4 / 1200 = 12000 ms. No
        // rate gives 0, and a very low one is capped at 864e5 ms, one day, which also keeps the
        // conversion to int in range.
        const double cadence = r.valeur(9).toDouble();
        // The order's rate counts the tool's every cavity: its cycle is the same
        // whatever cavities are blocked, which then make fewer pieces.
        const int cycleMs =
            cadence > 0 ? static_cast<int>(std::lround(std::min(3600000.0 * empreintesTheoriques / cadence, 864e5)))
                        : 0;
        liste << QStringLiteral("%1%2:%3:%4:%5:%6:%7")
                     .arg(enCours ? QStringLiteral("+") : QString())
                     .arg(r.valeur(2).toInt())
                     .arg(r.valeur(3).toString())
                     .arg(empreintesReelles)
                     .arg(std::max(0, r.valeur(7).toInt()))
                     .arg(r.valeur(8).toInt())
                     .arg(std::max(cycleMs, 0));
    }
    QStringList lignes;
    for (const QString& cle : cles) {
        lignes << cle + u'=' + ordres.value(cle).join(u',');
    }
    return lignes;
}

}  // namespace velt::outils
