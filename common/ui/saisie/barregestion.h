#pragma once

#include "saisie/etatgestion.h"

#include <QAction>
#include <QToolButton>
#include <QWidget>

#include <array>

namespace velt::saisie {

class TDBGestion2;

// The navigator bar: twelve buttons over the window's TDBGestion2, and the
// keys users expect (Insert adds, F2 modifies, Enter validates, Escape cancels,
// Delete deletes after asking, Ctrl+F searches, F5 refreshes) as actions of the
// window, enabled exactly as the buttons are.
class BarreGestion2 : public QWidget {
    Q_OBJECT
public:
    BarreGestion2(TDBGestion2& gestion, QWidget* parent = nullptr);

    QToolButton* bouton(Bouton b) const { return m_boutons[static_cast<std::size_t>(b)]; }
    QAction* action(Bouton b) const { return m_actions[static_cast<std::size_t>(b)]; }
    // Installs the keys on a window (the bar's own window by default).
    void installeRaccourcis(QWidget* fenetre);
    void actualise();

private:
    TDBGestion2& m_gestion;
    std::array<QToolButton*, kNbBoutons> m_boutons{};
    std::array<QAction*, kNbBoutons> m_actions{};
};

}  // namespace velt::saisie
