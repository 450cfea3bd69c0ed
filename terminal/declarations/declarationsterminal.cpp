/*
 * Checks what an operator declares at the terminal and writes it into the scenario block the
 * server receives. The permission functions decide which states and buttons are offered, the
 * readers and controls turn typed text into accepted numbers, and a Prepare function then fills
 * the block for one kind of declaration. MessageDeclaration comes last, adding the station and the
 * order and wrapping the bytes. Nothing is kept here between calls, but the caller's scenario
 * object is reused, so each Prepare function clears the body before writing its own fields.
 */
#include "declarationsterminal.h"

#include "dateheure.h"
#include "formats.h"
#include "infoligne.h"

#include <QRegularExpression>

#include <cmath>

namespace velt::terminal {

namespace {

QString TexteDate(TDateTime valeur) { return calendriers::TexteDateHeure(valeur); }

// The end is excluded, so neighbouring ranges can share a bound without overlapping.
bool Dans(int code, int debut, int fin) { return code >= debut && code < fin; }

// The declaration's own fields (offsets 12 to 25). One scenario object serves
// every declaration, and what an earlier one left there would reach the server
// as this one's figures (an end of OF would carry a start's OF number as its quantity).
void VideCorps(plc::TUnScenario& s)
{
    // The loop stops before the date at offset 26, so each declaration has to write its own date,
    // even when that is zero.
    for (std::size_t o = 12; o < 26; ++o) {
        s.ecritOctet(o, 0);
    }
}

QDateTime ALaMinute(const QDateTime& instant)
{
    return QDateTime(instant.date(), QTime(instant.time().hour(), instant.time().minute()));
}

}  // namespace

// Returns the message of the first rule broken, or an empty text when the date is accepted. The
// present moment itself is refused, while exactly seven days back still passes. With a last event
// at 10:15:40, a choice of 10:15 is allowed and 10:14 is not.
QString VerifieDateDeclaration(const QDateTime& choisie, const QDateTime& maintenant, TDateTime dernierEvt)
{
    if (choisie >= maintenant) {
        return QStringLiteral("La date/heure sélectionnée doit être dans le passé");
    }
    // The picker chooses to the minute: the last event's own minute is allowed.
    if (dernierEvt > 0 && choisie < ALaMinute(depuisDateTime(dernierEvt))) {
        return QStringLiteral(
                   "La date/heure sélectionnée ne peut pas être antérieur au %1, date du dernier évenement mémorisé "
                   "sur ce poste")
            .arg(TexteDate(dernierEvt));
    }
    if (choisie < maintenant.addDays(-7)) {
        return QStringLiteral("La date/heure sélectionnée ne peut pas être plus de 7 jours dans le passé");
    }
    return {};
}

QString TexteAuPlusTot(TDateTime dernierEvt)
{
    return dernierEvt > 0 ? QStringLiteral("(au plus tot : ") + TexteDate(dernierEvt) + QLatin1Char(')') : QString();
}

bool EtatPermis(int code, int etatPoste, int etatOF)
{
    // The thousands digit is the family of the station's state: 4012 belongs to family 4.
    const int f = etatPoste / 1000;
    if (code >= 8000) {
        return false;
    }
    // Outside order states 2 to 4, the station's family alone decides: from 4010 a code in the
    // 5000s is allowed, one in the 3000s is not.
    if (etatOF < 2 || etatOF > 4) {
        if (code < 3000) {
            return f < 3 || f == 6;
        }
        if (Dans(code, 3000, 4000)) {
            return f == 3;
        }
        if (Dans(code, 4000, 5000)) {
            return f == 3 || f == 4 || f == 7;
        }
        if (Dans(code, 5000, 6000)) {
            return f == 4 || f == 5;
        }
        if (Dans(code, 6000, 7000)) {
            return f == 2 || f == 6;
        }
        return f == 4 || f == 7;  // 7000-7999
    }
    // From family 1 each order state opens a single family: 2 the 3000s, 3 the 4000s, 4 the 5000s.
    // Below 3000 the station may just stay in its present state.
    if (f == 1) {
        if (code < 3000) {
            return code == etatPoste;
        }
        if (Dans(code, 3000, 4000)) {
            return etatOF == 2;
        }
        if (Dans(code, 4000, 5000)) {
            return etatOF == 3;
        }
        if (Dans(code, 5000, 6000)) {
            return etatOF == 4;
        }
        return false;
    }
    // From any other family, 1002 can be chosen as well as the present state.
    if (code < 3000) {
        return code == 1002 || code == etatPoste;
    }
    if (Dans(code, 3000, 4000)) {
        return etatOF == 2 && f == 3;
    }
    if (Dans(code, 4000, 5000)) {
        return etatOF == 2 || etatOF == 3;
    }
    if (Dans(code, 5000, 6000)) {
        return etatOF == 3 || etatOF == 4;
    }
    return true;  // 6000-7999
}

QList<int> EtatsPermis(const QList<int>& codes, int etatPoste, int etatOF)
{
    QList<int> r;
    for (int c : codes) {
        if (EtatPermis(c, etatPoste, etatOF)) {
            r << c;
        }
    }
    return r;
}

BoutonsModif BoutonsPermis(const scenarios::TInfoLigne& ligne)
{
    const bool of = ligne.CodeOF > 0;
    BoutonsModif b;
    b.finOF = of;
    // A start is offered on a station without an order, or while its state is in the 3000s.
    // Production and scrap need an order and a state from 4000 up, so the two sets do not overlap.
    b.debutOF = !of || (ligne.EtatPoste >= 3000 && ligne.EtatPoste < 4000);
    b.production = of && ligne.EtatPoste >= 4000;
    b.rebut = b.production;
    b.personnes = of;
    b.etat = true;
    return b;
}

std::optional<qint64> LitEntier(const QString& texte)
{
    QString t = texte.simplified();
    // Blanks go so that a number grouped as the terminal displays it, "12 345", can be read back.
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    // Fifteen digits at most fit a qint64 with room to spare, so the conversion below cannot
    // overflow.
    static const QRegularExpression entier(QStringLiteral("^[-+]?[0-9]{1,15}$"));
    if (!entier.match(t).hasMatch()) {
        return std::nullopt;
    }
    return t.toLongLong();
}

std::optional<double> LitDecimal(const QString& texte)
{
    QString t = texte.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Either side of the separator may be empty but not both: "12," and ",5" are read, "," alone
    // is not. Blanks inside the number are refused here, unlike in LitEntier.
    static const QRegularExpression decimal(QStringLiteral("^[-+]?([0-9]{1,9}(\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!decimal.match(t).hasMatch()) {
        return std::nullopt;
    }
    return t.toDouble();
}

// The order of the tests settles which answer wins: a negative total is reported even when nothing
// was added, and a total over the limit even when the change is a removal. Adding -5 to reach 95
// gives Suppression, a separate answer from Ok.
ControleAjout ControleTotal(qint64 ajout, qint64 total)
{
    if (total < 0) {
        return ControleAjout::TotalNegatif;
    }
    if (ajout == 0) {
        return ControleAjout::AjoutNul;
    }
    if (total > kTotalMax) {
        return ControleAjout::TropGrand;
    }
    return ajout < 0 ? ControleAjout::Suppression : ControleAjout::Ok;
}

// Packs the number into one byte and a divisor: 3 becomes 3 over 1, 2.5 becomes 25 over 10. Whole
// numbers therefore reach 255, fractions stop at 25.5, and negative, infinite or NaN input gives
// no code.
std::optional<CodePersonnes> CodeNombrePersonnes(double nombre)
{
    if (nombre < 0 || !std::isfinite(nombre)) {
        return std::nullopt;
    }
    if (nombre == std::floor(nombre)) {
        if (nombre > 255) {
            return std::nullopt;
        }
        return CodePersonnes{1, static_cast<quint8>(nombre)};
    }
    // Tenths, truncated: 2.55 people are declared as 2.5.
    const double dixiemes = std::floor(nombre * 10.0 + 1e-9);
    if (dixiemes > 255) {
        return std::nullopt;
    }
    return CodePersonnes{10, static_cast<quint8>(dixiemes)};
}

// Must agree with the same test in TexteLigneMachine, or an article would be shown in pieces on
// one screen and in kilos on another.
bool ArticleEnPieces(const QString& refArticle) { return refArticle.startsWith(QLatin1Char('0')); }

QString TexteCartons(qint64 pieces, int piecesParCarton)
{
    if (piecesParCarton <= 0) {
        return QStringLiteral("?");
    }
    // The division is between integers, before the cast, so it counts full cartons: 95 pieces at
    // 30 a carton give 3.
    return FormatQuantiteSignee(static_cast<double>(pieces / piecesParCarton));
}

TexteInfoMachine TexteInfo(const scenarios::TInfoLigne& l, const QString& libelleEtat)
{
    TexteInfoMachine t;
    t.poste = l.NomPoste;
    t.etat = libelleEtat;
    t.of = l.NumeroOF;
    t.article = l.NomArticle;
    if (l.CodeOF <= 0) {
        // A line without OF has no figures to show (its record holds -1).
        t.libelleQuantite = QStringLiteral("Quantité bonne");
        return t;
    }
    t.pieces = ArticleEnPieces(l.RefArticle);
    t.libelleQuantite = t.pieces ? QStringLiteral("Quantité bonne") : QStringLiteral("Kgs fabriqués");
    // The label says good quantity: the good pieces as the database counts them.
    t.quantite = FormatQuantiteSignee(l.QteBonne) + QStringLiteral(" / ") + FormatQuantiteSignee(l.QteLancee);
    if (t.pieces) {
        const int cartons = CartonsProduits(l);
        t.cartonsFaits = FormatQuantiteSignee(cartons);
        if (l.NbPieceCarton > 1) {
            // Good pieces that the counted cartons do not hold: 1050 pieces and 10 cartons of 100
            // give "10 (+ 50 non emballé)". The product is taken in 64 bits so that it cannot
            // overflow, and a negative remainder is not shown.
            const qint64 reste = static_cast<qint64>(l.QteBonne) - static_cast<qint64>(cartons) * l.NbPieceCarton;
            if (reste > 0) {
                t.cartonsFaits += QStringLiteral(" (+ %1 non emballé)").arg(reste);
            }
        }
        t.piecesCarton = FormatQuantiteSignee(l.NbPieceCarton);
        // Cartons for the whole launched quantity, rounded up and without manual scrap: 1000
        // pieces at 300 a carton give 4.
        t.cartonsAFaire = l.NbPieceCarton <= 0
                              ? QStringLiteral("?")
                              : FormatQuantiteSignee(std::ceil(static_cast<double>(l.QteLancee) / l.NbPieceCarton));
    }
    t.rebut = FormatQuantiteSignee(l.Rebut);
    // The signed format keeps an overrun visible: 1000 launched and 1012 good give "-12".
    t.reste = FormatQuantiteSignee(static_cast<double>(l.QteLancee) - l.QteBonne);
    return t;
}

QString TexteOFSuivant(const QString& of, const QString& refArticle, qint64 qteLancee)
{
    return of.trimmed() + QStringLiteral("  / ") + refArticle.trimmed() + QStringLiteral(" / ") +
           FormatQuantite(static_cast<double>(qteLancee));
}

void PrepareEtatMachine(plc::TUnScenario& s, int etat, TDateTime date)
{
    // Clearing comes before the fields: it covers offset 12, where the state is written, and would
    // wipe it if called later.
    VideCorps(s);
    s.setScenario(declaration::EtatMachine);
    s.ecritMot(12, static_cast<plc::Mot>(etat));
    s.ecritDate(26, date);
}

void PrepareRebut(plc::TUnScenario& s, quint32 total, TDateTime date)
{
    VideCorps(s);
    s.setScenario(declaration::Rebut);
    s.setRebut_Quantite(total);
    s.setRebut_Defaut(0);
    s.setRebut_Cause(0);
    s.ecritDate(26, date);
}

void PrepareQuantite(plc::TUnScenario& s, quint32 total, quint32 base, TDateTime date)
{
    VideCorps(s);
    s.setScenario(declaration::Quantite);
    s.ecritMot(12, 0);
    s.setCarton_NbPieceTotal(total);
    // The total the operator saw: the server adds the difference to the
    // order's total as it stands, so pieces counted meanwhile are not lost.
    s.setCarton_BaseDeclaree(base);
    // Marks the base as given. A base of 0 could not be told from an absent one otherwise, since
    // the cleared body holds zeros too.
    s.setCarton_BaseConnue(1);
    s.ecritDate(26, date);
}

void PreparePersonnes(plc::TUnScenario& s, CodePersonnes personnes)
{
    VideCorps(s);
    s.setScenario(declaration::Personnes);
    s.setNbPersonne_NbPersonneDen(personnes.diviseur);
    s.setNbPersonne_NbPersonneNum(personnes.valeur);
    // No date is chosen for people: a date left by an earlier declaration would
    // back-date this one.
    s.ecritDate(26, 0.0);
}

void PrepareDebutOF(plc::TUnScenario& s, const QString& numeroOF, int operation, int etatOF, TDateTime date)
{
    VideCorps(s);
    s.setScenario(declaration::DebutOF);
    s.setDebutOF_CodeOFCodeBarre(numeroOF);
    // A negative operation number is sent as 0 rather than cast to a Mot.
    s.setDebutOF_NumeroOrdre(static_cast<plc::Mot>(std::max(0, operation)));
    s.setDebutOF_EtatMachineSouhaite(static_cast<plc::Mot>(etatOF));
    s.setDebutOF_DateHeureForcee(date);
}

QString CodeDebutPartie(int cleOF) { return QStringLiteral("#%1").arg(cleOF); }

void PrepareFinOF(plc::TUnScenario& s, TDateTime date)
{
    VideCorps(s);
    s.setScenario(declaration::FinOF);
    s.setFinOF_DateHeureForcee(date);
}

// Call it after a Prepare function, which sets neither the station nor the order. The scenario
// keeps both once this returns, so the next declaration must pass through here again to get its
// own.
liaison::ScenarioManuel MessageDeclaration(plc::TUnScenario& s, int poste, int codeOF)
{
    s.setLigne(static_cast<plc::Mot>(poste));
    s.setNumeroOF(static_cast<plc::DoubleMot>(codeOF));
    QByteArray bloc = s.octets();
    // The block is brought to the fixed frame length, filled with zeros when shorter. The resize
    // acts on the local copy and leaves the scenario's own bytes alone.
    bloc.resize(static_cast<qsizetype>(plc::kTailleTrame), '\0');
    return liaison::ScenarioManuel{poste, bloc, 0};
}

}  // namespace velt::terminal
