#pragma once

#include "masterdata/referentiel.h"
#include "orders/unites.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace velt::planning {

// The open orders' and the closed orders' windows.
const saisie::DescriptionFenetre& DescriptionOFs(bool clos);

// What a click on a title of the order list sorts by after its column: the
// number, then the operation ("N_OF, N_OPERATION_GPAO"), never twice.
QString TriSecondaireOFs(const QString& tri);

// What the order window asks of the planning board while the board is shown.
class LienPlanning {
public:
    virtual ~LienPlanning() = default;
    virtual bool affiche() const = 0;
    // The board's dates of an order (start, production start, production end,
    // end); nothing when the board does not hold the order, zeros while it waits.
    virtual std::optional<std::array<double, 4>> dates(int cleOF) const = 0;
    // The number of the order linked to this one on the board (the one that
    // follows it, else the one it follows); empty without a link.
    virtual QString ofLie(int cleOF) const = 0;
    // Reads one order again (created, written or deleted in the order window).
    virtual void recharge(int cleOF) = 0;
};

// "Gestion des OFs": the open orders, their record, components and progress;
// in the closed-order mode ("FormOFs_1"), the ended orders, read-only.
class TFormOFs : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormOFs";
    static constexpr const char* kNomClos = "FormOFs_1";
    enum Page { PageListe, PageModification, PageComposants, PageEncours };

    TFormOFs(TParametres& parametres, const ServicesFenetre& services, bool clos, QWidget* parent = nullptr);
    ~TFormOFs() override;

    bool clos() const { return m_clos; }
    bool appliqueDroits(saisie::TDroitsFenetres& droits) override;
    void setPlanning(LienPlanning* planning) { m_planning = planning; }
    // Shows an order of the board (a fictitious one carries a negative key).
    bool montreOF(int cleOF);
    // The creation dialog, run when the planner adds or duplicates: the key of
    // the order created, nothing when cancelled. Tests replace it.
    std::function<std::optional<int>()> creation;

    QLabel* libelleCadence() const { return m_libelleCadence; }
    QLabel* libelleRealise() const { return m_libelleRealise; }
    QLabel* libelleBonne() const { return m_libelleBonne; }
    QLabel* libelleCartons() const { return m_libelleCartons; }
    QLineEdit* date(int i) const { return m_dates.at(i); }
    QLineEdit* encours(const QString& champ) const;
    QTableWidget* composants() const { return m_composants; }
    QTableWidget* groupes() const { return m_groupes; }
    QTableWidget* consommation() const { return m_consommation; }
    QPlainTextEdit* info() const { return m_info; }
    bool detailsOuverts() const { return m_detailsOuverts; }
    bool restreint() const { return m_restreint; }

protected:
    bool avantEcriture() override;
    void apresEcriture() override;
    bool peutSupprimer() override;
    void enregistrementChange() override;
    void hideEvent(QHideEvent* event) override;

private:
    void construitComposants();
    void construitEncours();
    void ajoute();
    void pageChangee(int page);
    void chargeDetails(int page);
    void fermeDetails();
    void afficheDates();
    void afficheUnites();
    void afficheEncours();
    void appliqueRestriction();
    void choixOutils();
    void sautComposant(int ligne);
    int cle() const;
    // The current order read again before it is changed or deleted; false
    // (said) when it has left the list.
    bool relit();

    bool m_clos;
    LienPlanning* m_planning = nullptr;
    QLabel* m_libelleCadence = nullptr;
    QLabel* m_libelleRealise = nullptr;
    QLabel* m_libelleBonne = nullptr;
    QLabel* m_libelleCartons = nullptr;
    QList<QLineEdit*> m_dates;
    QHash<QString, QLineEdit*> m_encours;
    QTableWidget* m_composants = nullptr;
    QTableWidget* m_groupes = nullptr;
    QTableWidget* m_consommation = nullptr;
    QPlainTextEdit* m_info = nullptr;
    QList<QPair<int, qint64>> m_liensComposants;  // (link kind, key) of each component row
    int m_cleSupprimee = 0;                       // the order being deleted, for the board
    bool m_detailsOuverts = false;
    bool m_restreint = false;
    QString m_numeroLu;  // the order number as read, to know whether it was changed
};

}  // namespace velt::planning
