/*
 * Saves a window's place, size and state as integers in the settings and reads them back. The
 * window's objectName serves as the section and as the prefix of the place keys, so a window named
 * Fiche uses FicheX, FicheY, FicheW and FicheH; renaming it loses touch with what was stored.
 * Restoring collects the keys, lets CalculePosition work out the rectangle without touching a
 * widget, then resizes and moves the window. The state has its own key, and reading it only
 * returns the number: applying it is left to the caller.
 */
#include "positions.h"

#include "settings/parametres.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace velt {

namespace {

QString sectionFenetre(const QWidget& fenetre) { return fenetre.objectName(); }

int etatDe(const QWidget& fenetre)
{
    // Tested first because Qt can hold both flags at once: a window minimised while maximised
    // gives 1.
    if (fenetre.isMinimized()) {
        return 1;
    }
    return fenetre.isMaximized() ? 2 : 0;
}

}  // namespace

bool CalculePosition(const PositionStockee& stockee, bool avecTaille, const QSize& ecran, const QSize& actuelle,
                     const QSize& minimum, QRect& resultat)
{
    const int x = std::clamp(stockee.x, 0, ecran.width());
    const int y = std::clamp(stockee.y, 0, ecran.height());
    QSize taille = actuelle;
    if (avecTaille) {
        const int w = std::clamp(stockee.w, 0, ecran.width());
        const int h = std::clamp(stockee.h, 0, ecran.height());
        // Both sides must pass: 300 by 8 is dropped whole and the current size stays. With a
        // minimum of 400 by 100, 300 by 200 becomes 400 by 200.
        if (w > 10 && h > 10) {
            taille = QSize(std::max(w, minimum.width()), std::max(h, minimum.height()));
        }
    }
    // Centred, but never above the screen's top: a window taller than the
    // screen keeps its title bar where a hand can reach it.
    if (!stockee.xy) {
        // On a 1920 by 1080 screen, 800 by 600 lands at 560, 240; a height of 1200 would give -60,
        // raised to 0.
        resultat = QRect(QPoint(std::max(0, (ecran.width() - taille.width()) / 2),
                                std::max(0, (ecran.height() - taille.height()) / 2)),
                         taille);
        return false;
    }
    resultat = QRect(QPoint(x, y), taille);
    return true;
}

bool RestaurePositionFenetre(TParametres& parametres, QWidget& fenetre, bool avecTaille)
{
    if (!parametres.memoriserPositions()) {
        return false;
    }
    const QString nom = fenetre.objectName();
    // Without a section of its own the window is looked up in the unnamed one, where the name in
    // front of each key still keeps windows apart.
    const QString section = parametres.sectionExiste(sectionFenetre(fenetre)) ? sectionFenetre(fenetre) : QString();
    PositionStockee p;
    p.xy = parametres.existe(section, nom + u'X') && parametres.existe(section, nom + u'Y');
    // Read without writing a default back: a window that was never saved stays unsaved.
    const auto lit = [&](const QString& n) {
        return parametres.existe(section, n) ? parametres.LitEntier(section, n, 0) : 0;
    };
    p.x = lit(nom + u'X');
    p.y = lit(nom + u'Y');
    if (avecTaille) {
        p.w = lit(nom + u'W');
        p.h = lit(nom + u'H');
    }
    const QScreen* ecran = fenetre.screen();
    const QSize tailleEcran = ecran ? ecran->availableGeometry().size() : QSize(1920, 1080);
    QRect r;
    const bool trouve = CalculePosition(p, avecTaille, tailleEcran, fenetre.size(), fenetre.minimumSize(), r);
    fenetre.resize(r.size());
    fenetre.move(r.topLeft());
    return trouve;
}

void SauvePositionFenetre(TParametres& parametres, const QWidget& fenetre, bool avecTaille)
{
    const QString nom = fenetre.objectName();
    const QString section = sectionFenetre(fenetre);
    // For a maximised window this is the geometry it returns to, so the full-screen size is not
    // stored as its normal one.
    const QRect g = fenetre.normalGeometry().isValid() ? fenetre.normalGeometry() : fenetre.geometry();
    parametres.EcritEntier(section, nom + u'X', g.x());
    parametres.EcritEntier(section, nom + u'Y', g.y());
    if (avecTaille) {
        parametres.EcritEntier(section, nom + u'W', g.width());
        parametres.EcritEntier(section, nom + u'H', g.height());
    }
}

void SauveEtatFenetre(TParametres& parametres, const QWidget& fenetre)
{
    parametres.EcritEntier(sectionFenetre(fenetre), QStringLiteral("State"), etatDe(fenetre));
}

int LitEtatFenetre(TParametres& parametres, const QWidget& fenetre)
{
    const QString section = sectionFenetre(fenetre);
    // A window never saved answers with the state it has now, not with 0.
    if (!parametres.existe(section, QStringLiteral("State"))) {
        return etatDe(fenetre);
    }
    return parametres.LitEntier(section, QStringLiteral("State"), etatDe(fenetre));
}

}  // namespace velt
