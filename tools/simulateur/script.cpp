/*
 * Turns the text of a script into a list of events, or into a single error. Each line is cut into
 * pieces, the first ones read by position (time, controller, line, scenario) and the rest as
 * name=value fields. It is all or nothing: the first line that cannot be read empties the list and
 * ends the work. Events stay in file order, and whether their controllers and lines exist is left
 * to Simulateur::chargeScript.
 */
#include "script.h"

#include <QHostAddress>
#include <QStringList>

namespace velt::simulateur {

namespace {

// Splits on blanks, keeping double-quoted parts whole (quotes removed).
QStringList morceaux(const QString& ligne)
{
    QStringList resultat;
    QString courant;
    bool guillemets = false;
    // Tells an empty quoted piece from a run of blanks: `a  "" b` gives three pieces, the second
    // one empty. Quotes may also open inside a piece, so `Nom="a b"` is the one piece `Nom=a b`. A
    // quote left open runs to the end of the line.
    bool present = false;
    for (const QChar c : ligne) {
        if (c == u'"') {
            guillemets = !guillemets;
            present = true;
        } else if (c.isSpace() && !guillemets) {
            if (present) {
                resultat.append(courant);
            }
            courant.clear();
            present = false;
        } else {
            courant.append(c);
            present = true;
        }
    }
    if (present) {
        resultat.append(courant);
    }
    return resultat;
}

const plc::DescripteurChamp* champ(const QString& scenario, const QString& nom)
{
    // The name is tried as written first, then with the prefix: for TopCycle, "Qte" is looked up
    // as "TopCycle_Qte". Null when neither exists.
    if (const auto* c = plc::ChercheChamp(nom)) {
        return c;
    }
    return plc::ChercheChamp(QString(scenario + u'_' + nom));
}

}  // namespace

ResultatScript AnalyseScript(const QByteArray& texte)
{
    ResultatScript r;
    const QStringList lignes = QString::fromUtf8(texte).split(u'\n');
    for (int n = 0; n < lignes.size(); ++n) {
        // Trimming also drops the carriage return of files with Windows line ends. A "#" starts a
        // comment only at the beginning of a line.
        const QString ligne = lignes[n].trimmed();
        if (ligne.isEmpty() || ligne.startsWith(u'#')) {
            continue;
        }
        // Leaves `ok` at false and numbers lines from 1, so a refused script always has a positive
        // error line and no events.
        const auto echec = [&](const QString& message) {
            r.ligneErreur = n + 1;
            r.erreur = message;
            r.evenements.clear();
            return r;
        };
        const QStringList m = morceaux(ligne);
        // Only the pieces common to both forms are required here; each branch below asks for its
        // fourth one.
        if (m.size() < 3) {
            return echec(QStringLiteral("ligne incomplète"));
        }
        EvenementScript e;
        bool ok = false;
        e.instant = m[0].toLongLong(&ok);
        if (!ok || e.instant < 0) {
            return echec(QStringLiteral("instant invalide : %1").arg(m[0]));
        }
        // A number is tried first, then an address. Zero is refused when written, because 0 is the
        // mark of an event given by address.
        e.automate = m[1].toInt(&ok);
        if (!ok) {
            if (QHostAddress(m[1]).protocol() != QAbstractSocket::IPv4Protocol) {
                return echec(QStringLiteral("automate invalide : %1").arg(m[1]));
            }
            e.automate = 0;
            e.adresse = m[1];
        } else if (e.automate < 1) {
            return echec(QStringLiteral("automate invalide : %1").arg(m[1]));
        }
        if (m[2].compare(QLatin1String("CX"), Qt::CaseInsensitive) == 0) {
            if (m.size() < 4) {
                return echec(QStringLiteral("texte libre sans valeur"));
            }
            const uint valeur = m[3].toUInt(&ok);
            if (!ok || valeur > 0xFFFF) {
                return echec(QStringLiteral("valeur invalide : %1").arg(m[3]));
            }
            e.texteLibre = true;
            // Pieces after the value are joined by single blanks, so wider spacing survives only
            // inside quotes.
            e.trame.setTexteLibre(static_cast<plc::Mot>(valeur), m.mid(4).join(u' '));
            r.evenements.push_back(std::move(e));
            continue;
        }
        e.ligne = m[2].toInt(&ok);
        // The bound is tested before the value is narrowed to a plc::Mot further down.
        if (!ok || e.ligne < 0 || e.ligne > 0xFFFF || m.size() < 4) {
            return echec(QStringLiteral("ligne de l'automate invalide : %1").arg(m[2]));
        }
        // Known names come first; a plain number is accepted as well, which allows a scenario
        // without a name to be played.
        int scenario = plc::NumeroScenario(m[3]);
        if (scenario < 0) {
            scenario = m[3].toInt(&ok);
            if (!ok || scenario < 0 || scenario > 0xFFFF) {
                return echec(QStringLiteral("scénario inconnu : %1").arg(m[3]));
            }
        }
        const QString nomScenario = plc::NomCodeScenario(scenario);
        e.trame.setScenario(static_cast<plc::Mot>(scenario));
        e.trame.setLigne(static_cast<plc::Mot>(e.ligne));
        // A placeholder: the message number is given when the scenario is first sent. The order
        // also stays 0 unless the line has an OF field.
        e.trame.setMsg(0);
        e.trame.setNumeroOF(0);
        for (int i = 4; i < m.size(); ++i) {
            const qsizetype egal = m[i].indexOf(u'=');
            // Refuses "Qte" and "=5". "Qte=" passes with an empty value, which the conversion has
            // to judge.
            if (egal <= 0) {
                return echec(QStringLiteral("champ sans valeur : %1").arg(m[i]));
            }
            const QString nom = m[i].left(egal);
            const QString valeur = m[i].mid(egal + 1);
            if (nom.compare(QLatin1String("OF"), Qt::CaseInsensitive) == 0) {
                // Read as 64 bits so that a value too large for the field is seen rather than cut:
                // 4294967295 is accepted, 4294967296 refused.
                const qulonglong of = valeur.toULongLong(&ok);
                if (!ok || of > 0xFFFFFFFFULL) {
                    return echec(QStringLiteral("OF invalide : %1").arg(valeur));
                }
                e.trame.setNumeroOF(static_cast<plc::DoubleMot>(of));
                continue;
            }
            const plc::DescripteurChamp* c = champ(nomScenario, nom);
            if (c == nullptr) {
                return echec(QStringLiteral("champ inconnu : %1").arg(nom));
            }
            if (!plc::EcritChamp(e.trame, *c, valeur)) {
                return echec(QStringLiteral("valeur invalide pour %1 : %2").arg(nom, valeur));
            }
        }
        r.evenements.push_back(std::move(e));
    }
    // Reached only when no line was refused; an empty script is valid and has no events.
    r.ok = true;
    return r;
}

}  // namespace velt::simulateur
