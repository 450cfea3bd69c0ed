#pragma once

#include "formats.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QTimer>

#include <array>

namespace velt::scenarios {
class TInfoLigneKTR;
}

namespace velt::terminal {

class TCustomSocketInterface;

// One row of the workshop: the line's name, OF, state and figures in framed
// labels; the heading row (station -1) shows the column titles.
class TCadreMachine : public QFrame {
    Q_OBJECT
public:
    enum Colonne {
        Poste,
        OF,
        CadenceTheorique,
        Etat,
        QteLancee,
        QteBonne,
        QteRestante,
        CartonProduit,
        CartonRestant,
        TauxRebut,
        DernierEvt,
        TempsEcoule,
        TpsRestant,
        NbColonnes
    };
    TCadreMachine(TCustomSocketInterface& client, int poste, QWidget* parent = nullptr);

    int NPoste() const { return m_poste; }
    int CompteurRafraichissement = 0;
    void rafraichit();
    QString texte(Colonne c) const { return m_labels[c]->text(); }
    QLabel* label(Colonne c) const { return m_labels[c]; }
    bool auto_() const { return m_auto; }
    // A single click says itself only once no second click can follow, so a
    // double click never opens "Information OF" under "Modification OF".
    bool clicEnAttente() const { return m_clicDiffere.isActive(); }
    void clicEchu();

Q_SIGNALS:
    void clic(int poste);
    void doubleClic(int poste);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void place();

    TCustomSocketInterface& m_client;
    int m_poste;
    bool m_auto = false;
    int m_taillePolice = 10;
    QLabel* m_image;
    std::array<QLabel*, NbColonnes> m_labels{};
    QTimer m_clicDiffere;
    QElapsedTimer m_depuisDouble;
};

}  // namespace velt::terminal
