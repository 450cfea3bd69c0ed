/*
 * Keeps the rights flags in a table by window name and turns them into what a window may do.
 * Loading replaces the table; a lookup fills a gap through the callback and normalises the flags;
 * applying them feeds the bar and the print buttons.
 */
#include "saisie/droits.h"

#include "db/firebird.h"
#include "saisie/gestion.h"

namespace velt::saisie {

int TDroitsFenetres::Normalise(int droits)
{
    // The remainder keeps the sign, so -1 stays -1 here and becomes 63 below. 96 becomes 32, then
    // 36 once Modifier is added.
    droits %= 64;
    if (droits < 0) {
        droits += 64;
    }
    if (aDroit(droits, Droit::ModifierSeul)) {
        droits |= static_cast<int>(Droit::Modifier);
    }
    return droits;
}

void TDroitsFenetres::ChargeDroits(db::Connexion& connexion, const RappelInconnue& rappel, const QString& requete)
{
    QList<QPair<QString, int>> lignes;
    db::Transaction transaction(connexion, db::Transaction::Acces::Lecture);
    db::Requete q(transaction, requete);
    q.execute();
    while (q.suivant()) {
        lignes.append({q.valeur(0).toString().trimmed(), q.valeur(1).toInt()});
    }
    transaction.valide();
    // The table is replaced after the whole read, so an exception on the way leaves the earlier
    // rights in place.
    ChargeDroits(lignes, rappel);
}

void TDroitsFenetres::ChargeDroits(const QList<QPair<QString, int>>& lignes, const RappelInconnue& rappel)
{
    m_droits.clear();
    m_rappel = rappel;
    for (const auto& [fenetre, droits] : lignes) {
        m_droits.insert(fenetre.toUpper(), droits);
    }
}

int TDroitsFenetres::DroitsFenetre(const QString& fenetre)
{
    // The table's keys are upper case, but the callback gets the name as it was given.
    const QString cle = fenetre.toUpper();
    auto it = m_droits.constFind(cle);
    if (it == m_droits.constEnd()) {
        // Unknown windows get what the data module decides, once.
        it = m_droits.insert(cle, m_rappel ? m_rappel(fenetre) : 0);
    }
    return Normalise(*it);
}

bool TDroitsFenetres::AppliqueDroits(const QString& fenetre, TDBGestion2* gestion,
                                     const std::function<void(bool)>& impression)
{
    const int droits = DroitsFenetre(fenetre);
    if (gestion != nullptr && gestion->Etat() != TTypeEtat::teModif && gestion->Etat() != TTypeEtat::teAjout) {
        gestion->setDroits(aDroit(droits, Droit::Ajouter), aDroit(droits, Droit::Modifier),
                           aDroit(droits, Droit::Supprimer));
    }
    if (impression) {
        impression(aDroit(droits, Droit::Imprimer));
    }
    return aDroit(droits, Droit::Ouvrir);
}

}  // namespace velt::saisie
