#pragma once

#include <QDialog>
#include <QMap>

class QLineEdit;

namespace velt::terminal {

class TCustomSocketInterface;

// The line shown one row before (sens -1) or after (+1) in the same workshop,
// wrapping round; -1 (with a beep) when there is none.
int PosteVoisin(const TCustomSocketInterface& client, int poste, int sens);

// The full figures of one line's OF; previous and next follow the rows' order.
class TFormInfoOF : public QDialog {
    Q_OBJECT
public:
    explicit TFormInfoOF(TCustomSocketInterface& client, QWidget* parent = nullptr);

    void montre(int poste);
    void rafraichit();
    // The line whose screen position is one less / one more, wrapping round.
    void precedent();
    void suivant();
    int poste() const { return m_poste; }
    QString valeur(const QString& champ) const;
    QLineEdit* champ(const QString& nom) const { return m_champs.value(nom); }

private:
    void deplace(int sens);
    void litOF();

    TCustomSocketInterface& m_client;
    int m_poste = -1;
    int m_ofLu = 0;
    QMap<QString, QLineEdit*> m_champs;
};

}  // namespace velt::terminal
