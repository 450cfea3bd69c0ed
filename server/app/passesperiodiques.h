#pragma once

#include "core/horloge.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>

namespace velt {
class TParametres;
namespace db {
class Connexion;
}
namespace services {
class Journal;
}
namespace scenarios {
class TDBSupervisionKTR;
class TDBAutomate;
class TInfoLigne;
}  // namespace scenarios
namespace liaison {
class TCustomLiaisonInterface;
}
}  // namespace velt

namespace velt::serveur {

// One workshop's team (workshop 0 stands for all of them).
struct CreneauEquipe {
    QDateTime debut;
    QDateTime fin;  // null while unknown
    int equipe = 0;
    int suivante = 0;
    bool genere = false;
    bool prevenu = false;
    QDateTime retrait;  // null once the carton request was withdrawn
    int atelier = -1;
    bool actif = false;
};

// The server's time-based work, on its clock: each workshop's team change
// recorded when the team's period ends (and, after a stop, every change missed
// meanwhile, once and in order), the carton request of the operators around a
// change, lines opened and closed on the machines' working hours, the hourly
// yields, the daily line per controller, the release of the start-up flag.
class PassesPeriodiques : public QObject {
    Q_OBJECT
public:
    static constexpr int kCreneaux = 16;

    PassesPeriodiques(services::Journal& journal, db::Connexion& connexion, scenarios::TDBSupervisionKTR& supervision,
                      liaison::TCustomLiaisonInterface& liaison, QObject* parent = nullptr);

    void setHorloge(Horloge* horloge) { m_horloge = horloge; }
    QDateTime maintenant() const;
    // Start-up: slots cleared, the first passes run at once, then both timers tick every second.
    void demarre();
    void arrete();
    // The controllers' link (re)started: the console is refreshed at the next
    // tick, and the one-second timer runs again if it was off.
    void liaisonDemarree();
    int compteConsole() const { return m_compteConsole; }
    // The timers' work, callable directly (tests driving a manual clock; the
    // start-up sequence). `direct` runs the passes whatever the minute.
    void passeMinute(bool direct = false);
    void passeSeconde();
    // The console's "Ouverture": every line told whether it is open, as after a start.
    void envoieOuvertures();

    const CreneauEquipe& creneau(int code) const { return m_creneaux.at(static_cast<std::size_t>(code)); }
    QString texteCreneau(int code) const;
    QString texteAtelier(int code) const;

    // Delay after a team's start at which the carton request is withdrawn.
    qint64 DelaiRetraitSecondes = 600;
    // Whether the last machine-opening pass changed a line.
    bool ChangementOuverture = false;
    bool PremierGestionOuverture = true;
    bool connecte() const;
    // The scenario results window: visible, and how to close it.
    std::function<bool()> resultatsVisibles;
    std::function<void()> fermeResultats;
    int AgeResultats = -1;
    std::function<void()> rafraichitConsole;
    // Each minute's pass, after its own work, with the clock's time.
    std::function<void(const QDateTime&)> surMinute;
    std::function<void()> nouvelleJournee;
    std::function<void()> bip;
    // The session's check of its connection, run every hour: 0 alive, 2
    // connected again, 1 still lost.
    std::function<int()> reconnecte;
    QTimer& timerMinute() { return m_timerMinute; }
    QTimer& timerSeconde() { return m_timerSeconde; }

private:
    void detectionEquipes();
    void nouvelleEquipe(int code, const QDateTime& debut, const QDateTime& fin, int equipe, int suivante);
    void rattrape(int code, const QDateTime& jusqua);
    void previentOperateurs(int code);
    // Records the change at the slot's end; false when the call failed.
    bool genere(int code);
    // 0 recorded, 1 already recorded; throws on a database failure.
    int enregistreChangement(const QDateTime& fin, int atelier);
    void ouvertures();
    void rendements();
    void ligneJournaliere();
    void rattrapeAteliers(const QDateTime& jusqua);
    void pourLignesReelles(const std::function<void(scenarios::TDBAutomate&, scenarios::TInfoLigne&)>& f);
    void ecritCartons(int mot, int valeur, bool seulementNonValides, int* compte);
    void erreur(const QString& texte);

    services::Journal& m_journal;
    db::Connexion& m_connexion;
    scenarios::TDBSupervisionKTR& m_supervision;
    liaison::TCustomLiaisonInterface& m_liaison;
    Horloge* m_horloge = &HorlogeSysteme();
    std::array<CreneauEquipe, kCreneaux> m_creneaux{};
    QTimer m_timerMinute;
    QTimer m_timerSeconde;
    int m_derniereMinute = -1;
    int m_derniereHeure = -1;
    bool m_dansMinute = false;
    bool m_dansSeconde = false;
    bool m_premierRetrait = true;
    bool m_nouvelleJournee = true;
    int m_compteConsole = 0;
};

}  // namespace velt::serveur
