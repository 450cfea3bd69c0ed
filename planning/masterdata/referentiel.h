#pragma once

#include "saisie/description.h"
#include "ui/saisie/formdescription.h"

#include <QList>

class QListWidget;
class QPushButton;

namespace velt::planning {

// The ten reference windows' descriptions, in the menu's order.
const QList<saisie::DescriptionFenetre>& DescriptionsReferentiel();
// One of them by its window key ("FormMachine"); throws for an unknown one.
const saisie::DescriptionFenetre& DescriptionReferentiel(const QString& nom);

using ServicesFenetre = saisie::TFormDescription::Services;

// The reference window of a key, made from its description with the
// behaviours of its own; nullptr for an unknown key.
saisie::TFormDescription* CreeFenetreReferentiel(const QString& nom, TParametres& parametres,
                                                 const ServicesFenetre& services, QWidget* parent = nullptr);

// Workshops: a user with the restricted right may change only the start of
// the reservation orders.
class TFormAtelier : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormAtelier";
    TFormAtelier(TParametres& parametres, const ServicesFenetre& services, QWidget* parent = nullptr);
    bool appliqueDroits(saisie::TDroitsFenetres& droits) override;
};

// Machines: the workshop's order renumbered before a modification is written,
// and the machine's calendars.
class TFormMachine : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormMachine";
    TFormMachine(TParametres& parametres, const ServicesFenetre& services, QWidget* parent = nullptr);
    QPushButton* boutonCalendrier() const { return m_calendrier; }
    QPushButton* boutonCalendrierSpecifique() const { return m_calendrierSpecifique; }

protected:
    bool avantEcriture() override;

private:
    void ordonne();

    QPushButton* m_calendrier = nullptr;
    QPushButton* m_calendrierSpecifique = nullptr;
};

// Machine groups: the machines of the group ticked in a list, written only
// when the list changed.
class TFormGroupe : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormGroupe";
    TFormGroupe(TParametres& parametres, const ServicesFenetre& services, QWidget* parent = nullptr);
    QListWidget* machines() const { return m_machines; }
    bool listeModifiee() const { return m_modifiee; }
    // Ticks or unticks a machine as a click would.
    void coche(int poste, bool oui);
    int appelsCreation() const { return m_appels; }

Q_SIGNALS:
    // The groups of machines changed: the planning board reloads its filters.
    void groupesModifies();

protected:
    void enregistrementChange() override;
    void apresEcriture() override;

private:
    void chargeMachines();
    void ecritMachines();

    QListWidget* m_machines = nullptr;
    bool m_modifiee = false;
    bool m_affichage = false;
    int m_appels = 0;
};

// Tools: the machines each was used on, on a page of its own.
class TFormOutil : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormOutil";
    TFormOutil(TParametres& parametres, const ServicesFenetre& services, QWidget* parent = nullptr);
    QListWidget* historique() const { return m_historique; }

protected:
    void enregistrementChange() override;

private:
    void remplitHistorique();

    QListWidget* m_historique = nullptr;
};

// Subcontractors: planned like machines of the subcontracting workshop.
class TFormSousTraitant : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormSousTraitant";
    TFormSousTraitant(TParametres& parametres, const ServicesFenetre& services, QWidget* parent = nullptr);
};

}  // namespace velt::planning
