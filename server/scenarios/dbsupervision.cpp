/*
 * Takes the datagrams of production-line controllers, checks each event against its line's message
 * counter, hands it to scenario handling and queues the acknowledgement. The controllers and their
 * lines are read from the database first, and the counters restored last, because a frame is
 * matched to a controller by sender address and to a line by number. The current frame sits in one
 * shared buffer, m_scenario, which the handlers read and sometimes rewrite before signals carry it
 * out. Within a batch, acknowledgements and old counters are held until the commit; if it fails,
 * the counters go back and the controllers' repetitions bring the events again.
 */
#include "dbsupervision.h"
#include "registres.h"

#include "commandes.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "db/procedure.h"
#include "db/session.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <map>

namespace velt::scenarios {

namespace {

// Clears a flag on every way out of a handler.
class Drapeau {
public:
    // Raises the flag at once. Only a reference is kept, so the flag must outlive this object.
    explicit Drapeau(bool& drapeau) : m_drapeau(drapeau) { m_drapeau = true; }
    ~Drapeau() { m_drapeau = false; }
    Drapeau(const Drapeau&) = delete;
    Drapeau& operator=(const Drapeau&) = delete;

private:
    bool& m_drapeau;
};

}  // namespace

// ---------------------------------------------------------------- controller

TDBAutomate::TDBAutomate(TDBSupervision2* supervision, const QHostAddress& adresse, bool reel)
    : TCustomAutomate(supervision, adresse, true, reel)
{
}

// The downcast holds because the constructor accepts nothing but a TDBSupervision2.
TDBSupervision2* TDBAutomate::supervision() const { return static_cast<TDBSupervision2*>(Supervision()); }

// The first line with the controller's number decides. Its second slot is returned instead only
// when the frame names an order (not 0) and that slot is running it; an order that matches neither
// slot still gives the main line.
TInfoLigne* TDBAutomate::chercheLigne(int numero, quint32 numeroOF) const
{
    for (const auto& ligne : lignes) {
        if (ligne->PosteAutomate != numero) {
            continue;
        }
        if (auto* ktr = dynamic_cast<TInfoLigneKTR*>(ligne.get());
            ktr != nullptr && numeroOF != 0 && ktr->sousLigne() != nullptr &&
            ktr->sousLigne()->CodeOF == static_cast<int>(numeroOF)) {
            return ktr->sousLigne();
        }
        return ligne.get();
    }
    return nullptr;
}

// Searches by the database's station number, where chercheLigne uses the controller's own line
// number. Second slots are not looked into.
TInfoLigne* TDBAutomate::lignePoste(int poste) const
{
    for (const auto& ligne : lignes) {
        if (ligne->NPoste == poste) {
            return ligne.get();
        }
    }
    return nullptr;
}

// The base class is told in every case; only a real controller's lines are then marked and pushed,
// and those with a negative station number are left out.
void TDBAutomate::notifieTimeOut(bool timeOut)
{
    TCustomAutomate::notifieTimeOut(timeOut);
    if (!AutomateReel()) {
        return;
    }
    for (const auto& ligne : lignes) {
        if (ligne->NPoste >= 0) {
            // Must be set before the push: pousseLigne resets it once the line has been sent.
            ligne->TimeOut = timeOut;
            supervision()->pousseLigne(*ligne, 0);
        }
    }
}

void TDBAutomate::commandeAjoutee(const QByteArray& commande)
{
    // Latin-1 turns each byte into one character, so binary commands reach the signal without
    // loss.
    Q_EMIT supervision()->OnEnvoiDonnees(this, QString::fromLatin1(commande));
}

void TDBAutomate::texteAjoute(int numero, const QString& texte)
{
    Q_EMIT supervision()->OnEnvoiChaine(this, numero, texte);
}

// ---------------------------------------------------------------- component

TDBSupervision2::TDBSupervision2(QObject* parent, Horloge* horloge) : TCustomSupervisionInterface(parent, horloge)
{
    TableListeAutomates = QStringLiteral(
        "SELECT N_POSTE, N_MACHINE, AD_TERM, N_TERM,\n"
        "    C_ATELIER, ORDRE_AUTOMATE, KEP\n"
        "FROM SP_LISTE_POSTE_SUP ");
    TableListeMachines = QStringLiteral(
        "SELECT N_POSTE, C_ATELIER, LIB_POSTE, \n"
        "   N_MACHINE_ECRAN, TYPE_DESSIN_VELT,\n"
        "   RELIE_AUTO, SUR_CADENCE, MASQUE,\n"
        "   N_MACHINE\n"
        "FROM SP_LISTE_POSTE_SUP\n"
        "ORDER BY C_ATELIER, N_MACHINE_ECRAN, N_MACHINE, \n"
        "   N_POSTE");
    for (const DescriptionScenario& d : TableScenarios()) {
        // Scenarios with an empty property name have no configurable procedure and get no entry.
        if (*d.propriete != '\0') {
            Procedures.insert(QString::fromLatin1(d.propriete), QString::fromLatin1(d.procedure));
        }
    }
    // The procedures that belong to no scenario number.
    const std::pair<const char*, const char*> procedures[] = {
        {"ProcInfoOFEnCours", "SP_INFORMATION_OF"},
        {"ProcCXCarton", "SP_SCENARIO_CX_CARTON"},
        {"ProcOublieCompteur", "SP_OUBLIE_COMPTEUR"},
        {"ProcQuantiteDeclaree", "SP_DECLARE_QUANTITE"},
    };
    for (const auto& [propriete, nom] : procedures) {
        Procedures.insert(QString::fromLatin1(propriete), QString::fromLatin1(nom));
    }
}

TDBSupervision2::~TDBSupervision2()
{
    // Set before Arrete, so that a line pushed while stopping returns at once from pousseLigne
    // instead of reaching the link or the signals.
    m_destruction = true;
    if (enCours()) {
        Arrete();
    }
    oublieProcedures();
}

QString TDBSupervision2::NomScenario(int numero)
{
    // The table is asked first; Memoire is tested apart for when the table does not describe it.
    // Any other number still gives a readable text.
    if (const DescriptionScenario* d = DecritScenario(numero)) {
        return QString::fromUtf8(d->journal);
    }
    if (numero == Scenario::Memoire) {
        return QStringLiteral("Mémoire");
    }
    return QStringLiteral("n°%1 inconnu").arg(numero);
}

void TDBSupervision2::DemarreAvecInscription()
{
    // Taken before the base class starts, so that the tick precedes everything the start itself
    // does.
    m_tickDemarrage = horloge().tick();
    TCustomSupervisionInterface::DemarreAvecInscription();
}

std::unique_ptr<plc::TCustomAutomate> TDBSupervision2::creeAutomate(const QHostAddress& adresse)
{
    // A null address stands for a controller that does not exist physically.
    return creeAutomateDb(adresse, !adresse.isNull());
}

std::unique_ptr<TDBAutomate> TDBSupervision2::creeAutomateDb(const QHostAddress& adresse, bool reel)
{
    return std::make_unique<TDBAutomate>(this, adresse, reel);
}

std::unique_ptr<TInfoLigne> TDBSupervision2::creeLigne() { return std::make_unique<TInfoLigne>(); }

TDBAutomate* TDBSupervision2::automateDb(int index) const { return static_cast<TDBAutomate*>(automate(index)); }

TInfoLigne* TDBSupervision2::lignePoste(int poste) const
{
    for (int i = 0; i < NbAutomate(); ++i) {
        if (TInfoLigne* ligne = automateDb(i)->lignePoste(poste)) {
            return ligne;
        }
    }
    return nullptr;
}

// Finds the controller that holds a line. A second slot is first replaced by its parent, and the
// scan of all controllers serves only lines whose Proprietaire was not set. Returns null when no
// controller holds the line.
TDBAutomate* TDBSupervision2::automateDeLigne(const TInfoLigne& ligne) const
{
    const auto* ktr = dynamic_cast<const TInfoLigneKTR*>(&ligne);
    const TInfoLigne* cherchee = ktr != nullptr && ktr->estSousLigne() ? ktr->parent() : &ligne;
    if (cherchee->Proprietaire != nullptr) {
        return cherchee->Proprietaire;
    }
    for (int i = 0; i < NbAutomate(); ++i) {
        for (const auto& l : automateDb(i)->lignes) {
            if (l.get() == cherchee) {
                return automateDb(i);
            }
        }
    }
    return nullptr;
}

// Without the reload flag, a list already filled is kept as it is.
void TDBSupervision2::chargeAutomatesEtInterface() { chargeAutomates(false); }

// One row of the controllers' list: its controller found or made, its line placed.
void TDBSupervision2::chargeRangeeAutomate(const QVariantList& champs, int& irreels)
{
    // Columns are read by position, so TableListeAutomates must keep its order: station, machine,
    // address, terminal, then workshop.
    const int poste = champs.value(0).toInt();
    const int numeroMachine = champs.value(1).toInt();
    const int terminal = champs.value(3).toInt();
    bool reel = terminal > 0;
    Q_EMIT OnInitUnAutomate(champs, reel);
    const QHostAddress adresse(reel ? champs.value(2).toString().trimmed() : QStringLiteral("0.0.0.0"));
    const int numero = reel ? numeroMachine : ++irreels;

    TDBAutomate* automate = nullptr;
    for (int i = 0; i < NbAutomate() && automate == nullptr; ++i) {
        // Both the address and the real flag must match, so a real controller is never merged with
        // the unreal one. Several rows with the same address add their lines to one controller.
        if (automateDb(i)->adresseIp() == adresse && automateDb(i)->AutomateReel() == reel) {
            automate = automateDb(i);
        }
    }
    if (automate == nullptr) {
        automate = static_cast<TDBAutomate*>(ajouteAutomate(creeAutomateDb(adresse, reel)));
    }
    automate->NumTerminal = reel ? terminal : 0;
    // The workshop column is optional: a shorter row leaves the controller's workshop untouched.
    if (champs.size() > 4) {
        automate->AtelierAutomate = champs.value(4).toInt();
    }
    // A real line must be numbered 1 to 12, with -1 also accepted. The sort comes before the throw
    // because the exception skips the one at the end of chargeAutomates, while the controllers
    // already added stay in the list.
    if (reel && numero != -1 && (numero < 1 || numero > 12)) {
        trieListe();
        throw EExceptionSupervision(QStringLiteral("Numéro de ligne incorrect(=%1)").arg(numero),
                                    static_cast<int>(Resultat::LigneIncorrecte));
    }
    surAutomateCharge(*automate, champs);

    TInfoLigne* ligne = automate->lignePoste(poste);
    // A station already present is updated in place. A new line is owned by the controller's list,
    // and Proprietaire is only a pointer back to it.
    if (ligne == nullptr) {
        automate->lignes.push_back(creeLigne());
        ligne = automate->lignes.back().get();
        ligne->Proprietaire = automate;
    }
    ligne->PosteAuto = reel;
    ligne->PosteAutomate = numero;
    ligne->NPoste = poste;
    // 0 means that no counter is known yet: the next event is then accepted without a sequence
    // warning, unless restaureCompteurs fills in a recorded value.
    ligne->DernierMsg = 0;
    surLigneChargee(*automate, *ligne, champs);
}

void TDBSupervision2::chargeAutomates(bool recharger)
{
    if (recharger) {
        videAutomates();
    }
    // An existing list ends the call here, so neither machines nor counters are read again.
    if (NbAutomate() > 0) {
        return;
    }
    Q_EMIT OnAvantPrepare(this);
    if (m_connexion == nullptr) {
        throw EExceptionSupervision(QStringLiteral("Aucune base de données pour lire les automates"));
    }
    {
        // The enclosing block ends this transaction before chargeMachines opens its own.
        db::Transaction transaction(*m_connexion, db::Transaction::Acces::Lecture);
        db::Requete requete(transaction, TableListeAutomates);
        requete.execute();
        int irreels = 0;
        while (requete.suivant()) {
            QVariantList champs;
            for (int i = 0; i < requete.nbChamps(); ++i) {
                champs.append(requete.valeur(i));
            }
            chargeRangeeAutomate(champs, irreels);
        }
        transaction.valide();
    }
    // Needs the lines created above, since it looks each station up among them. The counters are
    // restored after the loading loop because that loop sets them to 0.
    chargeMachines();
    trieListe();
    restaureCompteurs();
}

void TDBSupervision2::trieListe()
{
    trieAutomates([](const plc::TCustomAutomate& a, const plc::TCustomAutomate& b) {
        const auto& x = static_cast<const TDBAutomate&>(a);
        const auto& y = static_cast<const TDBAutomate&>(b);
        if (x.AtelierAutomate != y.AtelierAutomate) {
            return x.AtelierAutomate < y.AtelierAutomate;
        }
        return x.adresseIp().toIPv4Address() < y.adresseIp().toIPv4Address();
    });
}

void TDBSupervision2::chargeMachines(bool lireOF)
{
    if (m_connexion == nullptr) {
        return;
    }
    avantChargementMachines();
    db::Transaction transaction(*m_connexion, db::Transaction::Acces::Lecture);
    db::Requete requete(transaction, TableListeMachines);
    requete.execute();
    int ecran = 0;
    bool premier = true;
    int atelierPrecedent = 0;
    while (requete.suivant()) {
        QVariantList champs;
        for (int i = 0; i < requete.nbChamps(); ++i) {
            champs.append(requete.valeur(i));
        }
        const int atelier = champs.value(1).toInt();
        // Screen numbers restart at 1 in each workshop, which relies on the query being sorted by
        // workshop. Rows of workshops 1, 1, 2 give 1, 2, 1. The count moves on even for a station
        // without a line, so such a station leaves a gap.
        ecran = premier || atelier != atelierPrecedent ? 1 : ecran + 1;
        premier = false;
        atelierPrecedent = atelier;
        TInfoLigne* ligne = lignePoste(champs.value(0).toInt());
        if (ligne == nullptr) {
            continue;
        }
        // Not tested for null, since lignePoste has just found the line in a controller's list.
        TDBAutomate* automate = automateDeLigne(*ligne);
        ligne->NumTerminal = automate->NumTerminal;
        ligne->Atelier = atelier;
        ligne->NomPoste = champs.value(2).toString().left(30);
        ligne->NumMachineEcran = ecran;
        surMachineChargee(*ligne, champs);
        pousseLigne(*ligne, 1);
        if (lireOF) {
            lectureOFEnCours(*automate, *ligne);
        }
    }
    transaction.valide();
    apresChargementMachines();
}

// Publishes a line's state to the link and to the signal's receivers. For a second slot the link
// receives the parent line, while the signal carries the station number of the slot itself. The
// avantPousse hook runs first and can still complete the line.
void TDBSupervision2::pousseLigne(TInfoLigne& ligne, int cause)
{
    if (m_destruction) {
        return;
    }
    avantPousse(ligne, cause);
    const auto* ktr = dynamic_cast<const TInfoLigneKTR*>(&ligne);
    const TInfoLigne& envoyee = ktr != nullptr && ktr->estSousLigne() ? *ktr->parent() : ligne;
    if (m_lien != nullptr) {
        m_lien->envoieLigne(envoyee);
    }
    TDBAutomate* automate = automateDeLigne(ligne);
    Q_EMIT OnInfoChange(automate, ligne.NPoste, cause);
    // Reset only after the link and the signal have been served, so that a time-out set just
    // before the call shows in this push and not in the next.
    ligne.TimeOut = false;
    if (automate != nullptr) {
        automate->remetEtatNormal();
    }
}

namespace {
// A line and its second slot share one message counter.
void memoriseCompteur(TInfoLigne& ligne, int msg)
{
    ligne.DernierMsg = msg;
    if (auto* ktr = dynamic_cast<TInfoLigneKTR*>(&ligne)) {
        // Works from either slot: the second one updates its parent, the main line updates its
        // second slot if it has one. Otherwise a repetition that chercheLigne resolves to the
        // other slot would pass for a new event.
        if (ktr->estSousLigne()) {
            ktr->parent()->DernierMsg = msg;
        } else if (ktr->sousLigne() != nullptr) {
            ktr->sousLigne()->DernierMsg = msg;
        }
    }
}
}  // namespace

// A server started again after a crash knows each line's last recorded
// counter: the repetition of an event recorded just before is not counted twice.
void TDBSupervision2::restaureCompteurs()
{
    // Without a connection the counters stay at 0, that is, unknown.
    if (m_connexion == nullptr) {
        return;
    }
    db::Transaction transaction(*m_connexion, db::Transaction::Acces::Lecture);
    db::Requete requete(transaction, QStringLiteral("SELECT N_POSTE, MSG FROM SP_COMPTEUR_LIGNE"));
    requete.execute();
    while (requete.suivant()) {
        const int poste = requete.valeur(0).toInt();
        // The loop does not stop at the first match, so a station listed under several controllers
        // has its counter restored in each.
        for (int i = 0; i < NbAutomate(); ++i) {
            if (TInfoLigne* ligne = automateDb(i)->lignePoste(poste)) {
                memoriseCompteur(*ligne, requete.valeur(1).toInt());
            }
        }
    }
    transaction.valide();
}

int TDBSupervision2::baseLigne(int ligne, int /*sousLigne*/) const { return BaseLigneGenerique(ligne); }

// Finds the sender's controller and copies the datagram into m_scenario, the frame that all later
// steps work on. An unknown sender is only signalled, and the null result tells the caller to drop
// the frame.
TDBAutomate* TDBSupervision2::prendTrame(const plc::TMemoTrameRecue& trame, quint32 tick, int valeur)
{
    auto* automate = dynamic_cast<TDBAutomate*>(chercheAutomate(trame.expediteur));
    if (automate == nullptr) {
        Q_EMIT OnAutreAutomate(trame);
        return nullptr;
    }
    m_scenario.charge(trame.donnees);
    // Milliseconds between reception and now, cut to whole seconds: 2500 gives 2, 999 gives 0. A
    // negative gap counts as 0.
    m_scenario.SecondesEcoulees = std::max(0, EcartTick(tick, horloge().tick())) / 1000;
    automate->DerniereValeurMessage = valeur;
    return automate;
}

// The frame processed: acknowledged, or (the database gone) left to the
// controller's repetition.
void TDBSupervision2::conclutTrame(TDBAutomate& automate)
{
    if (m_perteConnexion) {
        // The database went away before the event was recorded: it is neither
        // counted nor acknowledged, so the controller's repetition brings it back
        // once the connection is restored.
        --automate.NbScenario;
        // Without this the repetition would look like a duplicate and be acknowledged although
        // nothing was recorded. This event is the latest, so it is undone before abandonneLot
        // undoes the earlier ones: with a line at 7 and events 8 and 9 in the batch, a loss during
        // 9 gives back 8, then 7.
        if (m_ligneAcquittee != nullptr) {
            memoriseCompteur(*m_ligneAcquittee, m_ancienMsg);
        }
        // The events of the pass not committed yet went with the connection.
        abandonneLot();
        if (m_session != nullptr) {
            m_session->Reconnecte(false, false);
        }
    } else {
        // In a batch the event is not final yet, so the previous counter is kept for abandonneLot
        // in case the commit fails.
        if (m_dansLot && m_ligneAcquittee != nullptr) {
            m_compteursRetenus.emplace_back(m_ligneAcquittee, m_ancienMsg);
        }
        if (!m_acquittement.isEmpty()) {
            acquitte(automate, m_acquittement);
        }
    }
}

// Runs one scenario frame from lookup to acknowledgement. A frame refused by the counter check is
// neither counted nor processed.
void TDBSupervision2::traiteTrameCD(int scenario, int /*ligne*/, int msg, quint32 /*numeroOF*/,
                                    plc::TMemoTrameRecue& trame, quint32 tick)
{
    TDBAutomate* automate = prendTrame(trame, tick, msg);
    if (automate == nullptr) {
        return;
    }

    // These members describe the current frame only and must be reset before the check, or
    // conclutTrame could act on the previous frame's line or acknowledgement.
    m_acquittement.clear();
    m_ligneAcquittee = nullptr;
    m_compteurEcrit = false;
    m_perteConnexion = false;
    // Other numbers skip the counter check, so no line is recorded for them and conclutTrame has
    // no counter to put back.
    if ((scenario >= 2 && scenario < NbScenario()) || scenario == Scenario::Memoire) {
        bool accepte = false;
        try {
            accepte = verifieEtAcquitte(*automate);
        } catch (const std::exception& e) {
            const auto* supervision = dynamic_cast<const EExceptionSupervision*>(&e);
            // An error during the check leaves accepte false: the event is reported with a
            // duration of 0 and goes no further.
            rapporteErreur(
                *automate, scenario, QString::fromStdString(e.what()),
                supervision != nullptr ? static_cast<Resultat>(supervision->code()) : resultatErreurInattendue(), 0);
        }
        if (!accepte) {
            // Replaces the number in the shared frame, so that the refused event cannot be read
            // there as a valid scenario.
            m_scenario.setScenario(0xFFFF);
            return;
        }
    }
    ++automate->NbScenario;
    // A memory report goes through no procedure: its figures are copied to the controller and
    // signalled.
    if (scenario == Scenario::Memoire) {
        automate->MemoirePrg = m_scenario.MemoirePrg();
        automate->MemoirePrgApres = m_scenario.MemoirePrgApres();
        automate->MaxMemoirePrgApres = m_scenario.MaxMemoirePrgApres();
        automate->MemoirePhysDispo = m_scenario.MemoirePhysDispo();
        automate->MemoirePhysTotal = m_scenario.MemoirePhysTotal();
        Q_EMIT OnScenarioMemoire(automate, m_scenario);
    } else {
        traiteScenario(*automate, scenario);
    }
    conclutTrame(*automate);
    m_acquittement.clear();
    m_ligneAcquittee = nullptr;
}

void TDBSupervision2::debutLot() { m_dansLot = true; }

void TDBSupervision2::enUnLot(const std::function<void()>& travail)
{
    // Inside a batch already open, the work simply joins it, and the outermost call alone commits.
    if (m_dansLot) {
        travail();
        return;
    }
    debutLot();
    // The guard closes the batch on every way out, including an exception thrown by the work.
    const auto fin = qScopeGuard([this] { finLot(); });
    travail();
}

void TDBSupervision2::finLot()
{
    valideLot();
    m_dansLot = false;
}

void TDBSupervision2::acquitte(TDBAutomate& automate, const QByteArray& acquittement)
{
    // A controller stops repeating an event once it is acknowledged, so within a batch the answer
    // waits for the commit; sent earlier, it would lose the event if the commit failed.
    if (m_dansLot) {
        m_acquittementsRetenus.emplace_back(&automate, acquittement);
    } else {
        automate.ajouteCommande(acquittement);
    }
}

void TDBSupervision2::valideLot()
{
    // With no transaction open, for instance when a batch held only duplicates, the commit is
    // skipped but the retained acknowledgements still go out.
    if (m_lotOuvert) {
        m_lotOuvert = false;
        try {
            m_transactionProcedures->valide();
        } catch (const db::ErreurBase& e) {
            const bool perdue = estPerteConnexion(e);
            // A rollback makes sense only while the connection is alive. Its own failure is
            // ignored because the commit error is reported just below.
            if (!perdue) {
                try {
                    m_transactionProcedures->annule();
                } catch (const db::ErreurBase&) {
                }
            }
            // Emitted before abandonneLot, which empties the list whose size is reported here.
            Q_EMIT OnErreurValidationLot(static_cast<int>(m_compteursRetenus.size()), e.message());
            abandonneLot();
            if (perdue && m_session != nullptr) {
                m_session->Reconnecte(false, false);
            }
            // Leaves without sending any acknowledgement, so the controllers repeat the events of
            // the batch.
            return;
        }
    }
    // Collects each controller once, in order of first appearance, so that all its
    // acknowledgements are queued before it is asked to send.
    std::vector<TDBAutomate*> aEmettre;
    for (const auto& [automate, acquittement] : m_acquittementsRetenus) {
        automate->ajouteCommande(acquittement);
        if (std::find(aEmettre.begin(), aEmettre.end(), automate) == aEmettre.end()) {
            aEmettre.push_back(automate);
        }
    }
    m_acquittementsRetenus.clear();
    for (TDBAutomate* automate : aEmettre) {
        automate->emetSiLibre();
    }
    // The events are committed, so their previous counters are no longer needed.
    m_compteursRetenus.clear();
}

void TDBSupervision2::abandonneLot()
{
    // Latest first, so that a line with several events of the pass gets back
    // the counter it had before the first.
    for (auto it = m_compteursRetenus.rbegin(); it != m_compteursRetenus.rend(); ++it) {
        // A line at 5 that received 6 and 7 has retained 5, then 6; read backwards, it is set to 6
        // and ends at 5.
        memoriseCompteur(*it->first, it->second);
    }
    m_compteursRetenus.clear();
    m_acquittementsRetenus.clear();
    m_lotOuvert = false;
}

// Returns true only for a new event on a known line. Its acknowledgement is merely prepared in
// m_acquittement, and conclutTrame sends it after processing; duplicates are answered from here.
bool TDBSupervision2::verifieEtAcquitte(TDBAutomate& automate)
{
    const int numero = m_scenario.Scenario();
    const int msg = m_scenario.Msg();
    const int numeroLigne = m_scenario.Ligne();
    TInfoLigne* ligne = automate.chercheLigne(numeroLigne, m_scenario.NumeroOF());
    if (ligne == nullptr) {
        // For a line that is not known, only a non-standard controller gets an answer, built from
        // the generic base because there is no line to ask.
        if (!automate.standard()) {
            acquitte(automate, plc::Acquittement(baseLigne(numeroLigne, 0), msg, numero));
        }
        return false;
    }
    if (!((numero >= Scenario::Init && numero < NbScenario()) || numero == Scenario::Memoire)) {
        return false;
    }
    const QByteArray acquittement = plc::Acquittement(ligne->base(), msg, numero);
    // The event has already been taken, so it is not processed again; it is still acknowledged,
    // since a repetition means that the controller is waiting for the answer.
    if (ligne->DernierMsg == msg) {
        ++m_nbDoublons;
        Q_EMIT OnScenarioDejaTraite(&automate, numeroLigne, numero, msg);
        // Its first arrival may still wait for the pass's commit.
        acquitte(automate, acquittement);
        return false;
    }
    // A gap is signalled but the event is still accepted: after 41, 42 passes silently and 44 is
    // reported. The mask follows the 16-bit counter, so 0 is expected after 65535.
    if (ligne->DernierMsg != 0 && msg != ((ligne->DernierMsg + 1) & 0xFFFF)) {
        Q_EMIT OnProblemeNumeroScenario(&automate, numeroLigne, ligne->DernierMsg, msg);
    }
    m_ligneAcquittee = ligne;
    // Must be read before memoriseCompteur overwrites it, as it is the value restored if the event
    // cannot be recorded.
    m_ancienMsg = ligne->DernierMsg;
    memoriseCompteur(*ligne, msg);
    m_nbDoublons = 0;
    m_acquittement = acquittement;
    return true;
}

// Runs the scenario and turns every exception into a report, so that conclutTrame is reached
// afterwards. Coucou and Init raise their own events and return early.
void TDBSupervision2::traiteScenario(TDBAutomate& automate, int numero)
{
    QElapsedTimer chrono;
    chrono.start();
    try {
        if (numero == Scenario::Coucou) {
            coucou(automate);
            return;
        }
        if (numero == Scenario::Init) {
            init(automate);
            return;
        }
        Resultat resultat = Resultat::Ok;
        // False means that the scenario was not handled here: it is passed on by signal, and no
        // result is stored on the controller.
        if (!executeScenario(automate, numero, resultat)) {
            Q_EMIT OnScenarioAutre(&automate, m_scenario, Code(Resultat::Ok));
            return;
        }
        automate.DernierResultatScenario = Code(resultat);
        leveEvenement(numero, automate, resultat, static_cast<int>(chrono.elapsed()));
    } catch (const EExceptionSupervision& e) {
        rapporteErreur(automate, numero, e.message(), static_cast<Resultat>(e.code()),
                       static_cast<int>(chrono.elapsed()));
    } catch (const db::ErreurBase& e) {
        // A lost connection is only flagged and signalled: no result event is raised, because
        // conclutTrame will undo the counter and wait for the repetition. Any other database error
        // is reported as a result, and the frame is then acknowledged as usual.
        if (estPerteConnexion(e)) {
            m_perteConnexion = true;
            ++automate.NbErreurScenario;
            Q_EMIT OnErreurScenario(&automate, m_scenario, e.message());
            return;
        }
        rapporteErreur(automate, numero, e.message(), resultatErreurInattendue(), static_cast<int>(chrono.elapsed()));
    } catch (const std::exception& e) {
        rapporteErreur(automate, numero, QString::fromStdString(e.what()), resultatErreurInattendue(),
                       static_cast<int>(chrono.elapsed()));
    }
}

void TDBSupervision2::rapporteErreur(TDBAutomate& automate, int numero, const QString& texte, Resultat resultat,
                                     int duree)
{
    ++automate.NbErreurScenario;
    Q_EMIT OnErreurScenario(&automate, m_scenario, texte);
    // SansResultat signals the error alone: the controller keeps its last result and no scenario
    // event follows.
    if (resultat != Resultat::SansResultat) {
        automate.DernierResultatScenario = Code(resultat);
        leveEvenement(numero, automate, resultat, duree);
    }
}

void TDBSupervision2::leveEvenement(int numero, TDBAutomate& automate, Resultat resultat, int duree)
{
    using Signal = void (TDBSupervision2::*)(TDBAutomate*, const plc::TUnScenario&, int, int);
    // The position in the array is the scenario number, so the rows of scenarios.def must stay in
    // numeric order from 0. The assertion below checks their count, not their order.
    static const Signal signaux[] = {
#define SCENARIO(numero, nom, journal, propriete, procedure, gestion, champs) &TDBSupervision2::OnScenario##nom,
#include "scenarios.def"
#undef SCENARIO
    };
    static_assert(std::size(signaux) == Scenario::NbScenarios);
    // A number outside the table raises neither of the two signals.
    if (numero >= 0 && numero < Scenario::NbScenarios) {
        Q_EMIT(this->*signaux[numero])(&automate, m_scenario, Code(resultat), duree);
        Q_EMIT OnScenarioTraite(&automate, m_scenario, numero, Code(resultat), duree);
    }
}

void TDBSupervision2::coucou(TDBAutomate& automate)
{
    QElapsedTimer chrono;
    chrono.start();
    const int secondes = m_scenario.Coucou_TimeOut();
    const int actuel = automate.DureeAvantTimeOut();
    // The controller's seconds, in the 16 bits the frame has room for.
    const int nouveau = secondes <= 1 ? actuel : static_cast<quint16>(secondes * 1000);
    // The line field of the shared frame is reused to carry the new time-out to the signal's
    // receivers, next to the old one. The frame's own line number is gone from here on.
    m_scenario.setLigne(static_cast<plc::Mot>(nouveau));
    m_scenario.Coucou_AncTimeOut = actuel;
    // An unreal controller gets the completed frame but no time-out change and no event.
    if (!automate.AutomateReel()) {
        return;
    }
    if (nouveau != actuel) {
        automate.setDureeAvantTimeOut(nouveau);
    }
    automate.DernierCoucou = depuisDateTime(horloge().maintenant()).time();
    automate.DernierResultatScenario = Code(Resultat::Ok);
    leveEvenement(Scenario::Coucou, automate, Resultat::Ok, static_cast<int>(chrono.elapsed()));
    for (const auto& ligne : automate.lignes) {
        if (ligne->TimeOut) {
            // Cleared before the push, so that the line goes out without its time-out mark.
            ligne->TimeOut = false;
            pousseLigne(*ligne, 0);
        }
    }
    apresCoucou(automate);
}

void TDBSupervision2::init(TDBAutomate& automate)
{
    QElapsedTimer chrono;
    chrono.start();
    // Saved because the loop below writes each line's number into the shared frame, while
    // apresInit needs the one received.
    const int ligneTrame = m_scenario.Ligne();
    {
        // Stays raised while the lines are set up and the event is signalled, and falls at the end
        // of this block, before apresInit runs.
        const Drapeau enInit(automate.TraitementScenarioInit);
        int nombre = 0;
        for (const auto& ligne : automate.lignes) {
            if (ligne->NPoste <= 0) {
                continue;
            }
            m_scenario.setLigne(static_cast<plc::Mot>(ligne->PosteAutomate));
            // With the start texts enabled, the display gets the station's name and order and the
            // line is pushed; otherwise only the order in progress is read.
            if (EnvoyerChaineInit) {
                automate.afficheTexte(ligne->messageNom(), ligne->NomPosteAutomate());
                changementOFInitialisation(automate, *ligne);
                pousseLigne(*ligne, 1);
            } else {
                lectureOFEnCours(automate, *ligne);
            }
            ++nombre;
        }
        // Register 0 receives the number of lines that have a station; the skipped ones are not
        // counted.
        automate.ecritRegistre(0, nombre);
        Resultat resultat = Resultat::NonTraite;
        // The result stays NonTraite when the state texts are not written, which is the case while
        // the server is starting, for an unreal controller or with the start texts disabled.
        if (!DemarrageEnCours && automate.AutomateReel() && EnvoyerChaineInit) {
            resultat = ecritEtatsPostes(automate);
        }
        // A negative result code holds back the team numbers.
        if (automate.AutomateReel() && Code(resultat) >= 0) {
            for (const auto& ligne : automate.lignes) {
                if (ligne->NPoste > 0) {
                    automate.ecritMot(ligne->base() + registre::EquipeEnCours, ligne->EquipeEnCours);
                }
            }
        }
        automate.DernierResultatScenario = Code(resultat);
        leveEvenement(Scenario::Init, automate, resultat, static_cast<int>(chrono.elapsed()));
    }
    apresInit(automate, ligneTrame);
}

void TDBSupervision2::chargeEtatsPostes()
{
    // Emptied first, so that a reload does not add to the old list. An empty list also makes the
    // readers below try again at their next call.
    m_etatsPostes.clear();
    if (m_connexion == nullptr) {
        return;
    }
    db::Transaction transaction(*m_connexion, db::Transaction::Acces::Lecture);
    db::Requete requete(transaction, QStringLiteral("SELECT C_ETAT_POSTE, LIB_ETAT_POSTE, COULEUR_ETAT_POSTE "
                                                    "FROM SP_ETAT_POSTE ORDER BY C_ETAT_POSTE"));
    requete.execute();
    while (requete.suivant()) {
        m_etatsPostes.append({requete.valeur(0).toInt(), requete.valeur(1).toString(), requete.valeur(2).toInt()});
    }
    transaction.valide();
}

// Loads the states at first need. After a database error any partial list is dropped, so the next
// call starts afresh.
const QList<EtatPosteAffiche>& TDBSupervision2::etatsPostesLus()
{
    if (m_etatsPostes.isEmpty()) {
        try {
            chargeEtatsPostes();
        } catch (const db::ErreurBase&) {
            m_etatsPostes.clear();  // the page shows what is known; the database's state is told elsewhere
        }
    }
    return m_etatsPostes;
}

QString TDBSupervision2::texteEtatPoste(const EtatPosteAffiche& etat, bool pupitre) const
{
    QString texte = etat.nom.left(31);
    if (pupitre) {
        // Appends the colour's low 24 bits as six padded hexadecimal digits: 255 gives "#0000FF#".
        // The upper case applies to this part only, not to the name.
        texte += QStringLiteral("#%1#").arg(etat.couleur & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
    }
    return texte;
}

Resultat TDBSupervision2::ecritEtatsPostes(TDBAutomate& automate)
{
    // Read from the database only when nothing is loaded yet. Unlike in etatsPostesLus, an error
    // here goes up to the caller.
    if (m_etatsPostes.isEmpty()) {
        chargeEtatsPostes();
        Q_EMIT OnGlobalSupervision();
    }
    Resultat resultat = Resultat::NonTraite;
    std::map<int, int> dernierSousEtat;
    for (const EtatPosteAffiche& etat : m_etatsPostes) {
        // The code holds the family in its thousands and the sub-state in the rest. 2000 is family
        // 2 itself and goes to message 87; 2003 is its sub-state 3 and goes to 85 + 20 + 3 = 108.
        const int famille = etat.code / 1000;
        const int sousEtat = etat.code % 1000;
        int message = 85 + famille;
        if (sousEtat != 0) {
            // Families are ten messages apart, so a sub-state above 9 in a family below 7 would
            // land on the next family's messages. Such a state is skipped and marks the result,
            // but the remaining ones are still written.
            if (famille < 7 && (sousEtat < 1 || sousEtat > 9)) {
                resultat = Resultat::EtatPosteInvalide;
                continue;
            }
            if (automate.standard() && sousEtat >= 45) {
                continue;
            }
            message = 85 + 10 * famille + sousEtat;
            dernierSousEtat[famille] = std::max(dernierSousEtat[famille], sousEtat);
        }
        automate.afficheTexte(message, texteEtatPoste(etat, !automate.standard()));
    }
    // An empty slot after each family's last sub-state ends its list on the display.
    for (const auto& [famille, sousEtat] : dernierSousEtat) {
        // If family 2 ends at sub-state 3, message 109 is blanked. After 9 there is no free slot,
        // as the next number belongs to the following family's range.
        if (sousEtat < 9) {
            automate.afficheTexte(85 + 10 * famille + sousEtat + 1, QString());
        }
    }
    return resultat;
}

// Handles a free-text frame. It has no event counter, so there is no duplicate check and
// conclutTrame is not called; the text is signalled first, then given to texteLibre.
void TDBSupervision2::traiteTrameCX(int valeur, plc::TMemoTrameRecue& trame, quint32 tick)
{
    TDBAutomate* automate = prendTrame(trame, tick, valeur);
    if (automate == nullptr) {
        return;
    }
    ++automate->NbScenario;
    automate->DernierTexteLibre = horloge().maintenant();
    const QString texte = m_scenario.TexteLibre();
    Q_EMIT OnScenarioPlus(automate, texte);
    texteLibre(*automate, texte);
}

}  // namespace velt::scenarios
