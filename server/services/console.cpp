/*
 * Turns the stream of journal lines into the view a window draws. Each line reaches surLigne
 * through the journal's callback, is filtered by admise, and is then either appended to the view
 * or only counted. Held lines are not lost: the journal files a line before calling back, so
 * rafraichit finds them when it copies the lists.
 */
#include "console.h"

namespace velt::services {

ConsoleDebug::ConsoleDebug(Journal& journal, std::function<quint64()> tick, std::function<QString()> heure)
    : m_journal(journal), m_tick(std::move(tick)), m_heure(std::move(heure))
{
    // The callback holds `this`, so this object must stay in place for as long as the journal may
    // call it.
    m_journal.console = [this](int cible, const QString& ligne) { surLigne(cible, ligne); };
}

bool ConsoleDebug::admise(int cible) const
{
    switch (m_filtre) {
        case TousLesMessages:
            return true;
        case TerminalSelectionne:
            return cible == m_selection && m_selection >= 0;
        case MessagesAutres:
            return cible < 0;
    }
    return false;
}

void ConsoleDebug::surLigne(int cible, const QString& ligne)
{
    if (!admise(cible)) {
        return;
    }
    const quint64 maintenant = m_tick();
    // With a line shown at tick 10000, one at 12000 is held and one at 13001 gets through. The
    // first line ever has no earlier time and is shown.
    if (!AffichageDirect && m_dernierAffichage && maintenant - *m_dernierAffichage < kIntervalleDirect) {
        m_enAttente = true;
        ++m_retenues;
        m_etat = QString::number(m_retenues);
        if (demarreMinuterie) {
            demarreMinuterie();
        }
        return;
    }
    if (!AffichageDirect) {
        m_dernierAffichage = maintenant;
        m_etat = QStringLiteral("A=") + m_heure();
    }
    // The refresh also clears m_dernierAffichage, so the line after it is shown without waiting.
    if (m_enAttente) {
        // Lines were held back: the view is rebuilt from the lists, this one included.
        rafraichit();
        return;
    }
    // Trimming comes before the append, so the view holds up to 101 lines, as many as a journal
    // list.
    while (m_vue.size() > kLignesVue) {
        m_vue.pop_front();
    }
    m_vue.push_back(ligne);
    if (vueChangee) {
        vueChangee();
    }
}

void ConsoleDebug::setFiltre(Filtre filtre)
{
    m_filtre = filtre;
    rafraichit();
}

void ConsoleDebug::selectionne(int numeroInterne)
{
    m_selection = numeroInterne;
    if (m_filtre == TerminalSelectionne) {
        rafraichit();
    }
}

void ConsoleDebug::minuterie()
{
    if (m_enAttente) {
        rafraichit();
    }
}

void ConsoleDebug::rafraichit()
{
    m_dernierAffichage.reset();
    m_enAttente = false;
    m_etat = QStringLiteral("C=") + m_heure();
    m_retenues = 0;
    // With no terminal selected there is no list to show, so the filter itself changes to all
    // messages.
    if (m_filtre == TerminalSelectionne && m_selection < 0) {
        if (bip) {
            bip();
        }
        m_filtre = TousLesMessages;
    }
    const std::deque<QString>& source = m_filtre == TousLesMessages  ? m_journal.toutes()
                                        : m_filtre == MessagesAutres ? m_journal.liste(-1)
                                                                     : m_journal.liste(m_selection);
    m_vue = source;
    if (vueChangee) {
        vueChangee();
    }
}

int ConsoleDebug::codeLigne(const QString& ligne)
{
    // Journal lines start with their number, so a leading '%' can only be the prefix.
    return ligne.size() > 1 && ligne.at(0) == u'%' ? ligne.at(1).unicode() : -1;
}

QString ConsoleDebug::texteVisible(const QString& ligne) { return codeLigne(ligne) >= 0 ? ligne.mid(2) : ligne; }

std::uint32_t ConsoleDebug::couleur(int code)
{
    static constexpr std::uint32_t palette[14] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                                  0x808080, 0xC0C0C0, 0x00A400, 0x939300, 0x0000FF, 0xBB00BB, 0x00BFBF};
    if (code == 255 || code == 180) {
        return 0xFF0000;
    }
    // Codes past the palette wrap around: 15 gives entry 1.
    return code < 0 ? 0x000000 : palette[code % 14];
}

}  // namespace velt::services
