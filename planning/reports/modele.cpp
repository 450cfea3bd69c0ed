/*
 * Turns the XML text of a report template into a ModeleRapport, or throws ErreurModele with a line
 * number. LitModele hands the text to a Lecteur, whose methods share one forward-only
 * QXmlStreamReader: lit reads the root, contenu its children, bande and element the drawn parts,
 * calling each other again for sub-reports. Attributes can be read only while the reader stands on
 * a start tag, so they are taken before any text or child; contenu, bande and element must each
 * leave the reader on their closing tag. DecoupeTexte splits element text into literals and
 * expressions.
 */
#include "modele.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace velt::rapports {

namespace {

// The number goes in before the message, so a %1 quoted from the template is not taken for a
// placeholder. The line is where the reader stands now: after readElementText, that of the closing
// tag.
[[noreturn]] void faute(const QXmlStreamReader& xml, const QString& message)
{
    throw ErreurModele(QStringLiteral("Ligne %1 : %2").arg(xml.lineNumber()).arg(message));
}

// Blank text gives a null pointer, which callers treat as absent: no condition for `visible`, a
// fault for a group's key.
std::shared_ptr<Expression> expression(const QXmlStreamReader& xml, const QString& texte)
{
    if (texte.trimmed().isEmpty()) {
        return nullptr;
    }
    try {
        return std::make_shared<Expression>(texte);
    } catch (const ErreurExpression& e) {
        faute(xml, QStringLiteral("%1 dans « %2 »").arg(e.message(), texte));
    }
}

// Takes a comma or a point as decimal mark: "12,5" and "12.5" both give 12.5, while "1,234.5"
// turns into "1.234.5" and is refused. Only a missing or empty attribute yields the default.
double nombre(const QXmlStreamReader& xml, const char* nom, double defaut)
{
    const QStringView v = xml.attributes().value(QLatin1String(nom));
    if (v.isEmpty()) {
        return defaut;
    }
    bool ok = false;
    const double d = v.toString().replace(u',', u'.').toDouble(&ok);
    if (!ok || d < -10000 || d > 10000) {
        faute(xml, QStringLiteral("« %1 » n'est pas une mesure pour %2").arg(v.toString(), QLatin1String(nom)));
    }
    return d;
}

// A missing attribute or a word outside these three reads as false, without a fault.
bool booleen(const QXmlStreamReader& xml, const char* nom)
{
    const QString v = xml.attributes().value(QLatin1String(nom)).toString();
    return v == u"1" || v.compare(u"oui", Qt::CaseInsensitive) == 0 || v.compare(u"vrai", Qt::CaseInsensitive) == 0;
}

QString attribut(const QXmlStreamReader& xml, const char* nom)
{
    return xml.attributes().value(QLatin1String(nom)).toString();
}

// The default comes back unchecked, which lets fond pass an invalid QColor to mean no background.
QColor couleur(const QXmlStreamReader& xml, const char* nom, const QColor& defaut)
{
    const QString v = attribut(xml, nom);
    if (v.isEmpty()) {
        return defaut;
    }
    const QColor c = QColor::fromString(v);
    if (!c.isValid()) {
        faute(xml, QStringLiteral("« %1 » n'est pas une couleur").arg(v));
    }
    return c;
}

// `groupe` is true inside a group or a sub-report, where the detail is the only kind of the table
// let through: "titre" there is a fault.
GenreBande genreBande(const QXmlStreamReader& xml, bool groupe)
{
    const QString g = attribut(xml, "genre").toLower();
    if (g.isEmpty()) {
        return GenreBande::Detail;
    }
    static const QHash<QString, GenreBande> simples = {
        {QStringLiteral("titre"), GenreBande::Titre},       {QStringLiteral("entetepage"), GenreBande::EntetePage},
        {QStringLiteral("detail"), GenreBande::Detail},     {QStringLiteral("resume"), GenreBande::Resume},
        {QStringLiteral("piedpage"), GenreBande::PiedPage},
    };
    if (g == u"entete") {
        return GenreBande::EnteteGroupe;
    }
    if (g == u"pied") {
        return GenreBande::PiedGroupe;
    }
    const auto s = simples.constFind(g);
    if (s == simples.cend() || (groupe && *s != GenreBande::Detail)) {
        faute(xml, QStringLiteral("genre de bande inconnu ici : « %1 »").arg(g));
    }
    return *s;
}

class Lecteur {
public:
    explicit Lecteur(const QString& texte) : m_xml(texte) {}

    ModeleRapport lit()
    {
        ModeleRapport m;
        if (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"rapport") {
                faute(m_xml, QStringLiteral("<rapport> attendu"));
            }
            entete(m);
            while (m_xml.readNextStartElement()) {
                contenu(m);
            }
        }
        if (!m_xml.hasError() && m_xml.tokenType() != QXmlStreamReader::EndElement) {
            faute(m_xml, QStringLiteral("<rapport> attendu"));
        }
        // readNextStartElement returns false on malformed XML as well as on a closing tag, so the
        // end of the loop does not prove success. A reader error raised deep in a child also
        // surfaces here.
        if (m_xml.hasError()) {
            faute(m_xml, m_xml.errorString());
        }
        return m;
    }

private:
    // Runs while the reader is still on <rapport>. An absent attribute leaves the ModeleRapport
    // default.
    void entete(ModeleRapport& m)
    {
        m.nom = attribut(m_xml, "nom");
        const QString page = attribut(m_xml, "page").toUpper();
        static const QHash<QString, QPageSize::PageSizeId> tailles = {
            {QStringLiteral("A4"), QPageSize::A4},
            {QStringLiteral("A3"), QPageSize::A3},
            {QStringLiteral("A5"), QPageSize::A5},
            {QStringLiteral("LETTER"), QPageSize::Letter},
        };
        if (!page.isEmpty()) {
            if (!tailles.contains(page)) {
                faute(m_xml, QStringLiteral("format de page inconnu : « %1 »").arg(page));
            }
            m.taille = tailles.value(page);
        }
        if (attribut(m_xml, "orientation").compare(u"paysage", Qt::CaseInsensitive) == 0) {
            m.orientation = QPageLayout::Landscape;
        }
        const QStringList marges = attribut(m_xml, "marges").split(u' ', Qt::SkipEmptyParts);
        if (marges.size() == 4) {
            // "10 15 10 20" gives left 10, top 15, right 10 and bottom 20, the order QMarginsF
            // takes.
            m.marges =
                QMarginsF(marges[0].toDouble(), marges[1].toDouble(), marges[2].toDouble(), marges[3].toDouble());
        } else if (!marges.isEmpty()) {
            faute(m_xml, QStringLiteral("les marges sont quatre mesures : gauche haut droite bas"));
        }
    }

    // A branch that accepts an element consumes it up to its closing tag. Stopping short would
    // make lit take a nested element for a child of <rapport>, or end its loop too early.
    void contenu(ModeleRapport& m)
    {
        const auto nom = m_xml.name();
        if (nom == u"donnees") {
            VueDonnees v;
            v.nom = attribut(m_xml, "nom");
            // A child element inside <donnees> makes this a reader error, which lit reports.
            v.sql = m_xml.readElementText().trimmed();
            if (v.nom.isEmpty()) {
                faute(m_xml, QStringLiteral("une vue de données sans nom"));
            }
            m.vues.push_back(std::move(v));
        } else if (nom == u"recherche") {
            ChampRecherche r;
            r.champ = attribut(m_xml, "champ");
            r.libelle = attribut(m_xml, "libelle");
            const QString op = attribut(m_xml, "operateur").toLower();
            static const QStringList ops = {QStringLiteral("="),   QStringLiteral("<>"), QStringLiteral("<"),
                                            QStringLiteral("<="),  QStringLiteral(">"),  QStringLiteral(">="),
                                            QStringLiteral("like")};
            // Without an operator the field keeps its default "="; "LIKE" passes because the text
            // was lowercased.
            if (!op.isEmpty()) {
                if (!ops.contains(op)) {
                    faute(m_xml, QStringLiteral("opérateur de recherche inconnu : « %1 »").arg(op));
                }
                r.operateur = op;
            }
            // The field is written into the SQL: only a column's name may be one.
            static const QRegularExpression nomColonne(
                QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?$"));
            // One qualifier at most: "OF.DHD_OF" matches, "a.b.c" does not, nor does the empty
            // text of a missing attribute.
            if (!nomColonne.match(r.champ).hasMatch()) {
                faute(m_xml, QStringLiteral("champ de recherche invalide : « %1 »").arg(r.champ));
            }
            if (r.libelle.isEmpty()) {
                r.libelle = r.champ;
            }
            m.recherches.push_back(r);
            m_xml.skipCurrentElement();
        } else if (nom == u"bande") {
            m.bandes.push_back(bande(false));
        } else if (nom == u"groupe") {
            Groupe g;
            g.cle = expression(m_xml, attribut(m_xml, "cle"));
            if (!g.cle) {
                faute(m_xml, QStringLiteral("un groupe sans clé"));
            }
            g.nouvellePage = booleen(m_xml, "nouvellepage");
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != u"bande") {
                    faute(m_xml, QStringLiteral("<bande> attendu dans un groupe"));
                }
                g.bandes.push_back(bande(true));
            }
            m.groupes.push_back(std::move(g));
        } else {
            faute(m_xml, QStringLiteral("élément inconnu : <%1>").arg(nom.toString()));
        }
    }

    // `groupe` only restricts the kinds allowed. element calls back here for a sub-report's bands,
    // so bands nest as deep as the XML does.
    Bande bande(bool groupe)
    {
        Bande b;
        b.genre = genreBande(m_xml, groupe);
        b.hauteur = nombre(m_xml, "hauteur", 5);
        b.extensible = booleen(m_xml, "extensible");
        b.visible = expression(m_xml, attribut(m_xml, "visible"));
        while (m_xml.readNextStartElement()) {
            b.elements.push_back(element());
        }
        for (Element& e : b.elements) {
            // A text without a height takes the band's, below where it starts.
            if (e.genre == GenreElement::Texte && e.cadre.height() <= 0) {
                // In a band of 5 mm, a text at y = 2 gets 3 mm, and one at y = 7 gets 0 rather
                // than a negative height. Lines are left out, since a horizontal one has no
                // height.
                e.cadre.setHeight(std::max(0.0, b.hauteur - e.cadre.top()));
            }
        }
        return b;
    }

    // Text in braces, as in "{Si(REBUT > 10, '#ff0000', '#ffffff')}", is kept as an expression;
    // other text is a fixed colour. Empty braces give a null expression and leave `fond` invalid,
    // so no background.
    void fond(Element& e)
    {
        const QString v = attribut(m_xml, "fond").trimmed();
        if (v.startsWith(u'{') && v.endsWith(u'}')) {
            e.fondCalcule = expression(m_xml, v.mid(1, v.size() - 2));
        } else {
            e.fond = couleur(m_xml, "fond", QColor());
        }
    }

    void position(Element& e)
    {
        e.cadre = QRectF(nombre(m_xml, "x", 0), nombre(m_xml, "y", 0), nombre(m_xml, "largeur", 0),
                         nombre(m_xml, "hauteur", 0));
    }

    // `retour` is read before the alignment because it decides the vertical part: wrapped text
    // starts at the top of its frame, other text is centred.
    void texte(Element& e)
    {
        e.police.famille = attribut(m_xml, "police").isEmpty() ? e.police.famille : attribut(m_xml, "police");
        e.police.taille = nombre(m_xml, "taille", e.police.taille);
        e.police.gras = booleen(m_xml, "gras");
        e.police.italique = booleen(m_xml, "italique");
        e.retour = booleen(m_xml, "retour");
        const QString a = attribut(m_xml, "alignement").toLower();
        const Qt::Alignment vertical = e.retour ? Qt::AlignTop : Qt::AlignVCenter;
        e.alignement =
            (a == u"centre" ? Qt::AlignHCenter : (a == u"droite" ? Qt::AlignRight : Qt::AlignLeft)) | vertical;
        e.bordure = booleen(m_xml, "bordure");
        fond(e);
        e.couleur = couleur(m_xml, "couleur", Qt::black);
    }

    Element element()
    {
        Element e;
        e.nom = attribut(m_xml, "nom");
        e.visible = expression(m_xml, attribut(m_xml, "visible"));
        const auto nom = m_xml.name();
        if (nom == u"texte" || nom == u"champ") {
            position(e);
            texte(e);
            // A <champ> naming QTE becomes the text "{QTE}", so fields and texts share
            // DecoupeTexte and its fault handling.
            const QString champ = attribut(m_xml, "champ");
            const QString contenu = m_xml.readElementText();
            const QString source = nom == u"champ" ? u'{' + champ + u'}' : contenu;
            try {
                e.morceaux = DecoupeTexte(source);
            } catch (const ErreurExpression& x) {
                faute(m_xml, QStringLiteral("%1 dans « %2 »").arg(x.message(), source));
            }
        } else if (nom == u"ligne") {
            e.genre = GenreElement::Ligne;
            // The rectangle is not normalised: a line from (10, 20) to (50, 5) has width 40 and
            // height -15, which keeps its direction.
            e.cadre = QRectF(QPointF(nombre(m_xml, "x1", 0), nombre(m_xml, "y1", 0)),
                             QPointF(nombre(m_xml, "x2", 0), nombre(m_xml, "y2", 0)));
            e.epaisseur = nombre(m_xml, "epaisseur", 0.2);
            e.couleur = couleur(m_xml, "couleur", Qt::black);
            m_xml.skipCurrentElement();
        } else if (nom == u"rectangle") {
            e.genre = GenreElement::Rectangle;
            position(e);
            e.epaisseur = nombre(m_xml, "epaisseur", 0.2);
            e.couleur = couleur(m_xml, "couleur", Qt::black);
            fond(e);
            // Unlike a text, a rectangle has a border by default: an absent attribute gives true,
            // "non" gives false.
            e.bordure = attribut(m_xml, "bordure").isEmpty() || booleen(m_xml, "bordure");
            m_xml.skipCurrentElement();
        } else if (nom == u"image") {
            e.genre = GenreElement::Image;
            position(e);
            // fromBase64 skips characters outside its alphabet by default, so base64 wrapped over
            // several lines still decodes.
            e.image = QByteArray::fromBase64(m_xml.readElementText().trimmed().toLatin1());
        } else if (nom == u"sousrapport") {
            e.genre = GenreElement::SousRapport;
            position(e);
            e.donnees = attribut(m_xml, "donnees");
            e.lienMaitre = attribut(m_xml, "maitre");
            e.lienDetail = attribut(m_xml, "detail");
            if (e.donnees.isEmpty()) {
                faute(m_xml, QStringLiteral("un sous-rapport sans données"));
            }
            while (m_xml.readNextStartElement()) {
                if (m_xml.name() != u"bande") {
                    faute(m_xml, QStringLiteral("<bande> attendu dans un sous-rapport"));
                }
                e.bandes.push_back(bande(true));
            }
        } else {
            faute(m_xml, QStringLiteral("élément inconnu : <%1>").arg(nom.toString()));
        }
        return e;
    }

    QXmlStreamReader m_xml;
};

}  // namespace

// Gathers plain characters in `litteral` until an expression or the end flushes them. "Lot {QTE}
// {{x}}" gives the literal "Lot ", the expression QTE and the literal " {x}"; an empty text gives
// no piece.
std::vector<Morceau> DecoupeTexte(const QString& texte)
{
    std::vector<Morceau> morceaux;
    QString litteral;
    qsizetype i = 0;
    while (i < texte.size()) {
        const QChar c = texte.at(i);
        // Doubled braces are tested before single ones, otherwise "}}" would raise the fault
        // below. So "{{QTE}}" is the literal "{QTE}", not an expression.
        if ((c == u'{' || c == u'}') && i + 1 < texte.size() && texte.at(i + 1) == c) {
            litteral += c;
            i += 2;
            continue;
        }
        if (c == u'}') {
            throw ErreurExpression(QStringLiteral("'}' sans '{'"));
        }
        if (c != u'{') {
            litteral += c;
            ++i;
            continue;
        }
        // The expression runs to the closing brace outside its quoted texts.
        qsizetype k = i + 1;
        bool guillemet = false;
        while (k < texte.size() && (guillemet || texte.at(k) != u'}')) {
            // A doubled quote inside a quoted text, as in 'l''OF', flips the flag twice and needs
            // no case of its own.
            if (texte.at(k) == u'\'') {
                guillemet = !guillemet;
            }
            ++k;
        }
        // Reached for a missing brace and also for an unclosed quote, which hides the braces after
        // it.
        if (k >= texte.size()) {
            throw ErreurExpression(QStringLiteral("'{' sans '}'"));
        }
        if (!litteral.isEmpty()) {
            morceaux.push_back({litteral, nullptr});
            litteral.clear();
        }
        morceaux.push_back({{}, std::make_shared<Expression>(texte.mid(i + 1, k - i - 1))});
        i = k + 1;
    }
    if (!litteral.isEmpty()) {
        morceaux.push_back({litteral, nullptr});
    }
    return morceaux;
}

ModeleRapport LitModele(const QString& texte) { return Lecteur(texte).lit(); }

// The first band of the kind wins. The pointer is into `bandes` and must not be kept once that
// vector changes; null means there is no such band.
const Bande* ModeleRapport::bande(GenreBande genre) const
{
    for (const Bande& b : bandes) {
        if (b.genre == genre) {
            return &b;
        }
    }
    return nullptr;
}

// The first match wins, and the result is writable, so a caller can change the view in place.
VueDonnees* ModeleRapport::vue(const QString& nom)
{
    for (VueDonnees& v : vues) {
        if (v.nom.compare(nom, Qt::CaseInsensitive) == 0) {
            return &v;
        }
    }
    return nullptr;
}

// QPageSize describes these formats upright, so landscape swaps the sides: A4 goes from 210 x 297
// to 297 x 210.
QSizeF ModeleRapport::taillePage() const
{
    const QSizeF s = QPageSize(taille).size(QPageSize::Millimeter);
    return orientation == QPageLayout::Landscape ? s.transposed() : s;
}

}  // namespace velt::rapports
