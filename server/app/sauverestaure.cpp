/*
 * Takes a Firebird database through a maintenance run: statistics, daily totals, purge, shutdown,
 * backup, optional restore with a file swap, sweep, return online. A single-shot timer calls
 * execute, which performs the step numbered by m_etape; the step then arms the timer for the next
 * step, for itself when a swap is retried, or for step 7, where termine writes the reports. Steps
 * share state: the table count from cumul checks the restored copy, the counters from statistiques
 * decide the sweep, and m_arretee tells whether this run shut the database down. lance comes
 * first, since it creates the service object and resets the run.
 */
#include "sauverestaure.h"

#include "core/dates.h"
#include "db/services.h"
#include "echeances.h"
#include "settings/parametres.h"
#include "textesjournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <filesystem>

namespace velt::serveur {

namespace {

// A backup and the backup's report are for the service's user and group only.
constexpr QFileDevice::Permissions kDroitsFichiersPrives =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;

}  // namespace

namespace {

// Indexed by m_etape + 2, so the order must follow the cases of etapeCourante: step 3 reads entry
// 5, "sauvegarde". The entry for step 0 is empty because its name carries yesterday's date and is
// built when the step starts.
const char* const kNomsEtapes[] = {"liste des connexions à la base ...",
                                   "statistiques ...",
                                   "",
                                   "suppression des anciennes données",
                                   "déconnexion des PC",
                                   "sauvegarde",
                                   "restauration",
                                   "sweep",
                                   "redémarrage de la supervision",
                                   ""};

// gbak's own error lines ("gbak: ERROR:...", "ERROR: Backup incomplete"), not an
// object whose name holds the word.
bool LigneErreurService(const QString& ligne)
{
    static const QRegularExpression erreur(QStringLiteral("^\\s*(gbak:\\s*)?ERROR"));
    return erreur.match(ligne).hasMatch();
}

// Counts the relations not flagged as system ones, views included, since RDB$RELATIONS holds both.
// Taken before the backup and again on the restored copy, the two figures must agree; -1 means
// unknown and turns that check off.
int CompteTables(db::Connexion& c)
{
    db::Transaction t(c, db::Transaction::Acces::Lecture);
    db::Requete q(t, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"));
    q.execute();
    return q.suivant() ? q.valeur(0).toInt() : -1;
}

// Reads the digits that end a statistics line: "Next transaction    45210" gives 45210. A line
// that ends in something else gives 0.
qint64 NombreFinal(const QString& ligne)
{
    static const QRegularExpression chiffres(QStringLiteral("(\\d+)\\s*$"));
    const auto m = chiffres.match(ligne);
    return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

}  // namespace

// The second argument of each read is the value used when the key is absent. With nothing
// configured the database is backed up without a shutdown, the restore is disabled by
// queSauvegarde, and the sweep may run. The key names are matched as spelled here, so a changed
// spelling would make a stored setting fall back to its default.
TFormSauveRestaure::Reglages TFormSauveRestaure::Reglages::lit(TParametres& p)
{
    Reglages r;
    r.afficherListeConnexion = p.LitBooleen({}, QStringLiteral("AfficherListeConnexion"), true);
    r.shutdownOnline = p.LitBooleen({}, QStringLiteral("ShutwdownOnline"), false);
    r.forcageShutDown = p.LitBooleen({}, QStringLiteral("ForcageShutDown"), true);
    r.sansRamasseMiettes = p.LitBooleen({}, QStringLiteral("BackupNoGarbageCollection"), false);
    r.jourRestauration = p.LitEntier({}, QStringLiteral("JourRestauration"), -1);
    r.queBackup = p.LitBooleen({}, QStringLiteral("QueBackup"), false);
    r.queSauvegarde = p.LitBooleen({}, QStringLiteral("QueSauvegarde"), true);
    r.sweepActif = p.LitBooleen({}, QStringLiteral("SweepActive"), true);
    r.forcerOnLine = p.LitBooleen({}, QStringLiteral("ForcerOnLine"), true);
    return r;
}

TFormSauveRestaure::TFormSauveRestaure(db::ParametresConnexion parametres, Reglages reglages, QObject* parent)
    : QObject(parent), m_parametres(std::move(parametres)), m_reglages(reglages)
{
    // Single shot, so that a step runs once per start: each step decides itself when, and whether,
    // the timer is armed again.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TFormSauveRestaure::execute);
}

// Defined here, where db/services.h is included, so that destroying m_services sees the complete
// ServicesBase type.
TFormSauveRestaure::~TFormSauveRestaure() = default;

QString TFormSauveRestaure::NomJour(int jour)
{
    static const char* const noms[] = {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"};
    const QString nom = jour >= 1 && jour <= 7 ? QString::fromLatin1(noms[jour - 1]) : QStringLiteral("????");
    return nom + QStringLiteral("(%1)").arg(jour);
}

QDate TFormSauveRestaure::aujourdhui() const { return depuisDateTime(m_horloge->maintenant()).date(); }

// Tells whether the location names a file of this machine, which the restore needs because it
// renames files directly. "serveur/3050:/data/base.fdb" is cut at the colon, then at the slash,
// leaving "serveur": remote. In "C:\base.fdb" the colon is at index 1, a drive letter and not a
// host: local.
bool TFormSauveRestaure::BaseLocale(const QString& e)
{
    // "C:\\..." and plain paths have no host; "hote:chemin" and "hote/port:chemin" do.
    const qsizetype deuxPoints = e.indexOf(QLatin1Char(':'));
    if (deuxPoints <= 1) {
        return true;
    }
    const QString hote = e.left(deuxPoints).section(QLatin1Char('/'), 0, 0);
    return hote == QStringLiteral("localhost") || hote == QStringLiteral("127.0.0.1");
}

QString TFormSauveRestaure::TexteResultat(int code)
{
    switch (code) {
        case Ok:
            return QStringLiteral("0 (réussi)");
        case RestaurationDistante:
            return QStringLiteral("%1 (restauration impossible : la base n'est pas sur ce poste)").arg(code);
        case Annulation:
            return QStringLiteral("%1 (annulé)").arg(code);
        default:
            return QStringLiteral("%1 (erreur)").arg(code);
    }
}

// Resets the state of the run and arms the timer; the first step runs from the event loop, not
// from this call.
void TFormSauveRestaure::lance()
{
    m_enCours = true;
    m_annule = false;
    m_arretee = false;
    m_restaure = false;
    m_pret.clear();
    // The name depends on the weekday alone, for example "Sauve-lundi.gbk", so the copies rotate
    // over seven files. It is fixed here, so a run that passes midnight keeps the name it started
    // with.
    m_fichierSauvegarde = DossierSauvegarde + QStringLiteral("/Sauve-") +
                          QLocale(QLocale::French).dayName(aujourdhui().dayOfWeek(), QLocale::LongFormat) +
                          QStringLiteral(".gbk");
    // Step -2 only lists the connections; without it the run starts at the statistics.
    m_etape = m_reglages.afficherListeConnexion ? -2 : -1;
    m_resultat = Aucun;
    m_transactions.clear();
    m_journal.clear();
    m_resume = {QStringLiteral("Dernier démarrage supervision : ") + TexteDateHeure(DernierDemarrage),
                QStringLiteral("DEBUT sauvegarde : ") + TexteDateHeure(depuisDateTime(m_horloge->maintenant()))};
    m_services =
        std::make_unique<db::ServicesBase>(m_parametres.emplacement, m_parametres.utilisateur, m_parametres.motDePasse);
    m_timer.start(DelaiEtapeMs);
}

// The journal keeps each line, the summary just the important ones; termine writes both to disk.
// The signal lets a listener follow the run live.
void TFormSauveRestaure::log(const QString& texte, bool important)
{
    m_journal << texte;
    if (important) {
        m_resume << texte;
    }
    Q_EMIT ligne(texte, important);
}

// Records the code and the text but does not stop the run: the caller chooses between echec and
// carrying on. A later call replaces the code, so the result is that of the last error recorded.
void TFormSauveRestaure::erreur(int code, const QString& texte)
{
    m_resultat = code;
    log(texte, true);
}

// Going through the timer returns control to the event loop between two steps, which is where
// annule can be called and cancel the step still waiting.
void TFormSauveRestaure::etapeSuivante(int delaiMs)
{
    ++m_etape;
    m_timer.start(delaiMs);
}

void TFormSauveRestaure::execute()
{
    m_dansEtape = true;
    try {
        etapeCourante();
    } catch (const std::exception& e) {
        // Whatever a step throws, the run ends in order: database online, reports written.
        erreur(m_resultat == Aucun || m_resultat == Ok ? Statistiques : m_resultat,
               QStringLiteral("ERREUR inattendue : ") + QString::fromUtf8(e.what()));
        m_dansEtape = false;
        return echec();
    }
    m_dansEtape = false;
    // A cancellation that arrived while the step was working is acted on here. The step may
    // already have armed the timer for the next one; echec sets step 7 and restarts the timer,
    // which replaces it. From 7 on the run is already ending.
    if (m_annule && m_etape < 7) {
        echec();
    }
}

void TFormSauveRestaure::etapeCourante()
{
    {
        const QString nom = m_etape == 0 ? QStringLiteral("cumul des informations du ") +
                                               aujourdhui().addDays(-1).toString(QStringLiteral("dd/MM/yyyy")) +
                                               QStringLiteral(" ...")
                                         : QString::fromUtf8(kNomsEtapes[std::clamp(m_etape + 2, 0, 9)]);
        Q_EMIT etape(m_etape, QStringLiteral("Etape %1/9 : ").arg(m_etape + 3) + nom);
    }
    // A step that returns without arming the timer would leave the run hanging with m_enCours set.
    // The short steps are advanced here; statistiques, purge, sauvegarde, restauration and
    // balayage arm the timer themselves, because they may also end in echec or, for the restore,
    // in a retry.
    switch (m_etape) {
        case -2:
            listeConnexions();
            return etapeSuivante(DelaiEtapeMs);
        case -1:
            statistiques();
            return;
        case 0:
            cumul();
            return etapeSuivante(DelaiEtapeMs);
        case 1:
            purge();
            return;
        case 2:
            if (!deconnexion()) {
                return echec();
            }
            return etapeSuivante(DelaiEtapeMs);
        case 3:
            sauvegarde();
            return;
        case 4:
            restauration();
            return;
        case 5:
            balayage();
            return;
        case 6:
            // Whatever happened, the database is not left offline.
            if (m_reglages.shutdownOnline && m_arretee) {
                // Reached with the database still shut down when no restore took place and no
                // sweep was needed, since balayage brings it online just for a sweep.
                remetEnLigne();
            }
            log(QStringLiteral("Démarrage de la supervision dans 5 secondes..."));
            return etapeSuivante(DelaiEtapeMs);
        default:
            termine();
    }
}

// Ignored when no run is under way, when the run is at its final step, or when it was already
// cancelled, so the error is logged once. During a backup this can be called from inside the step,
// through the processEvents call of sauvegarde.
void TFormSauveRestaure::annule()
{
    if (!m_enCours || m_etape >= 7 || m_annule) {
        return;
    }
    m_annule = true;
    erreur(Annulation, QStringLiteral("Sauvegarde annulée par l'opérateur"));
    // A service still working: the run ends once it has returned.
    if (!m_dansEtape) {
        echec();
    }
}

// Common way out after a failure or a cancellation: brings the database online if this run shut it
// down and the settings allow it, then jumps to step 7. The final step is reached through the
// timer, so this can be called from within a step as well as from annule.
void TFormSauveRestaure::echec()
{
    if (!m_reglages.shutdownOnline) {
        log(QStringLiteral("Utilisation de BringDatabaseOnline désactivé"));
    } else if (m_reglages.forcerOnLine) {
        log(QStringLiteral("Base forcée OnLine après une erreur"), true);
        // Only what this run shut down: bringing an online database online fails,
        // and would hide the step's own code.
        if (m_arretee) {
            remetEnLigne();
        }
    } else {
        log(QStringLiteral("Base forcée OnLine après une erreur DESACTIVE (clé ForcerOnLine dans la bdr)"), true);
    }
    m_etape = 7;
    m_timer.start(DelaiEtapeMs);
}

// Attaches to the service manager, and on a failure detaches and tries once more, which gets past
// a stale attachment. Only the second failure records ConnexionService; what follows is left to
// the caller.
bool TFormSauveRestaure::connecteServices()
{
    try {
        m_services->attache();
        return true;
    } catch (const db::ErreurBase& e) {
        log(QStringLiteral("ERREUR DANS InitConnexion : ") + e.message() + QStringLiteral(" => ouvre/ferme"));
    }
    try {
        m_services->detache();
        m_services->attache();
        return true;
    } catch (const db::ErreurBase& e) {
        erreur(ConnexionService, QStringLiteral("ERREUR DANS InitConnexion : ") + e.message());
        return false;
    }
}

// Information only: a failure is logged without touching the result code, and the run goes on. The
// list includes the connection opened here to read it.
void TFormSauveRestaure::listeConnexions()
{
    try {
        db::Connexion c;
        c.ouvre(m_parametres);
        db::Transaction t(c, db::Transaction::Acces::Lecture);
        db::Requete q(t, QStringLiteral("SELECT MON$USER FROM MON$ATTACHMENTS ORDER BY MON$ATTACHMENT_ID"));
        q.execute();
        QStringList utilisateurs;
        while (q.suivant()) {
            // MON$USER is a fixed-width column, so names come back padded with spaces.
            utilisateurs << q.valeur(0).toString().trimmed();
        }
        log(QStringLiteral("Base connectée : nombre de connexion=%1").arg(utilisateurs.size()));

        for (int i = 0; i < utilisateurs.size(); ++i) {
            log(QStringLiteral("   * user n°%1 : ").arg(i + 1) + utilisateurs[i]);
        }
    } catch (const db::ErreurBase&) {
        log(QStringLiteral("Base non connectée : info de connexion non disponibles"));
    }
}

void TFormSauveRestaure::statistiques()
{
    if (!connecteServices()) {
        return echec();
    }
    try {
        for (const QString& ligne : m_services->statistiquesEntete()) {
            // The first letters are left out so that "Oldest" and "oldest", "Transaction" and
            // "transaction" all match.
            if (ligne.contains(QStringLiteral("ldest")) || ligne.contains(QStringLiteral("ransaction"))) {
                m_transactions << ligne.trimmed();
                log(QStringLiteral("   * [stat] ") + ligne.trimmed());
                // "Oldest active" and "Oldest snapshot" lines do not match this longer text, so
                // they cannot overwrite the figure. balayage later compares it with the next
                // transaction number.
                if (ligne.contains(QStringLiteral("ldest transaction"))) {
                    m_plusAncienne = NombreFinal(ligne);
                } else if (ligne.contains(QStringLiteral("ext transaction"))) {
                    m_suivante = NombreFinal(ligne);
                }
            } else if (!ligne.trimmed().isEmpty()) {
                log(QStringLiteral("[stat] ") + ligne.trimmed());
            }
        }
    } catch (const db::ErreurBase& e) {
        erreur(Statistiques, QStringLiteral("ERREUR DANS Statistiques : ") + e.message());
        return echec();
    }
    etapeSuivante(DelaiEtapeMs);
}

// Computes the daily totals that are missing up to yesterday. A failure is recorded but does not
// end the run: the backup is still made, and m_cumulEchoue makes purge skip its deletions.
void TFormSauveRestaure::cumul()
{
    log(QStringLiteral("Cumul en cours, veuillez patienter ..."));
    QElapsedTimer chrono;
    chrono.start();
    m_cumulEchoue = false;
    try {
        db::Connexion c;
        c.ouvre(m_parametres);
        // Counted before the backup, as the reference for the restored copy in restaureAcote.
        m_tables = CompteTables(c);
        // Yesterday, and the days a missed night left out (a week at most).
        const QDate hier = aujourdhui().addDays(-1);
        QDate jour = hier;
        {
            db::Transaction t(c, db::Transaction::Acces::Lecture);
            db::Requete q(t, QStringLiteral("SELECT MAX(D_JOUR) FROM SP_CUMUL_JOUR"));
            q.execute();
            // A DATE column reads as a day count: through the one date reader.
            const QDate dernier = q.suivant() ? DateHeureDe(q.valeur(0)).date() : QDate();
            if (dernier.isValid() && dernier < hier) {
                // If yesterday is the 14th and the last total is of the 10th, the days 11 to 14
                // are computed. If the last is of the 1st, the later bound wins and the days 8 to
                // 14 are computed, seven in all. With no total at all, or one already up to
                // yesterday, only yesterday is computed.
                jour = std::max(dernier.addDays(1), hier.addDays(-6));
            }
        }
        for (; jour <= hier; jour = jour.addDays(1)) {
            // One transaction per day: the days already committed stay when a later one fails.
            db::Transaction t(c);
            db::Requete q(t, QStringLiteral("SELECT BRESULT FROM SP_CUMULER_INFOS(:DTSURDATE, :ISURPOSTE)"));
            q.parametre(QStringLiteral("DTSURDATE"), jour);
            q.parametre(QStringLiteral("ISURPOSTE"), -1);
            q.execute();
            // A selectable procedure runs as its rows are fetched, so the fetch is needed even
            // though the result is not read.
            q.suivant();
            q.ferme();
            t.valide();
        }
        log(QStringLiteral("Cumul réussi (") + TexteDuree(chrono.elapsed()), true);
    } catch (const db::ErreurBase& e) {
        erreur(Cumul, QStringLiteral("ERREUR dans le cumul : ") + e.message());
        m_cumulEchoue = true;
    }
}

void TFormSauveRestaure::purge()
{
    // Old data is not deleted after a failed cumul, whose totals may still need it.
    if (m_cumulEchoue) {
        return etapeSuivante(DelaiEtapeMs);
    }
    QElapsedTimer chrono;
    chrono.start();
    try {
        db::Connexion c;
        c.ouvre(m_parametres);
        for (int n = 1; n <= 6; ++n) {
            QElapsedTimer etape;
            etape.start();
            log(QStringLiteral("  * vider tables : étape %1").arg(n));
            // Each of the six stages commits on its own, so a failure keeps the earlier ones and
            // transactions stay shorter. Unlike in cumul, an error here ends the run.
            db::Transaction t(c);
            db::Requete q(t, QStringLiteral("EXECUTE PROCEDURE SP_VIDER_TABLES(:IETAPE)"));
            q.parametre(QStringLiteral("IETAPE"), n);
            q.execute();
            t.valide();
            log(QStringLiteral("     étape %1 terminées (").arg(n) + TexteDuree(etape.elapsed()));
        }
        log(QStringLiteral("Anciennes données supprimées(quarts d'heures, etc) (") + TexteDuree(chrono.elapsed()),
            true);
    } catch (const db::ErreurBase& e) {
        erreur(Purge, QStringLiteral("ERREUR DANS ViderTables : ") + e.message());
        return echec();
    }
    etapeSuivante(DelaiEtapeMs);
}

// Shuts the database down, first without force, then with force if the settings allow it. True
// means that the run may go on, not that the database is offline: with shutdownOnline off nothing
// is shut down and m_arretee stays false. The restore calls this again, and a database already
// shut down returns at once.
bool TFormSauveRestaure::deconnexion()
{
    log(QStringLiteral("Déconnexion de la base"));
    if (!m_reglages.shutdownOnline) {
        log(QStringLiteral("Utilisation de ShutDownDatabase désactivé"));
        return true;
    }
    if (m_arretee) {
        return true;  // already shut down by the disconnection step
    }
    if (!connecteServices()) {
        return false;
    }
    QElapsedTimer chrono;
    chrono.start();
    log(QStringLiteral("Tentative de déconnexion des PC de la base ..."));
    try {
        m_services->arrete(5, false);
        m_arretee = true;
        log(QStringLiteral("Déconnexion des PC de la base ") + m_services->fichier());
        log(QStringLiteral("Déconnexion réussi (") + TexteDuree(chrono.elapsed()), true);
        return true;
    } catch (const db::ErreurBase&) {
        if (!m_reglages.forcageShutDown) {
            erreur(Deconnexion, QStringLiteral("Déconnexion échoué. Pas de forçage"));
            return false;
        }
        log(QStringLiteral("Déconnexion échoué. Forçage ..."), true);
    }
    try {
        m_services->arrete(5, true);
        m_arretee = true;
        log(QStringLiteral("Déconnexion réussi (") + TexteDuree(chrono.elapsed()), true);
        return true;
    } catch (const db::ErreurBase& e) {
        erreur(Deconnexion, QStringLiteral("Déconnexion échoué. Abandon (msg=") + e.message() + QLatin1Char(')'));
        // This particular error is recorded in the result but does not stop the run; any other
        // does. m_arretee stays false, so restauration still looks for other connections before a
        // swap.
        return e.message().contains(QStringLiteral("invalid service handle"));
    }
}

// Clears m_arretee only once the service call has succeeded. After a failure the flag stays set,
// so a later step, step 6 at the latest in a normal run, tries again.
bool TFormSauveRestaure::remetEnLigne()
{
    if (!m_reglages.shutdownOnline) {
        log(QStringLiteral("Utilisation de BringDatabaseOnline désactivé"));
        return true;
    }
    log(QStringLiteral("Remise en ligne de la base"));
    log(QStringLiteral("Tentative de mise OnLine de la base ..."));
    QElapsedTimer chrono;
    chrono.start();
    if (!connecteServices()) {
        return false;
    }
    try {
        m_services->remetEnLigne();
        m_arretee = false;
        log(QStringLiteral("Mise OnLine de la base réussie (") + TexteDuree(chrono.elapsed()), true);
        return true;
    } catch (const db::ErreurBase& e) {
        erreur(MiseEnLigne, QStringLiteral("Mise OnLine échouée (msg=") + e.message() + QLatin1Char(')'));
    } catch (const std::exception& e) {
        erreur(ErreurMiseEnLigne, QStringLiteral("ERREUR DANS BaseOnline : ") + QString::fromUtf8(e.what()));
    }
    return false;
}

void TFormSauveRestaure::sauvegarde()
{
    const QString fichier = fichierSauvegarde();
    log(QStringLiteral("Sauvegarde de la base ") + m_services->fichier() +
            (m_reglages.sansRamasseMiettes ? QStringLiteral(" (avec NoGarbageCollection)")
                                           : QStringLiteral(" (sans NoGarbageCollection)")),
        true);
    QElapsedTimer chrono;
    chrono.start();
    QElapsedTimer repeint;
    repeint.start();
    try {
        if (!connecteServices()) {
            return echec();
        }
        // The file of the same weekday from an earlier week goes first, so the service writes a
        // new one.
        QFile::remove(fichier);
        QString erreurService;
        m_services->sauvegarde(fichier, m_reglages.sansRamasseMiettes, [&](const QString& l) {
            log(l);
            // The first error line is kept, as the ones after it are often consequences of it.
            if (erreurService.isEmpty() && LigneErreurService(l)) {
                erreurService = l.trimmed();
            }
            // A long backup: the server's pages and windows keep answering.
            if (repeint.elapsed() > 2000) {
                QCoreApplication::processEvents();
                repeint.restart();
            }
        });
        // The copy holds everything the database does, the password digests too.
        QFile::setPermissions(fichier, kDroitsFichiersPrives);
        if (!erreurService.isEmpty()) {
            // An error that the service only printed is turned into an exception, so that it takes
            // the same path as a failed call: code recorded, run ended, no restore from this copy.
            throw db::ErreurBase(0, 0, erreurService);
        }
        log(QStringLiteral("Sauvegarde de la base terminée (") + TexteDuree(chrono.elapsed()), true);
    } catch (const db::ErreurBase& e) {
        erreur(Sauvegarde, QStringLiteral("ERREUR DANS SauvegardeBase : ") + e.message());
        return echec();
    }
    decisionRestauration();
}

// Chooses what follows a good backup. Without a valid weekday, queBackup skips to the sweep;
// otherwise the restore step comes next and applies its own settings. With a weekday from 1 to 7,
// the restore step is reached on that day alone: a value of 7 means Sundays only.
void TFormSauveRestaure::decisionRestauration()
{
    m_tentatives = 0;
    const int jour = m_reglages.jourRestauration;
    if (jour < 1 || jour > 7) {
        if (m_reglages.queBackup) {
            log(QStringLiteral("Pas de restauration"), true);
            // Set directly and not through etapeSuivante, which would go to step 4, the restore.
            m_etape = 5;
            m_timer.start(DelaiEtapeMs);
            return;
        }
        return etapeSuivante(DelaiAvantRestaurationMs);
    }
    if (aujourdhui().dayOfWeek() != jour) {
        log(QStringLiteral("Test du jour de restauration : uniquement le ") + NomJour(jour) +
                QStringLiteral(" => pas de restauration"),
            true);
        log(QStringLiteral("Base forcée OnLine si pas de restauration"));
        // No restore will need the database offline, so users get it back before the sweep step.
        remetEnLigne();
        m_etape = 5;
        m_timer.start(DelaiEtapeMs);
        return;
    }
    log(QStringLiteral("Test du jour de restauration : uniquement le ") + NomJour(jour), true);
    etapeSuivante(DelaiAvantRestaurationMs);
}

// Another try at swapping the files later, six at most.
void TFormSauveRestaure::nouvelleTentative()
{
    if (++m_tentatives > 6) {
        return echec();
    }
    // Retries 1 to 5 wait DelaiNouvelleTentativeMs and the sixth waits DelaiDerniereTentativeMs. A
    // seventh failure ends the run, so the step runs seven times at most.
    const int delai = m_tentatives == 6 ? DelaiDerniereTentativeMs : DelaiNouvelleTentativeMs;
    log(QStringLiteral("renommage impossible : nouvelle tentative dans %1 secondes (tentative=%2)")
            .arg(delai / 1000)
            .arg(m_tentatives),
        true);
    // m_etape is unchanged, so the timer runs restauration again from its start.
    m_timer.start(delai);
}

// Restored beside the live file and checked before anything replaces it: a
// restore that fails leaves the plant its database. False on a failure (said).
bool TFormSauveRestaure::restaureAcote()
{
    const QString nouveau = m_services->fichier() + QStringLiteral(".restauration");
    try {
        // Removes what an interrupted run may have left under this name.
        QFile::remove(nouveau);
        log(QStringLiteral("Restauration de la base dans ") + nouveau, true);
        // A backup cut short restores "successfully" into a database missing
        // its tables: the service's own words and the tables are checked too.
        bool fin = false;
        QString erreurService;
        m_services->restaure(m_fichierSauvegarde, nouveau, [&](const QString& l) {
            log(l);
            // gbak's closing message; without it the restore is treated as unfinished even when no
            // error line was seen.
            fin = fin || l.contains(QStringLiteral("finishing, closing, and going home"));
            if (erreurService.isEmpty() && LigneErreurService(l)) {
                erreurService = l.trimmed();
            }
        });
        if (!erreurService.isEmpty() || !fin) {
            throw db::ErreurBase(0, 0,
                                 erreurService.isEmpty() ? QStringLiteral("restauration inachevée") : erreurService);
        }
        db::ServicesBase controle(m_services->emplacementDe(nouveau), m_parametres.utilisateur,
                                  m_parametres.motDePasse);
        const QStringList entete = controle.statistiquesEntete();
        controle.detache();
        // Reading the header through a separate service attachment shows that the new file can be
        // opened as a database.
        if (!entete.join(QLatin1Char('\n')).contains(QStringLiteral("Page size"))) {
            throw db::ErreurBase(0, 0, QStringLiteral("en-tête de la base restaurée illisible"));
        }
        db::ParametresConnexion p = m_parametres;
        p.emplacement = m_services->emplacementDe(nouveau);
        db::Connexion restauree;
        restauree.ouvre(p);
        const int obtenu = CompteTables(restauree);
        // Closed before the swap, so that no connection of this run holds the file when it is
        // renamed.
        restauree.ferme();
        // With 120 tables counted before the backup, a copy holding 118 is refused.
        if (m_tables >= 0 && obtenu != m_tables) {
            throw db::ErreurBase(
                0, 0, QStringLiteral("base restaurée incomplète (%1 tables sur %2)").arg(obtenu).arg(m_tables));
        }
        // Set once all the checks have passed: a non-empty m_pret means a file ready to be swapped
        // in.
        m_pret = nouveau;
    } catch (const db::ErreurBase& e) {
        QFile::remove(nouveau);
        erreur(Restauration, QStringLiteral("ERREUR DANS RestaurationBase : ") + e.message());
        return false;
    }
    return true;
}

// Puts a restored copy in place of the live file. A restore that is disabled or not possible on
// this machine lets the run go on to the sweep; a failed restore ends it; a failed shutdown or
// swap is retried later.
void TFormSauveRestaure::restauration()
{
    if (m_reglages.queSauvegarde) {
        log(QStringLiteral("Restauration désactivée"), true);
        return etapeSuivante(DelaiEtapeMs);
    }
    // The files are swapped from here: the database must be a file of this machine.
    if (!baseLocale()) {
        erreur(RestaurationDistante, QStringLiteral("Restauration impossible : la base n'est pas sur ce poste (") +
                                         m_parametres.emplacement + QLatin1Char(')'));
        return etapeSuivante(DelaiEtapeMs);
    }
    if (!deconnexion()) {
        return nouvelleTentative();
    }
    QElapsedTimer chrono;
    chrono.start();
    // On a retry m_pret still names the checked copy, so only the swap is attempted again and not
    // the long restore.
    if (m_pret.isEmpty() && !restaureAcote()) {
        return echec();
    }
    // Nobody else may be writing to the database that is about to be replaced.
    if (!m_arretee && autresConnexions()) {
        erreur(Renommage, QStringLiteral("Renommage échoué : d'autres postes sont connectés à la base"));
        return nouvelleTentative();
    }
    if (!remplace()) {
        return nouvelleTentative();
    }
    m_restaure = true;
    m_arretee = false;  // the restored file is online
    log(QStringLiteral("Restauration de la base terminée (") + TexteDuree(chrono.elapsed()), true);
    etapeSuivante(DelaiEtapeMs);
}

bool TFormSauveRestaure::autresConnexions()
{
    try {
        db::Connexion c;
        c.ouvre(m_parametres);
        db::Transaction t(c, db::Transaction::Acces::Lecture);
        // Leaves out this function's own connection and the engine's system attachments, which
        // would otherwise make the answer true each time.
        db::Requete q(t, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> "
                                        "CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
        q.execute();
        return q.suivant() && q.valeur(0).toInt() > 0;
    } catch (const db::ErreurBase&) {
        return false;  // shut down, or nobody can attach: nobody is writing either
    }
}

// Swaps the files by renaming: "base.fdb.old" becomes "base.fdb.old.precedente", "base.fdb"
// becomes "base.fdb.old", and the restored copy becomes "base.fdb". A failure undoes the earlier
// renames in reverse order, so the live name gets its database back. m_pret is kept on failure,
// for the next attempt.
bool TFormSauveRestaure::remplace()
{
    namespace fs = std::filesystem;
    const fs::path base = QFile::encodeName(m_services->fichier()).toStdString();
    const fs::path ancienne = base.string() + ".old";
    const fs::path precedente = base.string() + ".old.precedente";
    const fs::path pret = QFile::encodeName(m_pret).toStdString();
    std::error_code e;
    // The previous run's copy is kept until this swap has worked.
    if (fs::exists(ancienne)) {
        fs::rename(ancienne, precedente, e);
        if (e) {
            erreur(Renommage, QStringLiteral("Renommage échoué (false)"));
            return false;
        }
    }
    log(QStringLiteral("Renommage de la base en ") + QString::fromStdString(ancienne.string()), true);
    fs::rename(base, ancienne, e);
    if (e) {
        // Puts the older copy back under its usual name. When there was none this rename fails,
        // and its error is not read.
        fs::rename(precedente, ancienne, e);
        erreur(Renommage, QStringLiteral("Renommage échoué (false)"));
        return false;
    }
    fs::rename(pret, base, e);
    if (e) {
        // A separate code for the way back, since whether the live file regained its name decides
        // which message is given.
        std::error_code retour;
        fs::rename(ancienne, base, retour);
        if (retour) {
            // Never left without a database under its name: both files stay where they are.
            erreur(Renommage, QStringLiteral("Renommage échoué : la base est dans ") +
                                  QString::fromStdString(ancienne.string()) +
                                  QStringLiteral(" et la restauration dans ") + m_pret);
            return false;
        }
        fs::rename(precedente, ancienne, retour);
        erreur(Renommage, QStringLiteral("Renommage échoué"));
        return false;
    }
    // The database just replaced is now the ".old" copy, so the one before it can go and a single
    // old copy remains.
    fs::remove(precedente, e);
    m_pret.clear();
    return true;
}

void TFormSauveRestaure::balayage()
{
    // A restore rebuilds the database from the backup, so there are no old record versions left to
    // sweep.
    if (m_restaure) {
        log(QStringLiteral("Restauration réussie -> sweep désactivé "), true);
        return etapeSuivante(DelaiEtapeMs);
    }
    if (!m_reglages.sweepActif) {
        log(QStringLiteral("Sweep désactivé"), true);
        return etapeSuivante(DelaiEtapeMs);
    }
    const QString chiffres = QStringLiteral("oldest=%1, next=%2, interval maxi=%3")
                                 .arg(m_plusAncienne)
                                 .arg(m_suivante)
                                 .arg(kIntervalleSweep);
    // With oldest=1000 and next=1500 the gap is 500, and the sweep runs only if kIntervalleSweep
    // is below 500; an equal gap does not trigger it. Both figures date from the statistics step,
    // before the totals and the purge.
    if (m_plusAncienne + kIntervalleSweep >= m_suivante) {
        log(QStringLiteral("Sweep inutile : ") + chiffres, true);
        return etapeSuivante(DelaiEtapeMs);
    }
    log(QStringLiteral("Sweep à effectuer : ") + chiffres, true);
    if (m_arretee) {
        remetEnLigne();  // a sweep needs the database online
    }
    QElapsedTimer chrono;
    chrono.start();
    try {
        if (!connecteServices()) {
            return echec();
        }
        m_services->balaie([this](const QString& l) { log(QStringLiteral("   * [sweep] ") + l); });
        log(QStringLiteral("Sweep de la base terminée (") + TexteDuree(chrono.elapsed()), true);
    } catch (const db::ErreurBase& e) {
        erreur(Statistiques, QStringLiteral("ERREUR DANS Sweep : ") + e.message());
        return echec();
    }
    etapeSuivante(DelaiEtapeMs);
}

// Ends every run, good or bad. The result becomes Ok only if no step recorded a code, so a run
// whose cumul failed but whose backup worked still reports Cumul.
void TFormSauveRestaure::termine()
{
    m_timer.stop();
    try {
        m_services->detache();
    } catch (const db::ErreurBase&) {
        // The run is over either way.
    }
    if (m_resultat == Aucun) {
        m_resultat = Ok;
    }
    m_resume << QStringLiteral("FIN sauvegarde : ") + TexteDateHeure(depuisDateTime(m_horloge->maintenant()));
    const auto ecrit = [](const QString& chemin, const QStringList& lignes) {
        QFile f(chemin);
        // An empty path means that this report is not wanted; a file that cannot be opened is
        // skipped without changing the result.
        if (!chemin.isEmpty() && f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            // Set before the text is written, so the content goes into a file whose access is
            // already restricted.
            f.setPermissions(kDroitsFichiersPrives);
            f.write(lignes.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
    };
    ecrit(FichierResume, m_resume);
    ecrit(FichierJournal, m_journal);
    // Cleared before fini is called, so that the callback finds the run over and the reports
    // written.
    m_enCours = false;
    if (fini) {
        fini(m_resultat);
    }
}

}  // namespace velt::serveur
