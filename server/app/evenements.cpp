// The journal lines and the few reactions of the server to the events of its
// scenario component, its terminals' link and the database.
#include "core/dates.h"
#include "db/erreur.h"
#include "db/procedure.h"
#include "declarations.h"
#include "registres.h"
#include "serveursuivi.h"
#include "textesjournal.h"

#include <QElapsedTimer>

namespace velt::serveur {

using scenarios::TDBAutomate;
using scenarios::TDBSupervision2;

// Names a line for the journal as number=name, for example "12=Presse" for NPoste 12. No
// controller gives an empty text, an unknown line gives "?", so callers can pass whatever a signal
// brought without testing it first.
QString ServeurSuivi::nomPoste(TDBAutomate* automate, int ligne) const
{
    if (automate == nullptr) {
        return {};
    }
    const scenarios::TInfoLigne* l = automate->chercheLigne(ligne);
    return l != nullptr ? QStringLiteral("%1=%2").arg(l->NPoste).arg(l->NomPoste) : QStringLiteral("?");
}

// Gates the two "Envoi" traces of relieEtatsLiaison: they show only while the console is filtered
// on one selected controller and this is that controller. A null controller is never visible.
bool ServeurSuivi::envoisVisibles(TDBAutomate* automate) const
{
    return m_console.filtre() == services::ConsoleDebug::TerminalSelectionne && automate != nullptr &&
           automate->NumeroInterne == m_console.automateSelectionne();
}

// To be called once: Qt keeps duplicate connections, so a second call would write each journal
// line twice and double the reactions. The declarations are not connected here but in
// relieDeclarations.
void ServeurSuivi::relieEvenements()
{
    relieJournalScenarios();
    relieAnomaliesScenarios();
    relieTextesScenarios();
    relieEmissions();
    relieEtatsLiaison();
    relieTerminaux();
}

// Each scenario processed, as the journal writes it.
void ServeurSuivi::relieJournalScenarios()
{
    auto& s = m_supervision;
    // These lambdas are connected without a context object, so they run directly in the thread
    // that emits and stay connected as long as the sender lives. They use this object's journal
    // and console, which must therefore still exist whenever a signal can come.
    connect(
        &s, &TDBSupervision2::OnScenarioTraite,
        [this](TDBAutomate* a, const plc::TUnScenario& t, int numero, int resultat, int duree) {
            // For this scenario Ligne() holds the new time-out and not a line number, so it must
            // leave before the line lookup below. It is journalled only when the value differs
            // from the former one; the counters are announced either way.
            if (numero == scenarios::Scenario::Coucou) {
                if (t.Coucou_AncTimeOut != t.Ligne()) {
                    m_journal.ajoute(
                        cible(a),
                        QStringLiteral("Changement TimeOut = %1s. =>%2 ms.").arg(t.Coucou_AncTimeOut).arg(t.Ligne()));
                }
                Q_EMIT compteursAutomate(cible(a));
                return;
            }
            // Both the controller and the line may be missing. The prefix then gets post 0 and an
            // empty name, and the scenario is still journalled.
            const scenarios::TInfoLigne* ligne = a != nullptr ? a->chercheLigne(t.Ligne()) : nullptr;
            // A cast of a null line gives null as well, so one test covers both an unknown line
            // and a line of another kind. Either way -1 is passed in place of the initial carton.
            const auto* ktr = dynamic_cast<const scenarios::TInfoLigneKTR*>(ligne);
            const QString prefixe = PrefixeScenario(
                numero, TDBSupervision2::NomScenario(numero), t.Ligne(), ligne != nullptr ? ligne->NPoste : 0,
                ligne != nullptr ? ligne->NomPoste : QString(), t.NumeroOF(), t.Msg(), t.SecondesEcoulees);
            const QString champs = ChampsScenario(
                t, [this](int code) { return m_liaison.LibelleEtat(code); }, ktr != nullptr ? ktr->CartonInitial : -1);
            // Fields that span several lines become as many journal lines, each with the full
            // prefix and result, so that each can be read alone. Empty fields still split into one
            // empty piece, so the scenario leaves a line in any case.
            for (const QString& morceau : champs.split(u'\n')) {
                // Codes scanned at a controller or typed at a terminal are the peer's text.
                m_journal.ajoute(cible(a),
                                 prefixe + services::TexteExterieur(morceau) + SuffixeResultat(resultat, duree));
            }
        });
    // The number is fixed at 255 for both the prefix and the name, whatever the scenario itself
    // says. Post 0 is passed because nomPoste already puts the post's number in front of its name.
    // No state labels and no initial carton are available here, hence the empty function and -1.
    connect(&s, &TDBSupervision2::OnScenarioMemoire, [this](TDBAutomate* a, const plc::TUnScenario& t) {
        m_journal.ajoute(cible(a), PrefixeScenario(255, TDBSupervision2::NomScenario(255), t.Ligne(), 0,
                                                   nomPoste(a, t.Ligne()), t.NumeroOF(), t.Msg(), t.SecondesEcoulees) +
                                       services::TexteExterieur(ChampsScenario(t, {}, -1)));
    });
    // The raw scenario number is repeated as "cmd=" beside its name. This signal brings no
    // duration, so -1 takes its place in the suffix.
    connect(&s, &TDBSupervision2::OnScenarioAutre, [this](TDBAutomate* a, const plc::TUnScenario& t, int resultat) {
        m_journal.ajoute(cible(a),
                         PrefixeScenario(t.Scenario(), TDBSupervision2::NomScenario(t.Scenario()), t.Ligne(), 0,
                                         nomPoste(a, t.Ligne()), t.NumeroOF(), t.Msg(), t.SecondesEcoulees) +
                             QStringLiteral(", cmd=%1").arg(t.Scenario()) + SuffixeResultat(resultat, -1));
    });
    connect(&s, &TDBSupervision2::OnScenarioDejaTraite, [this](TDBAutomate* a, int ligne, int msg, int compteur) {
        m_journal.ajoute(cible(a), QStringLiteral("** scénario %1 de la ligne %2 déja traité (compteur=%3)")
                                       .arg(msg)
                                       .arg(ligne)
                                       .arg(compteur));
    });
}

// What went wrong with a scenario: lost, counted twice, refused, failed.
void ServeurSuivi::relieAnomaliesScenarios()
{
    auto& s = m_supervision;
    // The failure concerns a batch and not one controller, so the line is filed under -1, as are
    // the other lines of this code that belong to no controller.
    connect(&s, &TDBSupervision2::OnErreurValidationLot, [this](int nombre, const QString& erreur) {
        m_journal.ajoute(-1,
                         QStringLiteral("??? %1 évènement(s) non enregistré(s), attendus à nouveau des automates : %2")
                             .arg(nombre)
                             .arg(erreur),
                         true);
    });
    connect(&s, &TDBSupervision2::OnProblemeNumeroScenario, [this](TDBAutomate* a, int ligne, int ancien, int nouveau) {
        // Going from 65535 to 0 is the normal wrap of a 16-bit counter, so no scenario is missing
        // and the line is an ordinary one. Any other pair reported here, such as 120 => 123, is
        // journalled as a loss with both numbers.
        if (ancien == 65535 && nouveau == 0) {
            m_journal.ajoute(cible(a), QStringLiteral("ligne=%1(%2) : remise à zéro du compteur de scénario")
                                           .arg(ligne)
                                           .arg(nomPoste(a, ligne)));
        } else {
            m_journal.ajoute(cible(a),
                             QStringLiteral("ligne=%1(%2) : perte de scénario (%3 => %4)")
                                 .arg(ligne)
                                 .arg(nomPoste(a, ligne))
                                 .arg(ancien)
                                 .arg(nouveau),
                             true);
        }
    });
    connect(&s, &TDBSupervision2::OnComptageAnormal, [this](TDBAutomate* a, int poste, const QString& texte) {
        m_journal.ajoute(cible(a), QStringLiteral("poste %1 : %2").arg(poste).arg(texte), true);
    });
    connect(&s, &TDBSupervision2::OnErreurScenario,
            [this](TDBAutomate* a, const plc::TUnScenario& t, const QString& erreur) {
                m_journal.ajoute(cible(a),
                                 QStringLiteral("??? erreur dans le scénario %1, ligne=%2, erreur=%3")
                                     .arg(TDBSupervision2::NomScenario(t.Scenario()))
                                     .arg(t.Ligne())
                                     .arg(erreur),
                                 true);
                // A failed scenario refreshes the controller's counters too, before the possible
                // reaction to a lost connection.
                Q_EMIT compteursAutomate(cible(a));
                // The component knows a lost connection by its error codes, whatever
                // words the client library used for it.
                if (ReactionPerteConnexion::concerne(erreur) || m_supervision.PerteConnexionEnCours()) {
                    // The reaction gets the journal to write in and the elapsed milliseconds of
                    // m_horloge, not a date.
                    m_reaction.reagit(m_journal, static_cast<quint64>(m_horloge.elapsed()));
                }
            });
}

// Orders changed in the database, and the free texts of the controllers.
void ServeurSuivi::relieTextesScenarios()
{
    auto& s = m_supervision;
    connect(&s, &TDBSupervision2::OnPrevenirModificationOFs,
            [this](TDBAutomate* a, const plc::TUnScenario& t, int resultat, int duree) {
                m_journal.ajoute(cible(a), QStringLiteral("ligne=%1(%2), of=%3 : of modifié dans la base")
                                                   .arg(t.Ligne())
                                                   .arg(nomPoste(a, t.Ligne()))
                                                   .arg(t.NumeroOF()) +
                                               TexteModificationOF(resultat) + SuffixeResultat(resultat, duree));
            });
    // The texts handled from here on come from the controllers, so each goes through
    // TexteExterieur before it reaches the journal. Only the fixed words around them are added as
    // they are.
    connect(&s, &TDBSupervision2::OnScenarioPlus, [this](TDBAutomate* a, const QString& texte) {
        m_journal.ajoute(cible(a), QStringLiteral("Chaine CX : ") + services::TexteExterieur(texte));
    });
    connect(&s, &scenarios::TDBSupervisionKTR::OnScenarioCX,
            [this](TDBAutomate* a, const QString& texte, int r, int d) {
                m_journal.ajoute(cible(a), services::TexteExterieur(texte) + SuffixeResultat(r, d));
            });
    connect(&s, &scenarios::TDBSupervisionKTR::OnErreurScenarioCX,
            [this](TDBAutomate* a, const QString& texte, int, int) {
                m_journal.ajoute(cible(a), QStringLiteral("??? ") + services::TexteExterieur(texte), true);
            });
}

// The frames to the controllers: repeated, given up, timed out; strangers.
void ServeurSuivi::relieEmissions()
{
    auto& s = m_supervision;
    // The signals of this base class hand over a plc::TCustomAutomate, so its number is read
    // directly instead of through cible(). The controller must not be null here.
    connect(
        &s, &plc::TCustomSupervision2::OnReemission, [this](plc::TCustomAutomate* a, const plc::TMemoTrameEmise& t) {
            m_journal.ajoute(
                a->NumeroInterne,
                QStringLiteral("Trame réémise : ") + services::TexteExterieur(QString::fromLatin1(t.donnees)), true);
        });
    connect(
        &s, &plc::TCustomSupervision2::OnAbandonReemission,
        [this](plc::TCustomAutomate* a, const plc::TMemoTrameEmise& t) {
            // This cleaned text serves for the test and for the journal. The test looks at fixed
            // places: "MMW" in characters 0 to 2, any character at 3, then "427=" in characters 4
            // to 7.
            const QString texte = services::TexteExterieur(QString::fromLatin1(t.donnees));
            // A weekend stop request must reach the line: it is queued again.
            if (m_passes.ChangementOuverture && texte.startsWith(QLatin1String("MMW")) &&
                texte.mid(4, 4) == QLatin1String("427=")) {
                // The raw bytes of the frame are queued, not the journal's text, so the controller
                // receives the same command as before. Each new abandonment queues it again while
                // ChangementOuverture holds; once that is false the frame is given up like the
                // others.
                a->ajouteCommande(t.donnees);
                m_journal.ajoute(a->NumeroInterne, QStringLiteral("Réémission demande arrêt weekend : ") + texte, true);
            } else {
                m_journal.ajoute(a->NumeroInterne, QStringLiteral("Impossible d'émettre la trame : ") + texte, true);
            }
        });
    connect(&s, &plc::TCustomSupervision2::OnTimeOut, [this](plc::TCustomAutomate* a, bool timeOut) {
        // The switch silences only the journal line. The counters are announced for the start and
        // the end of a time-out in both cases, so a display stays current with the journal quiet.
        if (JournalTimeOut) {
            m_journal.ajoute(a->NumeroInterne,
                             QStringLiteral("%1TIME OUT (nb time out=%2)")
                                 .arg(timeOut ? QString() : QStringLiteral("Fin de "))
                                 .arg(a->NbTimeOut()),
                             true);
        }
        Q_EMIT compteursAutomate(a->NumeroInterne);
    });
    connect(&s, &plc::TCustomSupervision2::OnTimer, [this] {
        // The step runs from 0 to 7 and starts over, so a counter of 19 gives 3. While processing
        // is blocked nothing is emitted, and whatever shows the activity stands still.
        if (!m_supervision.BlocageTraitement()) {
            Q_EMIT activite(m_supervision.CptTimer() % 8);
        }
    });
    connect(&s, &plc::TCustomSupervisionInterface::OnAutreAutomate, [this](const plc::TMemoTrameRecue& t) {
        // The address is an unsigned 32-bit number with its first byte on top, so the shift by 24
        // needs no mask while the others keep their low 8 bits. A sender without an IPv4 form
        // gives 0 and is shown as four zeros.
        const quint32 ip = t.expediteur.toIPv4Address();
        m_journal.ajoute(-1,
                         QStringLiteral("Reception de trame d'un automate inconnu (adr=%1.%2.%3.%4:%5)")
                             .arg(ip >> 24)
                             .arg((ip >> 16) & 0xFF)
                             .arg((ip >> 8) & 0xFF)
                             .arg(ip & 0xFF)
                             .arg(t.port),
                         true);
    });
}

// The link's own steps, and what it sends when the console asks to see it.
void ServeurSuivi::relieEtatsLiaison()
{
    auto& s = m_supervision;
    // The list holds the four bytes of the address, then the port. value() gives 0 for a missing
    // element, so a short list yields zeros in the text instead of an access out of range.
    connect(&s, &plc::TCustomSupervisionInterface::OnEcritureAdrPC, [this](const QList<quint16>& a) {
        m_journal.ajoute(-1, QStringLiteral("Adresse du PC envoyée dans tous les automates : %1.%2.%3.%4, port %5")
                                 .arg(a.value(0))
                                 .arg(a.value(1))
                                 .arg(a.value(2))
                                 .arg(a.value(3))
                                 .arg(a.value(4)));
    });
    connect(&s, &plc::TCustomSupervisionInterface::OnInitPC, [this](bool) {
        m_journal.ajoute(-1, QStringLiteral("Initialisation du poste '%1'.").arg(m_supervision.LocalAddr()));
    });
    connect(&s, &plc::TCustomSupervisionInterface::OnGlobalSupervision,
            [this] { m_journal.ajoute(-1, QStringLiteral("Lecture des Etats des postes")); });
    connect(&s, &plc::TCustomSupervision2::OnFin, [this] { m_journal.ajoute(-1, QStringLiteral("Fin du thread")); });
    connect(&s, &TDBSupervision2::OnEnvoiDonnees, [this](TDBAutomate* a, const QString& texte) {
        // Two conditions must hold: the journal's own switch for data, and the console filtered on
        // this very controller. The strings sent just below follow the same rule with their own
        // switch.
        if (JournalDonnees && envoisVisibles(a)) {
            m_journal.ajoute(cible(a), QStringLiteral("Envoi : ") + services::TexteExterieur(texte));
        }
    });
    connect(&s, &TDBSupervision2::OnEnvoiChaine, [this](TDBAutomate* a, int numero, const QString& texte) {
        if (JournalChaines && envoisVisibles(a)) {
            m_journal.ajoute(cible(a),
                             QStringLiteral("Envoi chaine : %1=%2").arg(numero).arg(services::TexteExterieur(texte)));
        }
    });
    connect(&s, &TDBSupervision2::OnAvantPrepare, [this](TDBSupervision2*) {
        m_journal.ajoute(-1, QStringLiteral("début AvantPrepare"));
        m_journal.ajoute(-1, QStringLiteral("fin AvantPrepare"));
    });
}

// The terminals' link and the database's alerts.
void ServeurSuivi::relieTerminaux()
{
    // Each connection appends one entry made of the address, two spaces and the time in
    // parentheses. The removal at disconnection relies on this form, so the two must change
    // together.
    connect(&m_liaison, &liaison::TCustomLiaisonInterface::OnConnexionInterface,
            [this](liaison::TUneInterface* t, int) {
                m_journal.ajoute(-1, QStringLiteral("Interface '%1' : connexion").arg(t->Adresse));
                m_terminaux.append(t->Adresse + QStringLiteral("  (") +
                                   QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + u')');
                Q_EMIT terminauxChanges();
            });
    connect(&m_liaison, &liaison::TCustomLiaisonInterface::OnDeconnexionInterface,
            [this](liaison::TUneInterface* t, int) {
                m_journal.ajoute(-1, QStringLiteral("Interface '%1' : déconnexion").arg(t->Adresse));
                for (qsizetype i = 0; i < m_terminaux.size(); ++i) {
                    // The space after the address ends the comparison: without it, the departure
                    // of "T1" could remove the entry of "T12". Only the first match goes, which is
                    // the oldest entry when an address is connected more than once.
                    if (m_terminaux[i].startsWith(t->Adresse + u' ')) {
                        m_terminaux.removeAt(i);
                        break;
                    }
                }
                Q_EMIT terminauxChanges();
            });
    connect(&m_liaison, &liaison::TCustomLiaisonInterface::OnCommandeInterface,
            [this](liaison::TUneInterface* t, const QByteArray& commande, const QByteArray&, int duree) {
                // Only the command's name: a password offered by a terminal never reaches the journal.
                m_journal.ajoute(-1, QStringLiteral("Interface '%1' : traitement réussi de la commande '%2' (")
                                             .arg(t->Adresse, services::TexteExterieur(QString::fromLatin1(commande))) +
                                         TexteDuree(duree));
            });
    // The duration is held in milliseconds and told in minutes, 300000 giving 5. It is read when
    // the event comes, so the line shows the setting in force at that moment.
    connect(&m_liaison, &liaison::TCustomLiaisonInterface::OnMDPRefuse, [this](const QString& adresse, int echecs) {
        m_journal.ajoute(-1,
                         QStringLiteral("Interface '%1' : %2 mots de passe faux de suite, refusés pendant %3 min")
                             .arg(adresse)
                             .arg(echecs)
                             .arg(m_liaison.DureeRefusMDPMs / 60000),
                         true);
    });
    connect(&m_liaison, &liaison::TCustomLiaisonInterface::OnSessionCoupee,
            [this](const QString& adresse, const QString& raison) {
                // Both texts go into one arg() call, which replaces them in a single pass. With
                // chained calls, a "%2" contained in the address would be taken for the second
                // place.
                m_journal.ajoute(
                    -1, QStringLiteral("Interface '%1' : session fermée par le serveur : %2").arg(adresse, raison),
                    true);
            });
    connect(&m_evenements, &db::EcouteurEvenements::alerte, [this](const QString& nom, int) { surAlerte(nom); });
}

// Turns the name of a database event into the matching reload. A name that fits none of the three
// cases is ignored without a journal line. The timer started first gives the duration shown for
// the two full reloads.
void ServeurSuivi::surAlerte(const QString& nom)
{
    QElapsedTimer chrono;
    chrono.start();
    // An exception must not leave this function: it runs as a slot, and Qt does not support
    // exceptions passing through its signal and event handling. A failed reload thus costs a
    // journal line and the server goes on.
    try {
        if (nom.startsWith(QLatin1String("SP_MODIF_QUANTITE_"))) {
            m_journal.ajoute(-1, QStringLiteral("Reception %1 depuis la base.").arg(nom));
            // The post's number follows the 18 characters of the prefix: "SP_MODIF_QUANTITE_12"
            // rereads the order of post 12. A suffix that is not a number gives 0. The line is
            // written before the reload, so it is there even if the reload fails.
            m_supervision.RelitOFPoste(nom.mid(18).toInt());
        } else if (nom == QLatin1String("SP_POSTE")) {
            m_supervision.chargeMachines(true);
            m_journal.ajoute(
                -1, QStringLiteral("Relecture des informations des machines (") + TexteDuree(chrono.elapsed()));
        } else if (nom == QLatin1String("SP_ETAT_POSTE")) {
            // The order matters: the states held are emptied, then loaded again, and only then are
            // all controllers written to. If the loading throws, that last write does not happen.
            m_supervision.etatsPostes().clear();
            m_liaison.chargeEtats(true);
            m_journal.ajoute(-1, QStringLiteral("Forçage de la relecture des états postes + init des automates (") +
                                     TexteDuree(chrono.elapsed()));
            m_supervision.ecritRegistreTous(7, 1);
        }
    } catch (const std::exception& e) {
        // Database errors carry their own message as a QString; any other exception has only
        // what(), read as UTF-8.
        const auto* base = dynamic_cast<const db::ErreurBase*>(&e);
        m_journal.ajoute(-1,
                         QStringLiteral("Erreur dans SurModifQuantite : ") +
                             (base != nullptr ? base->message() : QString::fromUtf8(e.what())),
                         true);
    }
}

// The two declarations the server records itself: corrections of a team's
// quantities and a team leader's manual record.
void ServeurSuivi::relieDeclarations()
{
    // The first signals only leave a line in the journal. The last two are handed to methods that
    // call the database and write to the controller's registers.
    auto& s = m_supervision;
    connect(&s, &TDBSupervision2::OnModifRebut, [this](TDBAutomate* a, const QByteArray&) {
        m_journal.ajoute(cible(a), QStringLiteral("Modification des rebuts"));
    });
    connect(&s, &TDBSupervision2::OnModifEmpreinte, [this](TDBAutomate* a, const QByteArray& m) {
        // The payload is decoded just to show the new number; nothing else is done with it here.
        m_journal.ajoute(cible(a), QStringLiteral("Modification des empreintes (nouv=%1)")
                                       .arg(scenarios::TModifEmpreinte::lit(m).NbEmpreinte));
    });
    connect(&s, &TDBSupervision2::OnDeclarationEnregistree,
            [this](TDBAutomate* a, int, const QString& texte) { m_journal.ajoute(cible(a), texte); });
    connect(&s, &TDBSupervision2::OnModifQuantite, this, &ServeurSuivi::modifieEquipe);
    connect(&s, &TDBSupervision2::OnModifEquipeManuel, this, &ServeurSuivi::modifieEquipeManuel);
}

// A terminal corrects a team's cartons and pieces: the database, then the line's registers.
void ServeurSuivi::modifieEquipe(TDBAutomate* a, const QByteArray& charge)
{
    // The payload is decoded once and serves the three steps below: the stored procedure, the
    // registers and the journal line.
    const scenarios::TModifQuantite m = scenarios::TModifQuantite::lit(charge);
    const QDate jour = depuisDateTime(m.DateEquipe).date();
    // Stays 0 when the database is not called, so "result=0" in the journal does not by itself
    // show that the procedure ran.
    int resultat = 0;
    try {
        // Team -1 is the one at work: its correction goes to the controller alone. The procedure
        // is also skipped when both cartons and pieces are zero, so a change of intermediate
        // cartons alone never reaches the database.
        if (m.Equipe != -1 && (m.Cartons != 0 || m.Pieces != 0)) {
            db::Transaction transaction(m_connexion);
            db::TIBStoredProc_ procedure(transaction);
            procedure.setStoredProcName(QStringLiteral("SP_MODIF_EQUIPE"));
            procedure.setValeur(QStringLiteral("DTDATE"), depuisDateTime(m.DateEquipe));
            procedure.setValeur(QStringLiteral("ISUREQUIPE"), m.Equipe);
            procedure.setValeur(QStringLiteral("ISUROF"), m.CodeOF);
            procedure.setValeur(QStringLiteral("IAJOUTCARTONS"), m.Cartons);
            procedure.setValeur(QStringLiteral("IAJOUTPIECES"), m.Pieces);
            procedure.ExecProc();
            // The procedure's own answer is read before the commit. If the call or this reading
            // throws, valide() is not reached.
            resultat = procedure.valeur(QStringLiteral("BRESULT")).toInt();
            transaction.valide();
        }
    } catch (const db::ErreurBase& e) {
        m_journal.ajoute(cible(a), QStringLiteral("Erreur dans SP_MODIF_EQUIPE : ") + e.message(), true);
        // An error without a code becomes -1, so that a failure is not journalled as 0, the value
        // of a call that was never made.
        resultat = e.code() != 0 ? e.code() : -1;
    }
    // The payload's first field holds the controller's line number.
    const scenarios::TInfoLigne* ligne = a->chercheLigne(m.NPoste);
    // This stands outside the database block, so corrections of the running team, which skip the
    // procedure, still reach the line. It needs a real controller and a line it knows; otherwise
    // the registers are left alone and only the journal line follows.
    if (a->AutomateReel() && ligne != nullptr) {
        const int b = ligne->base();
        // Each register is written only for a figure other than zero, so an unchanged quantity
        // does not overwrite what the register holds. Pieces take a double word, both kinds of
        // cartons a single one.
        if (m.Pieces != 0) {
            a->ecritDoubleMot(b + scenarios::registre::DeclarationPieces, static_cast<std::uint32_t>(m.Pieces));
        }
        if (m.Cartons != 0) {
            a->ecritMot(b + scenarios::registre::DeclarationCartons, m.Cartons);
        }
        if (m.CartonsInterm != 0) {
            a->ecritMot(b + scenarios::registre::DeclarationCartonsInterm, m.CartonsInterm);
        }
    }
    // The running team has neither number nor date to show, so it gets its own wording. The line
    // is written whatever happened above, with the procedure's answer or the error's code at the
    // end.
    m_journal.ajoute(
        cible(a), (m.Equipe == -1 ? QStringLiteral("Modification de l'équipe en cours :")
                                  : QStringLiteral("Modification de l'équipe n° %1 du %2 :")
                                        .arg(m.Equipe)
                                        .arg(jour.toString(QStringLiteral("dd/MM/yyyy")))) +
                      QStringLiteral(" poste=%1, of=%2, carton=%3, interm=%4, pièce=%5, modif de la base : result=%6")
                          .arg(m.NPoste)
                          .arg(m.CodeOF)
                          .arg(m.Cartons)
                          .arg(m.CartonsInterm)
                          .arg(m.Pieces)
                          .arg(resultat));
}

// A team's figures typed at a terminal: recorded, and what the database adds told to the line.
void ServeurSuivi::modifieEquipeManuel(TDBAutomate* a, const QByteArray& charge)
{
    // Unlike modifieEquipe, this path sends the line what the database returns and not the figures
    // typed, so without a successful commit no register is written.
    const scenarios::TModifEquipeManuel m = scenarios::TModifEquipeManuel::lit(charge);
    int resultat = 0;
    // A record needs a numbered team and a date. Without them the database and the registers are
    // left alone, and the journal line shows result=0.
    if (m.Equipe > 0 && m.DateEquipe > 0) {
        try {
            db::Transaction transaction(m_connexion);
            db::TIBStoredProc_ procedure(transaction);
            procedure.setStoredProcName(QStringLiteral("SP_MODIF_EQUIPE_MANUEL"));
            // The values are matched to the procedure's inputs by position and not by name, so
            // this order must stay that of its parameters.
            const QVariantList entrees{depuisDateTime(m.DateEquipe),
                                       m.Equipe,
                                       m.CodeOF,
                                       m.Quantite,
                                       m.Cartons,
                                       m.Rebut,
                                       0,
                                       m.Valeur1,
                                       m.Valeur2};
            // Bounded by both counts: a procedure that declares fewer inputs gets the first values
            // only, and one that declares more keeps its last inputs unset here.
            for (int i = 0; i < entrees.size() && i < procedure.nbEntrees(); ++i) {
                procedure.entree(i).valeur = entrees[i];
            }
            procedure.ExecProc();
            // The outputs are read by position too: 0 is the result, 3 the cartons and 4 the
            // pieces to tell the line. They are fetched before the commit, while the procedure's
            // result is at hand.
            resultat = procedure.sortie(0).valeur.toInt();
            const int cartons = procedure.sortie(3).valeur.toInt();
            const int pieces = procedure.sortie(4).valeur.toInt();
            transaction.valide();
            // After the commit, so the line is never told of quantities the database did not keep.
            ecritDeclarationEquipe(*a, m.NPoste, m.CodeOF, pieces, cartons);
        } catch (const db::ErreurBase& e) {
            m_journal.ajoute(cible(a), QStringLiteral("Erreur dans SP_MODIF_EQUIPE_MANUEL : ") + e.message(), true);
            resultat = e.code() != 0 ? e.code() : -1;
        }
    }
    // Written in all cases, refused or failed records included. It shows the figures as typed, not
    // those the database returned for the line.
    m_journal.ajoute(
        cible(a),
        QStringLiteral("Modification de l'équipe n° %1 du %2 :")
                .arg(m.Equipe)
                .arg(depuisDateTime(m.DateEquipe).date().toString(QStringLiteral("dd/MM/yyyy"))) +
            QStringLiteral(" poste=%1, of=%2, qté fab=%3, cycle=%4, carton=%5, déchet=%6, modif de la base : result=%7")
                .arg(m.NPoste)
                .arg(m.CodeOF)
                .arg(m.Quantite)
                .arg(m.Cycles)
                .arg(m.Cartons)
                .arg(m.Rebut)
                .arg(resultat));
}

// Writes the added quantities to the line of the given post, provided it still runs the order they
// were recorded for. Otherwise nothing is written, since the pieces would be counted on another
// order.
void ServeurSuivi::ecritDeclarationEquipe(TDBAutomate& a, int poste, int of, int pieces, int cartons)
{
    for (const auto& ligne : a.lignes) {
        // Lines are compared by their post number here, whereas modifieEquipe looks its line up
        // with chercheLigne, by the controller's own line number.
        if (ligne->NPoste != poste) {
            continue;
        }
        if (ligne->CodeOF == of) {
            if (pieces != 0) {
                // A negative correction passes through the cast as its 32-bit two's complement: -5
                // is written as 4294967291.
                a.ecritDoubleMot(ligne->base() + scenarios::registre::DeclarationPieces,
                                 static_cast<std::uint32_t>(pieces));
            }
            if (cartons != 0) {
                a.ecritMot(ligne->base() + scenarios::registre::DeclarationCartons, cartons);
            }
        }
        // The search ends at the first line of this post, even if its order did not match. A later
        // line with the same post number is not tried.
        return;
    }
}

}  // namespace velt::serveur
