#pragma once

#include "requetesrapports.h"

#include "ui/saisie/formbase.h"

#include <QStringList>
#include <QTimer>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velt::db {
class Connexion;
}

namespace velt::rapports {

class TdmRapport;

// What a report between two dates narrows to: no panel, the articles or the materials.
enum class PanneauReference { Aucun = 0, Articles = 1, Matieres = 2 };

// A report between two dates: the period, a group and a machine, and for two
// kinds an article or a material (all, one, or those whose reference starts
// with a prefix). One window per report kind, its choices kept per window.
class TFormRapportMachineDate : public saisie::TFormBase {
    Q_OBJECT
public:
    TFormRapportMachineDate(TParametres& parametres, db::Connexion& connexion, TdmRapport& rapports, const QString& cle,
                            GenreRapportDates genre, const QString& titre, const QString& invite,
                            PanneauReference panneau, QWidget* parent = nullptr);

    // Prints or previews; false when refused (the dates) or nothing printed.
    bool imprime(bool direct);
    // The queries as printing builds them, for the export window: one or two,
    // none when the dates are refused.
    int DataSetsAExporter(QStringList& requetes) const override;
    // The parameters as the window's fields say.
    ParametresRapportDates parametresRapport() const;

    QDateEdit* debut() const { return m_debut; }
    QDateEdit* fin() const { return m_fin; }
    QComboBox* groupe() const { return m_groupe; }
    QComboBox* poste() const { return m_poste; }
    QComboBox* reference() const { return m_reference; }
    QLineEdit* prefixe() const { return m_prefixe; }
    QButtonGroup* choix() const { return m_choix; }
    // The machines of the group chosen (all of them for the first line).
    void rechargePostes();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* construitPanneau();
    void chargeGroupes();
    void chargeReferences();
    void restaureChoix();
    void sauveChoix();
    QString selection() const;
    bool datesValides(bool dire) const;

    db::Connexion& m_connexion;
    TdmRapport& m_rapports;
    QString m_cle;
    GenreRapportDates m_genre;
    PanneauReference m_panneau;
    QDateEdit* m_debut = nullptr;
    QDateEdit* m_fin = nullptr;
    QComboBox* m_groupe = nullptr;
    QComboBox* m_poste = nullptr;
    QButtonGroup* m_choix = nullptr;
    QComboBox* m_reference = nullptr;
    QLineEdit* m_prefixe = nullptr;
    bool m_charge = false;
};

// The report of one order: its number, then one of its operations or all.
class TFormRapportBilanOF : public saisie::TFormBase {
    Q_OBJECT
public:
    TFormRapportBilanOF(TParametres& parametres, db::Connexion& connexion, TdmRapport& rapports,
                        QWidget* parent = nullptr);

    bool imprime(bool direct);
    int DataSetsAExporter(QStringList& requetes) const override;
    QLineEdit* numero() const { return m_numero; }
    QComboBox* operation() const { return m_operation; }
    // Restarted at each change of the number; its end reloads the operations.
    QTimer& minuterie() { return m_minuterie; }
    void rechargeOperations();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int operationChoisie() const;

    db::Connexion& m_connexion;
    TdmRapport& m_rapports;
    QLineEdit* m_numero = nullptr;
    QComboBox* m_operation = nullptr;
    QTimer m_minuterie;
};

}  // namespace velt::rapports
