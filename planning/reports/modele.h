#pragma once

#include "expression.h"

#include <QByteArray>
#include <QColor>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace velt::rapports {

// A template that cannot be read: the message names the line.
class ErreurModele : public std::runtime_error {
public:
    explicit ErreurModele(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum class GenreBande { Titre, EntetePage, EnteteGroupe, Detail, PiedGroupe, Resume, PiedPage };
enum class GenreElement { Texte, Ligne, Rectangle, Image, SousRapport };

struct Police {
    QString famille = QStringLiteral("DejaVu Sans");
    double taille = 9;  // points
    bool gras = false;
    bool italique = false;
};

// A piece of an element's text: literal, or an expression written {between braces}.
struct Morceau {
    QString litteral;
    std::shared_ptr<Expression> expression;
};

struct Bande;

// What a band draws, placed in millimetres from the band's top left corner.
struct Element {
    GenreElement genre = GenreElement::Texte;
    QString nom;  // the name TextWidth and its kind refer to
    QRectF cadre;
    Police police;
    Qt::Alignment alignement = Qt::AlignLeft | Qt::AlignVCenter;
    bool retour = false;         // the text wraps within its width (and the band grows)
    QColor couleur = Qt::black;  // text and lines
    QColor fond;                 // invalid: none
    // A background computed for each row: a colour 0x00BBGGRR (a state's) or "#rrggbb".
    std::shared_ptr<Expression> fondCalcule;
    double epaisseur = 0.2;  // lines and borders, millimetres
    bool bordure = false;
    std::vector<Morceau> morceaux;
    std::shared_ptr<Expression> visible;  // empty: always
    QByteArray image;                     // PNG or JPEG bytes (base64 in the template)
    // A sub-report: the rows of another data view, those whose `lienDetail`
    // equals the current row's `lienMaitre` (no link: every row).
    QString donnees;
    QString lienMaitre;
    QString lienDetail;
    std::vector<Bande> bandes;
};

struct Bande {
    GenreBande genre = GenreBande::Detail;
    double hauteur = 5;       // millimetres
    bool extensible = false;  // grows to fit its wrapped texts
    std::shared_ptr<Expression> visible;
    std::vector<Element> elements;
};

// A group of rows sharing a value: its header before the first, its footer after the last.
struct Groupe {
    std::shared_ptr<Expression> cle;
    bool nouvellePage = false;
    std::vector<Bande> bandes;  // its header and footer
};

struct VueDonnees {
    QString nom;
    QString sql;
};

// A search field: a condition on the main query asked of the user (or given
// by the window that prints), bound as a parameter, never written into the SQL.
struct ChampRecherche {
    QString champ;
    QString libelle;
    QString operateur = QStringLiteral("=");  // = <> < <= > >= like
};

struct ModeleRapport {
    QString nom;
    QPageSize::PageSizeId taille = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marges{10, 10, 10, 10};  // millimetres
    std::vector<VueDonnees> vues;      // the first feeds the report's bands
    std::vector<ChampRecherche> recherches;
    std::vector<Bande> bandes;    // title, page header, detail, summary, page footer
    std::vector<Groupe> groupes;  // outermost first

    const Bande* bande(GenreBande genre) const;
    VueDonnees* vue(const QString& nom);
    const VueDonnees* vuePrincipale() const { return vues.empty() ? nullptr : &vues.front(); }
    // Page size in millimetres, oriented.
    QSizeF taillePage() const;
};

// Reads a template's text (XML; the format is in the reports' README).
ModeleRapport LitModele(const QString& texte);
// The text of an element split in its literal and {expression} pieces.
std::vector<Morceau> DecoupeTexte(const QString& texte);

}  // namespace velt::rapports
