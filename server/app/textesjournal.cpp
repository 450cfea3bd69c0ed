#include "textesjournal.h"

namespace velt::serveur {

QString TexteDuree(qint64 ms)
{
    if (ms == 0) {
        return QStringLiteral("durée<1ms)");
    }
    if (ms < 0) {
        return QStringLiteral(")");
    }
    QString chiffres = QString::number(ms);
    if (ms >= 1000 && chiffres.size() <= 8) {
        for (qsizetype i = chiffres.size() - 3; i > 0; i -= 3) {
            chiffres.insert(i, u' ');
        }
    }
    return QStringLiteral("durée=") + chiffres + QStringLiteral("ms)");
}

QString SuffixeResultat(int resultat, qint64 ms)
{
    if (resultat == 100000) {
        return QStringLiteral(" (exception, ") + TexteDuree(ms);
    }
    if (resultat < 0) {
        return QStringLiteral(" (erreur=%1, ").arg(resultat) + TexteDuree(ms);
    }
    return QStringLiteral(" (ok=%1, ").arg(resultat) + TexteDuree(ms);
}

QString PrefixeScenario(int numero, const QString& nomScenario, int ligne, int poste, const QString& nomPoste,
                        quint32 numeroOF, int msg, int secondes)
{
    QString texte = QStringLiteral("scénario ") + nomScenario;
    if (numero > 1) {
        texte += QStringLiteral(" : ligne=%1(%2=%3), of=%4, msg=%5").arg(ligne).arg(poste).arg(nomPoste).arg(numeroOF).arg(msg);
    }
    if (secondes != 0) {
        texte += QStringLiteral(" (rq : tps écoulés = %1s)").arg(secondes);
    }
    return texte;
}

QString ChampsScenario(const plc::TUnScenario& s, const std::function<QString(int)>& libelleEtat, int cartonInitial)
{
    switch (s.Scenario()) {
    case 2:
        return QStringLiteral(", qte=%1, cycle=%2, carton=%3")
            .arg(s.ChangementOF_QteReel())
            .arg(s.ChangementOF_NbCycle())
            .arg(s.ChangementOF_NbCartonReel());
    case 3: {
        QString t = QStringLiteral(", qté=%1, nbcycle=%2, cadence=%3")
                        .arg(s.TopCycle_Qte())
                        .arg(s.TopCycle_NbCycle())
                        .arg(s.TopCycle_CadenceReel());
        if (s.taille() >= 23) {
            t += QStringLiteral(", coeff cadence=%1").arg(s.TopCycle_CoeffCadence());
        }
        return t;
    }
    case 4:
        return QStringLiteral(", état=%1(%2)").arg(libelleEtat(s.EvtPoste_Evt())).arg(s.EvtPoste_Evt());
    case 5:
        return QStringLiteral(", état=%1(%2)").arg(libelleEtat(s.CauseIncident_Incident())).arg(s.CauseIncident_Incident());
    case 6:
        if (s.Rebut_Defaut() == 99) {
            return QStringLiteral(", qte=%1, def=manuel, cause=manuel (appel supervision)").arg(s.Rebut_Quantite());
        }
        return QStringLiteral(", qte=%1, def=%2, cause=%3").arg(s.Rebut_Quantite()).arg(s.Rebut_Defaut()).arg(s.Rebut_Cause());
    case 7: return QStringLiteral(", nb empr=%1").arg(s.NbEmpreinte_NbEmpr());
    case 8: return QStringLiteral(", evt=%1, matr=%2").arg(s.EvtPerso_Evt()).arg(s.EvtPerso_Matricule());
    case 9: return QStringLiteral(", ctrl=%1").arg(s.DebutControle_CodeCtrl());
    case 10: return QStringLiteral(", ctrl=%1, matr=%2").arg(s.FinControle_CodeCtrl()).arg(s.FinControle_Matricule());
    case 11: return QStringLiteral(", suit=%1").arg(s.OFSuivant_OFASuivre());
    case 12: return QStringLiteral(", nb carton total=%1").arg(s.Carton_NbCartonTotal());
    case 13:
        return QStringLiteral(", nb personne=%1/%2").arg(s.NbPersonne_NbPersonneNum()).arg(s.NbPersonne_NbPersonneDen());
    case 14: return QStringLiteral(", qté=%1, nbcycle=%2").arg(s.FinProduction_Qte()).arg(s.FinProduction_NbCycle());
    case 19: return QStringLiteral(", barquette=%1").arg(s.Barquette_NbBarquette());
    case 20: return QStringLiteral(", cause=%1, qté=%2").arg(s.CauseRebut_Cause()).arg(s.CauseRebut_Quantite());
    case 21: return QStringLiteral(", autocontrole=%1").arg(s.Autocontrole_Actif() != 0 ? "true" : "false");
    case 22: return QStringLiteral(", premier=%1, dernier=%2").arg(s.Litige_PremierCarton()).arg(s.Litige_DernierCarton());
    case 24: return QStringLiteral(", moule=%1").arg(s.ChangementMoule_Moule());
    case 28: {
        QString t = QStringLiteral(", code barre=\"%1\", numéro ordre=%2").arg(s.DebutOF_CodeOFCodeBarre()).arg(s.DebutOF_NumeroOrdre());
        if (cartonInitial >= 0) {
            t += QStringLiteral(", init carton=%1").arg(cartonInitial);
        }
        return t;
    }
    case 29:
        return QStringLiteral(", qte=%1, cycle=%2, carton=%3, numéro ordre=%4, type fin=%5")
            .arg(s.FinOF_QteReel())
            .arg(s.FinOF_NbCycle())
            .arg(s.FinOF_NbCartonReel())
            .arg(s.FinOF_NumeroOrdre())
            .arg(s.FinOF_TypeFinOF());
    default:
        return {};
    }
}

}  // namespace velt::serveur
