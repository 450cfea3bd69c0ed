/*
 * Joins the scenario supervision and the terminals' link by registering itself on the one and
 * filling in the callbacks of the other. A changed line then goes through envoieLigne to the
 * sessions, while the lambdas answer a session's requests from the supervision's data. Three of
 * the four lambdas keep this, so no callback may run once the object is gone.
 */
#include "raccord.h"

#include "dbsupervision.h"

namespace velt::liaison {

RaccordInterface::RaccordInterface(scenarios::TDBSupervision2& supervision, TCustomLiaisonInterface& liaison)
    : m_supervision(supervision), m_liaison(liaison)
{
    supervision.setLienTerminaux(this);
    liaison.NbLignesSuivies = [this] {
        int n = 0;
        for (int i = 0; i < m_supervision.NbAutomate(); ++i) {
            n += m_supervision.automateDb(i)->NbLigneAutomate();
        }
        return n;
    };
    liaison.OnProcessCommandeAutre = [this](TUneInterface& session, const QByteArray& nom, const QByteArray& charge) {
        return m_supervision.CommandeInterface(
            nom, charge, [&session](const QByteArray& n, const QByteArray& v) { session.envoieTexte(n, v); });
    };
    liaison.OnProcessCommandeInitPostes = [this](TUneInterface& session) {
        for (int i = 0; i < m_supervision.NbAutomate(); ++i) {
            for (const auto& ligne : m_supervision.automateDb(i)->lignes) {
                session.envoieLigne(*ligne);
            }
        }
    };
    liaison.OnPosteAffiche = [](TUneInterface& session, const scenarios::TInfoLigne& ligne) {
        if (ligne.NPoste < 0) {
            return false;
        }
        // A session at -1 accepts lines of all workshops; one at 2 accepts workshop 2, then KTR
        // lines whose groups contain 2.
        if (session.Atelier == -1 || ligne.Atelier == session.Atelier) {
            return true;
        }
        const auto* ktr = dynamic_cast<const scenarios::TInfoLigneKTR*>(&ligne);
        return ktr != nullptr && ktr->Groupes.contains(session.Atelier);
    };
}

}  // namespace velt::liaison
