#pragma once

#include "masterdata/referentiel.h"

#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;

namespace velt::planning {

class LienPlanning;

// The window's description: the reservation record and its list.
const saisie::DescriptionFenetre& DescriptionOFEssai();

// A reservation's length typed as days and "hh:nn": minutes, an unreadable
// part counting as 0.
int MinutesReservation(const QString& jours, const QString& heures);
// An article's reservation: the pieces at the article's standard rate (pieces
// per hour, taken whole), rounded; 0 without a rate.
int MinutesArticle(long long quantite, double cadenceStd);
// The length shown: whole days and the rest as "hh:nn".
QPair<QString, QString> TexteDuree(int minutes, bool article, double coefficient);

// "Gestion des OFs de réservation": a machine booked for a length of time with
// no order behind it, for a free-text article or an article of the plant. The
// planning board places it like an order.
class TFormOFEssai : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormOFEssai";
    static constexpr std::uint32_t kCouleurEssai = 210u << 16;  // RGB(0, 0, 210)

    TFormOFEssai(TParametres& parametres, const ServicesFenetre& services, QWidget* parent = nullptr);
    ~TFormOFEssai() override;

    void setPlanning(LienPlanning* planning) { m_planning = planning; }
    // The planning coefficient a new article reservation starts with (percent).
    std::function<double()> coefficient;
    // A reservation of the board: the workshop filter on its workshop (off for
    // 0 or less), the list read again, the record shown.
    bool montreReservation(int atelier, int cle);

    QCheckBox* articleFictif() const { return m_fictif; }
    QLineEdit* jours() const { return m_jours; }
    QLineEdit* heures() const { return m_heures; }
    QLineEdit* debut() const { return m_debut; }
    QLineEdit* fin() const { return m_fin; }

protected:
    bool avantEcriture() override;
    void apresEcriture() override;
    bool peutSupprimer() override;
    void enregistrementChange() override;

private:
    void panneaux();
    void afficheDuree();
    void afficheDates();
    void edition();
    void choixOutils();

    LienPlanning* m_planning = nullptr;
    QCheckBox* m_fictif = nullptr;
    QLineEdit* m_jours = nullptr;
    QLineEdit* m_heures = nullptr;
    QLineEdit* m_debut = nullptr;
    QLineEdit* m_fin = nullptr;
    int m_cleSupprimee = 0;
    bool m_affichage = false;
};

}  // namespace velt::planning
