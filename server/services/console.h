#pragma once

#include "journal.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace velt::services {

// What the diagnostic console shows of the journal: a filter, a throttle that
// shows at most one line every 3 s unless direct display is chosen (the rest
// appears with the next refresh), and a view of about a hundred lines rebuilt
// from the journal's lists. The window only draws `vue()` and forwards clicks.
class ConsoleDebug {
public:
    enum Filtre { TousLesMessages = 0, TerminalSelectionne = 1, MessagesAutres = 2 };
    static constexpr int kLignesVue = 100;
    static constexpr quint64 kIntervalleDirect = 3001;

    ConsoleDebug(Journal& journal, std::function<quint64()> tick, std::function<QString()> heure);

    bool AffichageDirect = false;
    std::function<void()> vueChangee;
    std::function<void()> bip;
    // The 1000 ms display timer: the window starts it when asked and calls minuterie().
    std::function<void()> demarreMinuterie;

    Filtre filtre() const { return m_filtre; }
    void setFiltre(Filtre filtre);
    int automateSelectionne() const { return m_selection; }
    void selectionne(int numeroInterne);

    void minuterie();
    void rafraichit();

    const std::deque<QString>& vue() const { return m_vue; }
    QString etat() const { return m_etat; }
    int retenues() const { return m_retenues; }

    // Code byte of a stored line ("%" + code + text), -1 without prefix.
    static int codeLigne(const QString& ligne);
    static QString texteVisible(const QString& ligne);
    // The colour of a code byte as 0xRRGGBB.
    static std::uint32_t couleur(int code);

private:
    void surLigne(int cible, const QString& ligne);
    bool admise(int cible) const;

    Journal& m_journal;
    std::function<quint64()> m_tick;
    std::function<QString()> m_heure;
    Filtre m_filtre = MessagesAutres;
    int m_selection = -1;
    std::optional<quint64> m_dernierAffichage;
    bool m_enAttente = false;
    int m_retenues = 0;
    QString m_etat;
    std::deque<QString> m_vue;
};

}  // namespace velt::services
