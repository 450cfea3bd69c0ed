/*
 * Shows the shift teams of a workshop over one week and moves from week to week. The week buttons,
 * the workshop list and the outside callers all end in affiche(), which reads the periods from
 * Sunday to the next Sunday, has CalculeSemaine turn them into blocks and markers, keeps the
 * result in m_dessin and asks the view to repaint. Painting never queries the database: it works
 * from m_dessin and m_date. The view and image() share DessineSemaine, so an exported image
 * follows the same layout as the window at another size.
 */
#include "visucalendrier.h"

#include "db/erreur.h"
#include "db/firebird.h"
#include "saisie/gestion.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace velt::calendriers {

namespace {

// The low byte is red and the third byte blue, the reverse of the usual RGB order: 0x0000FF gives
// pure red and 0xFF0000 pure blue.
QColor couleur(unsigned bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// The view itself: it paints what the window computed, at its size.
class VueSemaine : public QWidget {
public:
    VueSemaine(TFormVisuCalendrier& fenetre, QWidget* parent) : QWidget(parent), m_fenetre(fenetre)
    {
        setMinimumSize(640, 320);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The geometry is built again from the current size at each paint, so a resized window
        // needs no stored layout to be updated.
        DessineSemaine(p, GeometrieSemaine(size()), DimancheDeLaSemaine(m_fenetre.date()), m_fenetre.dessin());
    }

private:
    TFormVisuCalendrier& m_fenetre;
};

}  // namespace

int GeometrieSemaine::x(double heure) const
{
    // With a width of 795 an hour takes 30 pixels, so 7.5 falls at 75 + 225 = 300.
    return kLargeurLibelles + static_cast<int>(std::lround(heure * largeurHeure()));
}

QRect GeometrieSemaine::ligne(int jour) const
{
    // Both edges are rounded from the top of the view instead of adding a rounded height, so
    // neighbouring rows share an edge and rounding errors do not add up. At a height of 484 a row
    // is 60.5: day 0 runs from 61 to 121 and day 1 from 121 to 182.
    const int haut = static_cast<int>(std::lround((jour + 1) * hauteurLigne()));
    const int bas = static_cast<int>(std::lround((jour + 2) * hauteurLigne()));
    return {0, haut, m_taille.width(), bas - haut};
}

QRect GeometrieSemaine::bloc(const BlocSemaine& b) const
{
    const QRect l = ligne(b.jour);
    const double voie = l.height() / static_cast<double>(DessinSemaine::kVoies);
    const int haut = l.top() + static_cast<int>(std::lround(b.voie * voie));
    const int bas = l.top() + static_cast<int>(std::lround((b.voie + 1) * voie));
    // The width is the difference of two rounded positions, so a block ending at 14h and one
    // starting at 14h meet without a gap.
    return {x(b.heureDebut), haut, x(b.heureFin) - x(b.heureDebut), bas - haut};
}

void DessineSemaine(QPainter& p, const GeometrieSemaine& g, const QDate& dimanche, const DessinSemaine& dessin)
{
    const QSize t = g.taille();
    p.fillRect(QRect(QPoint(0, 0), t), Qt::white);
    p.setPen(Qt::black);
    const int entete = static_cast<int>(std::lround(g.hauteurLigne()));
    for (int h = 0; h <= 24; ++h) {
        const int x = g.x(h);
        // A long tick every four hours.
        p.drawLine(x, h % 4 == 0 ? 0 : entete / 2, x, h % 4 == 0 ? t.height() : entete);
        if (h < 24) {
            p.drawText(QRect(x, 0, g.x(h + 1) - x, entete / 2), Qt::AlignCenter, QStringLiteral("%1h").arg(h));
        }
    }
    const QLocale fr(QLocale::French);
    for (int jour = 0; jour < 7; ++jour) {
        const QRect l = g.ligne(jour);
        p.drawLine(0, l.top(), t.width(), l.top());
        const QDate date = dimanche.addDays(jour);
        p.drawText(QRect(2, l.top(), GeometrieSemaine::kLargeurLibelles - 4, l.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, fr.toString(date, QStringLiteral("ddd dd/MM")));
    }
    for (const BlocSemaine& b : dessin.blocs) {
        const QRect r = g.bloc(b);
        p.fillRect(r, couleur(CouleurEquipe(b.couleur)));
        // drawRect puts its right and bottom lines one pixel outside the rectangle's size; the
        // adjustment keeps the frame within the block.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawText(r, Qt::AlignCenter, QString::number(b.equipe));
    }
    // Where periods do not join.
    QPen rouge(Qt::red, 3);
    p.setPen(rouge);
    const TDateTime debut = versDate(dimanche);
    for (TDateTime m : dessin.marqueurs) {
        // Rounding down, not towards zero, keeps a marker before the week out of Sunday: -0.25
        // gives day -1, which is skipped, where a plain cast would give 0.
        const int jour = static_cast<int>(std::floor(m - debut));
        if (jour < 0 || jour > 6) {
            continue;
        }
        // What is left of the day becomes hours: a marker 2.75 days after Sunday 0:00 is drawn on
        // row 2 at 18h.
        const double heure = (m - debut - jour) * 24.0;
        const QRect l = g.ligne(jour);
        p.drawLine(g.x(heure), l.top(), g.x(heure), l.bottom());
    }
}

TFormVisuCalendrier::TFormVisuCalendrier(TParametres& parametres, db::Connexion& connexion,
                                         saisie::InterfaceGestion& interface, QWidget* parent)
    : TFormBase(parametres, QString::fromLatin1(kNom), parent),
      m_connexion(connexion),
      m_interface(interface),
      m_date(QDate::currentDate())
{
    setWindowTitle(QStringLiteral("Calendrier d'une semaine"));
    auto* v = new QVBoxLayout(this);
    auto* barre = new QHBoxLayout;
    auto* precedente = new QPushButton(QStringLiteral("Semaine précédante"), this);
    auto* suivante = new QPushButton(QStringLiteral("Semaine suivante"), this);
    m_ateliers = new QComboBox(this);
    m_ateliers->setObjectName(QStringLiteral("ComboAtelier"));
    m_ateliers->setMinimumWidth(200);
    m_semaine = new QLabel(this);
    m_semaine->setObjectName(QStringLiteral("LabelSemaine"));
    barre->addWidget(new QLabel(QStringLiteral("Atelier :"), this));
    barre->addWidget(m_ateliers);
    barre->addSpacing(16);
    barre->addWidget(precedente);
    barre->addWidget(m_semaine);
    barre->addWidget(suivante);
    barre->addStretch();
    v->addLayout(barre);
    m_vue = new VueSemaine(*this, this);
    v->addWidget(m_vue, 1);
    connect(precedente, &QPushButton::clicked, this, [this] { setDate(m_date.addDays(-7)); });
    connect(suivante, &QPushButton::clicked, this, [this] { setDate(m_date.addDays(7)); });
    // activated is sent for a choice made by the user, not for setCurrentIndex, which is why
    // choisitAtelier calls affiche() itself. The constructor fills the list but reads no week.
    connect(m_ateliers, &QComboBox::activated, this, [this] { affiche(); });
    chargeAteliers();
    resize(1000, 480);
}

void TFormVisuCalendrier::chargeAteliers()
{
    try {
        db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
        db::Requete r(t, QStringLiteral("SELECT C_ATELIER, LIB_ATELIER FROM SP_ATELIER ORDER BY C_ATELIER"));
        r.execute();
        while (r.suivant()) {
            // The code travels as the item's data: findData in choisitAtelier and currentData in
            // atelier() depend on it, not on the label.
            m_ateliers->addItem(r.valeur(1).toString().trimmed(), r.valeur(0).toInt());
        }
        r.libere();
        t.valide();
    } catch (const db::ErreurBase& e) {
        m_interface.avertissement(e.message());
    }
}

bool TFormVisuCalendrier::choisitAtelier(int atelier)
{
    const int i = m_ateliers->findData(atelier);
    if (i < 0) {
        return false;
    }
    m_ateliers->setCurrentIndex(i);
    affiche();
    return true;
}

// With an empty list currentData is an invalid variant, and this gives 0.
int TFormVisuCalendrier::atelier() const { return m_ateliers->currentData().toInt(); }

void TFormVisuCalendrier::setDate(const QDate& date)
{
    m_date = date;
    affiche();
}

void TFormVisuCalendrier::affiche()
{
    m_semaine->setText(QStringLiteral("Semaine %1").arg(NumeroSemaine(m_date)));
    const QDate dimanche = DimancheDeLaSemaine(m_date);
    std::vector<PlageEquipe> plages;
    try {
        db::Transaction t(m_connexion, db::Transaction::Acces::Lecture);
        db::Requete r(t, QStringLiteral("select * from SP_LISTE_EQUIPES_PERIODE (:iAtelier, :dtDateDebut,:dtDateFin) "
                                        "order by dtdebut,dtfin"));
        r.parametre(QStringLiteral("iAtelier"), atelier());
        r.parametre(QStringLiteral("dtDateDebut"), QDateTime(dimanche, QTime(0, 0)));
        r.parametre(QStringLiteral("dtDateFin"), QDateTime(dimanche.addDays(7), QTime(0, 0)));
        r.execute();
        while (r.suivant()) {
            // The query is a select *, so these positions follow the order of the procedure's
            // output columns.
            plages.push_back({r.valeur(0).toDouble(), r.valeur(1).toDouble(), r.valeur(2).toInt()});
        }
        r.libere();
        t.valide();
    } catch (const db::ErreurBase& e) {
        m_interface.avertissement(QStringLiteral("Erreur dans AfficherCalendrier\n\r") + e.message());
        return;
    }
    m_dessin = CalculeSemaine(dimanche, plages);
    m_vue->update();
    if (!m_dessin.marqueurs.empty()) {
        m_interface.bip();
        m_interface.avertissement(
            QStringLiteral("Il y a des plages sans calendrier\n\rou des plages comportent plusieurs calendrier.\n\rSi "
                           "vous ne corrigez pas les dates, les rapports par équipes ne seront pas corrects."));
    }
}

QImage TFormVisuCalendrier::image(QSize taille) const
{
    // A new QImage holds undefined pixels; DessineSemaine fills the whole area with white before
    // drawing anything else.
    QImage image(taille, QImage::Format_RGB32);
    QPainter p(&image);
    DessineSemaine(p, GeometrieSemaine(taille), DimancheDeLaSemaine(m_date), m_dessin);
    return image;
}

}  // namespace velt::calendriers
