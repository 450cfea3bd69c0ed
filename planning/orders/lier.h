#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

namespace velt::saisie {
class InterfaceGestion;
}

namespace velt::planning {

// "OF lié": the order to make before another one. It stays open while the
// planner looks for that order on the board; a right click on an order there
// writes its number in.
class TFormLier : public QDialog {
    Q_OBJECT
public:
    // `lie` applies the number typed and answers the refusal (empty: done).
    TFormLier(const QString& numeroOF, const QString& numeroPere, std::function<QString(const QString&)> lie,
              saisie::InterfaceGestion& interface, QWidget* parent = nullptr);

    void setNumero(const QString& numero);
    QLineEdit* numero() const { return m_numero; }
    QLabel* texte() const { return m_texte; }
    bool valide();

private:
    std::function<QString(const QString&)> m_lie;
    saisie::InterfaceGestion& m_interface;
    QLabel* m_texte = nullptr;
    QLineEdit* m_numero = nullptr;
};

}  // namespace velt::planning
