/*
 * Runs a planning client's database session from connection to close. cree connects, reads the
 * rights, the rate coefficient and the lock delay, then registers the station;
 * enregistreEvenements must come after it, because the station number it obtained is part of an
 * event name. alerte turns each event received into a signal for the windows, a reading of the
 * rights or a query of the lock. VerrouPlanning serves the windows, the confirmation timer and
 * these alerts alike, and m_dansVerrou keeps its calls from overlapping. ferme takes the session
 * down again and is also what the destructor runs.
 */
#include "dm5.h"

#include "core/horloge.h"
#include "db/erreur.h"
#include "db/procedure.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"

#include <QSysInfo>

namespace velt::planning {

namespace {

// The names every planning client listens to, besides its own station's and
// the workshops' planning events.
const char* const kEvenements[] = {
    "SP_ARTICLE",      "SP_ATELIER",        "SP_CLIENT",  "SP_COLORANT",
    "SP_DROITS",       "SP_ETAT_OUTIL",     "SP_FAMILLE", "SP_FERMER_PLANNING",
    "SP_GESTIONNAIRE", "SP_GROUPE",         "SP_MATIERE", "SP_OPERATION",
    "SP_OUTIL",        "SP_PLANNIFICATION", "SP_POSTE",   "SP_POSTE_PLANIFICATION",
    "SP_SAUVEGARDE",   "SP_SOUS_TRAITANT",
};
// Workshop events are listened to for numbers 1 to 11 inclusive; a workshop numbered 12 would have
// no event name of its own in the list.
constexpr int kAteliersEvenements = 11;
constexpr double kEchoValidation = 5.0 / 86400.0;  // an own validation's echo is ignored this long

const QString kPrefixePlanification = QStringLiteral("SP_PLANNIFICATION_");
const QString kPrefixeFermeture = QStringLiteral("SP_FERMER_PLANNING_");

}  // namespace

Tdm5::Tdm5(TParametres& parametres, db::InterfaceSession& interface, Horloge& horloge, QObject* parent)
    : QObject(parent),
      m_parametres(parametres),
      m_interface(interface),
      m_horloge(horloge),
      m_session(std::make_unique<db::SessionBase>(m_connexion, interface)),
      m_nomPoste(QSysInfo::machineHostName().left(30)),
      m_utilisateurSysteme(qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME")))
{
    // The echo delay also runs from construction, so a planning event in the first 5 seconds asks
    // for no reload.
    m_derniereValidation = horloge.maintenant();
    connect(&m_confirmation, &QTimer::timeout, this, &Tdm5::confirmeVerrou);
}

// ferme does nothing once m_connecte is false, so an explicit call before destruction does not
// unregister the station twice.
Tdm5::~Tdm5() { ferme(); }

void Tdm5::setIdentite(const QString& nomPoste, const QString& utilisateurSysteme)
{
    // Must be set before cree: the name is sent on registration, on unregistration and with each
    // lock call, and these have to agree.
    m_nomPoste = nomPoste.left(30);
    m_utilisateurSysteme = utilisateurSysteme;
}

bool Tdm5::cree(const db::ParametresConnexion* parametres, const std::function<void(const QString&)>& etat)
{
    const auto montre = [&](const QString& texte) {
        if (etat) {
            etat(texte);
        }
    };
    if (m_connexion.estOuverte()) {
        montre(QStringLiteral("ATTENTION : base déja connectée."));
    }
    if (parametres != nullptr) {
        // Works on a copy, so the caller's parameters keep their own role; both branches connect
        // under ROLE_PLANNING.
        db::ParametresConnexion p = *parametres;
        p.role = QStringLiteral("ROLE_PLANNING");
        m_session->setParametres(p);
    } else if (!m_session->PrepareConnexion(&m_parametres, db::CheminBaseDefaut(QStringLiteral("supervision-demo.gdb")),
                                            QStringLiteral("ROLE_PLANNING"))) {
        return false;
    }
    montre(QStringLiteral("Connection base de données ..."));
    if (!m_session->Connecte(
            true, [this](const QString& utilisateur, const QString&) { m_utilisateur = utilisateur; }, true)) {
        return false;
    }
    try {
        montre(QStringLiteral("Connection OK"));
        // New records take their keys from the tables' generators.
        m_session->InitNouvelleCle();
        montre(QStringLiteral("Lecture des droits ..."));
        relitDroits();
        // Set before the last two steps; an exception in either puts it back to false in the
        // handler below.
        m_connecte = true;
        lisCoefficient();
        m_numeroPoste = enregistrePoste(true);
    } catch (const std::exception& e) {
        m_connecte = false;
        m_interface.message(QStringLiteral("Erreur pendant l'initialisation du programme avec le message :\n\r\n\r") +
                            QString::fromUtf8(e.what()) + QStringLiteral("\n\r\n\r Programme interrompu"));
    }
    // The connection is open at this point but ferme would return at once with m_connecte false,
    // so it has to be closed here.
    if (!m_connecte) {
        try {
            m_connexion.ferme();
        } catch (const std::exception&) {
            // Closing a session that failed to start: nothing more to tell.
        }
    }
    return m_connecte;
}

void Tdm5::relitDroits()
{
    m_droits.ChargeDroits(m_connexion, [this](const QString& cle) {
        try {
            db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
            db::TIBStoredProc_ sp(t);
            sp.setStoredProcName(QStringLiteral("SP_DROITS_UNE_FENETRE"));
            sp.entree(0).valeur = cle;
            sp.ExecProc();
            // An answer that is not a whole number, an empty one for example, counts as 0, like an
            // error.
            bool nombre = false;
            const int droits = sp.sortie(0).valeur.toString().toInt(&nombre);
            t.valide();
            return nombre ? droits : 0;
        } catch (const std::exception&) {
            return 0;  // a right that cannot be read is no right
        }
    });
}

int Tdm5::Droits(const QString& cle) { return m_droits.DroitsFenetre(cle); }

bool Tdm5::AppliqueDroits(const QString& cle, saisie::TDBGestion2* gestion, const std::function<void(bool)>& impression)
{
    return m_droits.AppliqueDroits(cle, gestion, impression);
}

void Tdm5::lisCoefficient()
{
    db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
    db::TIBStoredProc_ sp(t);
    sp.setStoredProcName(QStringLiteral("SP_COEFFICIENT_CADENCE_PLANNING"));
    sp.ExecProc();
    const double c = sp.sortie(0).valeur.toDouble();
    db::Requete delai(t, QStringLiteral("SELECT DELAI_VERROU FROM SP_PARAMETRE_PLANNING WHERE ID = 1"));
    delai.execute();
    // Without a row the delay keeps its default of 90 seconds; a stored 0 or negative value
    // becomes 1.
    if (delai.suivant()) {
        m_delaiVerrou = std::max(1, delai.valeur(0).toInt());
    }
    t.valide();
    // Accepted above 0 and up to 100 inclusive: 100 is kept, while 0 or 120 gives 85.
    m_coefficient = (c > 0 && c <= 100) ? c : 85.0;
    // Milliseconds, a third of the delay: 90 s gives a confirmation every 30000 ms.
    m_confirmation.setInterval(std::max(300, m_delaiVerrou * 1000 / 3));
}

int Tdm5::enregistrePoste(bool connecte)
{
    db::Transaction t(m_connexion);
    db::TIBStoredProc_ sp(t);
    sp.setStoredProcName(QStringLiteral("SP_GESTION_POSTE_LOGICIEL"));
    sp.entree(0).valeur = m_nomPoste;
    sp.entree(1).valeur = connecte ? 1 : 0;
    sp.entree(2).valeur = QString::fromLatin1(kLogiciel);
    sp.ExecProc();
    const int numero = sp.sortie(0).valeur.toInt();
    t.valide();
    return numero;
}

void Tdm5::confirmeVerrou()
{
    // Repeats the request silently with the occasion of the last one. If it is refused, the
    // Demande case clears m_tenuIci and stops the timer.
    if (m_tenuIci && !m_dansVerrou) {
        VerrouPlanning(ModeVerrou::Demande, false, m_derniereOccasion);
    }
}

bool Tdm5::VerrouPlanning(ModeVerrou mode, bool message, int occasionAppel, bool connecte)
{
    // This false leaves the noted lock state untouched and emits nothing, so it does not mean that
    // another station holds the lock.
    if (m_dansVerrou || !m_connexion.estOuverte()) {
        return false;
    }
    m_dansVerrou = true;
    bool peut = false;
    QString poste;
    QString libelle;
    try {
        // Never waits: two stations asking at once get an answer each.
        db::Transaction t(m_connexion, db::Transaction::Acces::Ecriture, db::Transaction::Verrou::SansAttente);
        db::TIBStoredProc_ sp(t);
        sp.setStoredProcName(QStringLiteral("SP_GESTION_POSTE_PLANIF"));
        sp.entree(0).valeur = m_nomPoste;
        sp.entree(1).valeur = connecte ? 1 : 0;
        sp.entree(2).valeur = static_cast<int>(mode);
        sp.entree(3).valeur = m_utilisateurSysteme;
        // The workshop and the occasion are passed only if the procedure declares those inputs, so
        // one with four inputs is still called correctly.
        if (sp.nbEntrees() > 4) {
            sp.entree(4).valeur = m_atelier;
        }
        if (sp.nbEntrees() > 5) {
            sp.entree(5).valeur = occasionAppel;
        }
        sp.ExecProc();
        peut = sp.sortie(0).valeur.toInt() != 0;
        poste = sp.sortie(1).valeur.toString().trimmed();
        libelle = sp.sortie(2).valeur.toString().trimmed();
        t.valide();
    } catch (const db::ErreurBase& e) {
        // A conflict ends here too, since the transaction does not wait. The noted state and the
        // timer stay as they were, so a failed confirmation is tried again at the next tick.
        peut = false;
        if (message) {
            m_interface.message(QStringLiteral("Impossible de planifier : ") + e.message());
        }
        m_dansVerrou = false;
        return false;
    }
    if (mode == ModeVerrou::Demande && !peut && message) {
        m_interface.bip();
        m_interface.message(QStringLiteral("Impossible de planifier : un autre poste planifi déja (") + libelle + u')');
    }
    switch (mode) {
        case ModeVerrou::Demande:
            // Held in either case: by this station if granted, by the one named in the answer if
            // refused. m_tenuIci tells the two apart.
            m_verrou = {true, poste, libelle};
            m_tenuIci = peut;
            m_derniereOccasion = occasionAppel;
            if (peut && !m_confirmation.isActive()) {
                m_confirmation.start();
            } else if (!peut) {
                m_confirmation.stop();
            }
            break;
        case ModeVerrou::Liberation:
            m_verrou = {};
            m_tenuIci = false;
            m_confirmation.stop();
            break;
        case ModeVerrou::Interrogation:
            // With the board closed the noted state stays as it was. Otherwise the answer is
            // inverted: being allowed to plan means that nobody else holds the lock.
            if (m_atelier != -1) {
                m_verrou = {!peut, poste, libelle};
            }
            break;
    }
    m_dansVerrou = false;
    // Emitted after the guard is lowered, so a slot may call VerrouPlanning itself.
    Q_EMIT verrouChange();
    return peut;
}

QString Tdm5::texteVerrou(bool planningVisible) const
{
    // Host names are compared without regard to case: a lock held by "poste-a" shows no text on
    // "POSTE-A".
    if (planningVisible && m_verrou.tenu && m_verrou.posteTenant.toUpper() != m_nomPoste.toUpper()) {
        return QStringLiteral("Planification sur le poste ") + m_verrou.libelleTenant;
    }
    return {};
}

void Tdm5::marqueValidation() { m_derniereValidation = m_horloge.maintenant(); }

QStringList Tdm5::nomsEvenements() const
{
    QStringList noms;
    for (const char* nom : kEvenements) {
        noms.append(QString::fromLatin1(nom));
    }
    // Station 7 listens to "SP_FERMER_PLANNING_7", which ends that client alone. With the 18 fixed
    // names and the 11 workshops this makes 30 names.
    noms.append(kPrefixeFermeture + QString::number(m_numeroPoste));
    for (int atelier = 1; atelier <= kAteliersEvenements; ++atelier) {
        noms.append(kPrefixePlanification + QString::number(atelier));
    }
    return noms;
}

void Tdm5::enregistreEvenements()
{
    if (evenementsEnregistres() || !m_connecte) {
        return;
    }
    m_ecouteur = std::make_unique<db::EcouteurEvenements>();
    // Connected before the registration, so that no alert can arrive without a receiver.
    connect(m_ecouteur.get(), &db::EcouteurEvenements::alerte, this, [this](const QString& nom) { alerte(nom); });
    m_ecouteur->enregistre(m_connexion, nomsEvenements());
}

bool Tdm5::evenementsEnregistres() const { return m_ecouteur && m_ecouteur->enregistre(); }

bool Tdm5::evenementsPrets() const { return m_ecouteur && m_ecouteur->pret(); }

void Tdm5::alerte(const QString& nom)
{
    // The windows get every name first, including planning events that are ignored below as an
    // echo.
    Q_EMIT evenementFenetres(nom);
    const bool recent = m_horloge.maintenant() - m_derniereValidation < kEchoValidation;
    if (nom == QLatin1String("SP_SAUVEGARDE") || nom == QLatin1String("SP_FERMER_PLANNING") ||
        nom == kPrefixeFermeture + QString::number(m_numeroPoste)) {
        Q_EMIT fermetureForcee();
    } else if (nom == QLatin1String("SP_PLANNIFICATION")) {
        if (!recent) {
            Q_EMIT rechargePlanning(0);
        }
    } else if (nom.startsWith(kPrefixePlanification)) {
        if (!recent) {
            bool nombre = false;
            // "SP_PLANNIFICATION_3" leaves "3" after the 18 characters of the prefix and reloads
            // workshop 3; a suffix that is not a number gives -1.
            const int atelier = nom.mid(kPrefixePlanification.size(), 4).toInt(&nombre);
            Q_EMIT rechargePlanning(nombre ? atelier : -1);
        }
    } else if (nom == QLatin1String("SP_POSTE_PLANIFICATION")) {
        // The answer reaches the windows through verrouChange, not through a return value.
        VerrouPlanning(ModeVerrou::Interrogation, false, occasion::kInterrogationAlerte);
    } else if (nom == QLatin1String("SP_DROITS")) {
        try {
            relitDroits();
        } catch (const std::exception&) {
            return;  // the rights stay as they were; the next change reads them again
        }
        Q_EMIT droitsRelus();
    }
}

void Tdm5::ferme()
{
    if (!m_connecte) {
        return;
    }
    m_confirmation.stop();
    try {
        m_ecouteur.reset();
        enregistrePoste(false);
        // Cleared before the release, which sends it as the workshop when the procedure takes one.
        m_atelier = -1;
        // Has to precede the closing of the connection: VerrouPlanning does nothing without an
        // open one.
        VerrouPlanning(ModeVerrou::Liberation, false, occasion::kLiberationSortie, false);
        m_connexion.ferme();
    } catch (const std::exception&) {
        // Closing: errors change nothing any more.
    }
    m_connecte = false;
}

}  // namespace velt::planning
