// Declarations made at the terminals, turned into registers and scenarios.
#include "declarations.h"
#include "registres.h"

#include "commandes.h"
#include "core/win1252.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "dbsupervision.h"

#include <QElapsedTimer>
#include <QtEndian>

namespace velt::scenarios {

namespace {

// The payload with the line number in place of the station, for the events.
QByteArray avecLigne(QByteArray charge, int taille, int ligne)
{
    // The payload is a by-value copy, so the caller's bytes keep the station number after the
    // first four are overwritten here.
    charge = declaration::aTaille(charge, taille);
    octets::ecrit<qint32>(charge, 0, ligne);
    return charge;
}

// What the database holds of an order for the checks of a declaration.
struct EtatOF {
    // Tells an order that is absent from one whose figures are all zero: the other fields have the
    // same defaults in both cases.
    bool trouve = false;
    int poste = 0;
    qint64 quantite = 0;
    qint64 lancee = 0;
    qint64 cartons = 0;
    qint64 rebut = 0;
    qint64 rebutManuel = 0;
    int empreintes = 0;  // the tool's, 0 when unknown
};

// Reads one order in its own read transaction, so the figures are the committed ones. An order
// that does not exist comes back with the defaults: trouve false, station 0, every total 0.
EtatOF etatOF(db::Connexion& connexion, int of)
{
    EtatOF e;
    db::Transaction t(connexion, db::Transaction::Acces::Lecture);
    // The LEFT JOIN keeps an order whose tool has no row in SP_OUTIL; its cavity count then
    // becomes 0, which the cavity check takes as unknown. A null station becomes 0 in the same
    // way.
    db::Requete r(t, QStringLiteral("SELECT COALESCE(O.N_POSTE, 0), O.QTE_REEL, O.QTE_LANCEE, O.NB_CARTON_REEL, "
                                    "O.REBUT_REEL, O.REBUT_MANUEL, COALESCE(U.NB_EMPR, 0) FROM SP_OF O "
                                    "LEFT JOIN SP_OUTIL U ON U.C_OUTIL = O.C_OUTIL WHERE O.C_OF = :C_OF"));
    r.parametre(QStringLiteral("C_OF"), of);
    r.execute();
    if (r.suivant()) {
        // Filled by position: the values must follow both the column order of the SELECT and the
        // declaration order of the fields in EtatOF. A column added in the middle of one has to be
        // added at the same place in the other.
        e = {true,
             r.valeur(0).toInt(),
             r.valeur(1).toLongLong(),
             r.valeur(2).toLongLong(),
             r.valeur(3).toLongLong(),
             r.valeur(4).toLongLong(),
             r.valeur(5).toLongLong(),
             r.valeur(6).toInt()};
    }
    r.libere();
    t.valide();
    return e;
}

// Whether an order is one the line may start next.
bool ofSuivant(db::Connexion& connexion, int poste, int of)
{
    // The station goes in as the procedure's parameter and the order filters what it returns, so
    // the list of startable orders stays decided by the database.
    db::Transaction t(connexion, db::Transaction::Acces::Lecture);
    db::Requete r(t, QStringLiteral("SELECT COUNT(*) FROM SP_LISTE_OF_SUIVANT(:P) WHERE IOF = :O"));
    r.parametre(QStringLiteral("P"), poste);
    r.parametre(QStringLiteral("O"), of);
    r.execute();
    // COUNT(*) gives a row even when nothing matches, so the answer lies in the value and not in
    // the presence of a row.
    const bool oui = r.suivant() && r.valeur(0).toInt() > 0;
    r.libere();
    t.valide();
    return oui;
}

}  // namespace

// Called from declareChangementOF before the request reaches a real controller. It does nothing
// without a connection, and a database error is swallowed so that the proposal itself still goes
// out.
void TDBSupervision2::retientProposition(int poste, int of)
{
    if (m_connexion == nullptr) {
        return;
    }
    // The controller will name the order it starts by its number only, which the
    // parts of a split order share: the line keeps which one it was offered.
    try {
        db::Transaction t(*m_connexion);
        // MATCHING on the station makes a new proposal replace the earlier one instead of adding a
        // row beside it.
        db::Requete r(t, QStringLiteral("UPDATE OR INSERT INTO SP_POSTE_SUIVI (N_POSTE, C_OF_PROPOSE) "
                                        "VALUES (:P, :O) MATCHING (N_POSTE)"));
        r.parametre(QStringLiteral("P"), poste);
        // Zero or less is stored as NULL, which clears what the line had been offered.
        r.parametre(QStringLiteral("O"), of > 0 ? QVariant(of) : QVariant());
        r.execute();
        r.libere();
        t.valide();
    } catch (const db::ErreurBase&) {
        // Without it the controller's start still takes the first order of that number.
    }
}

namespace {

QString autreLigne(int of, const TInfoLigne& ligne)
{
    return QStringLiteral("l'OF %1 n'est pas celui du poste %2").arg(of).arg(ligne.NPoste);
}

// A quantity within what a line can make of this order, either way.
bool hors(qint64 valeur, const EtatOF& o, int marge)
{
    // The bounds are inclusive and the same on both sides: with 500 pieces launched and a margin
    // of 100000, values from -100500 to 100500 pass and 100501 does not. The sum is done in 64
    // bits.
    return valeur > o.lancee + marge || valeur < -(o.lancee + marge);
}

// Pieces and cartons of a team, or of the order: on an order of the line, within bounds.
QString refusQuantites(db::Connexion& connexion, bool equipe, const QByteArray& charge, const TInfoLigne& ligne,
                       int marge)
{
    // A negative order code on the line counts as no order.
    const int courant = std::max(0, ligne.CodeOF);
    // The two commands have different payload layouts, so the flag chooses which one the order
    // number is read from.
    const int of = equipe ? TModifEquipeManuel::lit(charge).CodeOF : TModifQuantite::lit(charge).CodeOF;
    const EtatOF o = etatOF(connexion, of);
    // A team's past production may be corrected on an order the line has finished since.
    if (!o.trouve || (of != courant && o.poste != ligne.NPoste)) {
        // The order must exist in the database, even when it is the line's current one. For
        // station 12 running order 700, order 650 passes if the database places it on station 12
        // and is refused if it is on station 15.
        return autreLigne(of, ligne);
    }
    // A team's figures may not be negative, and they are bounded without being added to the
    // order's totals. The other command carries signed amounts, hence its separate checks below.
    if (equipe) {
        const TModifEquipeManuel m = TModifEquipeManuel::lit(charge);
        if (m.Quantite < 0 || m.Cartons < 0 || m.Rebut < 0 || hors(m.Quantite, o, marge) || hors(m.Cartons, o, marge) ||
            hors(m.Rebut, o, marge)) {
            return QStringLiteral("quantités hors limites (%1 pièces, %2 cartons, %3 rebuts)")
                .arg(m.Quantite)
                .arg(m.Cartons)
                .arg(m.Rebut);
        }
        return {};
    }
    const TModifQuantite m = TModifQuantite::lit(charge);
    if (hors(m.Pieces, o, marge) || hors(m.Cartons, o, marge) || hors(m.CartonsInterm, o, marge)) {
        return QStringLiteral("quantités hors limites (%1 pièces, %2 cartons)").arg(m.Pieces).arg(m.Cartons);
    }
    // The amounts are added to what is recorded: with 120 pieces in the database, -120 is accepted
    // because it leaves 0, while -130 would leave -10 and is refused.
    if (o.quantite + m.Pieces < 0 || o.cartons + m.Cartons < 0) {
        return QStringLiteral("le total de l'OF deviendrait négatif (%1 pièces, %2 cartons en base)")
            .arg(o.quantite)
            .arg(o.cartons);
    }
    return {};
}

// Scrap on the line's order, never taking its totals below zero.
QString refusRebut(db::Connexion& connexion, const QByteArray& charge, const TInfoLigne& ligne, int marge)
{
    const TModifRebut m = TModifRebut::lit(charge);
    const int courant = std::max(0, ligne.CodeOF);
    // Scrap is recorded on the order in progress, so without one the declaration is refused before
    // the database is read.
    if (courant == 0) {
        return QStringLiteral("aucun OF en cours sur le poste %1").arg(ligne.NPoste);
    }
    const EtatOF o = etatOF(connexion, courant);
    if (hors(m.Quantite, o, marge)) {
        return QStringLiteral("rebut hors limites (%1)").arg(m.Quantite);
    }
    // Both totals must stay at zero or above. With 8 scrapped in all, 3 of them in the manual
    // total, taking back 5 is refused: the overall total would be 3 but the manual one -2.
    if (o.rebut + m.Quantite < 0 || o.rebutManuel + m.Quantite < 0) {
        return QStringLiteral("le rebut de l'OF deviendrait négatif (%1 en base)").arg(o.rebut);
    }
    return {};
}

}  // namespace

// Each command name has its own check, and an empty text means accepted. The checks read the
// payload, the line and the database but write nothing, so they can run ahead of the handler.
QString TDBSupervision2::refusDeclaration(const QByteArray& nom, const QByteArray& charge, const TInfoLigne& ligne)
{
    // Every check that needs the order's figures reads them from the database; without a
    // connection no refusal is given.
    if (m_connexion == nullptr) {
        return {};
    }
    const int courant = std::max(0, ligne.CodeOF);
    if (nom == "MODIF_QUANTITE" || nom == "MODIF_EQUIPE_MANUEL") {
        return refusQuantites(*m_connexion, nom == "MODIF_EQUIPE_MANUEL", charge, ligne, MargeDeclaration);
    }
    if (nom == "MODIF_REBUT") {
        return refusRebut(*m_connexion, charge, ligne, MargeDeclaration);
    }
    if (nom == "MODIF_EMPREINTE") {
        const TModifEmpreinte m = TModifEmpreinte::lit(charge);
        // With no order in progress the default state is used without a query; its cavity count of
        // 0 leads to the general limit on the next line.
        const EtatOF o = courant > 0 ? etatOF(*m_connexion, courant) : EtatOF{};
        // A tool with 8 cavities allows 1 to 8; when the tool's count is unknown the limit is
        // EmpreintesMax, 255 unless configured otherwise.
        const int maximum = o.empreintes > 0 ? o.empreintes : EmpreintesMax;
        if (m.NbEmpreinte < 1 || m.NbEmpreinte > maximum) {
            return QStringLiteral("nombre d'empreintes hors limites (%1, de 1 à %2)").arg(m.NbEmpreinte).arg(maximum);
        }
        return {};
    }
    // The line's order as this server knows it, or one the database places on the line.
    const auto duPoste = [this, courant, &ligne](int of) {
        // The comparison with the current order comes first and spares a query in the common case.
        // An order the database does not know has station 0 here.
        return of == courant || etatOF(*m_connexion, of).poste == ligne.NPoste;
    };
    if (nom == "MODIF_ETAT_POSTE") {
        const TModifEtatPoste m = TModifEtatPoste::lit(charge);
        // Order 0 means a state declared without an order, so there is nothing to match against
        // the line.
        if (m.CodeOF != 0 && !duPoste(m.CodeOF)) {
            return autreLigne(m.CodeOF, ligne);
        }
        return {};
    }
    if (nom == "MODIF_CHANGEMENT_OF") {
        const TModifChangementOF m = TModifChangementOF::lit(charge);
        // Wider than the state check: an order not yet on the line is also accepted when it is
        // among those the line may start next. That query runs last, once the other tests have
        // failed.
        if (m.CodeOF != 0 && !duPoste(m.CodeOF) && !ofSuivant(*m_connexion, ligne.NPoste, m.CodeOF)) {
            return autreLigne(m.CodeOF, ligne);
        }
        return {};
    }
    // Names without a check of their own end here and are not refused.
    return {};
}

// Returns the first controller, in list order, that has the station, and sets the line with it:
// both are found or both are null, so callers test the controller alone. The pointers are borrowed
// from the controller list, which owns the objects.
TDBAutomate* TDBSupervision2::automateDuPoste(int poste, TInfoLigne*& ligne) const
{
    for (int i = 0; i < NbAutomate(); ++i) {
        if (TInfoLigne* l = automateDb(i)->lignePoste(poste)) {
            ligne = l;
            return automateDb(i);
        }
    }
    ligne = nullptr;
    return nullptr;
}

// Fills the shared m_scenario that the handlers read. It erases the previous content first, so
// fields specific to a scenario must be set after this call, and the whole must be done again
// before a second scenario.
void TDBSupervision2::prepareDeclaration(int scenario, const TInfoLigne& ligne, quint32 numeroOF)
{
    m_scenario.efface();
    m_scenario.setScenario(static_cast<plc::Mot>(scenario));
    // The frame carries the controller's own line number, not the plant-wide station number.
    m_scenario.setLigne(static_cast<plc::Mot>(ligne.PosteAutomate));
    m_scenario.setMsg(0);
    m_scenario.setNumeroOF(numeroOF);
    m_scenario.SecondesEcoulees = 0;
}

int TDBSupervision2::RelitOFPoste(int poste)
{
    TInfoLigne* ligne = nullptr;
    TDBAutomate* automate = automateDuPoste(poste, ligne);
    if (automate == nullptr) {
        return 0;
    }
    QElapsedTimer chrono;
    chrono.start();
    // Order 0 because this reads the line again and no new order is being asked for.
    prepareDeclaration(Scenario::ChangementOF, *ligne, 0);
    int resultat = 0;
    try {
        changementOFInitialisation(*automate, *ligne);
    } catch (const EExceptionSupervision& e) {
        // The failure's code becomes the result, so the event below is raised for a failed reading
        // too. Other exception types pass through to the caller without it.
        resultat = e.code();
    }
    Q_EMIT OnPrevenirModificationOFs(automate, m_scenario, resultat, static_cast<int>(chrono.elapsed()));
    return resultat;
}

// A declaration needs no password: what it says is checked before anything is
// written. True when it was refused (and answered so).
bool TDBSupervision2::refuseDeclaration(const QByteArray& nom, const QByteArray& charge,
                                        const std::function<void(const QByteArray&, const QByteArray&)>& repondre)
{
    TInfoLigne* ligne = nullptr;
    // The station is taken from the first four bytes whatever the command. If no controller has
    // it, nothing is refused here, and the handler, which makes the same search, does nothing
    // either.
    if (TDBAutomate* a = automateDuPoste(declaration::i32(declaration::aTaille(charge, 4), 0), ligne);
        a != nullptr && nom.startsWith("MODIF_")) {
        QString refus;
        try {
            refus = refusDeclaration(nom, charge, *ligne);
        } catch (const std::exception& e) {
            // A check that could not be completed counts as a refusal: if the database fails
            // halfway, the declaration is not applied.
            refus = QStringLiteral("vérification impossible (%1)").arg(QString::fromUtf8(e.what()));
        }
        if (!refus.isEmpty()) {
            const QString texte = QStringLiteral("REFUS %1 : %2").arg(QString::fromLatin1(nom), refus);
            // Refusals go out through the same event as recorded declarations, with -1 in place of
            // a station number.
            Q_EMIT OnDeclarationEnregistree(a, -1, texte);
            // The callback may be empty; the refusal is still reported by the event and still
            // stops the command.
            if (repondre) {
                repondre("REFUS", versWin1252(texte));
            }
            return true;
        }
    }
    return false;
}

// Scrap declared: recorded as a manual scrap report of the line.
void TDBSupervision2::declareRebut(const QByteArray& charge)
{
    TInfoLigne* ligne = nullptr;
    const TModifRebut m = TModifRebut::lit(charge);
    if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
        Q_EMIT OnModifRebut(a, declaration::aTaille(charge, 8));
        // The event above is raised for any controller, but the scrap scenario runs for a real one
        // alone.
        if (a->AutomateReel()) {
            // Recorded on the line's current order, the same one refusRebut checked; the payload
            // names none.
            prepareDeclaration(Scenario::Rebut, *ligne, static_cast<quint32>(std::max(0, ligne->CodeOF)));
            m_scenario.setRebut_Quantite(static_cast<plc::DoubleMot>(m.Quantite));
            m_scenario.setRebut_Defaut(99);
            m_scenario.setRebut_Cause(99);
            traiteScenario(*a, Scenario::Rebut);
        }
    }
}

// Real cavities declared: the controller told, the count recorded.
void TDBSupervision2::declareEmpreinte(const QByteArray& charge)
{
    TInfoLigne* ligne = nullptr;
    const TModifEmpreinte m = TModifEmpreinte::lit(charge);
    if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
        Q_EMIT OnModifEmpreinte(a, declaration::aTaille(charge, 8));
        // The controller gets the new count before the scenario is recorded, so both sides hold
        // the same figure.
        a->ecritMot(ligne->base() + registre::EmpreintesReel, m.NbEmpreinte);
        prepareDeclaration(Scenario::NbEmpreinte, *ligne, static_cast<quint32>(std::max(0, ligne->CodeOF)));
        m_scenario.setNbEmpreinte_NbEmpr(static_cast<plc::Mot>(m.NbEmpreinte));
        m_scenario.NbEmpreinte_Manuel = true;
        traiteScenario(*a, Scenario::NbEmpreinte);
        // The flag is not on the wire: a controller's frames never carry it.
        m_scenario.NbEmpreinte_Manuel = false;
    }
}

// A state asked: a real controller sends the change itself.
void TDBSupervision2::declareEtatPoste(const QByteArray& charge)
{
    TInfoLigne* ligne = nullptr;
    const TModifEtatPoste m = TModifEtatPoste::lit(charge);
    if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
        Q_EMIT OnModifEtatPoste(a, avecLigne(charge, 12, ligne->PosteAutomate));
        if (a->AutomateReel()) {
            // The controller sends the state change itself.
            a->ecritMot(ligne->base() + registre::EtatOFPropose, m.Etat);
            a->ecritMot(ligne->base() + registre::DemandeOFPropose, 4);
        } else {
            // Without a real controller no frame will come back, so the server builds the state
            // event itself and runs it as if one had been received. The order is the declared one,
            // not the line's.
            prepareDeclaration(Scenario::EvtPoste, *ligne, static_cast<quint32>(std::max(0, m.CodeOF)));
            m_scenario.setEvtPoste_Evt(static_cast<plc::Mot>(m.Etat));
            traiteScenario(*a, Scenario::EvtPoste);
        }
    }
}

// An order proposed to the line, or the line stopped.
void TDBSupervision2::declareChangementOF(const QByteArray& charge)
{
    TInfoLigne* ligne = nullptr;
    const TModifChangementOF m = TModifChangementOF::lit(charge);
    if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
        Q_EMIT OnModifChangementOF(a, avecLigne(charge, 15, ligne->PosteAutomate));
        const int b = ligne->base();
        if (a->AutomateReel()) {
            if (m.Arret) {
                // A stop is sent as a plain state change, with the same request value as in
                // declareEtatPoste; no order is proposed.
                a->ecritMot(b + registre::EtatOFPropose, 4000);
                a->ecritMot(b + registre::DemandeOFPropose, 4);
            } else {
                a->ecritDoubleMot(b + registre::OFPropose, static_cast<std::uint32_t>(m.CodeOF));
                retientProposition(m.NPoste, m.CodeOF);
                // Two flags in one word: finalise is worth 1 and prepare 2, so prepare alone gives
                // 2 and both give 3.
                a->ecritMot(b + registre::DrapeauxOFPropose, (m.Finaliser ? 1 : 0) + 2 * (m.Prepare ? 1 : 0));
                a->OFDemarrageManuel = m.OFAPasser;
                // Written last, once the order, its flags and the stored proposal are in place,
                // since this is what asks the controller to act on them.
                a->ecritMot(b + registre::DemandeOFPropose, 2);
            }
        } else {
            prepareDeclaration(Scenario::ChangementOF, *ligne, static_cast<quint32>(m.CodeOF));
            if (!m.Arret) {
                a->OFDemarrageManuel = m.OFAPasser;
                try {
                    // Called directly and not through traiteScenario, which reports errors itself:
                    // here the exception has to reach this method so that the state event can be
                    // given up.
                    scenarioChangementOF(*a, *ligne);
                } catch (const std::exception&) {
                    return;  // the change failed: no state follows
                }
            }
            // The first matching case wins: a stop gives 4000 whatever the rest, order 0 gives
            // 2000, an order to prepare 3000, any other order 4000. Order 700 with prepare set
            // therefore ends in state 3000.
            const int etat = m.Arret ? 4000 : m.CodeOF == 0 ? 2000 : m.Prepare ? 3000 : 4000;
            // The scenario is rebuilt from nothing, because m_scenario still holds the order
            // change just run.
            prepareDeclaration(Scenario::EvtPoste, *ligne, static_cast<quint32>(m.CodeOF));
            m_scenario.setEvtPoste_Evt(static_cast<plc::Mot>(etat));
            traiteScenario(*a, Scenario::EvtPoste);
        }
    }
}

// A team's cartons and pieces corrected (the server's layer records them).
void TDBSupervision2::declareQuantiteEquipe(const QByteArray& charge)
{
    TInfoLigne* ligne = nullptr;
    if (TDBAutomate* a = automateDuPoste(declaration::i32(declaration::aTaille(charge, 4), 0), ligne)) {
        // The payload is passed on with the line number in place of the station; nothing is
        // recorded at this level.
        Q_EMIT OnModifQuantite(a, avecLigne(charge, 32, ligne->PosteAutomate));
    }
}

// A team's figures typed at a terminal.
void TDBSupervision2::declareEquipeManuel(const QByteArray& charge)
{
    TInfoLigne* ligne = nullptr;
    const TModifEquipeManuel m = TModifEquipeManuel::lit(charge);
    if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
        // Raised before the order is read again, so what directly connected handlers write is done
        // by then. This payload keeps its station number.
        Q_EMIT OnModifEquipeManuel(a, declaration::aTaille(charge, 52));
        // The line is read again when the corrected order is the one it is running; a correction
        // to an earlier order leaves its current figures alone.
        if (ligne->CodeOF == m.CodeOF) {
            RelitOFPoste(m.NPoste);
        }
    }
}

// The check comes first, then the handler is found by its exact name. True means the command was
// recognised and dealt with, refused ones included; false leaves it to the caller.
bool TDBSupervision2::CommandeInterface(const QByteArray& nom, const QByteArray& charge,
                                        const std::function<void(const QByteArray&, const QByteArray&)>& repondre)
{
    using Declaration = void (TDBSupervision2::*)(const QByteArray&);
    // A command added here also needs its branch in refusDeclaration, which accepts names it does
    // not know.
    static const std::pair<const char*, Declaration> kDeclarations[] = {
        {"MODIF_REBUT", &TDBSupervision2::declareRebut},
        {"MODIF_EMPREINTE", &TDBSupervision2::declareEmpreinte},
        {"MODIF_ETAT_POSTE", &TDBSupervision2::declareEtatPoste},
        {"MODIF_CHANGEMENT_OF", &TDBSupervision2::declareChangementOF},
        {"MODIF_QUANTITE", &TDBSupervision2::declareQuantiteEquipe},
        {"MODIF_EQUIPE_MANUEL", &TDBSupervision2::declareEquipeManuel},
    };
    if (refuseDeclaration(nom, charge, repondre)) {
        return true;
    }
    for (const auto& [commande, declare] : kDeclarations) {
        if (nom == commande) {
            (this->*declare)(charge);
            // Also true when no controller has the station: the command was a declaration, even
            // though its handler had nothing to apply it to.
            return true;
        }
    }
    return false;
}

}  // namespace velt::scenarios
