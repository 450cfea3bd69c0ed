#pragma once

#include "dateheure.h"

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QLineEdit>
#include <QSet>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace velt::calendriers {

// The month grid: 7 columns, a heading row of week days and six weeks.
class TMonCalendrier : public QWidget {
    Q_OBJECT
public:
    explicit TMonCalendrier(QWidget* parent = nullptr);

    // Today while `UseCurrentDate` holds and no date was set; the date set otherwise.
    QDate CalendarDate() const { return UseCurrentDate && !m_dateFixee ? aujourdhui() : m_date; }
    void setCalendarDate(const QDate& date);
    int Day() const { return CalendarDate().day(); }
    int Month() const { return CalendarDate().month(); }
    int Year() const { return CalendarDate().year(); }
    bool ReadOnly = false;
    int StartOfWeek = 1;
    // Follows today until a date is set.
    bool UseCurrentDate = true;
    QColor WeekendColor = Qt::red;
    QColor AutreMoisColor = QColor(0xC0, 0xC0, 0xC0);
    QSet<int> Weekends{0};
    // Today for the colours and the "T" key; a test gives its own.
    std::function<QDate()> aujourdhui = [] { return QDate::currentDate(); };

    // The cell under a point: row 0 is the heading; (-1, -1) outside.
    QPoint celluleSous(const QPoint& point) const;
    QRect rectCellule(int colonne, int rangee) const;
    QColor couleurTexte(int colonne, int rangee) const;
    QString texteCellule(int colonne, int rangee) const;

Q_SIGNALS:
    void OnChange();
    void valide();
    void annule();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void change(const QDate& date);
    QSizeF cellule() const;

    QDate m_date = QDate::currentDate();
    bool m_dateFixee = false;
};

// The analogue clock; both hands can be dragged.
class TMonHorloge : public QWidget {
    Q_OBJECT
public:
    explicit TMonHorloge(QWidget* parent = nullptr);

    int Heure() const { return m_heure; }
    int Minute() const { return m_minute; }
    void setHeure(int heure);
    void setMinute(int minute);
    QTime HorlogeHeure() const { return {m_heure, m_minute}; }
    void setHorlogeHeure(const QTime& heure);
    Aiguille saisie() const { return m_saisie; }

Q_SIGNALS:
    void OnChange();
    void OnChangeJour(bool suivant);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applique(const HeureJour& h);
    void glisse(const QPointF& point);

    int m_heure = 0;
    int m_minute = 0;
    Aiguille m_saisie = Aiguille::Aucune;
};

// The panel of the pop-up: month grid, clock, their labels, the step buttons
// and "Maintenant", "Valider", "Annuler". `echelle` 2 doubles every size for
// fingers on a shop-floor screen.
class TCustomDateHeure : public QFrame {
    Q_OBJECT
public:
    explicit TCustomDateHeure(QWidget* parent = nullptr, double echelle = 1.0);

    // Days since 30/12/1899; 0 means today at 00:00.
    double Date() const;
    void setDate(double dateHeure);
    void maintenant();
    TMonCalendrier* calendrier() const { return m_calendrier; }
    TMonHorloge* horloge() const { return m_horloge; }
    QLabel* labelDate() const { return m_labelDate; }
    QLabel* labelHeure() const { return m_labelHeure; }
    QToolButton* bouton(const QString& bulle) const;
    QPushButton* boutonMaintenant() const { return m_maintenant; }
    QPushButton* boutonValider() const { return m_valider; }
    QPushButton* boutonAnnuler() const { return m_annuler; }
    std::function<QDateTime()> horlogeMurale = [] { return QDateTime::currentDateTime(); };
    static QSize tailleStandard() { return {298, 140}; }

Q_SIGNALS:
    void OnFermer(bool valide, double dateHeure);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    void majLabels();
    void jour(int sens);
    // One step of the clock's buttons; the grid follows across midnight.
    void pasHorloge(HeureJour (*pas)(int, int, int), int sens);

    TMonCalendrier* m_calendrier;
    TMonHorloge* m_horloge;
    QLabel* m_labelDate;
    QLabel* m_labelHeure;
    QPushButton* m_maintenant;
    QPushButton* m_valider;
    QPushButton* m_annuler;
    QList<QToolButton*> m_pas;
    int m_taillePolice = 12;
};

class TComboDateHeure;

// The pop-up window that holds the panel.
class TPopupDateHeure : public QFrame {
    Q_OBJECT
public:
    TPopupDateHeure(TComboDateHeure* champ, double echelle);
    TCustomDateHeure* panneau() const { return m_panneau; }
    bool affiche() const { return m_affiche; }
    void ouvre(const QPoint& position, double dateHeure);
    void ferme();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void envoie(double dateHeure);

    TComboDateHeure* m_champ;
    TCustomDateHeure* m_panneau;
    bool m_affiche = false;
    bool m_envoye = false;
};

// A read-only field showing a date and time, with a drop-down button that opens
// the picker.
class TComboDateHeure : public QLineEdit {
    Q_OBJECT
public:
    explicit TComboDateHeure(QWidget* parent = nullptr, double echelle = 1.0);
    ~TComboDateHeure() override;

    double DateHeure() const { return m_dateHeure; }
    void setDateHeure(double dateHeure);
    QDateTime dateHeureQt() const;
    void setDateHeureQt(const QDateTime& instant);
    QToolButton* boutonDeroulant() const { return m_bouton; }
    TPopupDateHeure* popup() const { return m_popup; }
    void deroule();
    // The pop-up's answer, delivered from the event loop after the pop-up's own
    // handling has finished: a date and time, or 0 for a cancel.
    Q_INVOKABLE void resultatPopup(double dateHeure);

Q_SIGNALS:
    void OnModif();
    void OnAnnuleModif();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    double m_dateHeure = 0;
    QToolButton* m_bouton;
    TPopupDateHeure* m_popup;
};

}  // namespace velt::calendriers
