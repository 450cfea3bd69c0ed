#pragma once

#include "modele.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <memory>
#include <vector>

class QPainter;

namespace velt::rapports {

// A report that cannot be made: a data view missing, a query refused.
class ErreurRapport : public std::runtime_error {
public:
    explicit ErreurRapport(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// What is drawn on a page, in millimetres from the page's top left corner.
struct Trace {
    GenreElement genre = GenreElement::Texte;
    QRectF cadre;
    QString texte;
    Police police;
    Qt::Alignment alignement = Qt::AlignLeft | Qt::AlignVCenter;
    bool retour = false;
    QColor couleur = Qt::black;
    QColor fond;
    double epaisseur = 0.2;
    bool bordure = false;
    std::shared_ptr<const QImage> image;
};

struct PageRapport {
    int numero = 0;
    std::vector<Trace> traces;
};

// The rows of a data view held whole (the secondary views, a sub-report's).
struct TableLignes {
    QStringList champs;  // in capitals
    QList<QVariantList> lignes;
    int index(const QString& champ) const { return static_cast<int>(champs.indexOf(champ.toUpper())); }
};

// Where the report's rows come from: the main view row by row (a report of
// 10,000 rows never holds them all), the others whole, read when first needed.
class DonneesRapport {
public:
    virtual ~DonneesRapport() = default;
    virtual QStringList champsPrincipaux() = 0;
    // The next row of the main view; false after the last.
    virtual bool lignePrincipale(QVariantList& ligne) = 0;
    // A secondary view by name; ErreurRapport when there is none.
    virtual const TableLignes& vue(const QString& nom) = 0;
};

// Rows already in memory, for tests and for reports built by the program.
class DonneesMemoire : public DonneesRapport {
public:
    TableLignes principale;
    QHash<QString, TableLignes> secondaires;  // by name in capitals

    QStringList champsPrincipaux() override { return principale.champs; }
    bool lignePrincipale(QVariantList& ligne) override;
    const TableLignes& vue(const QString& nom) override;

private:
    qsizetype m_suivante = 0;
};

// What a report knows besides its rows.
struct Environnement {
    QString titre;                        // the document's name
    QHash<QString, QVariant> parametres;  // Parametre('Debut'), by name in capitals
    QString programme;                    // ApplicationFilename
};

// Measures texts as they will be drawn: one reference scale for the layout
// and the painting, so a wrapped text breaks at the same words everywhere.
class Mesureur {
public:
    static constexpr double kPixelsParMm = 20.0;  // the painting's own units
    static const QFont& police(const Police& p);
    static const QFontMetricsF& metriques(const Police& p);
    // A line's width in the painting's units, from its characters' advances.
    static double largeurLigne(const Police& p, const QString& texte);
    // Draws a line of text glyph by glyph from its baseline's start, without
    // shaping it again; false when it needs shaping (the caller draws it then).
    static bool dessineLigne(QPainter& peintre, const Police& p, const QPointF& depart, const QString& texte);
    // Height in millimetres of a text wrapped in a width (mm).
    static double hauteurRetour(const Police& p, const QString& texte, double largeur);
    static double largeur(const Police& p, const QString& texte);  // widest line, mm
};

// Lays a template's bands out into pages, one page at a time, so that the
// first page of a long report shows at once and a PDF is written without
// keeping the pages before.
class MiseEnPage {
public:
    MiseEnPage(ModeleRapport& modele, DonneesRapport& donnees, Environnement environnement);
    ~MiseEnPage();
    MiseEnPage(const MiseEnPage&) = delete;
    MiseEnPage& operator=(const MiseEnPage&) = delete;

    // The next page; false when the report has no more. Expression and data
    // faults come out as ErreurExpression / ErreurRapport.
    bool pageSuivante(PageRapport& page);
    bool terminee() const;
    int pagesFaites() const;
    QSizeF taillePage() const;  // millimetres

private:
    class Etat;
    std::unique_ptr<Etat> m_etat;
};

// Draws a page into `cible` (device units), scaled to fit its width.
void DessinePage(QPainter& p, const PageRapport& page, const QSizeF& taillePageMm, const QRectF& cible);

}  // namespace velt::rapports
