#pragma once

#include "saisie/description.h"
#include "ui/saisie/formdescription.h"

#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velt::calendriers {

class TComboDateHeure;

using ServicesCalendrier = saisie::TFormDescription::Services;

// The nine hatch patterns of a calendar state, by index.
const QStringList& Motifs();
constexpr int kMotifTransparent = 1;

// The windows' descriptions ("FormEtatCalendrier", "FormJourParticulier",
// "FormEquipe"; the machines' calendars for one machine).
const saisie::DescriptionFenetre& DescriptionEtatCalendrier();
const saisie::DescriptionFenetre& DescriptionJourParticulier();
const saisie::DescriptionFenetre& DescriptionEquipe();
saisie::DescriptionFenetre DescriptionCalendrier(int poste);
saisie::DescriptionFenetre DescriptionCalendrierSpecif(int poste);

// A time of day typed "hh:nn" ("7:30" too), as a fraction of a day; 0 when it
// does not read as one.
double HeureSaisie(const QString& texte);

// What every calendar window does after a change: the board reads its
// calendars again (or asks to be closed and reopened while it holds moves).
using RechargePlanning = std::function<void()>;

// "Etat calendrier": what a period of a calendar is, open or closed, its
// colour and hatch pattern on the board.
class TFormEtatCalendrier : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormEtatCalendrier";
    TFormEtatCalendrier(TParametres& parametres, const ServicesCalendrier& services, QWidget* parent = nullptr);
    RechargePlanning rechargePlanning;

protected:
    void apresEcriture() override;
    void enregistrementChange() override;

private:
    void afficheCouleur();
};

// A machine's week: its change points, each from a day and a time on.
class TFormCalendrier : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormCalendrier";
    TFormCalendrier(TParametres& parametres, const ServicesCalendrier& services, int poste, int atelier,
                    const QString& libelle, QWidget* parent = nullptr);
    int poste() const { return m_poste; }
    int atelier() const { return m_atelier; }
    QPushButton* boutonDuplication() const { return m_duplication; }
    QLineEdit* heure() const { return m_heure; }
    // The copy dialog, run by `execute` (the tests drive it); its result.
    int duplique(const std::function<int(QDialog&)>& execute = {});
    RechargePlanning rechargePlanning;

protected:
    bool avantEcriture() override;
    void apresEcriture() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void apresChangement();

    int m_poste;
    int m_atelier;
    QPushButton* m_duplication = nullptr;
    QLineEdit* m_heure = nullptr;
};

// A machine's dated special periods, and their copy to other machines and days.
class TFormCalendrierSpecif : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormCalendrierSpecif";
    TFormCalendrierSpecif(TParametres& parametres, const ServicesCalendrier& services, int poste, int atelier,
                          bool copie, const QString& libelle, QWidget* parent = nullptr);
    TComboDateHeure* debut() const { return m_debut; }
    TComboDateHeure* fin() const { return m_fin; }
    QWidget* panneauCopie() const { return m_panneau; }
    QListWidget* machines() const { return m_machines; }
    QCheckBox* jour(int jour) const { return m_jours.value(jour - 1); }  // 1 Sunday .. 7 Saturday
    // A date and time chosen in a picker, as the picker gives it.
    void choisitDebut(double dateHeure);
    void choisitFin(double dateHeure);
    // The copies asked for after a save: (machine, day offset) pairs.
    QList<QPair<int, int>> copiesDemandees(double debut) const;
    int duplique(const std::function<int(QDialog&)>& execute = {});
    RechargePlanning rechargePlanning;

protected:
    bool avantEcriture() override;
    void apresEcriture() override;
    void enregistrementChange() override;
    void showEvent(QShowEvent* event) override;

private:
    void construitDates();
    void construitCopie();
    void chargeMachines();
    void copie(int cle, double debut);

    int m_poste;
    int m_atelier;
    bool m_copie;
    TComboDateHeure* m_debut = nullptr;
    TComboDateHeure* m_fin = nullptr;
    QWidget* m_panneau = nullptr;
    QListWidget* m_machines = nullptr;
    QList<QCheckBox*> m_jours;
    bool m_ajout = false;
};

// "Duplication de calendrier": a machine's whole week or special periods
// replaced by another machine's of its workshop.
class TFormDupliqueCalendrier : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Hebdomadaire, Specifique };
    TFormDupliqueCalendrier(db::Connexion& connexion, saisie::InterfaceGestion& interface, Mode mode, int poste,
                            int atelier, QWidget* parent = nullptr);
    QListWidget* machines() const { return m_machines; }
    // "Valider": the copy from the chosen machine; false when none is chosen.
    bool valide();

private:
    db::Connexion& m_connexion;
    saisie::InterfaceGestion& m_interface;
    Mode m_mode;
    int m_poste;
    QListWidget* m_machines = nullptr;
};

// "Equipe : jours particuliers": dates worked with another day code's teams.
class TFormJourParticulier : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormJourParticulier";
    TFormJourParticulier(TParametres& parametres, const ServicesCalendrier& services, QWidget* parent = nullptr);
};

// "Equipe": each workshop's teams, per day code, with their hours.
class TFormEquipe : public saisie::TFormDescription {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormEquipe";
    TFormEquipe(TParametres& parametres, const ServicesCalendrier& services, QWidget* parent = nullptr);

protected:
    bool avantEcriture() override;
    void enregistrementChange() override;

private:
    bool m_heuresTapees = false;
};

}  // namespace velt::calendriers
