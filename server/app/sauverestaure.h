#pragma once

#include "core/horloge.h"
#include "db/firebird.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace velt {
class TParametres;
namespace db {
class ServicesBase;
}
}  // namespace velt

namespace velt::serveur {

// The unattended maintenance run of the production database, one step a
// timer tick: connections listed, header statistics, the previous day
// cumulated, old data purged, other clients disconnected, a backup into the
// weekday's file, the restore on its weekday, a sweep when the transactions
// lag, then the two reports. The caller closes its own attachments first and
// opens them again when `fini` is called.
class TFormSauveRestaure : public QObject {
    Q_OBJECT
public:
    struct Reglages {
        bool afficherListeConnexion = true;
        bool shutdownOnline = false;
        bool forcageShutDown = true;
        bool sansRamasseMiettes = false;
        int jourRestauration = -1;
        bool queBackup = false;
        bool queSauvegarde = true;
        bool sweepActif = true;
        bool forcerOnLine = true;
        static Reglages lit(TParametres& parametres);
    };
    enum Code {
        Aucun = -100,
        Ok = 0,
        ConnexionService = 1,
        Cumul = 2,
        Deconnexion = 3,
        ErreurDeconnexion = 4,
        MiseEnLigne = 5,
        ErreurMiseEnLigne = 6,
        Sauvegarde = 7,
        Renommage = 8,
        Restauration = 9,
        Purge = 10,
        Statistiques = 11,
        Annulation = 12,
        // The restore's day came, but the database is not a file of this machine:
        // nothing could be swapped. Not a success.
        RestaurationDistante = 13,
    };
    // What a run's result says, as the status page shows it.
    static QString TexteResultat(int code);
    // A database location this machine's files hold: a plain path, or a server
    // on the loopback.
    static bool BaseLocale(const QString& emplacement);
    static constexpr int kIntervalleSweep = 10000;

    // `parametres`: where the database is, with the administrator's password.
    TFormSauveRestaure(db::ParametresConnexion parametres, Reglages reglages, QObject* parent = nullptr);
    ~TFormSauveRestaure() override;

    void setHorloge(Horloge* horloge) { m_horloge = horloge; }
    // Where the weekday files go, and the two reports.
    QString DossierSauvegarde;
    QString FichierResume;   // "envoimail.xxx"
    QString FichierJournal;  // "Debug/backup_restaure.zzz"
    QDateTime DernierDemarrage;
    // Delays between steps (the tests shorten them).
    int DelaiEtapeMs = 1000;
    int DelaiAvantRestaurationMs = 10000;
    int DelaiNouvelleTentativeMs = 5000;
    int DelaiDerniereTentativeMs = 15000;

    void lance();
    bool enCours() const { return m_enCours; }
    int resultat() const { return m_resultat; }
    QStringList lignesTransactions() const { return m_transactions; }
    QStringList journalComplet() const { return m_journal; }
    QStringList resume() const { return m_resume; }
    // The weekday's file, named when the run starts (a backup running past
    // midnight restores from the file it wrote).
    QString fichierSauvegarde() const { return m_fichierSauvegarde; }
    static QString NomJour(int jour);  // "lundi(1)"

    std::function<void(int code)> fini;
    // Asked by its window's operator: the run ends now, the database brought
    // back online when allowed.
    void annule();

Q_SIGNALS:
    // Each line of the run; `important` ones go to the summary and the console.
    void ligne(const QString& texte, bool important);
    void etape(int numero, const QString& nom);

private:
    void etapeSuivante(int delaiMs);
    void execute();
    void etapeCourante();
    bool baseLocale() const { return BaseLocale(m_parametres.emplacement); }
    bool autresConnexions();
    bool remplace();
    void log(const QString& texte, bool important = false);
    void erreur(int code, const QString& texte);
    void echec();
    bool connecteServices();
    bool deconnexion();
    bool remetEnLigne();
    void listeConnexions();
    void statistiques();
    void cumul();
    void purge();
    void sauvegarde();
    void decisionRestauration();
    void nouvelleTentative();
    bool restaureAcote();
    void restauration();
    void balayage();
    void termine();
    QDate aujourdhui() const;

    db::ParametresConnexion m_parametres;
    Reglages m_reglages;
    Horloge* m_horloge = &HorlogeSysteme();
    std::unique_ptr<db::ServicesBase> m_services;
    QTimer m_timer;
    int m_etape = -2;
    int m_tentatives = 0;
    bool m_enCours = false;
    bool m_cumulEchoue = false;
    bool m_restaure = false;
    bool m_arretee = false;
    bool m_annule = false;
    bool m_dansEtape = false;
    // A restored and checked file that only waits to take the live one's place.
    QString m_pret;
    int m_tables = -1;
    QString m_fichierSauvegarde;
    int m_resultat = Aucun;
    qint64 m_plusAncienne = 0;
    qint64 m_suivante = 0;
    QStringList m_transactions;
    QStringList m_journal;
    QStringList m_resume;
};

}  // namespace velt::serveur
