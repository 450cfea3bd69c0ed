#pragma once

#include "geometrie.h"
#include "planningktr.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QStaticText>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

class QPainter;

namespace velt::planning {

// A colour as the database stores it: red in the low byte.
QColor depuisEntier(std::uint32_t c);

// What each half of a bar shows (the settings store the code).
enum class TexteBarre : int {
    Rien = 0,
    NumeroOF = 1,
    RefArticle = 2,
    EtatOF = 3,
    Quantite = 4,
    CodeArticle = 5,
    RefOutil = 6,
    Client = 7,
    DateLimite = 8,
    EtatOutil = 9,
    TypeOF = 10,
    OFQuantiteLancee = 11,
    LibelleOperation = 12,
    CodeArticleDesignation = 13,
};
constexpr int kNbTextesBarre = 14;
// A stored code, anything unknown read as nothing.
TexteBarre TexteBarreDepuisCode(int code);
// The menu's label of a text ("Numéro d'OF"...).
QString LibelleTexteBarre(TexteBarre texte);

// The bars' texts laid out once and kept from one paint to the next (a text
// changes its layout only with its font and size), and the fonts of each size.
class CacheTextes {
public:
    const QFont& police(const QFont& base, bool gras, int pixels);
    const QStaticText& texte(const QFont& police, const QString& texte);

private:
    QString m_famille;
    int m_pointsBase = 0;
    QHash<int, QFont> m_polices;                       // by pixel size (negative: bold)
    QHash<int, QHash<QString, QStaticText>> m_textes;  // by font key, then text
    int m_nbTextes = 0;
};

// The board's colours and texts, as the options window keeps them (0x00BBGGRR
// integers are turned into colours by the caller).
struct OptionsPlanche {
    QColor CouleurPasse{192, 192, 192};
    QColor CouleurFutur{230, 230, 230};
    QColor CouleurLignePaire{254, 218, 218};
    QColor CouleurLigneImpaire{222, 237, 237};
    QColor CouleurSeparation{157, 157, 157};
    QColor CouleurSeparationDroite{157, 157, 157};
    QColor CouleurPreparation{0, 0, 0};
    QColor CouleurFinalisation{128, 128, 128};
    QColor CouleurCadreOFs{128, 128, 128};
    QColor CouleurClos{150, 150, 150};
    QColor CouleurOFRetard{255, 0, 0};
    QColor CouleurOFAvance{0, 0, 255};
    int BordureOF = 0;
    bool EcritLumiere = true;
    bool EcritGras = false;
    TexteBarre AffichageSurOFSup = TexteBarre::NumeroOF;
    TexteBarre AffichageSurOFInf = TexteBarre::RefArticle;
    bool AfficherCalendrier = true;
    // The orders over the calendar's zones (false: the calendar over the orders).
    bool OFSurCalendrier = true;
    bool InfoSemaine = true;
    // The active search: orders that do not match are greyed (or not drawn).
    QString Recherche;
    bool GriserAutresOF = true;
    QColor CouleurGrise{160, 160, 160};
    // The links of one order (the one under the mouse) to its predecessor and successor.
    bool DessinerLiaison = false;
    const TUnOF* OFLie = nullptr;
    // A group being chosen for compaction, and its colour.
    TPlanningKTR::PlageRetassage Retassage;
    QColor CouleurRetasserGroupe{0, 128, 0};
    QFont Police;
    // Shared by the copies of these options (a print keeps the screen's).
    std::shared_ptr<CacheTextes> Textes = std::make_shared<CacheTextes>();
};

// What is being dragged, drawn where the mouse holds it.
struct Flottant {
    const TBaseOF* of = nullptr;
    QRect rectangle;
    bool visible = false;
    Instant marqueDepot = 0;  // the blue triangle of the drop instant; 0 none
};

// Draws the board through a QPainter (a window, an image, a printer).
class RenduPlanche {
public:
    RenduPlanche(const TPlanning& planning, const GeometriePlanche& geometrie, const OptionsPlanche& options)
        : m_planning(planning), m_geo(geometrie), m_options(options)
    {
    }

    void dessine(QPainter& p, Instant maintenant, const Flottant& flottant = {}) const;
    // The board without what the mouse drags (that order's own bar left out):
    // what stays the same from one step of a drag to the next.
    void dessineFond(QPainter& p, Instant maintenant, const TBaseOF* cache = nullptr) const;
    // The dragged bar and the drop mark, over the board.
    void dessineFlottant(QPainter& p, Instant maintenant, const Flottant& flottant) const;
    void dessineEchelle(QPainter& p, Instant maintenant) const;
    void dessineLigne(QPainter& p, const GeometriePlanche::LigneAffichee& ligne, int index, Instant maintenant,
                      const TBaseOF* cache) const;
    void dessineOF(QPainter& p, const TBaseOF& of, const QRect& r, Instant maintenant) const;
    // Whether an order matches a search text (number, article, client).
    static bool correspond(const TUnOF& of, const QString& recherche);
    // The text a bar shows for one of the text codes.
    static QString texteOF(const TUnOF& of, TexteBarre code);
    // The 8 × 8 hatch of a calendar pattern, the set pixels in `encre`.
    static QImage hachure(int motif, const QColor& encre, const QColor& fond);

private:
    QRect zoneGraphique() const;
    void dessineLiaisons(QPainter& p) const;
    void dessineCalendrier(QPainter& p, const TUneLigne& ligne, const QRect& bande, Instant maintenant) const;
    void texte(QPainter& p, const QRect& r, const QString& t, const QColor& fond) const;
    // The numbers several orders share (operations, parts of a split order),
    // counted once per paint, and the board's kind: their bars show their tag.
    void comptePartages() const;

    const TPlanning& m_planning;
    const GeometriePlanche& m_geo;
    const OptionsPlanche& m_options;
    mutable bool m_dessinFlottant = false;       // the bar being drawn is the dragged one
    mutable bool m_calendrierPardessus = false;  // the calendar drawn over the orders
    mutable std::unordered_set<std::string> m_partages;
    mutable bool m_sousTraitance = false;  // a subcontractors' board: its tags are ranks
};

}  // namespace velt::planning
