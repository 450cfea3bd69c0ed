#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velt::saisie {
class InterfaceGestion;
}

namespace velt::planning {

using QuantitesScission = std::array<int, 3>;

// "Répartir": the total over 1, 2 or 3 orders, the rest on the last.
QuantitesScission Repartit(int total, int nombre);

// What may not be taken off: a part in production.
struct PartiesRetirables {
    bool a1 = true;
    bool a2 = true;
};

// The refusal of a split into `nombre` orders (1 to 3), empty when accepted;
// the quantities of the orders not kept are cleared.
QString RefusScission(int nombre, QuantitesScission& quantites, int total, PartiesRetirables retirables);

// "Scinder un OF": an order's quantity over itself and up to two parts.
class TFormScinder : public QDialog {
    Q_OBJECT
public:
    TFormScinder(const QString& numero, const QuantitesScission& quantites, PartiesRetirables retirables, bool enPieces,
                 saisie::InterfaceGestion& interface, QWidget* parent = nullptr);

    QuantitesScission quantites() const;
    QComboBox* nombre() const { return m_nombre; }
    QLineEdit* quantite(int i) const { return m_quantites[static_cast<std::size_t>(i)]; }
    QLabel* libelle(int i) const { return m_libelles[static_cast<std::size_t>(i)]; }
    QPushButton* repartir() const { return m_repartir; }
    QLabel* total() const { return m_total; }

    // OK: the quantities checked; a refusal is said with a beep and the dialog stays.
    bool valide();

private:
    void nombreChange();

    saisie::InterfaceGestion& m_interface;
    int m_somme = 0;
    PartiesRetirables m_retirables;
    QComboBox* m_nombre = nullptr;
    QLabel* m_total = nullptr;
    std::array<QLineEdit*, 3> m_quantites{};
    std::array<QLabel*, 3> m_libelles{};
    QPushButton* m_repartir = nullptr;
};

}  // namespace velt::planning
