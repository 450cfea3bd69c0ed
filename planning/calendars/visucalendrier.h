#pragma once

#include "semaine.h"
#include "ui/saisie/formbase.h"

#include <QDate>
#include <QRect>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QPainter;

namespace velt::db {
class Connexion;
}

namespace velt::saisie {
class InterfaceGestion;
}

namespace velt::calendriers {

// Where the week view draws: a label column 75 pixels wide, 24 hour columns,
// a header row then a row per day (Sunday to Saturday), three lanes per row.
class GeometrieSemaine {
public:
    static constexpr int kLargeurLibelles = 75;
    static constexpr int kLignes = 8;
    explicit GeometrieSemaine(QSize taille) : m_taille(taille) {}
    QSize taille() const { return m_taille; }
    double largeurHeure() const { return (m_taille.width() - kLargeurLibelles) / 24.0; }
    double hauteurLigne() const { return m_taille.height() / static_cast<double>(kLignes); }
    int x(double heure) const;
    // A day's row (0 Sunday .. 6 Saturday), below the header.
    QRect ligne(int jour) const;
    QRect bloc(const BlocSemaine& b) const;

private:
    QSize m_taille;
};

// Draws a week's team periods through a painter, as the window shows them.
void DessineSemaine(QPainter& p, const GeometrieSemaine& g, const QDate& dimanche, const DessinSemaine& dessin);

// "Calendrier d'une semaine": the shift teams of a workshop over a week.
class TFormVisuCalendrier : public saisie::TFormBase {
    Q_OBJECT
public:
    static constexpr const char* kNom = "FormVisuCalendrier";
    TFormVisuCalendrier(TParametres& parametres, db::Connexion& connexion, saisie::InterfaceGestion& interface,
                        QWidget* parent = nullptr);

    QDate date() const { return m_date; }
    void setDate(const QDate& date);
    // The workshop shown, by its code; false when it is not offered.
    bool choisitAtelier(int atelier);
    int atelier() const;
    QLabel* libelleSemaine() const { return m_semaine; }
    const DessinSemaine& dessin() const { return m_dessin; }
    // The week drawn into an image of that size.
    QImage image(QSize taille) const;
    // Reads the week again and redraws it; says when periods do not join.
    void affiche();

private:
    void chargeAteliers();

    db::Connexion& m_connexion;
    saisie::InterfaceGestion& m_interface;
    QDate m_date;
    QComboBox* m_ateliers = nullptr;
    QLabel* m_semaine = nullptr;
    QWidget* m_vue = nullptr;
    DessinSemaine m_dessin;
};

}  // namespace velt::calendriers
