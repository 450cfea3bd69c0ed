/*
 * Turns the figures of a line record into what the terminal displays: texts, a rate colour,
 * durations and rectangles. These are plain functions without shared state. TexteLigneMachine
 * fills a whole machine row by passing the record through the small formatters and the carton
 * counts, while the layout functions deal with pixels alone. Negative figures stand for unknown in
 * much of this code and come out as "?", and durations are in days, so that they can be taken
 * straight from differences of TDateTime.
 */
#include "formats.h"

#include "enregistrements.h"
#include "infoligne.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace velt::terminal {

namespace {

QString groupe(double valeur, int decimales)
{
    // "#,##0": thousands separated by a blank, whatever the machine's locale.
    QLocale l(QLocale::French);
    l.setNumberOptions(QLocale::DefaultNumberOptions);
    QString t = l.toString(valeur, 'f', decimales);
    // French grouping uses a narrow or an ordinary no-break space depending on the locale data, so
    // both are turned into a plain blank: 12345 gives "12 345".
    t.replace(QChar(0x202F), u' ');
    t.replace(QChar(0xA0), u' ');
    return t;
}

}  // namespace

// The sign is tested before rounding, so -0.4 gives "?" and not a zero.
QString FormatQuantite(double valeur) { return valeur < 0 ? QStringLiteral("?") : groupe(std::round(valeur), 0); }

QString FormatQuantiteSignee(double valeur) { return groupe(std::round(valeur), 0); }

QString FormatCadenceHeure(double piecesParHeure)
{
    return piecesParHeure < 0 ? QStringLiteral("?") : groupe(std::round(piecesParHeure), 0);
}

QString FormatCadenceMinute(double piecesParHeure)
{
    return piecesParHeure < 0 ? QStringLiteral("?") : groupe(piecesParHeure / 60, 1);
}

// Takes a fraction, not a percentage: 0.125 gives "12,5%" with one decimal and "13%" with none,
// since lround takes halves away from zero.
QString FormatPourcentage(double valeur, int decimales)
{
    if (decimales <= 0) {
        return QString::number(std::lround(valeur * 100)) + u'%';
    }
    return groupe(valeur * 100, decimales) + u'%';
}

QString FormatHeuresMinutes(double jours)
{
    // Written as a negated comparison so that NaN gives an empty text too, along with zero and
    // negative durations.
    if (!(jours > 0) || jours >= 999999) {
        return {};
    }
    // The small term makes up for a product that lands just under a whole minute, which floor
    // would otherwise cut to the minute before.
    const auto minutesTotal = static_cast<qint64>(std::floor(jours * 1440 + 1e-7));
    const qint64 heures = minutesTotal / 60;
    const qint64 minutes = minutesTotal % 60;
    QString t;
    if (heures != 0) {
        t = QString::number(heures) + QStringLiteral(" h ");
    }
    // After hours, minutes below 10 get a leading zero and zero minutes are left out: 1565 minutes
    // give "26 h 05 mn", 120 give "2 h". Without hours there is no padding, and less than a minute
    // reads "0 mn".
    if (minutes < 10 && !t.isEmpty()) {
        if (minutes != 0) {
            t += u'0' + QString::number(minutes) + QStringLiteral(" mn");
        }
    } else {
        t += QString::number(minutes) + QStringLiteral(" mn");
    }
    return t.trimmed();
}

QString FormatJoursHeure(double jours)
{
    if (jours < 0) {
        return QStringLiteral("?");
    }
    if (jours == 0) {
        return QStringLiteral("fin");
    }
    const auto n = static_cast<qint64>(std::floor(jours));
    QString t;
    if (n >= 2) {
        t = QString::number(n) + QStringLiteral(" jours");
    } else if (n == 1) {
        t = QStringLiteral("1 jour");
    }
    const int secondes = static_cast<int>(std::lround((jours - static_cast<double>(n)) * 86400)) % 86400;
    t += u' ' + QTime(0, 0).addSecs(secondes).toString(QStringLiteral("hh:mm:ss"));
    return t.trimmed();
}

QString FormatDate(TDateTime valeur)
{
    if (valeur < 0) {
        return QStringLiteral("?");
    }
    if (valeur == 0) {
        return QStringLiteral("fin");
    }
    return depuisDateTime(valeur).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

// Rounds up, so a part carton counts as one: 1000 launched + 20 scrap - 950 good leaves 70 pieces,
// which at 30 a carton is 2.33, hence 3. Overproduction by a carton or more gives a negative
// count, and an unknown carton size gives 0.
int CartonsRestants(const scenarios::TInfoLigne& l)
{
    if (l.NbPieceCarton <= 0) {
        return 0;
    }
    const double r = static_cast<double>(l.QteLancee + l.RebutManuel - l.QteBonne) / l.NbPieceCarton;
    return static_cast<int>(std::ceil(r));
}

TexteLigne TexteLigneMachine(const scenarios::TInfoLigne& l, const QString& libelleEtat, int couleurEtat,
                             TDateTime maintenant, TDateTime dernierEvt)
{
    TexteLigne t;
    t.poste = l.NomPoste;
    t.timeOut = l.TimeOut;
    t.etat = l.TimeOut ? QStringLiteral("TIME OUT") : libelleEtat;
    t.couleurEtat = l.TimeOut ? 0 : couleurEtat;
    t.of = l.NumeroOF;
    // Without an order the figures stay empty; the row shows the station, its state and the order
    // number field.
    if (l.CodeOF <= 0) {
        return t;
    }
    t.of = l.NumeroOF + QStringLiteral("\r\n") + l.NomArticle.trimmed();
    t.dernierEvt = dernierEvt > 0 ? depuisDateTime(dernierEvt).toString(QStringLiteral("dd/MM hh:mm:ss")) : QString();
    t.tempsEcoule = l.DebutOF > 0 ? FormatHeuresMinutes(maintenant - l.DebutOF) : QString();
    t.qteLancee = FormatQuantite(l.QteLancee);
    t.qteBonne = FormatQuantite(l.QteBonne);
    t.qteRestante = FormatQuantite(l.QteLancee - l.QteBonne);
    // The heading says pieces per minute; the record carries pieces per hour.
    t.cadenceTheo = FormatCadenceMinute(l.CadenceTheo);
    // A reference without a leading 0, an empty one included, is counted in kilos and has no
    // cartons to show.
    const bool enKilos = !l.RefArticle.startsWith(u'0');
    // The cartons the database counted, not pieces divided by a carton size.
    t.cartonProduit = enKilos ? QStringLiteral("/") : FormatQuantite(CartonsProduits(l));
    const QString restant = FormatQuantite(CartonsRestants(l));
    // FormatQuantite writes "?" for a negative count, which here means more was made than needed,
    // so it is shown as finished.
    t.cartonRestant = restant == QLatin1String("?") ? QStringLiteral("fin") : restant;
    // A figure the server does not know yet (negative) is not a rate either.
    t.tauxRebut = l.Rebut < 0 || l.Rebut + l.QteBonne <= 0
                      ? QStringLiteral("?")
                      : FormatPourcentage(static_cast<double>(l.Rebut) / (l.Rebut + l.QteBonne), 1);
    if (static_cast<double>(l.NbPieceCarton) * l.CadenceReel <= 0 || l.CadenceTheo <= 0) {
        t.tpsRestant = QStringLiteral("?");
    } else {
        // Pieces still to make at the order's rate, both in pieces (per hour).
        const double pieces = std::max(0, l.QteLancee + l.RebutManuel - l.QteBonne);
        // Pieces over pieces per hour gives hours, and the formatter wants days: 2400 pieces at
        // 1200 an hour are 2/24 of a day, shown as "2 h".
        t.tpsRestant = FormatHeuresMinutes(pieces / l.CadenceTheo / 24);
    }
    return t;
}

// Each count is floored on its own, so an unknown -1 takes nothing off the other: 12 and -1 give
// 12.
int CartonsProduits(const scenarios::TInfoLigne& l) { return std::max(0, l.CartonReel) + std::max(0, l.CartonInterm); }

qint32 CouleurCadenceReelle(const scenarios::TInfoLigne& l, const liaison::Constantes& c)
{
    // The bands are set in seconds of cycle time (or a percentage of it): each
    // rate in pieces per hour becomes its cycle time with its own cavities.
    const auto cycle = [](int piecesParHeure, int empreintes) {
        // Cycle time in seconds, rounded to a tenth: 1440 pieces an hour with 4 cavities is 36000
        // * 4 / 1440 = 100 tenths, or 10.0 s. A cavity count below 1 is taken as 1.
        return piecesParHeure > 0 ? std::round(36000.0 * std::max(empreintes, 1) / piecesParHeure) / 10 : 0.0;
    };
    const double reel = cycle(l.CadenceReel, l.NbEmprReel);
    const double theo = cycle(l.CadenceTheo, l.NbEmprTheo);
    // A longer cycle than expected is a slower line.
    const auto horsBande = [&] { return reel > theo ? c.CouleurCadenceInf : c.CouleurCadenceSup; };
    if (c.EgaleEnSecondes != 0) {
        return std::abs(reel - theo) <= c.BandeSecondes ? c.CouleurCadenceEgale : horsBande();
    }
    // The percentage below divides by the expected cycle, so a missing expected rate has to leave
    // first.
    if (theo == 0) {
        return c.CouleurCadenceInf;
    }
    return std::abs((reel - theo) * 100 / theo) <= c.BandePourcent ? c.CouleurCadenceEgale : horsBande();
}

// A finished order is tested before the rate, so it gives 0 even on a stopped line; -1 means the
// rate is unknown. FormatJoursHeure shows these two values as "fin" and "?".
double TempsProductionRestant(const scenarios::TInfoLigne& l)
{
    const int bonnes = l.QteBonne - l.RebutManuel;
    if (bonnes >= l.QteLancee) {
        return 0;
    }
    if (l.CadenceReel <= 0) {
        return -1;
    }
    return static_cast<double>(l.QteLancee - bonnes) / (static_cast<double>(l.CadenceReel) * 24);
}

double TempsProductionTotal(const scenarios::TInfoLigne& l)
{
    if (l.CadenceTheo <= 0) {
        return -1;
    }
    return static_cast<double>(l.QteLancee) / (static_cast<double>(l.CadenceTheo) * 24);
}

QVector<QRect> DispositionChoixAtelier(int n, int largeurPanneau, int hauteurPanneau, int largeurBouton)
{
    QVector<QRect> r;
    if (n <= 0) {
        return r;
    }
    constexpr int h = 80;
    int ecart = (hauteurPanneau - n * h) / (n + 1);
    // One centred column as long as the gaps exceed 40 px: 3 buttons in 500 px leave (500 - 240) /
    // 4 = 65. Five in 600 px would leave 33, so they go into two columns.
    if (ecart > 40) {
        const int x = (largeurPanneau - largeurBouton) / 2;
        for (int i = 0; i < n; ++i) {
            r.append(QRect(x, ecart + i * (h + ecart), largeurBouton, h));
        }
        return r;
    }
    // The first column takes the odd button: 5 split into 3 and 2, and both columns use the gap
    // worked out for the longer one. That gap stops at 0, so buttons in a panel that is too short
    // run past its bottom rather than overlap.
    const int premiere = (n + 1) / 2;
    ecart = std::max(0, (hauteurPanneau - premiere * h) / (premiere + 1));
    const int x1 = (largeurPanneau - 2 * largeurBouton) / 3;
    const int x2 = (largeurPanneau - 2 * largeurBouton) * 2 / 3 + largeurBouton;
    for (int i = 0; i < n; ++i) {
        const int rang = i < premiere ? i : i - premiere;
        r.append(QRect(i < premiere ? x1 : x2, ecart + rang * (h + ecart), largeurBouton, h));
    }
    return r;
}

double PasLignes(int nbLignes, int hauteurClient)
{
    const double e = nbLignes > 0 ? static_cast<double>(hauteurClient - 21) / nbLignes : 26;
    // At least 31 px, and on a tall screen at least a 26th of it, so that a
    // crowded workshop stays readable from a distance (the rest scrolls).
    return std::max({31.0, static_cast<double>(hauteurClient) / 26, e});
}

QRect GeometrieLigne(int position, double pas, int largeur)
{
    if (position <= 1) {
        return QRect(0, 0, largeur, 20);  // the heading row
    }
    // Both edges are rounded from the same pitch, so a row ends exactly where the next begins.
    // With a pitch of 31.5, position 2 spans 20 to 52 and position 3 spans 52 to 83; rounding the
    // height alone would let the error build up.
    const auto haut = static_cast<int>(std::lround((position - 2) * pas + 20));
    const auto bas = static_cast<int>(std::lround((position - 1) * pas + 20));
    return QRect(0, haut, largeur, bas - haut);
}

}  // namespace velt::terminal
