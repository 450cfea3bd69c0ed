/*
 * Drives the server's periodic work from two one-second timers: team changes, line openings,
 * yields, the daily journal line and the console refresh. The minute pass reads the teams from the
 * database into one slot per workshop and warns the operators; the second pass records a change
 * when a slot's end is reached, then forces a minute pass to find the next team. The passes can
 * call each other, and the flags m_dansMinute and m_dansSeconde stop that recursion. Database work
 * is skipped while the connection is closed, and demarre() must run first to reset the slots and
 * start the timers.
 */
#include "passesperiodiques.h"

#include "core/dates.h"
#include "db/firebird.h"
#include "echeances.h"
#include "infoligne.h"
#include "journal.h"
#include "liaisoninterface.h"
#include "registres.h"
#include "supervisionktr.h"
#include "textesjournal.h"

#include <QElapsedTimer>
#include <QHash>

namespace velt::serveur {

namespace {

constexpr qint64 kPreavisSecondes = 300;  // the operators are warned 5 minutes before a change
// Age of the start, in milliseconds, at which passeSeconde clears DemarrageEnCours if it is still
// set.
constexpr quint32 kDeblocageMs = 60000;

}  // namespace

PassesPeriodiques::PassesPeriodiques(services::Journal& journal, db::Connexion& connexion,
                                     scenarios::TDBSupervisionKTR& supervision,
                                     liaison::TCustomLiaisonInterface& liaison, QObject* parent)
    : QObject(parent), m_journal(journal), m_connexion(connexion), m_supervision(supervision), m_liaison(liaison)
{
    // The minute timer also ticks each second: passeMinute compares the clock's minute itself, so
    // a new minute is noticed about a second after it begins instead of up to a minute late.
    m_timerMinute.setInterval(1000);
    m_timerSeconde.setInterval(1000);
    connect(&m_timerMinute, &QTimer::timeout, this, [this] { passeMinute(false); });
    connect(&m_timerSeconde, &QTimer::timeout, this, &PassesPeriodiques::passeSeconde);
}

// The passes take their date and time from this one source, so slot ends, openings and journal
// dates are judged by the same clock.
QDateTime PassesPeriodiques::maintenant() const { return depuisDateTime(m_horloge->maintenant()); }

bool PassesPeriodiques::connecte() const { return m_connexion.estOuverte(); }

void PassesPeriodiques::demarre()
{
    // With no end in a slot, the first detection finds a different end for each current team and
    // takes it as new; an inactive slot is ignored by passeSeconde until then.
    for (CreneauEquipe& c : m_creneaux) {
        c.fin = QDateTime();
        c.actif = false;
    }
    m_premierRetrait = true;
    PremierGestionOuverture = true;
    m_compteConsole = 0;
    // Run before the timers start, so the slots are already filled when the first second pass
    // looks at them.
    passeMinute(true);
    m_timerMinute.start();
    m_timerSeconde.start();
}

void PassesPeriodiques::liaisonDemarree()
{
    // A zero count makes the next second pass refresh the console at once instead of finishing its
    // countdown.
    m_compteConsole = 0;
    if (!m_timerSeconde.isActive()) {
        m_timerSeconde.start();
    }
}

void PassesPeriodiques::arrete()
{
    m_timerMinute.stop();
    m_timerSeconde.stop();
}

// Code 0, the slot that stands for the whole plant, and negative codes give the text for all
// workshops; a code absent from the list still gives a usable text.
QString PassesPeriodiques::texteAtelier(int code) const
{
    if (code <= 0) {
        return QStringLiteral("Tous les ateliers");
    }
    for (const auto& a : m_liaison.ateliers()) {
        if (a.Code == code) {
            return QStringLiteral("Atelier=") + a.Libelle;
        }
    }
    return QStringLiteral("Atelier=inconnu");
}

// Describes the slot as it is now. After genere() and before the next detection, that is still the
// team that has just ended.
QString PassesPeriodiques::texteCreneau(int code) const
{
    const CreneauEquipe& c = creneau(code);
    return texteAtelier(c.atelier) + QStringLiteral(",équipe actuelle=%1 (du %2 au %3), suivante=%4")
                                         .arg(c.equipe)
                                         .arg(TexteDateHeure(c.debut), TexteDateHeure(c.fin))
                                         .arg(c.suivante);
}

void PassesPeriodiques::erreur(const QString& texte)
{
    m_journal.ajoute(-1, texte, true);
    // The hook is optional, and calling an empty std::function would throw.
    if (bip) {
        bip();
    }
}

// ---------------------------------------------------------------- the minute

void PassesPeriodiques::passeMinute(bool direct)
{
    // Needed because detection can lead to nouvelleEquipe, then passeSeconde, which asks for a
    // minute pass in its turn; that inner call must return without doing anything.
    if (m_dansMinute) {
        return;
    }
    m_dansMinute = true;
    const QDateTime m = maintenant();
    const int minute = m.time().minute();
    // A direct call runs whatever the minute, and notes it so that the timer does not repeat the
    // pass within the same minute. Testing for a difference rather than an increase also catches a
    // clock set back.
    if (direct || minute != m_derniereMinute) {
        m_derniereMinute = minute;
        detectionEquipes();
        ouvertures();
        // Tested inside the minute's work, so yields are computed on the first pass that sees a
        // new hour.
        if (m.time().hour() != m_derniereHeure) {
            m_derniereHeure = m.time().hour();
            rendements();
        }
        if (surMinute) {
            surMinute(m);
        }
        if (resultatsVisibles && resultatsVisibles()) {
            // ouvreResultats sets the age to 0, so the passes that follow bring it to 1, 2 and 3
            // with the window left open, and the fourth closes it. Forced passes count too, which
            // can shorten the delay.
            if (++AgeResultats > 3) {
                AgeResultats = -1;
                if (fermeResultats) {
                    fermeResultats();
                }
                m_journal.ajoute(-1, QStringLiteral("Fermeture automatique de l'écran d'affichage du résultat des "
                                                    "scénarios"));
            }
        } else {
            AgeResultats = -1;
        }
    }
    m_dansMinute = false;
}

// A team is recognised by its end time: an end that differs from the slot's means a new team, even
// if the team number is the same. While the end is unchanged, the pass only checks whether
// operators must be warned.
void PassesPeriodiques::detectionEquipes()
{
    if (!connecte()) {
        return;
    }
    QElapsedTimer chrono;
    chrono.start();
    try {
        db::Transaction t(m_connexion);
        db::Requete q(t, QStringLiteral("select * from SP_NUM_EQUIPE_ET_SUIVANTE(:DATE)"));
        q.parametre(QStringLiteral("DATE"), maintenant());
        q.execute();
        struct Ligne {
            int atelier, equipe, suivante;
            QDateTime debut, fin;
        };
        std::vector<Ligne> lignes;
        while (q.suivant()) {
            lignes.push_back({q.valeur(QStringLiteral("ICODEATELIER")).toInt(),
                              q.valeur(QStringLiteral("INUMEQUIPE")).toInt(),
                              q.valeur(QStringLiteral("INUMEQUIPESUIVANTE")).toInt(),
                              DateHeureDe(q.valeur(QStringLiteral("DTDEBUTEQUIPE"))),
                              DateHeureDe(q.valeur(QStringLiteral("DTFINEQUIPE")))});
        }
        // The rows were copied so that this transaction can end before they are handled:
        // nouvelleEquipe may open transactions of its own.
        q.ferme();
        t.valide();
        for (const Ligne& l : lignes) {
            // The number is used as an index into the slots without further checks, so a row out
            // of range is logged and skipped while the other rows are still handled.
            if (l.atelier < 0 || l.atelier >= kCreneaux) {
                m_journal.ajoute(-1,
                                 QStringLiteral("Erreur dans l'initialisation de l'équipe : numéro d'atelier interdit "
                                                "(que entre 0 et 15) (") +
                                     TexteDuree(chrono.elapsed()),
                                 true);
                continue;
            }
            if (l.fin != creneau(l.atelier).fin) {
                nouvelleEquipe(l.atelier, l.debut, l.fin, l.equipe, l.suivante);
            } else if (m_supervision.CodeSociete == 0) {
                previentOperateurs(l.atelier);
            }
        }
        // Changes no slot saw (the server stopped over a weekend, the clock moved
        // forward over several teams, a workshop without a team now): recorded
        // in order once two minutes have passed, the slots having had their chance.
        rattrapeAteliers(maintenant().addSecs(-120));
    } catch (const std::exception& e) {
        // Failures from nouvelleEquipe and the catching up also arrive here; the rest of the
        // detection is dropped and the next minute pass starts it again.
        erreur(QStringLiteral("Erreur dans ProchainChangementEquipe : ") + TexteErreur(e));
    }
}

// The caller must have checked that code is a valid slot number. The outgoing team is dealt with
// first, because filling the slot overwrites the end time its change is recorded under.
void PassesPeriodiques::nouvelleEquipe(int code, const QDateTime& debut, const QDateTime& fin, int equipe, int suivante)
{
    QElapsedTimer chrono;
    chrono.start();
    CreneauEquipe& c = m_creneaux[static_cast<std::size_t>(code)];
    // Only for a slot holding a real team whose change is not recorded yet. When passeSeconde is
    // already running it has tried the slots that were due, and calling it again would only log
    // its re-entry warning.
    if (c.fin.isValid() && !m_dansSeconde && !c.genere) {
        m_journal.ajoute(-1, QStringLiteral("Génération du changement d'équipe nécessaire avant la déctection d'une "
                                            "nouvelle équipe"));
        passeSeconde();
    }
    // Changes that passed while nobody could record them (the server stopped,
    // the clock moved), up to the start of the team on duty; none are recorded
    // twice, and a clock that went back finds nothing to record.
    rattrape(code, debut);
    m_journal.ajoute(-1, texteAtelier(code) + QStringLiteral(" : Nouvelle équipe détectée ..."));
    // The slot is filled only after the catching up has succeeded. If that throws, the old end
    // stays in place and the next detection takes the team as new again.
    c.debut = debut;
    c.fin = fin;
    c.equipe = equipe;
    c.suivante = suivante;
    // Both marks belong to one team: clearing them lets the new team's change be recorded and its
    // operators be warned.
    c.genere = false;
    c.prevenu = false;
    // From this time on, previentOperateurs withdraws the card request. For a team found long
    // after its start the time is already past, so the withdrawal comes at the next check outside
    // the warning period.
    c.retrait = debut.addSecs(DelaiRetraitSecondes);
    c.atelier = code;
    c.actif = true;
    pourLignesReelles([&](scenarios::TDBAutomate&, scenarios::TInfoLigne& l) {
        // Slot 0 applies to the lines of all workshops, any other slot to its own lines.
        if (code == 0 || l.Atelier == code) {
            l.EquipeEnCours = equipe;
        }
    });
    m_journal.ajoute(-1, QStringLiteral("Initialisation de l'équipe (") + texteCreneau(code) + QStringLiteral("), (") +
                             TexteDuree(chrono.elapsed()));
}

// Records the team ends up to the given time that the database reports as not recorded. Exceptions
// pass through to detectionEquipes, and the ends handled before the failure stay recorded, as each
// has its own transaction.
void PassesPeriodiques::rattrape(int code, const QDateTime& jusqua)
{
    if (!connecte() || !jusqua.isValid()) {
        return;
    }
    // The ends are collected first, so the reading transaction is closed before
    // enregistreChangement opens others.
    std::vector<QDateTime> fins;
    {
        db::Transaction t(m_connexion);
        db::Requete q(t, QStringLiteral("SELECT DTFIN FROM SP_EQUIPES_NON_ENREGISTREES(:IATELIER, :DTJUSQUA)"));
        q.parametre(QStringLiteral("IATELIER"), code);
        q.parametre(QStringLiteral("DTJUSQUA"), jusqua);
        q.execute();
        while (q.suivant()) {
            fins.push_back(DateHeureDe(q.valeur(0)));
        }
        q.ferme();
        t.valide();
    }
    for (const QDateTime& fin : fins) {
        // Only a result of 0 is reported; a change that was already recorded adds no line to the
        // journal.
        if (enregistreChangement(fin, code) == 0) {
            m_journal.ajoute(
                -1, texteAtelier(code) +
                        QStringLiteral(" : changement d'équipe du %1 enregistré après coup").arg(TexteDateHeure(fin)));
        }
    }
}

// Visits the lines of real controllers only, so the callers can write to them without testing for
// missing or fictitious ones.
void PassesPeriodiques::pourLignesReelles(const std::function<void(scenarios::TDBAutomate&, scenarios::TInfoLigne&)>& f)
{
    for (int i = 0; i < m_supervision.NbAutomate(); ++i) {
        scenarios::TDBAutomate* a = m_supervision.automateDb(i);
        if (a == nullptr || !a->AutomateReel()) {
            continue;
        }
        for (auto& l : a->lignes) {
            f(*a, *l);
        }
    }
}

// Takes the workshops from the team table rather than from the slots, so one that has no team at
// present is caught up too.
void PassesPeriodiques::rattrapeAteliers(const QDateTime& jusqua)
{
    std::vector<int> ateliers;
    {
        db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
        db::Requete q(t, QStringLiteral("SELECT DISTINCT C_ATELIER FROM SP_EQUIPE WHERE C_ATELIER BETWEEN 0 AND 15"));
        q.execute();
        while (q.suivant()) {
            ateliers.push_back(q.valeur(0).toInt());
        }
        q.ferme();
        t.valide();
    }
    for (const int code : ateliers) {
        rattrape(code, jusqua);
    }
}

// The register is the line's base plus the offset mot. The counter is added to, not reset, so the
// caller starts it at 0; it may be null.
void PassesPeriodiques::ecritCartons(int mot, int valeur, bool seulementNonValides, int* compte)
{
    pourLignesReelles([&](scenarios::TDBAutomate& a, scenarios::TInfoLigne& l) {
        if (seulementNonValides && l.CartonEquipeValide) {
            return;
        }
        a.ecritMot(l.base() + mot, valeur);
        if (compte != nullptr) {
            ++*compte;
        }
    });
}

// Handles the two ends of a card request: asking for it shortly before a change, and withdrawing
// it once the next team has been at work for a while. The warning comes first, so nothing is
// withdrawn in a team's last five minutes.
void PassesPeriodiques::previentOperateurs(int code)
{
    CreneauEquipe& c = m_creneaux[static_cast<std::size_t>(code)];
    const QDateTime m = maintenant();
    // For an end at 14:00:00, a pass at 13:54:00 finds 360 seconds and does nothing, while one at
    // 13:55:00 finds 300 and warns.
    if (c.fin.isValid() && m.secsTo(c.fin) <= kPreavisSecondes) {
        // Validations from the previous change are erased once per team. Without the prevenu mark,
        // each later pass would also erase those received since the warning began.
        if (!c.prevenu) {
            pourLignesReelles([](scenarios::TDBAutomate&, scenarios::TInfoLigne& l) { l.CartonEquipeValide = false; });
            c.prevenu = true;
        }
        int n = 0;
        // Sent again at each pass, but only to lines that have not validated, so the count falls
        // as the answers come in.
        ecritCartons(scenarios::registre::StatutCartonEquipe, 1, true, &n);
        if (n > 0) {
            m_journal.ajoute(-1, texteAtelier(code) +
                                     QStringLiteral(" : Un changement d'équipe va avoir lieu dans moins de 5 minutes "
                                                    "(nb envoi=%1)")
                                         .arg(n));
        }
    } else if (c.retrait.isValid() && m > c.retrait) {
        // Clearing the time makes the withdrawal happen once per team.
        c.retrait = QDateTime();
        int n = 0;
        // The first withdrawal after demarre() writes 98 to the real lines whether validated or
        // not, because the validations held in memory say nothing about a request made before the
        // start.
        if (m_premierRetrait) {
            ecritCartons(scenarios::registre::StatutCartonEquipe, 98, false, &n);
            m_journal.ajoute(-1, texteAtelier(code) +
                                     QStringLiteral(" : Suppression du message de demande de carton (sans validation) "
                                                    "(nb envoi=%1)")
                                         .arg(n));
        } else {
            pourLignesReelles([&n](scenarios::TDBAutomate& a, scenarios::TInfoLigne& l) {
                // A validated line receives its current team number; the others get 99, which the
                // journal reports as an automatic validation, and only these are counted.
                if (l.CartonEquipeValide) {
                    a.ecritMot(l.base() + scenarios::registre::EquipeEnCours, l.EquipeEnCours);
                } else {
                    a.ecritMot(l.base() + scenarios::registre::StatutCartonEquipe, 99);
                    ++n;
                }
            });
            m_journal.ajoute(
                -1, texteAtelier(code) + QStringLiteral(" : Suppression du message de demande de carton + validation "
                                                        "automatique (nb envoi=%1)")
                                             .arg(n));
        }
        m_premierRetrait = false;
    }
}

// ---------------------------------------------------------------- the second

void PassesPeriodiques::passeSeconde()
{
    // Placed before the re-entry test, so even a nested call can lift the block. At 59999 ms
    // DemarrageEnCours stays set; at 60000 it is cleared.
    if (m_supervision.DemarrageEnCours &&
        EcartTick(m_supervision.TickCountDemarrage(), m_supervision.horloge().tick()) >=
            static_cast<qint32>(kDeblocageMs)) {
        m_supervision.DemarrageEnCours = false;
        m_journal.ajoute(-1, QStringLiteral("Déblocage de l'envoi des chaines (60 secondes après démarrage)"));
    }
    if (m_dansSeconde) {
        m_journal.ajoute(-1, QStringLiteral("Warning : bTimer2EnCours=true"));
        return;
    }
    m_dansSeconde = true;
    // Read once, so all slots are judged against the same instant.
    const QDateTime m = maintenant();
    int generes = 0;
    for (int code = 0; code < kCreneaux; ++code) {
        const CreneauEquipe& c = creneau(code);
        // A team is over at its end's very instant: the pass that finds the next
        // team at that instant must not find this change still ahead.
        if (c.actif && !c.genere && c.fin <= m) {
            QElapsedTimer chrono;
            chrono.start();
            // Only newly recorded changes count. A failed one keeps its mark clear and is tried
            // again a second later.
            if (genere(code)) {
                m_journal.ajoute(-1, QStringLiteral("GENERATION CHANGEMENT D'EQUIPE (") + texteCreneau(code) +
                                         QStringLiteral("), (") + TexteDuree(chrono.elapsed()));
                ++generes;
            }
        }
    }
    // Finds the next team now instead of at the next minute. m_dansSeconde is still set, which
    // keeps nouvelleEquipe from calling back here; if a minute pass is already running, this call
    // returns at once and that pass carries on with its own rows.
    if (generes > 0) {
        passeMinute(true);
    }
    // The time as a fraction of the day: 0.01 is 14 min 24 s after midnight. At 00:00:05 the value
    // is about 0.00006 and the daily line is written, then the flag blocks it until a pass after
    // noon clears it. A server started at 00:20 writes none for that day.
    const double jour = m.time().msecsSinceStartOfDay() / 86400000.0;
    if (jour < 0.01 && !m_nouvelleJournee) {
        m_nouvelleJournee = true;
        ligneJournaliere();
    } else if (jour > 0.5) {
        m_nouvelleJournee = false;
    }
    // The refreshing pass sets the count to 10 and the next ten bring it back to 0, so the console
    // is refreshed on every eleventh pass.
    if (m_compteConsole == 0) {
        if (rafraichitConsole) {
            rafraichitConsole();
        }
        m_compteConsole = 10;
    } else {
        --m_compteConsole;
    }
    m_dansSeconde = false;
}

// Records one team end for a workshop in a transaction of its own, committed before returning. The
// result is the procedure's first column, or 0 without a row; callers read 1 as already recorded.
int PassesPeriodiques::enregistreChangement(const QDateTime& fin, int atelier)
{
    db::Transaction t(m_connexion);
    db::Requete q(t, QStringLiteral("SELECT * FROM SP_SCENARIO_EQUIPE(:\"DTDATEEQUIPE\", :\"INOUVEQUIPE\");"));
    q.parametre(QStringLiteral("DTDATEEQUIPE"), fin);
    q.parametre(QStringLiteral("INOUVEQUIPE"), atelier);
    q.execute();
    const int r = q.suivant() ? q.valeur(0).toInt() : 0;
    q.ferme();
    t.valide();
    return r;
}

// Returns true only when the change was newly recorded. The genere mark is separate: it says the
// slot needs no further attempt, which is also the case for some calls that return false.
bool PassesPeriodiques::genere(int code)
{
    CreneauEquipe& c = m_creneaux[static_cast<std::size_t>(code)];
    // The mark stays clear, so the change is recorded by a later pass once the connection is back.
    if (!connecte()) {
        return false;
    }
    if (!c.fin.isValid()) {
        m_journal.ajoute(-1,
                         texteAtelier(code) +
                             QStringLiteral(" : erreur durant le changement d'équipe : l'heure de l'équipe est nulle."),
                         true);
        // There is no end to record, and without the mark this error would be logged again at each
        // second.
        c.genere = true;
        return false;
    }
    try {
        const int r = enregistreChangement(c.fin, c.atelier);
        // Set only after the call has returned: an exception skips it, and the next second pass
        // tries again.
        c.genere = true;
        if (r == 1) {
            // The clock went back over a change already recorded.
            m_journal.ajoute(
                -1, QStringLiteral("Changement d'équipe déjà enregistré (") + texteCreneau(code) + QLatin1Char(')'));
            // Marked as done but not counted, so passeSeconde does not force a detection for it.
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        m_journal.ajoute(
            -1, texteAtelier(code) + QStringLiteral(" : erreur durant le changement d'équipe : ") + TexteErreur(e),
            true);
        return false;
    }
}

// Writes one summary per controller under its own number, with "fictif" in place of the address
// for one that is not real. passeSeconde calls this once per day.
void PassesPeriodiques::ligneJournaliere()
{
    const QString date = maintenant().date().toString(QStringLiteral("dd/MM/yyyy"));
    for (int i = 0; i < m_supervision.NbAutomate(); ++i) {
        scenarios::TDBAutomate* a = m_supervision.automateDb(i);
        if (a == nullptr) {
            continue;
        }
        const QString adresse = a->AutomateReel() ? a->adresseIp().toString() : QStringLiteral("fictif");
        m_journal.ajoute(a->NumeroInterne,
                         QStringLiteral("Nouvelle journée : le %1 (rappel : Term = %2 | Serveur=%3,%4, Time out=%5, "
                                        "Erreur scénario=%6, Envoi=%7 (réémission=%8), Reception=%9)")
                             .arg(date)
                             .arg(a->NumeroInterne)
                             .arg(adresse)
                             .arg(m_supervision.PortListen())
                             .arg(a->NbTimeOut())
                             .arg(a->NbErreurScenario)
                             .arg(a->NbEnvoi())
                             .arg(a->NbReemission())
                             .arg(a->NbReception()));
    }
    if (nouvelleJournee) {
        nouvelleJournee();
    }
}

// ---------------------------------------------------------------- lines and yields

void PassesPeriodiques::envoieOuvertures()
{
    // The flag makes ouvertures() send the state of each line found, changed or not. If the
    // connection is closed it stays set, and the full sending happens at the next pass that has
    // one.
    PremierGestionOuverture = true;
    ouvertures();
}

// Compares the opening hours given by the database with the state held for each line, and passes
// on the differences through changeOuverture.
void PassesPeriodiques::ouvertures()
{
    if (!connecte()) {
        return;
    }
    QElapsedTimer chrono;
    chrono.start();
    ChangementOuverture = false;
    int changements = 0;
    try {
        struct Horaire {
            int poste;
            bool ouvert;
        };
        // Copied out so that the reading transaction is over before any line is changed.
        std::vector<Horaire> horaires;
        {
            db::Transaction t(m_connexion);
            // The server's clock says when "now" is, so that a line opens at its
            // hour on the server's time, whatever the database's clock says.
            db::Requete q(t, QStringLiteral("select IPOSTE, BOUVERT from SP_LISTE_HORAIRE_MACHINE(:DATE, null)"));
            q.parametre(QStringLiteral("DATE"), maintenant());
            q.execute();
            while (q.suivant()) {
                horaires.push_back({q.valeur(0).toInt(), q.valeur(1).toInt() != 0});
            }
            q.ferme();
            t.valide();
        }
        // Each line's controller, found once for the pass (the first of the
        // list that has it): a plant has thousands.
        QHash<int, std::pair<scenarios::TDBAutomate*, scenarios::TInfoLigne*>> lignes;
        // Walks backwards because insert() replaces an existing entry: if controllers 1 and 3 both
        // have station 12, 3 is entered first and then replaced by 1.
        for (int i = m_supervision.NbAutomate() - 1; i >= 0; --i) {
            if (scenarios::TDBAutomate* automate = m_supervision.automateDb(i)) {
                for (const auto& ligne : automate->lignes) {
                    lignes.insert(ligne->NPoste, {automate, ligne.get()});
                }
            }
        }
        m_supervision.enUnLot([&] {
            for (const Horaire& h : horaires) {
                const auto trouvee = lignes.constFind(h.poste);
                // The database can list stations that no loaded controller has; they are ignored.
                if (trouvee == lignes.constEnd()) {
                    continue;
                }
                auto [automate, ligne] = trouvee.value();
                // The cast relies on the supervision's lines being TInfoLigneKTR objects. An
                // unchanged line is skipped except when everything must be sent.
                if (static_cast<scenarios::TInfoLigneKTR*>(ligne)->Ouvert == h.ouvert && !PremierGestionOuverture) {
                    continue;
                }
                // Caught line by line, so one failure does not keep the remaining lines from being
                // handled.
                try {
                    m_supervision.changeOuverture(*automate, *ligne, h.ouvert, maintenant());
                } catch (const std::exception&) {
                    // The line is told anyway; the state change is retried at the next change.
                }
                ++changements;
                ChangementOuverture = true;
            }
        });
        // Nothing is logged for a pass without changes, which would otherwise add a line each
        // minute.
        if (changements > 0) {
            m_journal.ajoute(-1, QStringLiteral("Gestion ouverture machine : changement=%1 (").arg(changements) +
                                     TexteDuree(chrono.elapsed()));
        }
    } catch (const std::exception& e) {
        erreur(QStringLiteral("Erreur dans GestionOuvertureMachines : ") + TexteErreur(e));
    }
    PremierGestionOuverture = false;
}

// Copies the computed yields into the lines held in memory. The reconnection is tried before the
// connection is tested, so a link restored here already serves this pass.
void PassesPeriodiques::rendements()
{
    // A database lost while no frame comes (a weekend) is found within the
    // hour, and a connection closed by a failed attempt is tried again.
    if (reconnecte) {
        if (const int r = reconnecte(); r > 0) {
            m_journal.ajoute(-1, QStringLiteral("CONNECTION PERDUE => résultat reconnection : %1").arg(r), true);
        }
    }
    if (!connecte()) {
        return;
    }
    QElapsedTimer chrono;
    chrono.start();
    int changements = 0;
    try {
        db::Transaction t(m_connexion);
        db::Requete q(t, QStringLiteral("select IPOSTE, iOF, dRendement from SP_CALCUL_RENDEMENT_POSTE(null)"));
        q.execute();
        while (q.suivant()) {
            const int poste = q.valeur(0).toInt();
            const int of = q.valeur(1).toInt();
            const double rendement = q.valeur(2).toDouble();
            auto* l = static_cast<scenarios::TInfoLigneKTR*>(m_supervision.lignePoste(poste));
            if (l != nullptr) {
                // A row belongs to the line or to its sub-line, whichever has the same CodeOF.
                // With 500 on the line and 501 on the sub-line, a row for 501 goes to the sub-line
                // and one for 502 is dropped.
                scenarios::TInfoLigneKTR* cible = of == l->CodeOF ? l : l->sousLigne();
                if (cible != nullptr && cible->CodeOF != of) {
                    cible = nullptr;
                }
                // An exact comparison is enough, as it only tells whether the value differs from
                // the one stored, for the count in the journal.
                if (cible != nullptr && cible->Rendement != rendement) {
                    cible->Rendement = rendement;
                    ++changements;
                }
            }
        }
        q.ferme();
        t.valide();
        m_journal.ajoute(-1, QStringLiteral("Gestion calcul taux rendement : changement=%1 (").arg(changements) +
                                 TexteDuree(chrono.elapsed()));
    } catch (const std::exception& e) {
        erreur(QStringLiteral("Erreur dans GestionCalculTauxRendement : ") + TexteErreur(e));
    }
}

}  // namespace velt::serveur
