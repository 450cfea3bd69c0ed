/*
 * Plays a set of controllers in memory, with no socket or clock of its own: the caller supplies
 * the time and the received datagrams, and sends whatever `avance` returns. On each step, scripted
 * and generated scenarios join a queue per line, and a line has one frame in flight, repeated
 * until the server's writes show its number back. `recoit` feeds those writes to the controller's
 * register image through `traite`, which closes the frame and adds it to the line's tally for the
 * order. Losses, delays and duplicates are drawn in both directions from one shared generator.
 * Controllers must be added before a script is loaded, since its events are checked against them.
 */
#include "simulateur.h"

#include <QJsonArray>

#include <algorithm>

namespace velt::simulateur {

namespace {
// Builds a frame with the fields shared by the scenarios made here; the caller fills in the ones
// specific to its scenario number.
plc::TUnScenario entete(int scenario, int ligne, quint32 of)
{
    plc::TUnScenario t;
    t.setScenario(static_cast<plc::Mot>(scenario));
    t.setLigne(static_cast<plc::Mot>(ligne));
    // Only a placeholder: `avance` sets the real number when the frame leaves its queue, so
    // numbers follow the order of sending and not the order of creation.
    t.setMsg(0);
    t.setNumeroOF(of);
    return t;
}
}  // namespace

// The seed is read from `m_config` because the parameter has already been moved from; this relies
// on `m_config` being declared before `m_hasard`.
Simulateur::Simulateur(Configuration configuration)
    : m_config(std::move(configuration)), m_hasard(m_config.defauts.graine)
{
    // Keeps the shared list from being empty, so that a line without orders of its own still has
    // one to run and the modulo on the list's size is defined.
    if (m_config.production.ofs.isEmpty()) {
        m_config.production.ofs = {1};
    }
}

// Returns the 0-based index that the other methods take; scripts count from 1.
int Simulateur::ajouteAutomate(const QHostAddress& adresse, int nbLignes)
{
    AutomateSimule a;
    a.adresse = adresse;
    for (int i = 1; i <= std::clamp(nbLignes, 1, 12); ++i) {
        LigneSimulee l;
        l.numero = i;
        a.lignes.push_back(std::move(l));
    }
    m_automates.push_back(std::move(a));
    return static_cast<int>(m_automates.size()) - 1;
}

// Works on a local copy and installs it only once each event has been accepted, so a refused
// script leaves the previous one in place.
bool Simulateur::chargeScript(const std::vector<EvenementScript>& evenements, QString* erreur)
{
    std::vector<EvenementScript> script;
    // Copied by value because the address is replaced by a 1-based index below.
    for (EvenementScript e : evenements) {
        if (e.automate == 0) {
            for (std::size_t i = 0; i < m_automates.size(); ++i) {
                if (m_automates[i].adresse == QHostAddress(e.adresse)) {
                    e.automate = static_cast<int>(i) + 1;
                }
            }
        }
        // Still 0 here means that no controller has the address. A free text needs only a valid
        // controller, as it does not go through a line's queue.
        if (e.automate < 1 || e.automate > static_cast<int>(m_automates.size()) ||
            (!e.texteLibre && ligne(e.automate - 1, e.ligne) == nullptr)) {
            if (erreur != nullptr) {
                *erreur = QStringLiteral("événement à %1 ms : automate ou ligne inconnu").arg(e.instant);
            }
            return false;
        }
        script.push_back(std::move(e));
    }
    // Stable, so events of the same instant keep the order they have in the script; `avance`
    // relies on the sort to stop at the first event not yet due.
    std::stable_sort(script.begin(), script.end(),
                     [](const EvenementScript& a, const EvenementScript& b) { return a.instant < b.instant; });
    m_script = std::move(script);
    m_prochainScript = 0;
    return true;
}

// An unknown controller or line is silently ignored. The frame waits behind those already queued
// on the line.
void Simulateur::ajouteScenario(int automate, int numero, const plc::TUnScenario& trame)
{
    if (LigneSimulee* l = ligne(automate, numero)) {
        l->aEnvoyer.push_back(trame);
    }
}

// Clears only the two counters carried by cycle reports; the order, its cartons and its progress
// in cycles stay. The next report is then lower than the one before, which `enregistreVerite`
// takes as a reset.
void Simulateur::remetCompteurs(int automate, int numero)
{
    if (LigneSimulee* l = ligne(automate, numero)) {
        l->nbCycle = 0;
        l->quantite = 0;
    }
}

void Simulateur::ajouteCycleFalsifie(int automate, int numero, quint32 quantite, quint32 cycles)
{
    if (LigneSimulee* l = ligne(automate, numero)) {
        const QList<OfSimule> ofs = ofsDeLigne(automate, *l);
        plc::TUnScenario cycle = entete(3, numero, ofs[l->indexOF % ofs.size()].code);
        cycle.setTopCycle_Qte(quantite);
        cycle.setTopCycle_NbCycle(cycles);
        cycle.setTopCycle_CadenceReel(0);
        cycle.setTopCycle_CoeffCadence(1);
        // The `false` keeps the frame out of the tally when it is acknowledged; numbering,
        // repetition and delay are the same as for other frames.
        l->aEnvoyer.emplace_back(cycle, false);
    }
}

// Reads one order, refusing the whole text if a part is wrong. "+1234:OF77:2::500" gives code
// 1234, already started, number OF77, 2 pieces per cycle, the production's carton size, 500 pieces
// to make and the production's cycle time.
std::optional<OfSimule> LitOfSimule(const QString& texte)
{
    QString t = texte.trimmed();
    OfSimule of;
    if (t.startsWith(u'+')) {
        of.enCours = true;
        t.remove(0, 1);
    }
    const QStringList parties = t.split(u':');
    bool ok = false;
    of.code = parties.value(0).toUInt(&ok);
    // Code 0 is refused along with unreadable ones, and so is a text of more than six parts.
    if (!ok || of.code == 0 || parties.size() > 6) {
        return std::nullopt;
    }
    of.numero = parties.value(1).trimmed();
    // A part that is missing or blank takes its default; one that is not a number or is below the
    // minimum yields no value, and the order is then refused.
    const auto entier = [&](int i, int defaut, int minimum) -> std::optional<int> {
        if (parties.size() <= i || parties.at(i).trimmed().isEmpty()) {
            return defaut;
        }
        bool lu = false;
        const int v = parties.at(i).trimmed().toInt(&lu);
        return lu && v >= minimum ? std::optional<int>(v) : std::nullopt;
    };
    const auto empreintes = entier(2, 0, 0);
    // The default is -1 and not 0 because 0 has its own meaning here: no cartons for this order,
    // even if the production makes some.
    const auto carton = entier(3, -1, -1);
    const auto quantite = entier(4, 0, 0);
    const auto cycle = entier(5, 0, 0);
    if (!empreintes || !carton || !quantite || !cycle) {
        return std::nullopt;
    }
    of.empreintes = *empreintes;
    of.piecesParCarton = *carton;
    of.quantite = static_cast<quint32>(*quantite);
    of.cycleMs = *cycle;
    return of;
}

// Works out a line's orders once and keeps them in the line, so later changes to the settings
// would not reach a line already asked about. Orders given for the line come first, then the one
// derived from the base, then the shared list.
QList<OfSimule> Simulateur::ofsDeLigne(int automate, const LigneSimulee& l) const
{
    if (l.ofs) {
        return *l.ofs;
    }
    const Production& p = m_config.production;
    const QString cle =
        QStringLiteral("%1/%2").arg(m_automates[static_cast<std::size_t>(automate)].adresse.toString()).arg(l.numero);
    QList<OfSimule> ofs = p.ofsParLigne.value(cle);
    // Lines given their orders: one given none makes nothing.
    if (ofs.isEmpty() && p.ofsParLigne.isEmpty()) {
        if (p.baseOFParLigne > 0) {
            ofs.append(OfSimule{p.baseOFParLigne + static_cast<quint32>(automate * 12 + l.numero - 1), QString()});
        } else {
            for (const quint32 code : p.ofs) {
                ofs.append(OfSimule{code, QString()});
            }
        }
    }
    l.ofs = ofs;
    return ofs;
}

// Takes a 0-based controller index but a 1-based line number, and returns null if either is
// unknown. The pointer must not be kept across `ajouteAutomate`, which can move the controllers in
// memory.
LigneSimulee* Simulateur::ligne(int automate, int numero)
{
    if (automate < 0 || automate >= static_cast<int>(m_automates.size())) {
        return nullptr;
    }
    for (LigneSimulee& l : m_automates[static_cast<std::size_t>(automate)].lignes) {
        if (l.numero == numero) {
            return &l;
        }
    }
    return nullptr;
}

int Simulateur::baseLigne(int numero, int sousLigne) const
{
    if (m_config.genreUsine) {
        return (numero == 0 ? 1 : numero) * 1000 + sousLigne * 100 + 1000;
    }
    return numero * 500 + 1000;
}

bool Simulateur::tire(double probabilite)
{
    // A fault that is turned off draws nothing, so it does not shift the sequence the others get.
    // Replaying a run with the same seed needs the same draws in the same order: adding or moving
    // a call to this method changes the run.
    if (probabilite <= 0) {
        return false;
    }
    return std::uniform_real_distribution<double>(0, 1)(m_hasard) < probabilite;
}

// Sends a datagram towards the server through the faults, at most one of loss, delay or
// duplication being applied. A delayed one is put back by `avance` when due, without a new draw,
// so it is neither lost nor doubled afterwards.
void Simulateur::emet(int automate, const QByteArray& donnees, qint64 maintenant, std::vector<Datagramme>& sortie)
{
    const Defauts& d = m_config.defauts;
    if (tire(d.perteEmission)) {
        ++m_perdues;
        return;
    }
    if (tire(d.retard)) {
        ++m_retardees;
        m_differes.push_back({maintenant + d.retardMs, automate, donnees, true});
        return;
    }
    sortie.push_back({automate, donnees});
    if (tire(d.doublon)) {
        ++m_doublees;
        sortie.push_back({automate, donnees});
    }
}

// Applies the faults of the receiving side before the controller sees the datagram. The echo then
// goes through `emet` with draws of its own, so a datagram can be received and its echo lost.
void Simulateur::recoit(int automate, const QByteArray& donnees, qint64 maintenant)
{
    if (automate < 0 || automate >= static_cast<int>(m_automates.size())) {
        return;
    }
    const Defauts& d = m_config.defauts;
    if (tire(d.perteReception)) {
        ++m_perdues;
        return;
    }
    if (tire(d.retard)) {
        ++m_retardees;
        m_differes.push_back({maintenant + d.retardMs, automate, donnees, false});
        return;
    }
    std::vector<Datagramme> echos;
    traite(automate, donnees, maintenant, echos);
    // The second copy is processed in full: it is counted and echoed again, but cannot acknowledge
    // a frame twice, since the first copy has already ended its flight.
    if (tire(d.doublon)) {
        ++m_doublees;
        traite(automate, donnees, maintenant, echos);
    }
    // There is no return path to the caller here, so the echoes wait for the next `avance`, which
    // puts them first.
    m_aRenvoyer.insert(m_aRenvoyer.end(), echos.begin(), echos.end());
}

// Handles a datagram that has reached the controller. The echo goes out before the analysis, so
// even a datagram counted as bad is echoed, and the writes that could be read from it are applied.
void Simulateur::traite(int automate, const QByteArray& donnees, qint64 maintenant, std::vector<Datagramme>& sortie)
{
    AutomateSimule& a = m_automates[static_cast<std::size_t>(automate)];
    ++a.recus;
    emet(automate, donnees, maintenant, sortie);
    const ResultatAnalyse r = AnalyseDatagrammeServeur(donnees);
    if (r.statut != Statut::Complet) {
        ++a.mauvais;
    }
    a.image.applique(r.ecritures);
    for (LigneSimulee& l : a.lignes) {
        if (!l.enVol) {
            continue;
        }
        // The plant's layout has two sub-lines per line, and the acknowledgement may be in either
        // one.
        for (int sous = 0; sous < (m_config.genreUsine ? 2 : 1); ++sous) {
            const int b = baseLigne(l.numero, sous);
            if (a.image.mot(b + 497) == l.trame.Msg() && a.image.mot(b + 498) == l.trame.Scenario()) {
                l.enVol = false;
                ++l.acquittees;
                // Counted from the first emission, so the delay includes any repetitions that were
                // needed.
                m_latences.push_back(maintenant - l.premiereEmission);
                if (l.trameVerite) {
                    enregistreVerite(l, l.trame);
                }
                break;
            }
        }
    }
}

// Adds an acknowledged frame to the tally of the order it names. Called once per frame, however
// often it was repeated, which is what allows scrap to be summed.
void Simulateur::enregistreVerite(LigneSimulee& l, const plc::TUnScenario& t)
{
    VeriteOF& v = l.verite[t.NumeroOF()];
    ++v.scenarios;
    // Counters only grow on one order, unless the controller cleared them: what
    // it had counted before is then kept aside.
    const auto compte = [&v](quint64 cycles, quint64 quantite) {
        // One counter going down is enough to mean a reset. After 40 cycles and 80 pieces, a
        // report of 3 and 6 sets 40 and 80 aside, and the totals become 43 and 86.
        if (cycles < v.compteurCycles || quantite < v.compteurQuantite) {
            v.cyclesAvantRemise += v.compteurCycles;
            v.quantiteAvantRemise += v.compteurQuantite;
        }
        v.compteurCycles = cycles;
        v.compteurQuantite = quantite;
        v.cycles = v.cyclesAvantRemise + v.compteurCycles;
        v.quantite = v.quantiteAvantRemise + v.compteurQuantite;
    };
    switch (t.Scenario()) {
        case 3:
            compte(t.TopCycle_NbCycle(), t.TopCycle_Qte());
            break;
        case 6:
            // Scrap frames carry a quantity of their own, so they are added up; cycle and carton
            // frames carry running counts, which must not be.
            v.rebut += t.Rebut_Quantite();
            break;
        case 12:
            v.cartons = std::max<quint64>(v.cartons, t.Carton_NbCartonReel());
            break;
        case 14:
            compte(t.FinProduction_NbCycle(), t.FinProduction_Qte());
            break;
        case 29:
            compte(t.FinOF_NbCycle(), t.FinOF_QteReel());
            v.cartons = std::max<quint64>(v.cartons, t.FinOF_NbCartonReel());
            break;
        default:
            break;
    }
}

// Queues the frames of each cycle that has come due on a line since the last call. It only fills
// the queue; `avance` sends from it one frame at a time, so a slow server makes the queue grow
// without slowing production.
void Simulateur::produit(int automate, LigneSimulee& l, qint64 maintenant)
{
    const Production& p = m_config.production;
    if (!p.active || p.cycleMs <= 0) {
        return;
    }
    const QList<OfSimule> ofs = ofsDeLigne(automate, l);
    if (ofs.isEmpty() || l.ordresFinis) {
        return;  // a line with no order makes nothing
    }
    // Reads `indexOF` at each call: once it has been incremented below, this and the helpers built
    // on it speak of the next order.
    const auto ofCourant = [&] { return ofs[l.indexOF % ofs.size()]; };
    // The order's own figures where it has them, the production's otherwise.
    const auto cycleMs = [&] { return ofCourant().cycleMs > 0 ? ofCourant().cycleMs : p.cycleMs; };
    const auto empreintes = [&] { return ofCourant().empreintes > 0 ? ofCourant().empreintes : p.empreintes; };
    const auto piecesParCarton = [&] {
        return ofCourant().piecesParCarton >= 0 ? ofCourant().piecesParCarton : p.piecesParCarton;
    };
    // A quantity takes precedence over the number of cycles and may be exceeded: 500 pieces at 3
    // per cycle end at 501.
    const auto ordreFini = [&] {
        if (ofCourant().quantite > 0) {
            return l.quantite >= ofCourant().quantite;
        }
        return p.cyclesParOF > 0 && l.cyclesDepuisOF >= p.cyclesParOF;
    };
    // Announces the current order, and does nothing for an order without a number.
    const auto debut = [&] {
        const OfSimule of = ofCourant();
        if (of.numero.isEmpty()) {
            return;
        }
        plc::TUnScenario t = entete(28, l.numero, of.code);
        t.setDebutOF_CodeOFCodeBarre(of.numero);
        t.setDebutOF_NumeroOrdre(0);
        t.setDebutOF_EtatMachineSouhaite(4000);
        t.setDebutOF_DateHeureForcee(0);
        l.aEnvoyer.push_back(t);
    };
    if (l.prochainCycle == 0) {
        // Lines do not all cycle on the same millisecond.
        l.prochainCycle = m_debut + cycleMs() + (automate * 12 + l.numero) * 7 % cycleMs();
    }
    if (!l.demarree) {
        l.demarree = true;
        // With changeovers, lines are at different points of their orders, so
        // that orders end one after the other rather than all at once.
        if (p.cyclesParOF > 0 && p.cyclesChangement > 0) {
            l.cyclesDepuisOF = (automate * 12 + l.numero) * 11 % p.cyclesParOF;
        }
        // An order already under way was announced before the simulation began, so a second
        // announcement is not sent.
        if (!ofCourant().enCours) {
            debut();
        }
    }
    const auto evenement = [&](int etat, quint32 of) {
        plc::TUnScenario evt = entete(4, l.numero, of);
        evt.setEvtPoste_Evt(static_cast<plc::Mot>(etat));
        l.aEnvoyer.push_back(evt);
    };
    // One turn per cycle time elapsed, so a late call catches up: with 1000 ms cycles, the next
    // due at 1007 and the time at 3100, it runs 1007, 2007 and 3007. Due times advance from one
    // another and not from the current time, which keeps the pace from drifting.
    while (maintenant >= l.prochainCycle) {
        // A pause uses up cycle times without producing. A stop of 3 begun at time T ends with its
        // event at T + 3 cycles, and the next piece is counted at T + 4.
        if (l.pause > 0) {
            l.prochainCycle += cycleMs();
            if (--l.pause == 0) {
                if (l.reprise == LigneSimulee::Reprise::Marche) {
                    evenement(p.etatMarche, ofCourant().code);
                } else {
                    debut();
                }
            }
            continue;
        }
        // Kept before the index can move, so that the frames of this cycle, the end of the order
        // included, carry the order that made the pieces.
        const quint32 of = ofCourant().code;
        ++l.nbCycle;
        l.quantite += static_cast<quint32>(empreintes());
        plc::TUnScenario cycle = entete(3, l.numero, of);
        cycle.setTopCycle_Qte(l.quantite);
        cycle.setTopCycle_NbCycle(l.nbCycle);
        // A controller reports cycles per hour.
        cycle.setTopCycle_CadenceReel(static_cast<plc::Mot>(std::min(3600000 / cycleMs(), 65535)));
        cycle.setTopCycle_CoeffCadence(1);
        l.aEnvoyer.push_back(cycle);
        if (p.rebutTous > 0 && l.nbCycle % static_cast<quint32>(p.rebutTous) == 0) {
            plc::TUnScenario rebut = entete(6, l.numero, of);
            rebut.setRebut_Quantite(1);
            rebut.setRebut_Defaut(1);
            rebut.setRebut_Cause(1);
            l.aEnvoyer.push_back(rebut);
        }
        if (const int parCarton = piecesParCarton(); parCarton > 0) {
            l.piecesCarton += static_cast<quint32>(empreintes());
            // A cycle can fill several cartons, and the rest carries over: 25 pieces at 10 per
            // carton make two frames and leave 5.
            while (l.piecesCarton >= static_cast<quint32>(parCarton)) {
                l.piecesCarton -= static_cast<quint32>(parCarton);
                ++l.cartons;
                plc::TUnScenario carton = entete(12, l.numero, of);
                carton.setCarton_NbCartonReel(static_cast<plc::Mot>(l.cartons));
                carton.setCarton_NbCartonInterm(0);
                carton.setCarton_Equipe(0);
                carton.setCarton_Info(0);
                l.aEnvoyer.push_back(carton);
            }
        }
        if (p.arretTous > 0 && p.cyclesArret > 0) {
            // Lines do not all stop together: each has its own phase.
            const auto phase = static_cast<quint32>((automate * 12 + l.numero) * 5 % p.arretTous);
            if ((l.nbCycle + phase) % static_cast<quint32>(p.arretTous) == 0) {
                evenement(p.etatArret, of);
                // Causes are taken in turn; the position is kept from one order to the next.
                if (!p.causesArret.isEmpty()) {
                    plc::TUnScenario cause = entete(5, l.numero, of);
                    cause.setCauseIncident_Incident(
                        static_cast<plc::Mot>(p.causesArret[l.arrets++ % p.causesArret.size()]));
                    l.aEnvoyer.push_back(cause);
                }
                l.pause = p.cyclesArret;
                l.reprise = LigneSimulee::Reprise::Marche;
            }
        } else if (p.arretTous > 0 && l.nbCycle % static_cast<quint32>(p.arretTous) == 0) {
            // With no duration set, the stop and the restart are reported together and the line
            // loses no time.
            for (const int etat : {p.etatArret, p.etatMarche}) {
                evenement(etat, of);
            }
        }
        // An order does not end on the cycle a stop began: the stop is seen through first.
        if (l.pause == 0) {
            ++l.cyclesDepuisOF;
        }
        // Nothing is checked during a pause, so an order completed on a stopping cycle ends at a
        // later one, after that cycle's pieces have been added.
        if (l.pause == 0 && ordreFini()) {
            // This and `aQuantite` must be read before `indexOF` moves, as they describe the order
            // that ends.
            const bool avecNumeros = !ofCourant().numero.isEmpty();
            if (avecNumeros) {
                plc::TUnScenario fin = entete(29, l.numero, of);
                fin.setFinOF_QteReel(l.quantite);
                fin.setFinOF_NbCycle(l.nbCycle);
                fin.setFinOF_NbCartonReel(static_cast<plc::Mot>(l.cartons));
                fin.setFinOF_NumeroOrdre(0);
                fin.setFinOF_TypeFinOF(0);
                fin.setFinOF_DateHeureForcee(0);
                l.aEnvoyer.push_back(fin);
            }
            const bool aQuantite = ofCourant().quantite > 0;
            ++l.indexOF;
            l.cyclesDepuisOF = 0;
            // The counters restart with the order. This is not seen as a reset in the tally, which
            // is kept per order code.
            l.nbCycle = l.quantite = l.cartons = l.piecesCarton = 0;
            // Only a finished order with a quantity ends the run, once the index has passed the
            // end of the list; other lists start again from the first order through the modulo.
            if (aQuantite && l.indexOF >= ofs.size()) {
                // Orders of given quantities are not made twice.
                l.ordresFinis = true;
                return;
            }
            if (avecNumeros && p.etatChangement > 0 && p.cyclesChangement > 0) {
                // Order 0, because the line is between two orders; the next one is announced when
                // the pause runs out.
                evenement(p.etatChangement, 0);
                l.pause = p.cyclesChangement;
                l.reprise = LigneSimulee::Reprise::OrdreSuivant;
            } else if (avecNumeros) {
                debut();
            } else {
                // Names the order that begins, since the index has already moved.
                plc::TUnScenario changement = entete(2, l.numero, ofCourant().code);
                changement.setChangementOF_QteReel(0);
                changement.setChangementOF_NbCycle(0);
                changement.setChangementOF_NbCartonReel(0);
                l.aEnvoyer.push_back(changement);
            }
        }
        // After a change of order this is already the new order's cycle time.
        l.prochainCycle += cycleMs();
    }
}

// One step: pending echoes, delayed datagrams now due, script events, then production and sending.
// The first call sets the origin from which script instants and cycles are counted, so the time
// given must not go backwards.
std::vector<Datagramme> Simulateur::avance(qint64 maintenant)
{
    if (m_debut < 0) {
        m_debut = maintenant;
    }
    std::vector<Datagramme> sortie(m_aRenvoyer.begin(), m_aRenvoyer.end());
    m_aRenvoyer.clear();

    std::vector<Differe> dus;
    const auto fin = std::stable_partition(m_differes.begin(), m_differes.end(),
                                           [&](const Differe& d) { return d.quand > maintenant; });
    dus.assign(fin, m_differes.end());
    // The due ones are taken out before being handled, because `traite` can delay an echo and so
    // append to `m_differes`, which would invalidate iterators into it.
    m_differes.erase(fin, m_differes.end());
    for (const Differe& d : dus) {
        if (d.versServeur) {
            sortie.push_back({d.automate, d.donnees});
        } else {
            traite(d.automate, d.donnees, maintenant, sortie);
        }
    }

    while (m_prochainScript < m_script.size() && m_debut + m_script[m_prochainScript].instant <= maintenant) {
        const EvenementScript& e = m_script[m_prochainScript++];
        if (e.texteLibre) {
            // A free text leaves at once: it gets no message number, is not repeated and waits for
            // no acknowledgement.
            emet(e.automate - 1, e.trame.octets(), maintenant, sortie);
        } else {
            ajouteScenario(e.automate - 1, e.ligne, e.trame);
        }
    }

    for (std::size_t i = 0; i < m_automates.size(); ++i) {
        for (LigneSimulee& l : m_automates[i].lignes) {
            produit(static_cast<int>(i), l, maintenant);
            // A line sends its next frame only once the previous one has been acknowledged, and at
            // most one frame per step.
            if (!l.enVol && !l.aEnvoyer.empty()) {
                l.trame = l.aEnvoyer.front().trame;
                l.trameVerite = l.aEnvoyer.front().verite;
                l.aEnvoyer.pop_front();
                // Wraps from 65535 to 1, so that a numbered frame never carries 0.
                l.compteur = l.compteur == 0xFFFF ? 1 : static_cast<quint16>(l.compteur + 1);
                l.trame.setMsg(l.compteur);
                l.enVol = true;
                l.premiereEmission = maintenant;
            } else if (!l.enVol || maintenant - l.derniereEmission < m_config.repetitionMs) {
                continue;
            } else {
                ++l.repetitions;
            }
            ++l.emises;
            l.derniereEmission = maintenant;
            // Counted as emitted even when the draw in `emet` loses it; the repetition is what
            // makes up for the loss.
            emet(static_cast<int>(i), l.trame.octets(), maintenant, sortie);
        }
    }
    return sortie;
}

// Looks at what is already queued, not at production to come: while production is active, this can
// be true between two cycles and false again after the next.
bool Simulateur::termine() const
{
    if (m_prochainScript < m_script.size() || !m_differes.empty()) {
        return false;
    }
    for (const AutomateSimule& a : m_automates) {
        for (const LigneSimulee& l : a.lignes) {
            if (l.enVol || !l.aEnvoyer.empty()) {
                return false;
            }
        }
    }
    return true;
}

// Takes `p` from 0 to 1 and rounds the rank down: with 10 delays, 0.5 gives rank 4, the fifth
// smallest, and 1.0 the largest. Without any delay the result is 0.
qint64 Simulateur::centileLatence(double p) const
{
    if (m_latences.empty()) {
        return 0;
    }
    // A copy, since the selection reorders its input and `m_latences` stays in order of
    // acknowledgement.
    std::vector<qint64> tri = m_latences;
    const auto rang = static_cast<std::size_t>(p * static_cast<double>(tri.size() - 1));
    std::nth_element(tri.begin(), tri.begin() + static_cast<std::ptrdiff_t>(rang), tri.end());
    return tri[rang];
}

// Delays in ms and how many acknowledgements took each: several simulators'
// runs are merged from these.
QJsonObject Simulateur::histogrammeLatences() const
{
    std::map<qint64, qint64> comptes;
    for (const qint64 l : m_latences) {
        ++comptes[l];
    }
    // Keys are the delays as text, which the object sorts as text: "10" comes before "9", so a
    // reader must convert them before ordering.
    QJsonObject histogramme;
    for (const auto& [ms, n] : comptes) {
        histogramme.insert(QString::number(ms), n);
    }
    return histogramme;
}

// Gives the full state, registers included, for another program to read. The casts are there
// because a JSON value takes signed 64-bit integers.
QJsonObject Simulateur::enJson() const
{
    const auto mots = [](const QMap<int, std::uint16_t>& m) {
        QJsonObject o;
        for (auto it = m.begin(); it != m.end(); ++it) {
            o.insert(QString::number(it.key()), it.value());
        }
        return o;
    };
    QJsonArray automates;
    for (const AutomateSimule& a : m_automates) {
        QJsonArray lignes;
        for (const LigneSimulee& l : a.lignes) {
            QJsonArray ofs;
            // Holds what was acknowledged, not what was produced: frames still waiting appear only
            // in `enAttente`, which includes the one in flight.
            for (const auto& [of, v] : l.verite) {
                ofs.append(QJsonObject{{"of", static_cast<qint64>(of)},
                                       {"cycles", static_cast<qint64>(v.cycles)},
                                       {"quantite", static_cast<qint64>(v.quantite)},
                                       {"rebut", static_cast<qint64>(v.rebut)},
                                       {"cartons", static_cast<qint64>(v.cartons)},
                                       {"scenarios", static_cast<qint64>(v.scenarios)}});
            }
            lignes.append(QJsonObject{{"ligne", l.numero},
                                      {"emises", static_cast<qint64>(l.emises)},
                                      {"repetitions", static_cast<qint64>(l.repetitions)},
                                      {"acquittees", static_cast<qint64>(l.acquittees)},
                                      {"enAttente", static_cast<qint64>(l.aEnvoyer.size() + (l.enVol ? 1 : 0))},
                                      {"ofs", ofs}});
        }
        QJsonObject textes;
        for (auto it = a.image.textes().begin(); it != a.image.textes().end(); ++it) {
            textes.insert(QString::number(it.key()), QString::fromLatin1(it.value()));
        }
        automates.append(QJsonObject{{"adresse", a.adresse.toString()},
                                     {"recus", static_cast<qint64>(a.recus)},
                                     {"mauvais", static_cast<qint64>(a.mauvais)},
                                     {"MMW", mots(a.image.mots())},
                                     {"MR", mots(a.image.registres())},
                                     {"KEW", mots(a.image.motsTerminal())},
                                     {"textes", textes},
                                     {"lignes", lignes}});
    }
    quint64 acquittees = 0;
    for (const AutomateSimule& a : m_automates) {
        for (const LigneSimulee& l : a.lignes) {
            acquittees += l.acquittees;
        }
    }
    return QJsonObject{{"automates", automates},
                       {"acquittees", static_cast<qint64>(acquittees)},
                       {"latenceAcquittementMs", QJsonObject{{"p50", centileLatence(0.5)},
                                                             {"p99", centileLatence(0.99)},
                                                             {"max", centileLatence(1.0)},
                                                             {"n", static_cast<qint64>(m_latences.size())},
                                                             {"histogramme", histogrammeLatences()}}},
                       {"perdues", static_cast<qint64>(m_perdues)},
                       {"doublees", static_cast<qint64>(m_doublees)},
                       {"retardees", static_cast<qint64>(m_retardees)}};
}

// The same figures as text for a reader, without the registers; a line that has sent nothing gets
// no line of frame counts.
QString Simulateur::resume() const
{
    QString texte;
    for (const AutomateSimule& a : m_automates) {
        for (const LigneSimulee& l : a.lignes) {
            for (const auto& [of, v] : l.verite) {
                texte += QStringLiteral("%1 ligne %2 OF %3 : cycles=%4 quantite=%5 rebut=%6 cartons=%7\n")
                             .arg(a.adresse.toString())
                             .arg(l.numero)
                             .arg(of)
                             .arg(v.cycles)
                             .arg(v.quantite)
                             .arg(v.rebut)
                             .arg(v.cartons);
            }
            if (l.emises > 0) {
                texte +=
                    QStringLiteral("%1 ligne %2 : %3 trames envoyées, %4 répétitions, %5 acquittées, %6 en attente\n")
                        .arg(a.adresse.toString())
                        .arg(l.numero)
                        .arg(l.emises)
                        .arg(l.repetitions)
                        .arg(l.acquittees)
                        .arg(l.aEnvoyer.size() + (l.enVol ? 1 : 0));
            }
        }
    }
    texte += QStringLiteral("datagrammes perdus=%1 doublés=%2 retardés=%3\n")
                 .arg(m_perdues)
                 .arg(m_doublees)
                 .arg(m_retardees);
    texte += QStringLiteral("acquittement : p50 %1 ms, p99 %2 ms (%3 scénarios)\n")
                 .arg(centileLatence(0.5))
                 .arg(centileLatence(0.99))
                 .arg(m_latences.size());
    return texte;
}

}  // namespace velt::simulateur
