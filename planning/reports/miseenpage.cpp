/*
 * Lays a report's rows out into pages of positioned traces, in millimetres, and paints those pages
 * on a target of any size. Etat does the layout: produit() reads the rows, evaluates the bands and
 * queues them in m_attente, and pageSuivante() takes them from the queue until the page is full.
 * Expressions find their fields through m_cadres, which must therefore be set to the right row
 * before a band is made. The layout and DessinePage share the fonts and measures of Mesureur, so
 * that a text takes the room planned for it.
 */
#include "miseenpage.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <map>
#include <tuple>

namespace velt::rapports {

// m_suivante only moves forward here, so the rows are given out once.
bool DonneesMemoire::lignePrincipale(QVariantList& ligne)
{
    if (m_suivante >= principale.lignes.size()) {
        return false;
    }
    ligne = principale.lignes.at(m_suivante++);
    return true;
}

// The name is put in upper case but the keys are not, so secondaires must be filled under
// upper-case names. The reference points into that table.
const TableLignes& DonneesMemoire::vue(const QString& nom)
{
    const auto v = secondaires.constFind(nom.toUpper());
    if (v == secondaires.cend()) {
        throw ErreurRapport(QStringLiteral("Vue de données inconnue : %1").arg(nom));
    }
    return *v;
}

// --- Measures -------------------------------------------------------------------

namespace {

// A font with what is needed to measure and draw it, in the painting's units. The glyph table is
// mutable because it fills up while callers hold the font as const.
struct PoliceFaite {
    QFont police;
    std::unique_ptr<QFontMetricsF> metriques;
    QRawFont brute;
    // Each character's glyph and advance, looked up once.
    struct Glyphe {
        quint32 index = 0;
        double avance = 0;
    };
    mutable QHash<char16_t, Glyphe> glyphes;

    // A character the font lacks gets index 0, which dessineLigne() takes as a refusal. Use the
    // reference before the next call: an insertion may move the table's entries.
    const Glyphe& glyphe(QChar c) const
    {
        auto g = glyphes.constFind(c.unicode());
        if (g == glyphes.cend()) {
            Glyphe n;
            const QList<quint32> index = brute.glyphIndexesForString(QString(c));
            n.index = index.value(0);
            n.avance = metriques->horizontalAdvance(c);
            g = glyphes.insert(c.unicode(), n);
        }
        return *g;
    }
};

// A report draws tens of thousands of texts in a handful of fonts: each is
// made once (a font's making looks it up among the system's).
const PoliceFaite& policeFaite(const Police& p)
{
    // One table per thread, so no lock is needed. A std::map does not move its entries when it
    // grows, so the references handed out by police() and metriques() stay valid.
    thread_local std::map<std::tuple<QString, double, bool, bool>, PoliceFaite> polices;
    const auto cle = std::make_tuple(p.famille, p.taille, p.gras, p.italique);
    auto deja = polices.find(cle);
    if (deja != polices.end()) {
        return deja->second;
    }
    QFont f(p.famille);
    // Points to millimetres (1 pt = 25.4 / 72 mm), then to the painting's units.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(p.taille * 25.4 / 72.0 * Mesureur::kPixelsParMm))));
    f.setBold(p.gras);
    f.setItalic(p.italique);
    // DessinePage scales the painter, and outline glyphs keep their shape at any scale.
    f.setStyleStrategy(QFont::PreferOutline);
    PoliceFaite faite{f, std::make_unique<QFontMetricsF>(f), QRawFont::fromFont(f), {}};
    return polices.emplace(cle, std::move(faite)).first->second;
}

}  // namespace

const QFont& Mesureur::police(const Police& p) { return policeFaite(p).police; }

// Answers in the painting's units, whereas largeur() and hauteurRetour() answer in millimetres.
double Mesureur::largeurLigne(const Police& p, const QString& texte)
{
    // The sum of the characters' advances: a line's shaping done once per
    // character rather than once per text (the kerning of a pair is lost, a
    // fraction of a point).
    const PoliceFaite& f = policeFaite(p);
    double l = 0;
    for (const QChar c : texte) {
        l += f.glyphe(c).avance;
    }
    return l;
}

// Each refusal comes before anything is drawn, so on false the caller can draw the whole text with
// drawText() and nothing shows twice. depart is on the baseline, at the left of the first
// character.
bool Mesureur::dessineLigne(QPainter& peintre, const Police& p, const QPointF& depart, const QString& texte)
{
    const PoliceFaite& f = policeFaite(p);
    if (!f.brute.isValid()) {
        return false;
    }
    QList<quint32> index;
    QList<QPointF> positions;
    index.reserve(texte.size());
    positions.reserve(texte.size());
    double x = 0;
    for (const QChar c : texte) {
        if (c.isSurrogate() || c.category() == QChar::Mark_NonSpacing) {
            return false;  // what needs shaping is shaped
        }
        const PoliceFaite::Glyphe& g = f.glyphe(c);
        if (g.index == 0 && !c.isSpace()) {
            return false;  // a character the font lacks: the painter finds another font
        }
        index.append(g.index);
        positions.append(QPointF(x, 0));
        x += g.avance;
    }
    QGlyphRun run;
    run.setRawFont(f.brute);
    run.setGlyphIndexes(index);
    run.setPositions(positions);
    peintre.drawGlyphRun(depart, run);
    return true;
}

const QFontMetricsF& Mesureur::metriques(const Police& p) { return *policeFaite(p).metriques; }

// The height the text takes once wrapped at this width. The box is given practically no limit
// downwards, and its width is at least one unit, so a zero or negative width still gives a
// measure.
double Mesureur::hauteurRetour(const Police& p, const QString& texte, double largeur)
{
    if (texte.isEmpty()) {
        return 0;
    }
    const QFontMetricsF& m = metriques(p);
    const QRectF r = m.boundingRect(QRectF(0, 0, std::max(1.0, largeur * kPixelsParMm), 1e7),
                                    Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, texte);
    return r.height() / kPixelsParMm;
}

// The widest of the text's lines, as LF separates them; no wrapping is considered.
double Mesureur::largeur(const Police& p, const QString& texte)
{
    const QFontMetricsF& m = metriques(p);
    double l = 0;
    for (const QString& ligne : texte.split(u'\n')) {
        l = std::max(l, m.horizontalAdvance(ligne));
    }
    return l / kPixelsParMm;
}

// --- Layout -----------------------------------------------------------------------

namespace {

// A band made for one row: what it draws, relative to its top.
// The report's aggregates as they stood before a row was counted.
using EtatAgregats = std::vector<std::pair<Accumulateur*, Accumulateur>>;

// A band waiting for its place. Its texts are already evaluated, so the rows can move on while it
// waits; its traces are placed on the page only by place().
struct BandeFaite {
    double hauteur = 0;
    bool nouvellePage = false;
    bool avecSuivante = false;  // a group's header: never alone at a page's foot
    std::vector<Trace> traces;
    // Made with its row already counted: a page that closes before it shows
    // the totals without that row.
    std::shared_ptr<const EtatAgregats> avant;
};

// Beyond this a report holds bands for rows it has not placed yet: a
// template's sub-reports of sub-reports multiplying their rows.
constexpr std::size_t kBandesEnAttenteMax = 200000;
// Four levels may be nested; pousse() refuses a fifth.
constexpr int kSousRapportsMax = 4;

// Where a name is looked for: the innermost row first.
struct Cadre {
    // Searched by exact comparison with an upper-case name, so the names must be in upper case.
    // The frame only points to names and values held elsewhere, which must stay where they are
    // while it is in use.
    const QStringList* champs = nullptr;
    // Null when there is no row: the field is then known but has no value.
    const QVariantList* ligne = nullptr;
    QString vue;
};

constexpr double kPixelsEcran = 96.0 / 25.4;  // TextWidth and its kind answer in screen pixels

// A colour as the database keeps it (0x00BBGGRR; a system colour, high byte
// 0xFF, has no place on paper) or as a template writes it ("#rrggbb").
QColor couleurDe(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        return {};
    }
    if (v.typeId() == QMetaType::QString) {
        return QColor::fromString(v.toString());
    }
    // The low byte is red: 255 gives pure red and 16711680 (0xFF0000) pure blue. An invalid colour
    // is returned for the refused values, and DessinePage then paints no background.
    const qint64 c = v.toLongLong();
    if (c < 0 || (c & 0xFF000000) != 0) {
        return {};
    }
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace

// The context that expressions are evaluated against, and the whole state of one layout. It keeps
// references to the model and the data, which must outlive it, and counts in the model's own
// accumulators, so one model cannot serve two layouts at the same time.
class MiseEnPage::Etat : public Contexte {
public:
    Etat(ModeleRapport& modele, DonneesRapport& donnees, Environnement environnement)
        : m_modele(modele), m_donnees(donnees), m_env(std::move(environnement))
    {
        m_champs = m_donnees.champsPrincipaux();
        for (QString& c : m_champs) {
            c = c.toUpper();
        }
        // The title can also be read as a parameter; it replaces a TITRE given by the caller.
        m_env.parametres.insert(QStringLiteral("TITRE"), m_env.titre);
        indexeElements(m_modele.bandes);
        for (Groupe& g : m_modele.groupes) {
            indexeElements(g.bandes);
        }
        lieAgregats();
        // A template read once may be laid out again: every total starts from nothing.
        remet(m_agregatsRapport);
        for (const auto& g : m_agregatsGroupes) {
            remet(g);
        }
        for (const auto& [e, a] : m_agregatsSous) {
            remet(a);
        }
        const QSizeF page = m_modele.taillePage();
        m_haut = m_modele.marges.top();
        const Bande* pied = m_modele.bande(GenreBande::PiedPage);
        // The footer's height is set aside on each page. With a page 297 high, margins of 10 and a
        // footer of 15, the bands run from 10 to 272.
        m_bas = page.height() - m_modele.marges.bottom() - (pied != nullptr ? pied->hauteur : 0);
        if (m_bas - m_haut < 10) {
            throw ErreurRapport(QStringLiteral("La page ne laisse pas de place aux lignes du rapport"));
        }
    }

    // Fills one page and returns true as long as there was one to fill, so even a report without
    // rows gives a page. What does not fit stays in m_attente for the next call.
    bool pageSuivante(PageRapport& page)
    {
        if (m_fini) {
            return false;
        }
        page = PageRapport();
        page.numero = ++m_numeroPage;
        m_y = m_haut;
        if (m_phase == Phase::Debut) {
            // The report's title opens its first page, above the columns' header;
            // its sub-reports follow with the other bands.
            produit();
            // m_titre says that the front of the queue is the title and not a band of the first
            // row.
            if (m_titre && !m_attente.empty()) {
                place(page, m_attente.front());
                m_attente.pop_front();
            }
        }
        // Evaluated anew on each page, with the main row as its only frame.
        if (const Bande* entete = m_modele.bande(GenreBande::EntetePage)) {
            m_cadres = {cadrePrincipal()};
            if (const auto b = fait(*entete)) {
                place(page, *b);
            }
        }
        const double debutCorps = m_y;
        for (;;) {
            // produit() may return true without having added a band, when a band is hidden or only
            // the phase changed, so it is asked again until a band waits or the report is over.
            bool encore = true;
            while (m_attente.empty() && encore) {
                encore = produit();
            }
            if (m_attente.empty()) {
                termine(page);
                m_fini = true;
                return true;
            }
            BandeFaite& b = m_attente.front();
            // False while the body is empty. A band taller than the page is then placed all the
            // same; sending it to the next page would go on forever.
            const bool contenu = m_y > debutCorps;
            // A header counts the height of the band behind it. With m_bas at 272 and m_y at 255,
            // a header of 8 would fit, but with its row of 10 it reaches 273, so both go to the
            // next page.
            const double suite = b.avecSuivante && m_attente.size() > 1 ? m_attente[1].hauteur : 0;
            if (contenu && (b.nouvellePage || m_y + b.hauteur + suite > m_bas)) {
                // Cleared because the band stays at the front of the queue: the break has now been
                // made.
                b.nouvellePage = false;
                termine(page, b.avant.get());
                return true;
            }
            place(page, b);
            m_attente.pop_front();
        }
    }

    bool fini() const { return m_fini; }
    int pages() const { return m_numeroPage; }
    QSizeF taille() const { return m_modele.taillePage(); }

    // --- Contexte ---
    std::optional<QVariant> champ(const QString& vue, const QString& nom) const override
    {
        const QString haut = nom.toUpper();
        // The innermost frame wins, so in a sub-report a field hides the main row's field of the
        // same name. A view name limits the search to its own frames.
        for (auto c = m_cadres.rbegin(); c != m_cadres.rend(); ++c) {
            if (!vue.isEmpty() && c->vue.compare(vue, Qt::CaseInsensitive) != 0) {
                continue;
            }
            const auto i = c->champs->indexOf(haut);
            if (i >= 0) {
                return c->ligne != nullptr && i < c->ligne->size() ? c->ligne->at(i) : QVariant();
            }
        }
        if (!vue.isEmpty()) {
            // A view the bands do not run over: its first row (a recap, a total).
            const TableLignes& t = m_donnees.vue(vue);
            const int i = t.index(haut);
            if (i >= 0) {
                return t.lignes.isEmpty() ? QVariant() : t.lignes.front().value(i);
            }
        }
        return std::nullopt;
    }

    // nom is compared in upper case and must come that way. An empty optional tells the caller
    // that the function is not one of these.
    std::optional<QVariant> fonction(const QString& nom, const QString& element, const QVariantList& arguments) override
    {
        if (nom == u"PAGE") {
            return m_numeroPage;
        }
        if (nom == u"TITRE") {
            return m_env.titre;
        }
        if (nom == u"LIGNE") {
            return m_numeroLigne;
        }
        if (nom == u"PARAMETRE") {
            if (arguments.size() != 1) {
                throw ErreurExpression(QStringLiteral("Parametre : nombre d'arguments incorrect"));
            }
            // Found by upper-case name, as the keys of parametres must be; an unknown parameter
            // gives a null value, not an error.
            return m_env.parametres.value(EnTexte(arguments[0]).toUpper());
        }
        if (nom == u"APPLICATIONFILENAME") {
            return m_env.programme;
        }
        if (nom == u"TEXTWIDTH" || nom == u"TEXTHEIGHT" || nom == u"TEXTHEIGHT2") {
            return mesure(nom, element, arguments);
        }
        return std::nullopt;
    }

private:
    Cadre cadrePrincipal() const { return {&m_champs, m_ligne.isEmpty() ? nullptr : &m_ligne, {}}; }

    // Gathers the fonts of named elements, sub-reports included, for mesure(). An element without
    // a name cannot be measured against.
    void indexeElements(const std::vector<Bande>& bandes)
    {
        for (const Bande& b : bandes) {
            for (const Element& e : b.elements) {
                if (!e.nom.isEmpty()) {
                    m_polices.insert(e.nom.toUpper(), e.police);
                }
                indexeElements(e.bandes);
            }
        }
    }

    // Answers in whole screen pixels, rounded up. The text is the second argument; the first is
    // not read here.
    QVariant mesure(const QString& nom, const QString& element, const QVariantList& a)
    {
        const qsizetype attendus = nom == u"TEXTHEIGHT2" ? 3 : 2;
        if (a.size() != attendus) {
            throw ErreurExpression(QStringLiteral("%1 : nombre d'arguments incorrect").arg(nom));
        }
        const auto p = m_polices.constFind(element.toUpper());
        if (p == m_polices.cend()) {
            throw ErreurExpression(QStringLiteral("%1 : élément inconnu « %2 »").arg(nom, element));
        }
        const QString texte = EnTexte(a[1]);
        if (nom == u"TEXTWIDTH") {
            // A text 20 mm wide makes 75.6 pixels, rounded up to 76, plus 2: 78.
            return texte.isEmpty() ? 0 : static_cast<int>(std::ceil(Mesureur::largeur(*p, texte) * kPixelsEcran)) + 2;
        }
        if (nom == u"TEXTHEIGHT") {
            const double ligne = QFontMetricsF(Mesureur::police(*p)).boundingRect(QStringLiteral("|")).height() /
                                 Mesureur::kPixelsParMm * kPixelsEcran;
            // The height of one line times the number of lines, without wrapping; an empty text
            // still counts as one line, unlike in TEXTHEIGHT2.
            return static_cast<int>(std::ceil(ligne)) * static_cast<int>(texte.split(u'\n').size());
        }
        if (texte.isEmpty()) {
            return 0;
        }
        // The width comes in screen pixels and the measure wants millimetres.
        const double largeur = a[2].toDouble() / kPixelsEcran;
        return static_cast<int>(std::ceil(Mesureur::hauteurRetour(*p, texte, largeur) * kPixelsEcran)) + 1;
    }

    // Each aggregate is fed by the rows of its scope: the report's rows for
    // the report's bands, a group's for its header and footer, a sub-report's
    // own rows for its bands.
    void lieAgregats()
    {
        collecte(m_modele.bandes, m_agregatsRapport);
        // One list per group, even an empty one, so that a group and its aggregates share the same
        // index.
        m_agregatsGroupes.resize(m_modele.groupes.size());
        for (std::size_t i = 0; i < m_modele.groupes.size(); ++i) {
            collecte(m_modele.groupes[i].bandes, m_agregatsGroupes[i]);
        }
    }

    // Looks for aggregates wherever a band can hold an expression: visibility, computed background
    // and pieces of text. A sub-report's go to a list of their own, found again by the element's
    // address, so the model's bands must not be moved or copied once the layout has begun.
    void collecte(std::vector<Bande>& bandes, std::vector<AppelAgregat*>& cible)
    {
        for (Bande& b : bandes) {
            if (b.visible) {
                ajoute(*b.visible, cible);
            }
            for (Element& e : b.elements) {
                if (e.visible) {
                    ajoute(*e.visible, cible);
                }
                if (e.fondCalcule) {
                    ajoute(*e.fondCalcule, cible);
                }
                for (Morceau& m : e.morceaux) {
                    if (m.expression) {
                        ajoute(*m.expression, cible);
                    }
                }
                if (e.genre == GenreElement::SousRapport) {
                    collecte(e.bandes, m_agregatsSous[&e]);
                }
            }
        }
    }
    static void ajoute(Expression& x, std::vector<AppelAgregat*>& cible)
    {
        for (AppelAgregat* a : x.agregats()) {
            cible.push_back(a);
        }
    }
    // The arguments are evaluated on the current frames, so m_cadres must already point to the row
    // being counted.
    void accumule(const std::vector<AppelAgregat*>& agregats)
    {
        for (AppelAgregat* a : agregats) {
            a->accumulateur->ajoute(Expression::evalueArgument(*a, *this));
        }
    }
    static void remet(const std::vector<AppelAgregat*>& agregats)
    {
        for (AppelAgregat* a : agregats) {
            a->accumulateur->remet();
        }
    }

    const Bande* bandeGroupe(std::size_t niveau, GenreBande genre) const
    {
        for (const Bande& b : m_modele.groupes[niveau].bandes) {
            if (b.genre == genre) {
                return &b;
            }
        }
        return nullptr;
    }

    // Makes the bands that come next into the waiting list; false when the
    // report is over.
    bool produit()
    {
        // Each call moves the report one step: the title, one row with the group bands around it,
        // or the closing bands.
        switch (m_phase) {
            case Phase::Debut:
                m_phase = Phase::Lignes;
                // One row is always read ahead: the title can show the first one, and
                // ligneSuivante() can compare a new row's groups before leaving the old row.
                m_aLigne = m_donnees.lignePrincipale(m_suivante);
                if (const Bande* t = m_modele.bande(GenreBande::Titre)) {
                    // Copied, not moved: ligneSuivante() still has to handle this row as the
                    // first.
                    m_ligne = m_aLigne ? m_suivante : QVariantList();
                    m_cadres = {cadrePrincipal()};
                    const std::size_t avant = m_attente.size();
                    pousse(*t);
                    m_titre = m_attente.size() > avant;
                }
                return true;
            case Phase::Lignes:
                if (!m_aLigne) {
                    m_phase = Phase::Fin;
                    return true;
                }
                ligneSuivante();
                return true;
            case Phase::Fin:
                m_phase = Phase::Termine;
                m_cadres = {cadrePrincipal()};
                // Without rows no group was opened and no footer is due, but the summary is still
                // made. Footers close from the innermost group outwards, with m_ligne still on the
                // last row.
                if (m_numeroLigne > 0) {
                    for (std::size_t n = m_modele.groupes.size(); n-- > 0;) {
                        if (const Bande* pied = bandeGroupe(n, GenreBande::PiedGroupe)) {
                            pousse(*pied);
                        }
                    }
                }
                if (const Bande* r = m_modele.bande(GenreBande::Resume)) {
                    pousse(*r);
                }
                return true;
            case Phase::Termine:
                return false;
        }
        return false;
    }

    // Moves from the old row to the one read ahead. The order matters: the new keys are compared,
    // the closing footers are made with the old row and its totals, the row changes, the opened
    // groups' totals restart, the row is counted, and only then is its detail made, so that a
    // running total includes it.
    void ligneSuivante()
    {
        // Taken before the row is counted. Bands up to and including the detail carry this copy,
        // for the page footer of a page they do not fit on.
        m_etatAvant = m_agregatsRapport.empty() ? nullptr : etatRapport();
        // The new row's group keys, against the previous row's.
        std::vector<QString> cles;
        m_cadres = {Cadre{&m_champs, &m_suivante, {}}};
        for (const Groupe& g : m_modele.groupes) {
            const QVariant v = g.cle->evalue(*this);
            // The prefix keeps a null key apart from an empty text, which would otherwise fall
            // into the same group.
            cles.push_back((v.isNull() ? QStringLiteral("\x01") : QString()) + EnTexte(v));
        }
        // The outermost group whose key changed; those inside it restart too. From keys (A, 1, X)
        // to (A, 2, X) change is 1: footers 2 and 1 are made, then headers 1 and 2. The first row
        // opens them all, and without a change the value is the number of groups, so both loops do
        // nothing.
        std::size_t change = m_modele.groupes.size();
        if (m_numeroLigne == 0) {
            change = 0;
        } else {
            for (std::size_t n = 0; n < cles.size(); ++n) {
                if (cles[n] != m_cles[n]) {
                    change = n;
                    break;
                }
            }
        }
        if (m_numeroLigne > 0) {
            m_cadres = {cadrePrincipal()};
            for (std::size_t n = m_modele.groupes.size(); n-- > change;) {
                if (const Bande* pied = bandeGroupe(n, GenreBande::PiedGroupe)) {
                    pousse(*pied);
                }
            }
        }
        m_ligne = std::move(m_suivante);
        m_cles = std::move(cles);
        ++m_numeroLigne;
        // Rebuilt because the frame set for the keys pointed to m_suivante, whose content has just
        // been moved.
        m_cadres = {cadrePrincipal()};
        for (std::size_t n = change; n < m_modele.groupes.size(); ++n) {
            remet(m_agregatsGroupes[n]);
            // Only the outermost changed group can ask for the page break, and not on the first
            // row, which already starts on a page of its own.
            const bool saut = m_modele.groupes[n].nouvellePage && m_numeroLigne > 1 && n == change;
            if (const Bande* entete = bandeGroupe(n, GenreBande::EnteteGroupe)) {
                const std::size_t avant = m_attente.size();
                pousse(*entete, saut);
                if (m_attente.size() > avant) {
                    m_attente[avant].avecSuivante = true;
                }
            } else if (saut) {
                // Without a header the break is kept for the next band shown.
                m_sautEnAttente = true;
            }
        }
        accumule(m_agregatsRapport);
        for (const auto& a : m_agregatsGroupes) {
            accumule(a);
        }
        if (const Bande* detail = m_modele.bande(GenreBande::Detail)) {
            pousse(*detail);
        }
        m_etatAvant = nullptr;
        m_suivante = QVariantList();
        m_aLigne = m_donnees.lignePrincipale(m_suivante);
    }

    // A band for the current rows, then the sub-reports it holds.
    void pousse(const Bande& bande, bool nouvellePage = false)
    {
        auto b = fait(bande);
        if (!b) {
            // A hidden header still starts its group on a new page.
            m_sautEnAttente = m_sautEnAttente || nouvellePage;
            return;
        }
        // The first band shown takes the pending break, which is then dropped so that the
        // following ones do not break again.
        b->nouvellePage = nouvellePage || m_sautEnAttente;
        b->avant = m_etatAvant;
        m_sautEnAttente = false;
        if (m_attente.size() >= kBandesEnAttenteMax) {
            throw ErreurRapport(QStringLiteral("Trop de lignes de sous-rapports pour une ligne du rapport"));
        }
        m_attente.push_back(std::move(*b));
        if (bande.genre == GenreBande::Detail && m_profondeurSous == 0) {
            m_etatAvant = nullptr;  // the detail's sub-reports come after its row was counted
        }
        // The sub-reports' bands are queued right behind the band that holds them, and so print
        // below it. They come back through pousse(), which is how sub-reports nest.
        for (const Element& e : bande.elements) {
            if (e.genre == GenreElement::SousRapport && estVisible(e.visible)) {
                if (m_profondeurSous >= kSousRapportsMax) {
                    throw ErreurRapport(QStringLiteral("Sous-rapports trop imbriqués"));
                }
                ++m_profondeurSous;
                sousRapport(e);
                --m_profondeurSous;
            }
        }
    }

    // Runs over the view's rows whose link equals the current row's, or over all of them when
    // there is no link. Without a matching row it adds nothing, not even its header or footer.
    void sousRapport(const Element& e)
    {
        const TableLignes& t = m_donnees.vue(e.donnees);
        QVariant lien;
        int colonneLien = -1;
        if (!e.lienMaitre.isEmpty()) {
            const auto v = champ({}, e.lienMaitre);
            if (!v) {
                throw ErreurRapport(QStringLiteral("Champ de lien inconnu : %1").arg(e.lienMaitre));
            }
            lien = *v;
            // Without a detail field the master's name serves on both sides.
            colonneLien = t.index(e.lienDetail.isEmpty() ? e.lienMaitre : e.lienDetail);
            if (colonneLien < 0) {
                throw ErreurRapport(QStringLiteral("Champ de lien inconnu dans %1 : %2").arg(e.donnees, e.lienDetail));
            }
        }
        const auto& agregats = m_agregatsSous[&e];
        // The totals belong to one run of the sub-report, so they restart for each row that shows
        // it.
        remet(agregats);
        const auto bandeDe = [&e](GenreBande g) -> const Bande* {
            for (const Bande& b : e.bandes) {
                if (b.genre == g) {
                    return &b;
                }
            }
            return nullptr;
        };
        // Restored at the end, so the caller's bands find their own row again.
        const std::vector<Cadre> exterieur = m_cadres;
        Cadre cadre{&t.champs, nullptr, e.donnees};
        // The header and footer see the first and last row of the sub-report.
        const auto premiere = [&]() -> const QVariantList* {
            for (const QVariantList& l : t.lignes) {
                // Values are compared as text, so a number 12 in one query matches a text "12" in
                // the other.
                if (colonneLien < 0 || EnTexte(l.value(colonneLien)) == EnTexte(lien)) {
                    return &l;
                }
            }
            return nullptr;
        }();
        if (premiere == nullptr) {
            m_cadres = exterieur;
            return;
        }
        cadre.ligne = premiere;
        m_cadres.push_back(cadre);
        const double decalage = e.cadre.left();
        const auto pousseDecale = [&](const Bande& b) {
            // Shifts whatever was queued since, nested sub-reports included, so offsets add up: an
            // inner one at 5 mm inside an outer one at 10 mm is drawn 15 mm to the right.
            const std::size_t avant = m_attente.size();
            pousse(b);
            for (std::size_t i = avant; i < m_attente.size(); ++i) {
                for (Trace& tr : m_attente[i].traces) {
                    tr.cadre.translate(decalage, 0);
                }
            }
        };
        if (const Bande* h = bandeDe(GenreBande::EnteteGroupe)) {
            const std::size_t avant = m_attente.size();
            pousseDecale(*h);
            if (m_attente.size() > avant) {
                m_attente[avant].avecSuivante = true;  // a sub-report's header goes with its first row
            }
        }
        const QVariantList* derniere = premiere;
        for (const QVariantList& l : t.lignes) {
            if (colonneLien >= 0 && EnTexte(l.value(colonneLien)) != EnTexte(lien)) {
                continue;
            }
            // A nested sub-report restores m_cadres before it returns, so back() is still this
            // sub-report's frame on each turn.
            m_cadres.back().ligne = &l;
            derniere = &l;
            accumule(agregats);
            if (const Bande* d = bandeDe(GenreBande::Detail)) {
                pousseDecale(*d);
            }
        }
        m_cadres.back().ligne = derniere;
        if (const Bande* f = bandeDe(GenreBande::PiedGroupe)) {
            pousseDecale(*f);
        }
        m_cadres = exterieur;
    }

    bool estVisible(const std::shared_ptr<Expression>& visible) { return !visible || EstVrai(visible->evalue(*this)); }

    // Evaluates a band on the current frames; an empty optional means it is hidden. Sub-reports
    // are left to pousse(), so the page header and footer, which call this directly, show none.
    std::optional<BandeFaite> fait(const Bande& bande)
    {
        if (!estVisible(bande.visible)) {
            return std::nullopt;
        }
        BandeFaite b;
        b.hauteur = bande.hauteur;
        for (const Element& e : bande.elements) {
            if (e.genre == GenreElement::SousRapport || !estVisible(e.visible)) {
                continue;
            }
            Trace t;
            t.genre = e.genre;
            t.cadre = e.cadre;
            t.police = e.police;
            t.alignement = e.alignement;
            t.retour = e.retour;
            t.couleur = e.couleur;
            t.fond = e.fondCalcule ? couleurDe(e.fondCalcule->evalue(*this)) : e.fond;
            t.epaisseur = e.epaisseur;
            t.bordure = e.bordure;
            if (e.genre == GenreElement::Texte) {
                for (const Morceau& m : e.morceaux) {
                    t.texte += m.expression ? EnTexte(m.expression->evalue(*this)) : m.litteral;
                }
                if (e.retour) {
                    // 0.8 mm is the 0.4 mm that DessinePage leaves on each side of a text; both
                    // must change together, or a text would wrap differently from its measure.
                    const double h = Mesureur::hauteurRetour(e.police, t.texte, e.cadre.width() - 0.8);
                    if (h <= e.cadre.height()) {
                        // One line stands where the band's other texts stand.
                        t.alignement = (t.alignement & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
                    } else if (bande.extensible) {
                        // The frame grows downwards and the band with it: a frame starting at 1
                        // whose text needs 12 ends at 13, so a band 6 high becomes 13. The other
                        // elements keep their places.
                        t.cadre.setHeight(h);
                        b.hauteur = std::max(b.hauteur, t.cadre.bottom());
                    }
                }
            } else if (e.genre == GenreElement::Image) {
                t.image = image(e);
            }
            b.traces.push_back(std::move(t));
        }
        return b;
    }

    // Each element's picture is decoded once and shared by its traces. Unreadable data leaves a
    // null image, which is kept as well and which DessinePage passes over.
    std::shared_ptr<const QImage> image(const Element& e)
    {
        auto& i = m_images[&e];
        if (!i) {
            auto img = std::make_shared<QImage>();
            img->loadFromData(e.image);
            i = img;
        }
        return i;
    }

    // Turns band positions into page positions and moves m_y down. It does not check the room
    // left; that is for the caller.
    void place(PageRapport& page, const BandeFaite& b)
    {
        for (const Trace& t : b.traces) {
            Trace p = t;
            p.cadre.translate(m_modele.marges.left(), m_y);
            page.traces.push_back(std::move(p));
        }
        m_y += b.hauteur;
    }

    // Closes a page with its footer, placed at m_bas however short the page is.
    void termine(PageRapport& page, const EtatAgregats* avant = nullptr)
    {
        if (const Bande* pied = m_modele.bande(GenreBande::PiedPage)) {
            m_cadres = {cadrePrincipal()};
            // The totals of the rows on this page and before, not of the one it pushes over.
            EtatAgregats maintenant;
            // The earlier totals are lent to the footer and the current ones put back after it,
            // since the rows already counted must stay counted for the pages to come.
            if (avant != nullptr) {
                for (const auto& [a, etat] : *avant) {
                    maintenant.emplace_back(a, *a);
                    *a = etat;
                }
            }
            const auto b = fait(*pied);
            for (const auto& [a, etat] : maintenant) {
                *a = etat;
            }
            if (b) {
                m_y = m_bas;
                place(page, *b);
            }
        }
    }

    // Pairs each accumulator with a copy of its value, so that termine() can put that value back.
    // The bands of one row share the same snapshot.
    std::shared_ptr<const EtatAgregats> etatRapport() const
    {
        auto e = std::make_shared<EtatAgregats>();
        for (AppelAgregat* a : m_agregatsRapport) {
            e->emplace_back(a->accumulateur.get(), *a->accumulateur);
        }
        return e;
    }

    enum class Phase { Debut, Lignes, Fin, Termine };

    ModeleRapport& m_modele;
    DonneesRapport& m_donnees;
    Environnement m_env;
    QStringList m_champs;
    QVariantList m_ligne;     // the row the bands are made for
    QVariantList m_suivante;  // the row read ahead
    // Whether m_suivante holds a row; false once the data are used up.
    bool m_aLigne = false;
    // The previous row's keys as text, one per group.
    std::vector<QString> m_cles;
    // Outermost first: the last frame is the one searched first.
    std::vector<Cadre> m_cadres;
    // Bands made but not yet placed; it carries over from one page to the next.
    std::deque<BandeFaite> m_attente;
    std::vector<AppelAgregat*> m_agregatsRapport;
    std::vector<std::vector<AppelAgregat*>> m_agregatsGroupes;
    std::map<const Element*, std::vector<AppelAgregat*>> m_agregatsSous;
    std::map<const Element*, std::shared_ptr<const QImage>> m_images;
    QHash<QString, Police> m_polices;
    Phase m_phase = Phase::Debut;
    qint64 m_numeroLigne = 0;
    int m_numeroPage = 0;
    // The body's limits and the next free position, in millimetres from the top of the page.
    double m_haut = 0;
    double m_bas = 0;
    double m_y = 0;
    bool m_fini = false;
    // A page break asked for where no band was shown to carry it.
    bool m_sautEnAttente = false;
    bool m_titre = false;
    int m_profondeurSous = 0;
    std::shared_ptr<const EtatAgregats> m_etatAvant;
};

// Keeps both references for its whole life. Throws when the margins and footer leave too little
// height, before any page is asked for.
MiseEnPage::MiseEnPage(ModeleRapport& modele, DonneesRapport& donnees, Environnement environnement)
    : m_etat(std::make_unique<Etat>(modele, donnees, std::move(environnement)))
{
}
MiseEnPage::~MiseEnPage() = default;
bool MiseEnPage::pageSuivante(PageRapport& page) { return m_etat->pageSuivante(page); }
bool MiseEnPage::terminee() const { return m_etat->fini(); }
int MiseEnPage::pagesFaites() const { return m_etat->pages(); }
QSizeF MiseEnPage::taillePage() const { return m_etat->taille(); }

// --- Painting -------------------------------------------------------------------

void DessinePage(QPainter& p, const PageRapport& page, const QSizeF& taillePageMm, const QRectF& cible)
{
    // The painter's font, pen and scale are changed below; restore() gives them back to the
    // caller.
    p.save();
    p.translate(cible.topLeft());
    // The width alone sets the scale, so proportions are kept: a 210 mm page on a target 420 wide
    // gives 2 units per millimetre. The white background is filled before scaling, in the target's
    // own units.
    const double echelle = cible.width() / taillePageMm.width();
    p.fillRect(QRectF(0, 0, cible.width(), cible.height()), Qt::white);
    // Everything is drawn in the layout's own units, then scaled: a text
    // breaks where its measure said it would.
    p.scale(echelle / Mesureur::kPixelsParMm, echelle / Mesureur::kPixelsParMm);
    const double k = Mesureur::kPixelsParMm;
    for (const Trace& t : page.traces) {
        const QRectF r(t.cadre.left() * k, t.cadre.top() * k, t.cadre.width() * k, t.cadre.height() * k);
        switch (t.genre) {
            case GenreElement::Texte: {
                if (t.fond.isValid()) {
                    p.fillRect(r, t.fond);
                }
                if (t.bordure) {
                    p.setPen(QPen(t.couleur, t.epaisseur * k));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(r);
                }
                if (t.texte.isEmpty()) {
                    break;
                }
                const QFont& police = Mesureur::police(t.police);
                // Font and pen are set only when they differ from the last text's, as neighbouring
                // texts often share them. The width is compared too, because a frame may have left
                // a thicker pen.
                if (!(police == p.font())) {
                    p.setFont(police);
                }
                if (p.pen().color() != t.couleur || p.pen().style() != Qt::SolidLine || p.pen().widthF() != 1.0) {
                    p.setPen(t.couleur);
                }
                const QRectF zone = r.adjusted(0.4 * k, 0, -0.4 * k, 0);
                if (!t.texte.contains(u'\n')) {
                    // One line that fits: placed by its measure, without the
                    // line breaking a framed text goes through (most of a long
                    // report's texts).
                    const QFontMetricsF& m = Mesureur::metriques(t.police);
                    const double largeur = Mesureur::largeurLigne(t.police, t.texte);
                    // A line too wide goes on to drawText() below, which wraps it or cuts it.
                    if (largeur <= zone.width()) {
                        double x = zone.left();
                        if (t.alignement & Qt::AlignRight) {
                            x = zone.right() - largeur;
                        } else if (t.alignement & Qt::AlignHCenter) {
                            x = zone.left() + (zone.width() - largeur) / 2;
                        }
                        // y is the baseline, hence the ascent. In a zone 20 high starting at 0, a
                        // font of height 12 and ascent 9 is centred at 4 + 9 = 13.
                        const double y = (t.alignement & Qt::AlignTop)
                                             ? zone.top() + m.ascent()
                                             : zone.top() + (zone.height() - m.height()) / 2 + m.ascent();
                        if (!Mesureur::dessineLigne(p, t.police, QPointF(x, y), t.texte)) {
                            p.drawText(QPointF(x, y), t.texte);
                        }
                        break;
                    }
                }
                const int drapeaux = static_cast<int>(t.alignement) | (t.retour ? Qt::TextWordWrap : 0);
                // A text wider than its frame is cut at the frame, never drawn over its neighbour.
                p.drawText(zone, t.retour ? drapeaux : drapeaux | Qt::TextSingleLine, t.texte);
                break;
            }
            case GenreElement::Ligne:
                // A line has a least thickness of 0.05 mm and runs from the frame's top left to
                // its bottom right, so a frame without height gives a horizontal line.
                p.setPen(QPen(t.couleur, std::max(0.05, t.epaisseur) * k));
                p.drawLine(r.topLeft(), r.bottomRight());
                break;
            case GenreElement::Rectangle:
                p.setPen(t.bordure ? QPen(t.couleur, t.epaisseur * k) : QPen(Qt::NoPen));
                p.setBrush(t.fond.isValid() ? QBrush(t.fond) : QBrush(Qt::NoBrush));
                p.drawRect(r);
                break;
            case GenreElement::Image:
                if (t.image && !t.image->isNull()) {
                    p.drawImage(r, *t.image);
                }
                break;
            // Nothing to draw: a sub-report reaches the page as the traces of its own bands.
            case GenreElement::SousRapport:
                break;
        }
    }
    p.restore();
}

}  // namespace velt::rapports
