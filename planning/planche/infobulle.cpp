/*
 * Builds the text of the bubble shown for one order, as a caption, a list of lines or rich text.
 * html() puts titre() above the result of lignes(), which does the gathering: first what a plain
 * TUnOF can give, then what needs a TUnOfKTR. The static helpers format durations and dates and
 * cut long texts. Nothing is kept between calls but the two public switches, which drop the
 * quantities or the dates.
 */
#include "infobulle.h"

#include "core/dates.h"
#include "planningktr.h"

#include <QDateTime>

#include <cmath>

namespace velt::planning {

namespace {

QString Texte(const std::string& s) { return QString::fromStdString(s).trimmed(); }

// The position in the table is the value of TypeOF, so 2 prints "Reprise". The bound of 6 tested
// in lignes() is the length of this table: change both together.
const char* const kTypesOF[] = {"OF standard", "Test", "Reprise", "Litige", "Retour client", "Essai"};

}  // namespace

// Works in whole minutes, 1440 to a day, so rounding cannot yield 60 minutes beside an hour. 125
// minutes give "2 h 05 mn", 120 give "2 h", and zero or a negative duration gives "0 mn". Minutes
// are padded to two digits when hours stand before them.
QString TInfoBulle::TexteDuree(Duree jours)
{
    const auto minutes = static_cast<long long>(std::llround(std::max(0.0, jours) * 1440));
    const long long heures = minutes / 60;
    const long long reste = minutes % 60;
    QString texte;
    if (heures != 0) {
        texte = QStringLiteral("%1 h ").arg(heures);
    }
    if (reste != 0 || heures == 0) {
        texte += (heures != 0 && reste < 10 ? QStringLiteral("0%1 mn") : QStringLiteral("%1 mn")).arg(reste);
    }
    return texte.trimmed();
}

QString TInfoBulle::TexteDate(Instant t)
{
    if (t <= 0 || t >= kPasDeLimite) {
        return {};
    }
    return depuisDateTime(t).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString TInfoBulle::Coupe(const QString& texte)
{
    // The dots come on top of the 60 characters kept, so a cut text is 63 long.
    return texte.size() > 60 ? texte.left(60) + QStringLiteral("...") : texte;
}

QString TInfoBulle::titre(const TUnOF& of) const { return QStringLiteral("Code OF : %1").arg(of.CleOF); }

QStringList TInfoBulle::lignes(const TPlanning& planning, const TUnOF& of) const
{
    const auto* ktr = dynamic_cast<const TUnOfKTR*>(&of);
    auto& o = const_cast<TUnOF&>(of);
    QStringList l;
    const auto ajoute = [&l](const QString& libelle, const QString& valeur) {
        // The cut applies to label and value together. Lines added with l.append() directly skip
        // it.
        l.append(Coupe(libelle + QStringLiteral(" : ") + valeur));
    };
    ajoute(QStringLiteral("Numéro OF"), Texte(of.NumeroOF));
    ajoute(QStringLiteral("ID.Produit"), Texte(of.IDProduit));
    ajoute(QStringLiteral("Réf. produit"), Texte(of.RefProduit));
    if (!of.LibClient.empty()) {
        ajoute(QStringLiteral("Client"), Texte(of.LibClient));
    }
    if (InfoBulleQte) {
        ajoute(QStringLiteral("Qté lancée"), QString::number(std::llround(o.Quantite())));
        ajoute(QStringLiteral("Qté produite"), QString::number(std::llround(of.QtRealise)));
    }
    // An order without a line code above 0, or whose line the planning does not find, reads "non
    // planifié" and also loses its dates and remaining time below.
    const TUneLigne* ligne = of.CodeLigne > 0 ? planning.Ligne(of.CodeLigne) : nullptr;
    ajoute(QStringLiteral("Ligne"),
           ligne != nullptr ? QString::fromStdString(ligne->NomLigne) : QStringLiteral("non planifié"));
    if (of.etat() >= 2) {
        ajoute(QStringLiteral("Etat"), QString::fromUtf8(TexteEtat(of.EtatOF)));
    }
    if (InfoBulleDatePlanif && ligne != nullptr) {
        // A date is real once the order reached the state that fixes it.
        const auto date = [&](const char* quoi, const char* partie, Instant t, int etatReel) {
            ajoute(QStringLiteral("%1 %2 %3")
                       .arg(QString::fromUtf8(quoi),
                            of.etat() >= etatReel ? QStringLiteral("réel") : QStringLiteral("théorique"),
                            QString::fromUtf8(partie)),
                   TexteDate(t));
        };
        // The last argument is the state from which the date counts as real. An order in state 3
        // shows both starts as "réel" and both ends as "théorique".
        date("Début", "OF", of.DebutOF(), 2);
        date("Début", "prod", of.DebutProduction(), 3);
        date("Fin", "prod", of.FinProduction(), 4);
        date("Fin", "OF", of.FinOF(), 5);
        ajoute(QStringLiteral("Durée prod"), TexteDuree(of.DureeProduction()));
    }
    ajoute(QStringLiteral("Verrouille"), of.Verrouille() ? QStringLiteral("oui") : QStringLiteral("non"));
    if (ktr == nullptr) {
        return l;
    }
    if (ligne != nullptr) {
        // More made than ordered counts as nothing left: 100 ordered and 120 made ask for the
        // duration of 0, not of -20.
        const Duree reste = planning.DureeProduction(*ligne, of, std::max(0.0, o.Quantite() - of.QtRealise));
        l.append(QStringLiteral("Tps prod restant : ") + TexteDuree(reste));
    }
    // A coefficient of 1.05 prints as "105.00 %". The last percent sign has no digit after it, so
    // arg() leaves it in place.
    l.append(QStringLiteral("Coefficient cadence : %1 %").arg(ktr->CoeffCadence * 100, 0, 'f', 2));
    if (ktr->TypeOF < 6) {
        l.append(QStringLiteral("Type d'OF : ") + QString::fromUtf8(kTypesOF[ktr->TypeOF]));
    }
    if (!ktr->LibGroupe.empty()) {
        ajoute(QStringLiteral("Groupe"), Texte(ktr->LibGroupe));
    }
    if (!TexteDate(of.DateAuPlusTard).isEmpty()) {
        ajoute(QStringLiteral("Echéance"), TexteDate(of.DateAuPlusTard));
    }
    if (ktr->NbPersonneTheo > 0) {
        l.append(QStringLiteral("Nb personne : ") + QString::number(ktr->NbPersonneTheo));
    }
    if (ktr->CleOFPere != 0) {
        // When the key finds no order in the list, the key itself is printed in place of the
        // number.
        const TUnOF* pere = const_cast<TPlanning&>(planning).Liste.ParCle(ktr->CleOFPere);
        ajoute(QStringLiteral("OF précédent"),
               pere != nullptr ? Texte(pere->NumeroOF) : QString::number(ktr->CleOFPere));
    }
    if (auto* p = dynamic_cast<const TPlanningKTR*>(&planning); p != nullptr && of.CodeLigne > 0) {
        const auto [avant, apres] = const_cast<TPlanningKTR*>(p)->PrecedentSuivant(*const_cast<TUnOfKTR*>(ktr));
        // One neighbour is enough for this part: with only a following order the line reads "this
        // -> next", with both "previous -> this -> next".
        if (avant != nullptr || apres != nullptr) {
            l.append(QStringLiteral("---"));
            l.append(QStringLiteral("Liaison père/fils"));
            l.append(Coupe((avant != nullptr ? Texte(avant->NumeroOF) + QStringLiteral(" -> ") : QString()) +
                           Texte(of.NumeroOF) +
                           (apres != nullptr ? QStringLiteral(" -> ") + Texte(apres->NumeroOF) : QString())));
        }
    }
    if (!ktr->Observation.empty()) {
        l.append(QStringLiteral("---"));
        ajoute(QStringLiteral("Observation"), Texte(ktr->Observation));
    }
    return l;
}

QString TInfoBulle::html(const TPlanning& planning, const TUnOF& of) const
{
    QString texte = QStringLiteral("<b>") + titre(of).toHtmlEscaped() + QStringLiteral("</b>");
    for (const QString& l : lignes(planning, of)) {
        // The separator is matched as a whole line. The other lines carry a label or an arrow, so
        // no order's data can pass for one, and they are escaped so that "<" in a remark shows as
        // typed.
        texte += l == QLatin1String("---") ? QStringLiteral("<hr>") : QStringLiteral("<br>") + l.toHtmlEscaped();
    }
    return texte;
}

}  // namespace velt::planning
