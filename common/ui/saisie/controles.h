#pragma once

#include "saisie/gestion.h"
#include "saisie/regles.h"

#include <QColor>
#include <QHash>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;

namespace velt {
class TParametres;
}

namespace velt::saisie {

// The message boxes of the windows behind the navigator's questions.
class InterfaceGestionFenetre : public InterfaceGestion {
public:
    void avertissement(const QString& texte) override;
    void information(const QString& texte) override;
    bool question(const QString& texte) override;
    void bip() override;
    void attente(bool debut) override;
};

// Numeric edit boxes: only what makes a number can be typed.
class TEditNumerique : public QLineEdit {
    Q_OBJECT
public:
    TEditNumerique(TypeBoite type, QWidget* parent = nullptr);
    TypeBoite type() const { return m_type; }
    void setAlignment(Qt::Alignment a) { QLineEdit::setAlignment(a | Qt::AlignVCenter); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QChar separateur() const;

private:
    TypeBoite m_type;
};

class TEditReel : public TEditNumerique {
    Q_OBJECT
public:
    explicit TEditReel(QWidget* parent = nullptr) : TEditNumerique(TypeBoite::Reel, parent) {}
    double Valeur() const;
    void setValeur(double v);
    QString Format() const { return m_format; }
    void setFormat(const QString& f) { m_format = f; }

private:
    QString m_format = QStringLiteral("#,##0.00");
};

class TEditEntier : public TEditNumerique {
    Q_OBJECT
public:
    explicit TEditEntier(QWidget* parent = nullptr) : TEditNumerique(TypeBoite::Entier, parent) {}
    qint64 Valeur() const { return LitEntier(text()); }
    void setValeur(qint64 v) { setText(QString::number(v)); }
};

// The data-aware twins: bound to a field through LiaisonChamps.
class TDBEditReel : public TEditNumerique {
    Q_OBJECT
public:
    explicit TDBEditReel(QWidget* parent = nullptr) : TEditNumerique(TypeBoite::DBReel, parent) {}
    double Valeur() const { return LitReel(text(), separateur()); }
    void setValeur(double v)
    {
        setText(QString::number(v, 'f', QLocale::FloatingPointShortest).replace(u'.', separateur()));
    }
};

class TDBEditEntier : public TEditNumerique {
    Q_OBJECT
public:
    explicit TDBEditEntier(QWidget* parent = nullptr) : TEditNumerique(TypeBoite::DBEntier, parent) {}
    qint64 Valeur() const { return LitEntier(text()); }
    void setValeur(qint64 v) { setText(QString::number(v)); }
};

// Binds the input controls of a window to the fields of its main dataset:
// they show the current record, and typing in one starts the modification
// through the navigator (so the rights and the ModifAuto rule apply). What was
// typed is checked against the field and written before the record is posted;
// a value that does not fit refuses the validation and names the field.
class LiaisonChamps : public QObject {
    Q_OBJECT
public:
    LiaisonChamps(TDBGestion2& gestion, InterfaceGestion& interface, QObject* parent = nullptr);

    void lie(QLineEdit* edit, const QString& champ);
    // A check box for a 0/1 field; `cochee` is what a ticked box stores (some
    // columns keep -1 for yes).
    void lie(QCheckBox* caseACocher, const QString& champ, const QString& cochee = QStringLiteral("1"));
    // A look-up list: each item's data is the value the field takes.
    void lie(QComboBox* liste, const QString& champ);
    // Shows the current record again (a look-up list was refilled).
    void reaffiche() { affiche(); }
    // Fields the user may not change whatever the navigator allows (a
    // restricted right).
    void verrouille(const QStringList& champs);
    // A field only shown, whatever the rights (computed elsewhere).
    void lectureSeule(const QString& champ);
    // The read-only state of every bound control (as the rights say).
    void actualise();
    // Writes what is typed and not yet written; false (with the message and the
    // focus on the control) when a value does not fit.
    bool ecritSaisies();

private:
    struct Lien {
        QPointer<QWidget> controle;
        QString champ;
        bool enAttente = false;
        QString cochee = QStringLiteral("1");
    };
    void affiche();
    void modifie(Lien& lien, const QString& texte);
    // Starts the modification a change in a control asks for; false when refused.
    bool commenceModification(Lien& lien);

    TDBGestion2& m_gestion;
    InterfaceGestion& m_interface;
    QList<Lien> m_liens;
    QStringList m_verrouilles;
    QStringList m_lectureSeule;
    bool m_affichage = false;
    QPointer<QWidget> m_enSaisie;  // the control being typed into: not redrawn under the user
};

// Marks the mandatory controls of a window (colour and font) and checks, before
// a record is saved, that each visible one holds a value.
class TChampsObligatoires : public QObject {
    Q_OBJECT
public:
    TChampsObligatoires(QWidget* proprietaire, InterfaceGestion& interface);

    QStringList Champs() const { return m_champs; }
    void setChamps(const QStringList& champs);
    QColor CouleurObligatoire() const { return m_couleur; }
    void setCouleurObligatoire(const QColor& c);
    bool Tous() const { return m_tous; }
    // With Tous, the colour comes from the shared setting "CouleurObligatoire".
    void setTous(bool tous, TParametres* parametres = nullptr);

    void colorie();
    // True when every listed visible control of the container holds a value.
    bool Verifie(QWidget* conteneur = nullptr, bool descendre = true);

private:
    bool verifieDans(QWidget* conteneur, bool descendre, const QVector<ChampObligatoire>& champs);

    QPointer<QWidget> m_proprietaire;
    InterfaceGestion& m_interface;
    QStringList m_champs;
    QColor m_couleur;
    bool m_tous = true;
};

// A gauge drawn as a colour ramp.
class TMaJauge : public QWidget {
    Q_OBJECT
public:
    explicit TMaJauge(QWidget* parent = nullptr);

    int Max() const { return m_max; }
    void setMax(int max);
    int Position() const { return m_position; }
    void setPosition(int position);
    QColor CouleurDebut() const { return m_debut; }
    QColor CouleurFin() const { return m_fin; }
    void setCouleurs(const QColor& debut, const QColor& fin);
    bool Carreau() const { return m_carreau; }
    void setCarreau(bool v);
    QSize sizeHint() const override { return {150, 16}; }

    // Draws the gauge into an image of the given size (what paintEvent copies).
    QImage dessine(const QSize& taille) const;

Q_SIGNALS:
    void OnRedraw();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_max = 10;
    int m_position = 0;
    QColor m_debut;
    QColor m_fin;
    bool m_carreau = false;
};

}  // namespace velt::saisie
