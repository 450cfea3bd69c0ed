/*
 * Runs the supervision server's life: settings, database, controllers' and terminals' links,
 * status pages, then the periodic passes and, at the end, an ordered stop. The controllers, the
 * terminals' link, the session and the database events share one connection, m_connexion; the
 * terminals' queries have their own. The maintenance run needs both closed, so lanceSauvegarde
 * holds processing back and detaches everything, and reprendApresSauvegarde rebuilds it once the
 * run has reported its end. Work is driven by callbacks and timers on the event loop, and what
 * happens is told through m_journal or, around start and stop, directly in the day file. demarre
 * has to succeed before lanceSauvegarde or arrete do anything.
 */
#include "serveursuivi.h"

#include "dataserveur.h"
#include "pagesweb.h"
#include "sauverestaure.h"

#include <QTimer>

#include "core/paths.h"
#include "db/erreur.h"
#include "db/procedure.h"
#include "echeances.h"
#include "motdepasse.h"
#include "settings/parametres.h"
#include "textesjournal.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velt::serveur {

// Database errors are not caught here: calculeEcheances catches them and goes on with a null date.
// The output is read before the commit, while the procedure's transaction is still active.
QDate ServeurSuivi::LitDernierArchivage(db::Connexion& connexion)
{
    db::Transaction transaction(connexion);
    db::TIBStoredProc_ procedure(transaction);
    procedure.setStoredProcName(QStringLiteral("SP_LECTURE_DATE_ARCHIVAGE"));
    procedure.ExecProc();
    const QDate dernier = procedure.sortie(0).dateHeure().date();
    transaction.valide();
    return dernier;
}

// The session's messages become journal lines; a server never prompts.
class ServeurSuivi::InterfaceServeur : public db::InterfaceSession {
public:
    explicit InterfaceServeur(services::Journal& journal) : m_journal(journal) {}
    // Channel -1 stands for the server as a whole; lines about one controller carry its internal
    // number instead, as in initAutomate. The last argument marks an error, which the journal's
    // output sends to stderr rather than stdout.
    void message(const QString& texte) override { m_journal.ajoute(-1, texteSansEtiquette(texte), true); }
    void etat(const QString& texte) override { m_journal.ajoute(-1, texteSansEtiquette(texte)); }
    bool demandeIdentifiant(QString&, QString&) override { return false; }

private:
    // Drops a leading bracketed tag: "[Base] ouverte" has its closing bracket at 5 and gives "
    // ouverte", the space included. Text that does not begin with a bracket, or whose bracket is
    // not closed, is returned whole.
    static QString texteSansEtiquette(const QString& texte)
    {
        const qsizetype fin = texte.indexOf(u']');
        return texte.startsWith(u'[') && fin > 0 ? texte.mid(fin + 1) : texte;
    }
    services::Journal& m_journal;
};

namespace {

}  // namespace

// Only wires the parts together; the database and the ports are opened later by demarre. The
// `arguments` parameter is moved from, so the body has to read m_arguments. m_session keeps
// working through m_interface, and the console's clock reads m_horloge, which is started first
// thing in the body.
ServeurSuivi::ServeurSuivi(TParametres& parametres, QStringList arguments, const QString& dossierJournal,
                           QObject* parent)
    : QObject(parent),
      m_parametres(parametres),
      m_arguments(std::move(arguments)),
      m_dossierScripts(DossierExecutable()),
      m_fichiers(dossierJournal),
      m_console(
          m_journal, [this] { return static_cast<quint64>(m_horloge.elapsed()) + 100000; },
          [] { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }),
      m_interface(std::make_unique<InterfaceServeur>(m_journal)),
      m_session(m_connexion, *m_interface)
{
    m_horloge.start();
    m_dossierJournal = dossierJournal;
    m_web = std::make_unique<TDataServeur>(*this);
    m_journal.sortie = [this](int, const QString& ligne, bool erreur) {
        if (m_echo) {
            // Standard output goes out with the day file's lines, once the pass is over.
            std::FILE* flux = erreur ? stderr : stdout;
            std::fprintf(flux, "%s\n", ligne.toUtf8().constData());
            // Errors are flushed line by line; ordinary lines wait in stdout's buffer for the
            // flush that demarre schedules at the end of a pass.
            if (erreur) {
                std::fflush(flux);
            }
        }
    };
    // The whole argument has to match, in either case: "/DEBUG" counts, "/debug=1" does not. In
    // this mode the start loads the lists and opens the terminals' port, but leaves the
    // controllers' link stopped and the database events unsubscribed.
    m_debug = m_arguments.contains(QStringLiteral("/debug"), Qt::CaseInsensitive);
    m_reaction.reconnecte = [this] { return m_session.Reconnecte(false, false); };
    m_reaction.lanceScript = [this](const QString& nom, const QStringList& arguments) {
        return LanceScriptSite(m_dossierScripts, nom, arguments);
    };
    relieEvenements();
    relieDeclarations();
}

// Harmless after an explicit stop or a failed start, since arrete returns at once in both cases.
ServeurSuivi::~ServeurSuivi() { arrete(); }

// The order matters: the day file opens first so that later failures can be written, the settings
// come before the database because checking the terminal password needs m_cleMdp, and the links
// are configured before anything listens. Returns false only when the database could not be
// opened; a failed registration is logged and the server stays up.
bool ServeurSuivi::demarre()
{
    // The day file's lines of one pass over the frames are written together,
    // once the pass is over: the event loop's next turn.
    m_fichiers.demandeVidage = [this] {
        // With `this` as the timer's context, a flush still pending when the server is destroyed
        // is dropped instead of running on a dead object.
        QTimer::singleShot(0, this, [this] {
            m_fichiers.vide();
            std::fflush(stdout);
        });
    };
    m_fichiers.DemarrageServeur = QDateTime::currentDateTime();
    m_fichiers.demarreJour();
    m_fichiers.demarreErreur();
    m_fichiers.ecritLigneDatee(QStringLiteral("Démarrage VELT"));
    if (m_arguments.contains(QStringLiteral("/redemarrer"), Qt::CaseInsensitive)) {
        m_fichiers.ecritLigneDatee(QStringLiteral("Rq : redémarrage supervision ..."));
    }

    litReglages();
    if (!connecteBase()) {
        return false;
    }
    prepareLiaisons();
    demarreServicesWeb();
    inscritEtDemarreLiaison();
    annoncesDemarrage();
    // Set before the first pass, because lanceSauvegarde refuses to work while it is false, and so
    // does arrete.
    m_demarre = true;
    // The team slots and the periodic passes, run once now, then every second;
    // the states' names first, for the opening pass's journal lines.
    m_liaison.chargeEtats(false);
    m_passes.demarre();
    return true;
}

void ServeurSuivi::litReglages()
{
    TParametres& p = m_parametres;
    // Settings of the server, written back with their defaults when missing.
    m_supervision.EnvoyerChaineInit = p.LitBooleen({}, QStringLiteral("EnvoyerChaineInit"), true);
    m_supervision.MargeDeclaration = p.LitEntier({}, QStringLiteral("MargeDeclaration"), 100000);
    JournalDonnees = p.LitBooleen({}, QStringLiteral("AfficherMessageM"), false);
    m_reaction.script = p.LitChaine({}, QStringLiteral("ScriptBat"), QStringLiteral("sauve.bat"));
    QTime retrait =
        QTime::fromString(p.LitChaine({}, QStringLiteral("HeureSuppressionChangement"), QStringLiteral("00:10:00")),
                          QStringLiteral("hh:mm:ss"));
    // A text that is not a time, such as "25:00:00", is replaced in the settings too, so the next
    // start reads a valid value.
    if (!retrait.isValid()) {
        p.EcritChaine({}, QStringLiteral("HeureSuppressionChangement"), QStringLiteral("00:10:00"));
        retrait = QTime(0, 10);
    }
    // "00:10:00" is 600000 ms after midnight, hence 600 seconds.
    m_passes.DelaiRetraitSecondes = retrait.msecsSinceStartOfDay() / 1000;
    m_passes.rafraichitConsole = [this] { m_console.rafraichit(); };
    m_passes.reconnecte = [this] { return m_session.Reconnecte(false, false); };
    // The maintenance run starts at its hour, or a minute after it was forced.
    m_passes.surMinute = [this](const QDateTime& maintenant) {
        m_journal.resumePairs();
        // The test is "due time reached", not "equal to": a pass at 05:01:40 still starts the run
        // due at 05:01:00. The due time stays in the past while the run works, so the null test on
        // m_sauvegarde is what stops the following minutes from starting a second one. isValid
        // covers a server whose link has not been started yet, where no due time has been
        // computed.
        if (m_sauveRestaure && m_prochaineSauvegarde.isValid() && maintenant >= m_prochaineSauvegarde &&
            m_sauvegarde == nullptr) {
            lanceSauvegarde();
        }
    };
    m_passes.nouvelleJournee = [this] { m_journal.nouvelleJournee(); };
    liaison::Constantes& c = m_liaison.ConstantesAffichage;
    c.CouleurCadenceInf = p.LitEntier({}, QStringLiteral("CouleurCadenceReelMoins"), 4210943);
    c.CouleurCadenceEgale = p.LitEntier({}, QStringLiteral("CouleurCadenceReelEgale"), 7143276);
    c.CouleurCadenceSup = p.LitEntier({}, QStringLiteral("CouleurCadenceReelPlus"), 7143276);
    c.EgaleEnSecondes = p.LitBooleen({}, QStringLiteral("IsBorneCadenceSeconde"), true) ? 1 : 0;
    // Both bands are stored as whole hundredths: 20 becomes 0.20 and 100 becomes 1.0.
    // appliqueConstantes does the reverse when it saves them, so the two must change together.
    c.BandeSecondes = p.LitEntier({}, QStringLiteral("BorneCadenceSeconde"), 20) / 100.0;
    c.BandePourcent = p.LitEntier({}, QStringLiteral("BorneCadencePourcentage"), 100) / 100.0;
    c.CouleurQualiteInf = p.LitEntier({}, QStringLiteral("CouleurTauxQualiteMoins"), 4210943);
    c.CouleurQualiteEgale = p.LitEntier({}, QStringLiteral("CouleurTauxQualiteEgale"), 16744576);
    c.CouleurQualiteSup = p.LitEntier({}, QStringLiteral("CouleurTauxQualitePlus"), 7143276);
    m_cleMdp = p.LitChaine({}, QStringLiteral("CleMotDePasse"), QStringLiteral("MIRET"));
    // A server that died during a maintenance run leaves this marker behind, and the planning
    // clients would stay locked out. No run can be active at this point, so it is removed.
    QFile::remove(QDir(m_dossierScripts).filePath(QStringLiteral(".backup")));
}

// The database, then the session's keys, the terminal password and the terminals' queries.
bool ServeurSuivi::connecteBase()
{
    m_session.PrepareConnexion(&m_parametres, db::CheminBaseDefaut(QStringLiteral("Supervision-Demo.gdb")), QString());
    // A pass commits reports from lines all over the plant: the cache holds
    // every page it changes, or some are written twice before the commit.
    db::ParametresConnexion base = m_session.parametres();
    // Out-of-range settings are brought to the nearest bound: -5 gives 0 and 500000 gives 262144.
    // The value is put into the session's parameters before Connecte, and since
    // reprendApresSauvegarde reopens with those same parameters, the cache size survives a
    // maintenance run.
    base.pagesCache = std::clamp(m_parametres.LitEntier({}, QStringLiteral("PagesCacheBase"), 8192), 0, 262144);
    m_session.setParametres(base);
    const QString emplacement = m_session.parametres().emplacement;
    const qsizetype deuxPoints = emplacement.indexOf(u':');
    // A colon at index 1 is a Windows drive, so "C:\base.gdb" is local, as is a path without a
    // colon (-1). "srv:/data/base.gdb" has it at 3 and is shown as server "srv", base
    // "/data/base.gdb". This only chooses the journal line; the connection uses the full text.
    if (deuxPoints <= 1) {
        m_journal.ajoute(-1, QStringLiteral("Connexion local : ") + emplacement);
    } else {
        m_journal.ajoute(-1, QStringLiteral("Connexion réseau : serveur=%1, base=%2")
                                 .arg(emplacement.left(deuxPoints), emplacement.mid(deuxPoints + 1)));
    }
    if (!m_session.Connecte(false, {}, true)) {
        return false;
    }
    m_session.InitNouvelleCle();
    litMotDePasse();
    // The terminals' queries: an attachment of their own, as a user that may
    // only read what the terminals show (its password, on a server, from the
    // environment like the session's).
    creeRequetes();
    return true;
}

// The controllers' component and the terminals' link, on their settings.
void ServeurSuivi::prepareLiaisons()
{
    TParametres& p = m_parametres;
    m_supervision.setConnexion(&m_connexion);
    m_supervision.setSession(&m_session);
    m_supervision.setProcSupervisionPC(&m_inscription);
    // The ports are site settings: controllers answer on 992 in a plant, on a
    // port above 1024 when simulated by a user without privileges.
    const QString ecoute = p.LitChaine({}, QStringLiteral("AdresseEcoute"), QStringLiteral("0.0.0.0"));
    m_supervision.setAddrReception(ecoute);
    // The terminals' port listens where the controllers' socket does.
    const QHostAddress adresseEcoute(ecoute);
    m_liaison.AdresseEcoute = adresseEcoute.isNull() || adresseEcoute == QHostAddress(QHostAddress::AnyIPv4)
                                  ? QHostAddress(QHostAddress::Any)
                                  : adresseEcoute;
    // Widened to 64 bits before the multiplication, so a large setting in kilobytes cannot
    // overflow an int. The default 2048 gives 2097152 bytes.
    m_liaison.TamponSortieMax =
        static_cast<qint64>(p.LitEntier({}, QStringLiteral("TamponTerminalMaxKo"), 2048)) * 1024;
    m_liaison.DelaiMessagePartielMs = p.LitEntier({}, QStringLiteral("DelaiMessagePartielSecondes"), 30) * 1000;
    m_liaison.SessionsMax = p.LitEntier({}, QStringLiteral("TerminauxMax"), 256);
    m_liaison.SessionsParAdresseMax = p.LitEntier({}, QStringLiteral("TerminauxParAdresseMax"), 32);
    m_supervision.setPortListen(p.LitEntier({}, QStringLiteral("PortServeur"), 2001));
    m_supervision.setPortEmission(p.LitEntier({}, QStringLiteral("PortAutomates"), 992));
    m_liaison.setConnexion(&m_connexion);
    m_liaison.CodeSociete = m_supervision.CodeSociete;
    m_liaison.NomSociete = m_supervision.NomSociete;
    m_liaison.PortInterface = p.LitEntier({}, QStringLiteral("PortInterface"), 2002);
    // Hands out a checker holding its own copies of the stored password and the key, so it does
    // not depend on the server's members afterwards. A checker obtained before changeMotDePasse
    // goes on testing the former password; the next one obtained uses the new.
    m_liaison.OnValideMDP = [this] {
        return [stocke = m_mdpStocke, cle = m_cleMdp](const QString& offert) {
            return MotDePasse::Verifie(stocke, offert, cle);
        };
    };
}

// The status pages and the terminals' file service, before the links.
void ServeurSuivi::demarreServicesWeb()
{
    TParametres& p = m_parametres;
    const QString ecouteWeb = p.LitChaine({}, QStringLiteral("AdresseEcouteWeb"), QString());
    const QHostAddress adresseWeb(ecouteWeb);
    m_web->AdresseEcoute =
        ecouteWeb.isEmpty() ? m_liaison.AdresseEcoute
        : adresseWeb == QHostAddress(QHostAddress::AnyIPv4) || adresseWeb == QHostAddress(QHostAddress::AnyIPv6)
            ? QHostAddress(QHostAddress::Any)
            : adresseWeb;
    m_web->demarre();
}

void ServeurSuivi::inscritEtDemarreLiaison()
{
    // Registration, then the link: a server that could not register keeps
    // running without a started link, and says why.
    try {
        m_journal.ajoute(-1, QStringLiteral("Initialisation"));
        m_supervision.Inscription();
        m_journal.ajoute(-1, QStringLiteral("Constante : Société=%1").arg(m_supervision.CodeSociete));
        m_journal.ajoute(-1,
                         QStringLiteral("Constante : Equipe dans l'automate=%1")
                             .arg(m_supervision.CodeSociete == 0 ? QStringLiteral("true") : QStringLiteral("false")));
        m_journal.ajoute(-1, QStringLiteral("Initialisation supervision n°%1...").arg(m_supervision.NumSupervision));
        if (m_debug) {
            // Lists and terminals only: the controllers' socket waits for the console.
            try {
                m_supervision.chargeAutomates(true);
                if (!m_liaison.Ecoute()) {
                    m_journal.ajoute(-1,
                                     QStringLiteral("ERREUR : écoute des terminaux impossible (port %1)")
                                         .arg(m_liaison.PortInterface),
                                     true);
                }
            } catch (const std::exception& e) {
                m_journal.ajoute(-1, QStringLiteral("Erreur dans InitSupervision : ") + TexteErreur(e), true);
            }
        } else {
            // demarreLiaison catches its own standard exceptions, so what reaches the outer
            // handler comes from the registration steps above.
            demarreLiaison();
        }
    } catch (const std::exception& e) {
        m_journal.ajoute(-1, QStringLiteral("Erreur dans InitPC : ") + TexteErreur(e), true);
    }
}

// The database's events, the start-up script and what the journal says of the settings.
void ServeurSuivi::annoncesDemarrage()
{
    TParametres& p = m_parametres;
    // Comes after inscritEtDemarreLiaison because ecouteBase derives its event names from the
    // production lines loaded there.
    if (!m_debug) {
        ecouteBase();
    }
    m_journal.ajoute(-1, p.LitBooleen({}, QStringLiteral("ImpressionEtiquette"), true)
                             ? QStringLiteral("Impression étiquette matière activée")
                             : QStringLiteral("Impression étiquette matière non activée"));
    lanceScriptDemarrage();
    if (p.LitEntier({}, QStringLiteral("TempsMaxAvantCalculIndex"), 4000) >= 1) {
        m_journal.ajoute(-1, QStringLiteral("Calcul index activé"));
        if (p.LitBooleen({}, QStringLiteral("CalculIndexDemarrage"), false)) {
            m_journal.ajoute(-1, QStringLiteral("Calcul index au démarrage activé"));
        }
    }
}

void ServeurSuivi::reinitialiseEtiquettes()
{
    ++m_reinitEtiquettes;
    m_journal.ajoute(-1, QStringLiteral("Réinitialisation du format des étiquettes matière"));
}

// Serves for the first start and for a restart: a running link is stopped, the controllers' lists
// are read again, and the link is started with its registration. Failures are logged and not
// passed on, so the caller learns of them from the journal or the link's state.
void ServeurSuivi::demarreLiaison()
{
    m_supervision.DemarrageEnCours = true;
    try {
        m_journal.ajoute(-1, QStringLiteral("Debut connexion ..."));
        m_supervision.EnvoiInitDemarrage = m_parametres.LitBooleen({}, QStringLiteral("EnvoiInitDemarrage"), false);
        if (!m_supervision.EnvoiInitDemarrage) {
            m_journal.ajoute(-1, QStringLiteral("Rq : envoi init au démarrage désactivé"));
        }
        if (m_supervision.enCours()) {
            m_supervision.Arrete();
        }
        m_supervision.chargeAutomates(true);
        m_supervision.DemarreAvecInscription();
        // Every line's current order read at once: the terminals show it before
        // the line's controller has said anything.
        m_supervision.chargeMachines(true);
        // A restart finds the terminals' port already open and leaves it so. If it cannot be
        // opened, the controllers' link carries on without it.
        if (!m_liaison.enEcoute() && !m_liaison.Ecoute()) {
            m_journal.ajoute(
                -1, QStringLiteral("ERREUR : écoute des terminaux impossible (port %1)").arg(m_liaison.PortInterface),
                true);
        }
        m_terminaux.clear();
        Q_EMIT terminauxChanges();
        m_journal.ajoute(-1, QStringLiteral("Etat du socket : ") +
                                 plc::TCustomSupervision2::TexteEtatSocket(m_supervision.enCours() ? 2 : 7));
        m_passes.liaisonDemarree();
        // The due times are computed on the first successful start only. A later restart of the
        // link therefore keeps them, including a maintenance run moved forward by forceSauvegarde.
        if (!m_liaisonDemarreeUneFois) {
            m_liaisonDemarreeUneFois = true;
            calculeEcheances(true);
        }
    } catch (const std::exception& e) {
        m_journal.ajoute(-1, TexteErreur(e), true);
    }
    // Reached after success and after a caught exception alike, since the try block has no return;
    // an early return added above would leave the flag set.
    m_supervision.DemarrageEnCours = false;
}

// Reads the hours and both on/off settings again, overwriting m_sauveRestaure and m_archivage; a
// caller that wants another value has to set it afterwards, as setArchivage does. `journaliser`
// only decides whether the result is announced; a database error is logged in either case.
void ServeurSuivi::calculeEcheances(bool journaliser)
{
    const QDateTime maintenant = m_passes.maintenant();
    m_prochaineSauvegarde = ProchaineSauvegarde(
        maintenant, m_parametres.LitChaine({}, QStringLiteral("HeureSauveRestaure"), QStringLiteral("05:01:00")));
    if (journaliser) {
        m_journal.ajoute(-1, QStringLiteral("Prochaine sauvegarde/restauration de la base : ") +
                                 TexteDateHeure(m_prochaineSauvegarde));
    }
    m_sauveRestaure = m_parametres.LitBooleen({}, QStringLiteral("SauveRestaure"), true);
    if (journaliser && !m_sauveRestaure) {
        m_journal.ajoute(-1, QStringLiteral("ATTENTION : Sauvegarde/restauration non active."));
    }
    // Stays a null date if the database cannot be read, and the next archiving is then worked out
    // from that.
    QDate dernier;
    try {
        dernier = LitDernierArchivage(m_connexion);
    } catch (const db::ErreurBase& e) {
        m_journal.ajoute(-1, e.message(), true);
    }
    m_prochainArchivage = ProchainArchivage(
        maintenant, dernier, m_parametres.LitChaine({}, QStringLiteral("HeureArchivage"), QStringLiteral("00:01:00")));
    if (journaliser) {
        m_journal.ajoute(-1, TexteProchainArchivage(m_prochainArchivage));
    }
    m_archivage = m_parametres.LitBooleen({}, QStringLiteral("Archivage"), false);
    if (journaliser && !m_archivage) {
        m_journal.ajoute(-1, QStringLiteral("ATTENTION : Archivage non actif."));
    }
}

void ServeurSuivi::lanceScriptDemarrage()
{
    const QString parDefaut = QStringLiteral("demarrage.bat");
    const QString script = m_parametres.LitChaine({}, QStringLiteral("ScriptBatDemarrage"), parDefaut);
    // The default names a script no site has written: without it there is
    // nothing to run, which is not an error. A script a site named and lost is.
    const bool absent = !QFileInfo::exists(QDir(m_dossierScripts).filePath(script.trimmed()));
    if (script.trimmed().isEmpty() || (script.trimmed() == parDefaut && absent)) {
        m_journal.ajoute(-1, QStringLiteral("Pas de sript de démarrage"));
        return;
    }
    const ResultatScript r = LanceScriptSite(m_dossierScripts, script, {});
    m_journal.ajoute(-1, r.lance ? QStringLiteral("Script \"%1\" exécuté.").arg(script)
                                 : QStringLiteral("Script \"%1\" non lancé (erreur = %2)").arg(script).arg(r.erreur));
}

void ServeurSuivi::creeRequetes()
{
    TParametres& p = m_parametres;
    db::ParametresConnexion requetes;
    requetes.emplacement = m_session.parametres().emplacement;
    requetes.utilisateur = p.LitChaine({}, QStringLiteral("UtilisateurTerminal"), QStringLiteral("VELT_TERMINAL"));
    requetes.role = QStringLiteral("ROLE_TERMINAL");
    requetes.motDePasse = qEnvironmentVariable("VELT_MDP_TERMINAL");
    // The link only holds a raw pointer to the executor. It is cleared before the assignment below
    // destroys the previous executor, and set again once the new one has its limits.
    m_liaison.setRequetes(nullptr);
    m_requetes = std::make_unique<liaison::ExecuteurRequetes>(requetes);
    m_requetes->SecondesMax = p.LitEntier({}, QStringLiteral("DureeMaxRequeteSecondes"), 10);
    m_requetes->OctetsMax = static_cast<qint64>(p.LitEntier({}, QStringLiteral("TailleMaxRequeteKo"), 1024)) * 1024;
    m_liaison.setRequetes(m_requetes.get());
}

// Returns as soon as the run has started; the rest happens from the event loop. The run calls
// `fini`, which queues finSauvegarde, which calls reprendApresSauvegarde to reopen the database
// and release processing. Does nothing if a run exists or the server has not finished starting.
void ServeurSuivi::lanceSauvegarde()
{
    if (m_sauvegarde != nullptr || !m_demarre) {
        return;
    }
    m_journal.ajoute(-1, QStringLiteral("** Début sauvegarde/restauration"));
    // The planning clients may not start meanwhile, and are told to close.
    {
        // Opening for writing is enough to create the empty marker. The block closes it at once,
        // because Windows would refuse to remove a file that is still open.
        QFile verrou(QDir(m_dossierScripts).filePath(QStringLiteral(".backup")));
        verrou.open(QIODevice::WriteOnly);
    }
    try {
        db::Transaction t(m_connexion);
        db::Requete q(t, QStringLiteral("EXECUTE PROCEDURE SP_POST_SAUVEGARDE"));
        q.execute();
        // Firebird delivers posted events at commit, so this has to succeed before the connection
        // is closed below. A failure is logged and does not prevent the run.
        t.valide();
    } catch (const db::ErreurBase& e) {
        m_journal.ajoute(-1, e.message(), true);
    }
    // The controllers' events wait in the controllers (they repeat them) and the
    // terminals show the backup; then every attachment of this server closes.
    m_supervision.setBlocageTraitement(true);
    m_liaison.setBlocageTraitement(true);
    // The event subscription lives on m_connexion, so it is cancelled before ferme; ecouteBase
    // registers it again after the run.
    m_evenements.annule();
    m_supervision.connexionFermee();
    m_liaison.setRequetes(nullptr);
    m_requetes.reset();
    try {
        m_connexion.ferme();
    } catch (const db::ErreurBase& e) {
        m_journal.ajoute(-1, e.message(), true);
    }
    db::ParametresConnexion base = m_session.parametres();
    // The run's settings are read at each launch, so a change made while the server is up applies
    // to the next run. The connection parameters are a copy of the session's.
    m_sauvegarde = std::make_unique<TFormSauveRestaure>(base, TFormSauveRestaure::Reglages::lit(m_parametres));
    m_sauvegarde->DossierSauvegarde = m_parametres.LitChaine({}, QStringLiteral("DossierSauvegarde"), m_dossierScripts);
    m_sauvegarde->FichierResume = QDir(m_dossierScripts).filePath(QStringLiteral("envoimail.xxx"));
    m_sauvegarde->FichierJournal = QDir(m_dossierJournal).filePath(QStringLiteral("backup_restaure.zzz"));
    m_sauvegarde->DernierDemarrage = m_fichiers.DemarrageServeur;
    connect(m_sauvegarde.get(), &TFormSauveRestaure::ligne, this, [this](const QString& ligne, bool important) {
        if (important) {
            m_journal.ajoute(-1, QStringLiteral("** ") + ligne);
        }
    });
    // finSauvegarde destroys the run, and a direct call would delete the object whose method is
    // still executing. The queued call waits until that method has returned, and is dropped if the
    // server is destroyed first.
    m_sauvegarde->fini = [this](int code) {
        // Not from inside the run's own call.
        QMetaObject::invokeMethod(
            this, [this, code] { finSauvegarde(code); }, Qt::QueuedConnection);
    };
    // The hook sees the run fully configured but not yet started, which is the moment to alter its
    // delays or folders.
    if (avantSauvegarde) {
        avantSauvegarde(*m_sauvegarde);
    }
    Q_EMIT sauvegardeLancee(m_sauvegarde.get());
    m_sauvegarde->lance();
}

void ServeurSuivi::finSauvegarde(int code)
{
    // A queued end may arrive after arrete has already given up the run; there is then nothing
    // left to finish.
    if (m_sauvegarde == nullptr) {
        return;
    }
    // The result and the transaction lines are copied out first, because the run that holds them
    // is destroyed two lines below.
    m_resultatSauvegarde = code;
    m_transactionsSauvegarde = m_sauvegarde->lignesTransactions();
    m_sauvegarde.reset();
    reprendApresSauvegarde();
}

// Tries again every ten seconds until the database opens, or until the server is stopped.
// Meanwhile processing stays blocked and the .backup marker stays in place, so neither
// controllers, terminals nor planning clients work on a closed database.
void ServeurSuivi::reprendApresSauvegarde()
{
    if (m_arrete) {
        return;
    }
    try {
        m_connexion.ouvre(m_session.parametres());
    } catch (const db::ErreurBase& e) {
        // The controllers keep their events while processing stays held back: try again.
        m_journal.ajoute(-1, QStringLiteral("Erreur dans la reconnexion après la sauvegarde : ") + e.message(), true);
        QTimer::singleShot(10000, this, &ServeurSuivi::reprendApresSauvegarde);
        return;
    }
    creeRequetes();
    if (!m_debug) {
        ecouteBase();
    }
    // Released only once the connection, the terminals' queries and the event subscription have
    // been set up again, since the events let through here need them.
    m_supervision.setBlocageTraitement(false);
    m_liaison.setBlocageTraitement(false);
    QFile::remove(QDir(m_dossierScripts).filePath(QStringLiteral(".backup")));
    // Counted from a minute ahead: a forced run that ends at 05:00:30 is reckoned from 05:01:30,
    // already past the daily 05:01:00, so a second run does not follow at once.
    m_prochaineSauvegarde = ProchaineSauvegarde(
        m_passes.maintenant().addSecs(60),
        m_parametres.LitChaine({}, QStringLiteral("HeureSauveRestaure"), QStringLiteral("05:01:00")));
    m_journal.ajoute(
        -1, QStringLiteral("** Fin sauvegarde/restauration (résultat=%1), prochaine : ").arg(m_resultatSauvegarde) +
                TexteDateHeure(m_prochaineSauvegarde));
}

// Subscribes to two fixed events and one for each production line: a line whose NPoste is 12 adds
// "SP_MODIF_QUANTITE_12". The former subscription is cancelled first, so this can be called again
// after a maintenance run. If registration fails, the server continues without the events.
void ServeurSuivi::ecouteBase()
{
    m_journal.ajoute(-1, QStringLiteral("Ecoute des évênements de la base"));
    QStringList noms{QStringLiteral("SP_POSTE"), QStringLiteral("SP_ETAT_POSTE")};
    int machines = 0;
    for (int i = 0; i < m_supervision.NbAutomate(); ++i) {
        for (const auto& ligne : m_supervision.automateDb(i)->lignes) {
            noms.append(QStringLiteral("SP_MODIF_QUANTITE_%1").arg(ligne->NPoste));
            ++machines;
        }
    }
    m_journal.ajoute(-1, QStringLiteral("Nombre de machine (évênement) : %1").arg(machines));
    try {
        m_evenements.annule();
        m_evenements.enregistre(m_connexion, noms);
    } catch (const db::ErreurBase& e) {
        m_journal.ajoute(-1, QStringLiteral("Erreur dans l'écoute des évênements : ") + e.message(), true);
    }
}

void ServeurSuivi::arrete()
{
    if (!m_demarre || m_arrete) {
        return;
    }
    // Set before anything is stopped: a second call returns at once, and a reconnection still
    // waiting on its timer in reprendApresSauvegarde gives up instead of reopening the database.
    m_arrete = true;
    // The passes stop first, so that no due time can start a maintenance run during the shutdown.
    m_passes.arrete();
    if (m_sauvegarde != nullptr) {
        // Stopped during a run: the database is not left shut down, nor the planning locked out.
        m_journal.ajoute(-1, QStringLiteral("** Arrêt pendant la sauvegarde/restauration"));
        // Cleared before annule, which ends the run: its end must not queue finSauvegarde and
        // bring back a server that is closing.
        m_sauvegarde->fini = nullptr;
        m_sauvegarde->annule();
        // Perhaps stopped from inside one of the run's own steps: deleted from the event loop.
        m_sauvegarde.release()->deleteLater();
        QFile::remove(QDir(m_dossierScripts).filePath(QStringLiteral(".backup")));
    }
    if (m_web->ftp().enEcoute()) {
        m_web->ftp().arrete();
        m_journal.ajoute(-1, QStringLiteral("Serveur FTP arrêté"));
    }
    m_liaison.Arrete();
    m_supervision.Arrete();
    m_fichiers.ecritLigneDatee(QStringLiteral("Arrêt de l'écoute des évênements ..."));
    m_evenements.annule();
    m_fichiers.ecritLigneDatee(QStringLiteral("Destroy FormPrincipale"));
    m_fichiers.ecritLigneDatee(QStringLiteral("Fermeture de la base ..."));
    try {
        m_connexion.ferme();
    } catch (const db::ErreurBase& e) {
        m_fichiers.ecritLigneDatee(QStringLiteral("Erreur dans FermetureDataBase : ") + e.message());
    }
    // Closed last, because the steps above, including a failed close of the database, still write
    // to the day file.
    m_fichiers.arrete();
    // The flush scheduled in demarre needs the event loop and a living server, and neither is
    // certain here, above all when the destructor is the caller.
    std::fflush(stdout);
}

// --- Terminal password -------------------------------------------------------

namespace {

// One stored procedure both reads and writes: the second input is 1 to read and 0 to write, and
// the third is null when reading. Either way the first output is returned and callers keep it as
// the stored password; it is trimmed because Firebird pads fixed-length text with spaces. Errors
// are left to the callers.
QString appelleGestionMdp(db::Connexion& connexion, bool lecture, const QString& valeur)
{
    db::Transaction transaction(connexion);
    db::TIBStoredProc_ procedure(transaction);
    procedure.setStoredProcName(QStringLiteral("SP_GESTION_MDP"));
    procedure.entree(0).valeur = QString::fromLatin1(ServeurSuivi::kMarque);
    procedure.entree(1).valeur = lecture ? 1 : 0;
    procedure.entree(2).valeur = lecture ? QVariant() : QVariant(valeur);
    procedure.ExecProc();
    const QString stocke = procedure.sortie(0).valeur.toString().trimmed();
    transaction.valide();
    return stocke;
}

}  // namespace

void ServeurSuivi::litMotDePasse()
{
    try {
        m_mdpStocke = appelleGestionMdp(m_connexion, true, {});
    } catch (const db::ErreurBase& e) {
        m_journal.ajoute(-1, e.message(), true);
    }
    if (m_mdpStocke.isEmpty()) {
        m_mdpStocke = m_parametres.LitChaine({}, QStringLiteral("MotDePasseTerminalDefaut"), QStringLiteral("UZRFR"));
    }
    // The default password is known in clear: stored as a digest at once.
    if (m_mdpStocke == MotDePasse::Brouille(QStringLiteral("12345"), m_cleMdp)) {
        restockeMotDePasse(QStringLiteral("12345"));
    }
}

// Converts a password still kept in the older form and leaves an existing digest alone, so
// repeated calls are harmless. m_mdpStocke is assigned only after the procedure has returned: on
// an error the old value stays and goes on being accepted.
void ServeurSuivi::restockeMotDePasse(const QString& clair)
{
    if (MotDePasse::EstEmpreinte(m_mdpStocke)) {
        return;
    }
    try {
        m_mdpStocke = appelleGestionMdp(m_connexion, false, MotDePasse::Empreinte(clair));
    } catch (const db::ErreurBase& e) {
        m_journal.ajoute(-1, e.message(), true);
    }
}

bool ServeurSuivi::valideMotDePasse(const QString& offert) const
{
    return MotDePasse::Verifie(m_mdpStocke, offert, m_cleMdp);
}

// Returns an empty string on success, otherwise the message to show. The current password is
// checked against a fresh reading of the database and not against m_mdpStocke, so a change made
// elsewhere counts. m_mdpStocke changes only when the write has succeeded.
QString ServeurSuivi::changeMotDePasse(const QString& actuel, const QString& nouveau)
{
    try {
        QString stocke = appelleGestionMdp(m_connexion, true, {});
        if (stocke.isEmpty()) {
            stocke = m_parametres.LitChaine({}, QStringLiteral("MotDePasseTerminalDefaut"), QStringLiteral("UZRFR"));
        }
        if (!MotDePasse::Verifie(stocke, actuel, m_cleMdp)) {
            return QStringLiteral("Mot de passe entré incorrect.");
        }
        m_mdpStocke = appelleGestionMdp(m_connexion, false, MotDePasse::Empreinte(nouveau));
        return {};
    } catch (const db::ErreurBase& e) {
        return e.message();
    }
}

// --- Console commands --------------------------------------------------------

void ServeurSuivi::appliqueConstantes(const liaison::Constantes& c)
{
    m_liaison.ConstantesAffichage = c;
    TParametres& p = m_parametres;
    p.EcritEntier({}, QStringLiteral("CouleurCadenceReelMoins"), c.CouleurCadenceInf);
    p.EcritEntier({}, QStringLiteral("CouleurCadenceReelEgale"), c.CouleurCadenceEgale);
    p.EcritEntier({}, QStringLiteral("CouleurCadenceReelPlus"), c.CouleurCadenceSup);
    p.EcritBooleen({}, QStringLiteral("IsBorneCadenceSeconde"), c.EgaleEnSecondes != 0);
    // Rounded, not truncated: in double arithmetic 0.29 * 100 falls just under 29, and a plain
    // cast would save 28, so the band would shrink at each save and reload.
    p.EcritEntier({}, QStringLiteral("BorneCadenceSeconde"), static_cast<qint32>(std::lround(c.BandeSecondes * 100)));
    p.EcritEntier({}, QStringLiteral("BorneCadencePourcentage"),
                  static_cast<qint32>(std::lround(c.BandePourcent * 100)));
    p.EcritEntier({}, QStringLiteral("CouleurTauxQualiteMoins"), c.CouleurQualiteInf);
    p.EcritEntier({}, QStringLiteral("CouleurTauxQualiteEgale"), c.CouleurQualiteEgale);
    p.EcritEntier({}, QStringLiteral("CouleurTauxQualitePlus"), c.CouleurQualiteSup);
    // Sent to the connected terminals as well, so they take the new constants without having to
    // reconnect.
    m_liaison.diffuseEnregistrement("REQ_CONST", c.encode());
}

void ServeurSuivi::tueInterface(const QString& adresse) { m_liaison.envoieAdresse(adresse, "DECONNEXION"); }

void ServeurSuivi::initAutomate(int numeroInterne)
{
    // An index outside the loaded controllers, including the -1 the journal uses for the server,
    // is ignored.
    auto* a = numeroInterne >= 0 && numeroInterne < m_supervision.NbAutomate() ? m_supervision.automateDb(numeroInterne)
                                                                               : nullptr;
    if (a == nullptr) {
        return;
    }
    try {
        db::Transaction transaction(m_connexion, db::Transaction::Acces::Lecture);
        db::Requete requete(transaction, QStringLiteral("SELECT KEP\nFROM SP_TERMINAL\nWHERE N_TERM=:N_TERM"));
        requete.parametre(QStringLiteral("N_TERM"), a->NumTerminal);
        requete.execute();
        if (requete.suivant()) {
            const bool nouveau = requete.valeur(0).toInt() != 0;
            // A nonzero KEP means the new model, whereas standard() is true for the old one, so
            // equal values mean that they disagree. KEP = 1 with standard() true switches to the
            // new model and logs it; KEP = 1 with standard() false changes nothing. Without a row
            // the type is kept.
            if (nouveau == a->standard()) {
                a->setStandard(!nouveau);
                m_journal.ajoute(numeroInterne, nouveau ? QStringLiteral("Changement type terminal : nouveau modèle")
                                                        : QStringLiteral("Changement type terminal : ancien modèle"));
            }
        }
        transaction.valide();
    } catch (const db::ErreurBase& e) {
        m_journal.ajoute(numeroInterne, e.message(), true);
    }
    // Done even when the type could not be read: the controller then gets its address and register
    // write with the type already known.
    m_supervision.ecritAdresse(*a);
    a->ecritRegistre(7, 1);
    Q_EMIT compteursAutomate(numeroInterne);
}

void ServeurSuivi::majAutomate(int numeroInterne)
{
    if (numeroInterne >= 0 && numeroInterne < m_supervision.NbAutomate()) {
        auto* a = m_supervision.automateDb(numeroInterne);
        m_supervision.ecritAdresse(*a);
        a->ecritRegistre(1000, 1);
    }
}

void ServeurSuivi::forceIndex()
{
    m_journal.ajoute(-1, QStringLiteral("Calcul index forcé (dans quelques secondes ...)"));
}

void ServeurSuivi::testeInterfaces() { m_liaison.diffuseTexte("COUCOU"); }

void ServeurSuivi::basculeBlocage()
{
    // The maintenance run holds processing back until it has finished.
    if (m_sauvegarde != nullptr) {
        m_journal.ajoute(-1, QStringLiteral("Blocage traitement : sauvegarde/restauration en cours"));
        return;
    }
    // The new state is taken from the controllers' side and applied to both, so the terminals'
    // link is brought back in step if the two differed. The journal shows -1 for blocked and 0 for
    // released.
    const bool bloque = !m_supervision.BlocageTraitement();
    m_supervision.setBlocageTraitement(bloque);
    m_liaison.setBlocageTraitement(bloque);
    m_journal.ajoute(-1, QStringLiteral("Blocage traitement = %1").arg(bloque ? -1 : 0));
}

void ServeurSuivi::setSauveRestaure(bool actif)
{
    m_sauveRestaure = actif;
    // Recomputed because the time may have passed while the run was off: switched off at 04:00 and
    // on again at 09:00, the old 05:01 would make surMinute start a run in the middle of
    // production.
    m_prochaineSauvegarde = ProchaineSauvegarde(
        m_passes.maintenant(),
        m_parametres.LitChaine({}, QStringLiteral("HeureSauveRestaure"), QStringLiteral("05:01:00")));
    m_journal.ajoute(-1, actif ? QStringLiteral("Sauvegarde/restauration activée.")
                               : QStringLiteral("Sauvegarde/restauration désactivée."));
}

void ServeurSuivi::setArchivage(bool actif)
{
    m_archivage = actif;
    calculeEcheances(false);
    // Put back because calculeEcheances has just overwritten it with the stored setting, which
    // this command does not change.
    m_archivage = actif;
    m_journal.ajoute(-1, actif ? QStringLiteral("Archivage activé.") : QStringLiteral("Archivage désactivé."));
}

namespace {
QDateTime dansUneMinute() { return services::web::SauvegardeForcee(QDateTime::currentDateTime()); }
}  // namespace

// Only moves the due time; surMinute starts the run when it gets there, provided m_sauveRestaure
// is on. Refused during a run, whose end computes the next time anyway.
void ServeurSuivi::forceSauvegarde()
{
    if (m_sauvegarde != nullptr) {
        m_journal.ajoute(-1, QStringLiteral("Sauvegarde/restauration déjà en cours"));
        return;
    }
    m_prochaineSauvegarde = services::web::SauvegardeForcee(m_passes.maintenant());
    m_journal.ajoute(
        -1, QStringLiteral("Forçage de la sauvegarde/restauration à ") + TexteDateHeure(m_prochaineSauvegarde));
}

void ServeurSuivi::forceArchivage()
{
    m_prochainArchivage = dansUneMinute();
    m_journal.ajoute(-1, QStringLiteral("Forçage de l'archivage à ") + TexteDateHeure(m_prochainArchivage));
}

void ServeurSuivi::setScriptApresSauvegarde(const QString& script)
{
    // This is the script ReactionPerteConnexion starts when the database has been lost. It changes
    // in memory for the next loss and in the settings for the next start.
    m_reaction.script = script;
    m_parametres.EcritChaine({}, QStringLiteral("ScriptBat"), script);
}

}  // namespace velt::serveur
