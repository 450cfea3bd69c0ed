#include "serveursuivi.h"

#include "core/paths.h"
#include "declarations.h"
#include "db/erreur.h"
#include "settings/parametres.h"
#include "textesjournal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

namespace velt::serveur {

// The session's messages become journal lines; a server never prompts.
class ServeurSuivi::InterfaceServeur : public db::InterfaceSession {
public:
    explicit InterfaceServeur(services::Journal& journal) : m_journal(journal) {}
    void message(const QString& texte) override { m_journal.ajoute(-1, texteSansEtiquette(texte), true); }
    void etat(const QString& texte) override { m_journal.ajoute(-1, texteSansEtiquette(texte)); }
    bool demandeIdentifiant(QString&, QString&) override { return false; }

private:
    static QString texteSansEtiquette(const QString& texte)
    {
        const qsizetype fin = texte.indexOf(u']');
        return texte.startsWith(u'[') && fin > 0 ? texte.mid(fin + 1) : texte;
    }
    services::Journal& m_journal;
};

ServeurSuivi::ServeurSuivi(TParametres& parametres, QStringList arguments, const QString& dossierJournal, QObject* parent)
    : QObject(parent),
      m_parametres(parametres),
      m_arguments(std::move(arguments)),
      m_fichiers(dossierJournal),
      m_interface(std::make_unique<InterfaceServeur>(m_journal)),
      m_session(m_connexion, *m_interface)
{
    m_journal.sortie = [this](int, const QString& ligne, bool erreur) {
        if (m_echo) {
            std::FILE* flux = erreur ? stderr : stdout;
            std::fprintf(flux, "%s\n", ligne.toUtf8().constData());
            std::fflush(flux);
        }
    };
    relieEvenements();
}

ServeurSuivi::~ServeurSuivi() { arrete(); }

QString ServeurSuivi::nomPoste(scenarios::TDBAutomate* automate, int ligne) const
{
    if (automate == nullptr) {
        return {};
    }
    const scenarios::TInfoLigne* l = automate->chercheLigne(ligne);
    return l != nullptr ? QStringLiteral("%1=%2").arg(l->NPoste).arg(l->NomPoste) : QStringLiteral("?");
}

bool ServeurSuivi::demarre()
{
    m_fichiers.DemarrageServeur = QDateTime::currentDateTime();
    m_fichiers.demarreJour();
    m_fichiers.demarreErreur();
    m_fichiers.ecritLigneDatee(QStringLiteral("Démarrage VELT"));

    m_session.PrepareConnexion(&m_parametres, db::CheminBaseDefaut(QStringLiteral("Supervision-Demo.gdb")), QString());
    const QString emplacement = m_session.parametres().emplacement;
    const qsizetype deuxPoints = emplacement.indexOf(u':');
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

    // What the terminals are told of the display thresholds.
    liaison::Constantes& c = m_liaison.ConstantesAffichage;
    c.CouleurCadenceInf = m_parametres.LitEntier({}, QStringLiteral("CouleurCadenceReelMoins"), 4210943);
    c.CouleurCadenceEgale = m_parametres.LitEntier({}, QStringLiteral("CouleurCadenceReelEgale"), 7143276);
    c.CouleurCadenceSup = m_parametres.LitEntier({}, QStringLiteral("CouleurCadenceReelPlus"), 7143276);
    c.EgaleEnSecondes = m_parametres.LitBooleen({}, QStringLiteral("IsBorneCadenceSeconde"), true) ? 1 : 0;
    c.BandeSecondes = m_parametres.LitEntier({}, QStringLiteral("BorneCadenceSeconde"), 20) / 100.0;
    c.BandePourcent = m_parametres.LitEntier({}, QStringLiteral("BorneCadencePourcentage"), 100) / 100.0;
    c.CouleurQualiteInf = m_parametres.LitEntier({}, QStringLiteral("CouleurTauxQualiteMoins"), 4210943);
    c.CouleurQualiteEgale = m_parametres.LitEntier({}, QStringLiteral("CouleurTauxQualiteEgale"), 16744576);
    c.CouleurQualiteSup = m_parametres.LitEntier({}, QStringLiteral("CouleurTauxQualitePlus"), 7143276);

    m_supervision.setConnexion(&m_connexion);
    m_supervision.setSession(&m_session);
    m_supervision.setProcSupervisionPC(&m_inscription);
    m_supervision.EnvoyerChaineInit = m_parametres.LitBooleen({}, QStringLiteral("EnvoyerChaineInit"), true);
    m_supervision.EnvoiInitDemarrage = m_parametres.LitBooleen({}, QStringLiteral("EnvoiInitDemarrage"), false);
    // The ports are site settings: controllers answer on 992 in a plant, on a
    // port above 1024 when simulated by a user without privileges.
    m_supervision.setAddrReception(m_parametres.LitChaine({}, QStringLiteral("AdresseEcoute"), QStringLiteral("0.0.0.0")));
    m_supervision.setPortListen(m_parametres.LitEntier({}, QStringLiteral("PortServeur"), 2001));
    m_supervision.setPortEmission(m_parametres.LitEntier({}, QStringLiteral("PortAutomates"), 992));
    m_liaison.setConnexion(&m_connexion);
    m_liaison.CodeSociete = m_supervision.CodeSociete;
    m_liaison.NomSociete = m_supervision.NomSociete;
    m_liaison.PortInterface = m_parametres.LitEntier({}, QStringLiteral("PortInterface"), 2002);

    m_journal.ajoute(-1, QStringLiteral("Initialisation"));
    m_journal.ajoute(-1, QStringLiteral("Constante : Société=%1").arg(m_supervision.CodeSociete));
    const bool debug = m_arguments.contains(QStringLiteral("/debug"), Qt::CaseInsensitive);
    try {
        m_journal.ajoute(-1, QStringLiteral("Debut connexion ..."));
        if (!m_supervision.EnvoiInitDemarrage) {
            m_journal.ajoute(-1, QStringLiteral("Rq : envoi init au démarrage désactivé"));
        }
        m_supervision.DemarrageEnCours = true;
        if (debug) {
            m_supervision.chargeAutomates(true);
        } else {
            m_supervision.chargeAutomates(true);
            m_supervision.DemarreAvecInscription();
            m_journal.ajoute(-1, QStringLiteral("Initialisation supervision n°%1...").arg(m_supervision.NumSupervision));
        }
        m_supervision.DemarrageEnCours = false;
        if (!m_liaison.Ecoute()) {
            m_journal.ajoute(-1, QStringLiteral("ERREUR : écoute des terminaux impossible (port %1)").arg(m_liaison.PortInterface),
                             true);
        }
    } catch (const std::exception& e) {
        m_supervision.DemarrageEnCours = false;
        const auto* supervision = dynamic_cast<const plc::ErreurSupervision*>(&e);
        const auto* base = dynamic_cast<const db::ErreurBase*>(&e);
        m_journal.ajoute(-1,
                         QStringLiteral("Erreur dans InitSupervision : ") +
                             (supervision != nullptr ? supervision->message()
                                                     : base != nullptr ? base->message() : QString::fromUtf8(e.what())),
                         true);
    }
    if (!debug) {
        ecouteBase();
    }
    m_demarre = true;
    return true;
}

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
    m_arrete = true;
    m_liaison.Arrete();
    m_supervision.Arrete();
    m_evenements.annule();
    m_fichiers.ecritLigneDatee(QStringLiteral("Destroy FormPrincipale"));
    m_fichiers.arrete();
}

void ServeurSuivi::relieEvenements()
{
    using scenarios::TDBAutomate;
    using scenarios::TDBSupervision2;
    auto& s = m_supervision;
    connect(&s, &TDBSupervision2::OnScenarioTraite,
            [this](TDBAutomate* a, const plc::TUnScenario& t, int numero, int resultat, int duree) {
                if (numero == 0) {
                    if (t.Coucou_AncTimeOut != t.Ligne()) {
                        m_journal.ajoute(cible(a), QStringLiteral("Changement TimeOut = %1s. =>%2 ms.")
                                                       .arg(t.Coucou_AncTimeOut)
                                                       .arg(t.Ligne()));
                    }
                    return;
                }
                const scenarios::TInfoLigne* ligne = a != nullptr ? a->chercheLigne(t.Ligne()) : nullptr;
                const auto* ktr = dynamic_cast<const scenarios::TInfoLigneKTR*>(ligne);
                m_journal.ajoute(cible(a),
                                 PrefixeScenario(numero, TDBSupervision2::NomScenario(numero), t.Ligne(),
                                                 ligne != nullptr ? ligne->NPoste : 0,
                                                 ligne != nullptr ? ligne->NomPoste : QString(), t.NumeroOF(), t.Msg(),
                                                 t.SecondesEcoulees) +
                                     ChampsScenario(t, [this](int code) { return m_liaison.LibelleEtat(code); },
                                                    ktr != nullptr ? ktr->CartonInitial : -1) +
                                     SuffixeResultat(resultat, duree));
            });
    connect(&s, &TDBSupervision2::OnScenarioAutre, [this](TDBAutomate* a, const plc::TUnScenario& t, int resultat) {
        m_journal.ajoute(cible(a), PrefixeScenario(t.Scenario(), TDBSupervision2::NomScenario(t.Scenario()), t.Ligne(), 0,
                                                   nomPoste(a, t.Ligne()), t.NumeroOF(), t.Msg(), t.SecondesEcoulees) +
                                       QStringLiteral(", cmd=%1").arg(t.Scenario()) + SuffixeResultat(resultat, -1));
    });
    connect(&s, &TDBSupervision2::OnScenarioDejaTraite, [this](TDBAutomate* a, int ligne, int msg, int compteur) {
        m_journal.ajoute(cible(a), QStringLiteral("** scénario %1 de la ligne %2 déja traité (compteur=%3)")
                                       .arg(msg)
                                       .arg(ligne)
                                       .arg(compteur));
    });
    connect(&s, &TDBSupervision2::OnProblemeNumeroScenario, [this](TDBAutomate* a, int ligne, int ancien, int nouveau) {
        if (ancien == 65535 && nouveau == 0) {
            m_journal.ajoute(cible(a), QStringLiteral("ligne=%1(%2) : remise à zéro du compteur de scénario")
                                           .arg(ligne)
                                           .arg(nomPoste(a, ligne)));
        } else {
            m_journal.ajoute(cible(a),
                             QStringLiteral("ligne=%1(%2) : perte de scénario (%3 => %4)").arg(ligne).arg(nomPoste(a, ligne)).arg(ancien).arg(nouveau),
                             true);
        }
    });
    connect(&s, &TDBSupervision2::OnErreurScenario, [this](TDBAutomate* a, const plc::TUnScenario& t, const QString& erreur) {
        m_journal.ajoute(cible(a), QStringLiteral("??? erreur dans le scénario %1, ligne=%2, erreur=%3")
                                       .arg(TDBSupervision2::NomScenario(t.Scenario()))
                                       .arg(t.Ligne())
                                       .arg(erreur),
                         true);
    });
    connect(&s, &TDBSupervision2::OnScenarioPlus,
            [this](TDBAutomate* a, const QString& texte) { m_journal.ajoute(cible(a), QStringLiteral("Chaine CX : ") + texte); });
    connect(&s, &scenarios::TDBSupervisionKTR::OnScenarioCX, [this](TDBAutomate* a, const QString& texte, int r, int d) {
        m_journal.ajoute(cible(a), texte + SuffixeResultat(r, d));
    });
    connect(&s, &scenarios::TDBSupervisionKTR::OnErreurScenarioCX,
            [this](TDBAutomate* a, const QString& texte, int, int) { m_journal.ajoute(cible(a), QStringLiteral("??? ") + texte, true); });
    connect(&s, &plc::TCustomSupervision2::OnReemission, [this](plc::TCustomAutomate* a, const plc::TMemoTrameEmise& t) {
        m_journal.ajoute(a->NumeroInterne, QStringLiteral("Trame réémise : ") + QString::fromLatin1(t.donnees), true);
    });
    connect(&s, &plc::TCustomSupervision2::OnAbandonReemission, [this](plc::TCustomAutomate* a, const plc::TMemoTrameEmise& t) {
        m_journal.ajoute(a->NumeroInterne, QStringLiteral("Trame abandonnée : ") + QString::fromLatin1(t.donnees), true);
    });
    connect(&s, &plc::TCustomSupervision2::OnTimeOut, [this](plc::TCustomAutomate* a, bool timeOut) {
        m_journal.ajoute(a->NumeroInterne,
                         QStringLiteral("%1TIME OUT (nb time out=%2)").arg(timeOut ? QString() : QStringLiteral("Fin de ")).arg(a->NbTimeOut()),
                         timeOut);
    });
    connect(&s, &plc::TCustomSupervisionInterface::OnAutreAutomate, [this](const plc::TMemoTrameRecue& t) {
        const quint32 ip = t.expediteur.toIPv4Address();
        m_journal.ajoute(-1, QStringLiteral("Reception de trame d'un automate inconnu (adr=%1.%2.%3.%4:%5)")
                                 .arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF).arg(t.port),
                         true);
    });
    connect(&s, &plc::TCustomSupervisionInterface::OnEcritureAdrPC, [this](const QList<quint16>& a) {
        m_journal.ajoute(-1, QStringLiteral("Adresse du PC envoyée dans tous les automates : %1.%2.%3.%4, port %5")
                                 .arg(a.value(0)).arg(a.value(1)).arg(a.value(2)).arg(a.value(3)).arg(a.value(4)));
    });
    connect(&s, &plc::TCustomSupervisionInterface::OnInitPC, [this](bool) {
        m_journal.ajoute(-1, QStringLiteral("Initialisation du poste '%1'.").arg(m_supervision.LocalAddr()));
    });
    connect(&s, &plc::TCustomSupervisionInterface::OnGlobalSupervision,
            [this] { m_journal.ajoute(-1, QStringLiteral("Lecture des Etats des postes")); });
    connect(&s, &plc::TCustomSupervision2::OnFin, [this] { m_journal.ajoute(-1, QStringLiteral("Fin du thread")); });
    connect(&s, &TDBSupervision2::OnModifRebut,
            [this](TDBAutomate* a, const QByteArray&) { m_journal.ajoute(cible(a), QStringLiteral("Modification des rebuts")); });
    connect(&s, &TDBSupervision2::OnModifEmpreinte, [this](TDBAutomate* a, const QByteArray& m) {
        m_journal.ajoute(cible(a), QStringLiteral("Modification des empreintes (nouv=%1)")
                                       .arg(scenarios::TModifEmpreinte::lit(m).NbEmpreinte));
    });
    connect(&m_liaison, &liaison::TCustomLiaisonInterface::OnConnexionInterface, [this](liaison::TUneInterface* t, int) {
        m_journal.ajoute(-1, QStringLiteral("Interface '%1' : connexion").arg(t->Adresse));
    });
    connect(&m_liaison, &liaison::TCustomLiaisonInterface::OnDeconnexionInterface, [this](liaison::TUneInterface* t, int) {
        m_journal.ajoute(-1, QStringLiteral("Interface '%1' : déconnexion").arg(t->Adresse));
    });
    connect(&m_liaison, &liaison::TCustomLiaisonInterface::OnCommandeInterface,
            [this](liaison::TUneInterface* t, const QByteArray& commande, const QByteArray&, int duree) {
                m_journal.ajoute(-1, QStringLiteral("Interface '%1' : traitement réussi de la commande '%2' (")
                                         .arg(t->Adresse, QString::fromLatin1(commande)) +
                                         TexteDuree(duree));
            });
    connect(&m_evenements, &db::EcouteurEvenements::alerte, [this](const QString& nom, int) {
        QElapsedTimer chrono;
        chrono.start();
        try {
            if (nom.startsWith(QLatin1String("SP_MODIF_QUANTITE_"))) {
                m_journal.ajoute(-1, QStringLiteral("Reception %1 depuis la base.").arg(nom));
                m_supervision.RelitOFPoste(nom.mid(18).toInt());
            } else if (nom == QLatin1String("SP_POSTE")) {
                m_supervision.chargeMachines(true);
                m_journal.ajoute(-1, QStringLiteral("Relecture des informations des machines (") + TexteDuree(chrono.elapsed()));
            } else if (nom == QLatin1String("SP_ETAT_POSTE")) {
                m_supervision.etatsPostes().clear();
                m_liaison.chargeEtats(true);
                m_journal.ajoute(-1, QStringLiteral("Forçage de la relecture des états postes + init des automates (") +
                                         TexteDuree(chrono.elapsed()));
                m_supervision.ecritRegistreTous(7, 1);
            }
        } catch (const std::exception& e) {
            m_journal.ajoute(-1, QStringLiteral("Erreur dans SurModifQuantite : ") + QString::fromUtf8(e.what()), true);
        }
    });
}

}  // namespace velt::serveur
