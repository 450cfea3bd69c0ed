/*
 * Reads report templates from the RB_ITEM table and copies them to and from a folder of .rtm
 * files. The row's name links both sides: exporting turns it into a valid file name, importing
 * takes the file's base name as the name to insert or update. A template that fails is listed in
 * the Bilan and the work goes on with the next one.
 */
#include "magasin.h"

#include "core/dates.h"
#include "db/firebird.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

namespace velt::rapports {

// Rows come in ITEM_ID order and each non-blank one replaces the one before, so the highest
// ITEM_ID with content wins. A blank row never hides an earlier good one.
QByteArray MagasinModeles::lit(const QString& nom)
{
    db::Transaction t(m_connexion, db::Transaction::Acces::Lecture, db::Transaction::Verrou::SansAttente);
    db::Requete r(t, QStringLiteral("SELECT TEMPLATE FROM RB_ITEM WHERE (NAME=:chNom) ORDER BY ITEM_ID"));
    r.parametre(QStringLiteral("chNom"), nom);
    r.execute();
    QByteArray modele;
    while (r.suivant()) {
        const QByteArray b = r.valeur(0).toByteArray();
        if (!b.trimmed().isEmpty()) {
            modele = b;
        }
    }
    return modele;
}

namespace {

// A template's name as a file name: the characters no file system takes are
// dropped, so a name can never reach outside the folder.
QString nomFichier(const QString& nom)
{
    QString f;
    for (const QChar c : nom) {
        // Control characters go too. "A/B" becomes "AB"; a name made only of dropped characters
        // ends up empty, which exporte() counts as a failure.
        if (c.unicode() >= 32 && !QStringLiteral("/\\:*?\"<>|").contains(c)) {
            f += c;
        }
    }
    if (f == u"." || f == u"..") {
        f.clear();
    }
    // The names a Windows station keeps for its devices.
    static const QRegularExpression peripherique(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    // The pattern covers the whole name: "con" becomes "_con", while "CONTRAT" is left alone.
    if (peripherique.match(f).hasMatch()) {
        f.prepend(u'_');
    }
    return f;
}

}  // namespace

// Rows are written in ITEM_ID order, so when a name occurs twice the later row overwrites the file
// and the folder holds the template lit() would return.
MagasinModeles::Bilan MagasinModeles::exporte(const QString& dossier)
{
    Bilan bilan;
    QDir().mkpath(dossier);
    const QDir d(dossier);
    db::Transaction t(m_connexion, db::Transaction::Acces::Lecture, db::Transaction::Verrou::SansAttente);
    db::Requete r(t, QStringLiteral("SELECT NAME, TEMPLATE FROM RB_ITEM ORDER BY ITEM_ID"));
    r.execute();
    // Each name's file, the name it was written for: "A/B" and "AB" make two files.
    QHash<QString, QString> ecrits;
    while (r.suivant()) {
        // An empty row is no template (the look-up passes over it): it never
        // overwrites the file of a good one.
        if (r.valeur(1).toByteArray().trimmed().isEmpty()) {
            continue;
        }
        const QString vrai = r.valeur(0).toString();
        QString nom = nomFichier(vrai);
        // Names are compared in lower case because a Windows folder does not tell "ab" from "AB".
        // If "A/B" has taken AB.rtm, the template "AB" goes to AB~2.rtm; the same name met again
        // keeps its file.
        for (int n = 2; ecrits.contains(nom.toLower()) && ecrits.value(nom.toLower()) != vrai; ++n) {
            nom = nomFichier(vrai) + QStringLiteral("~%1").arg(n);
        }
        ecrits.insert(nom.toLower(), vrai);
        // QSaveFile replaces the target only at commit(), so a failed write leaves an earlier
        // export whole.
        QSaveFile f(d.filePath(nom + QStringLiteral(".rtm")));
        if (nom.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(r.valeur(1).toByteArray()) < 0 || !f.commit()) {
            bilan.echecs << r.valeur(0).toString();
            continue;
        }
        ++bilan.ecrits;
    }
    return bilan;
}

MagasinModeles::Bilan MagasinModeles::importe(const QString& dossier,
                                              const std::function<void(const QString&)>& fichierLu)
{
    Bilan bilan;
    const QDir d(dossier);
    for (const QFileInfo& fichier : d.entryInfoList({QStringLiteral("*.rtm")}, QDir::Files, QDir::Name)) {
        QFile f(fichier.filePath());
        if (!f.open(QIODevice::ReadOnly)) {
            bilan.echecs << fichier.fileName();
            continue;
        }
        const QByteArray modele = f.readAll();
        if (fichierLu) {
            fichierLu(fichier.fileName());
        }
        // Only the last suffix is cut: "Stock.v2.rtm" is the template "Stock.v2".
        const QString nom = fichier.completeBaseName();
        // The transaction lives inside the try: a database error leaves before valide(), costs
        // this one file, and those already committed stay.
        try {
            db::Transaction t(m_connexion);
            // The name is a value: a file named O'Brien.rtm is the template "O'Brien".
            db::Requete existe(t, QStringLiteral("SELECT NAME FROM RB_ITEM WHERE NAME=:chNom"));
            existe.parametre(QStringLiteral("chNom"), nom);
            existe.execute();
            const bool present = existe.suivant();
            existe.libere();
            const double maintenant = versDateTime(QDateTime::currentDateTime());
            if (!present) {
                db::Requete ajout(t, QStringLiteral("INSERT INTO RB_ITEM(NAME, TEMPLATE, "
                                                    "FOLDER_ID, ITEM_TYPE, MODIFIED, ITEM_SIZE) "
                                                    "values (:chNom, :xRapport,"
                                                    "0, 1, :dtDate, :iTaille)"));
                ajout.parametre(QStringLiteral("chNom"), nom);
                ajout.parametre(QStringLiteral("xRapport"), modele);
                ajout.parametre(QStringLiteral("dtDate"), maintenant);
                ajout.parametre(QStringLiteral("iTaille"), static_cast<int>(modele.size()));
                ajout.execute();
            } else {
                // The update goes by name, so it reaches each row of that name, including the one
                // lit() picks.
                db::Requete maj(t, QStringLiteral("UPDATE RB_ITEM "
                                                  "SET TEMPLATE=:xRapport, MODIFIED=:dtDate, ITEM_SIZE=:iTaille "
                                                  "WHERE NAME=:chRapport"));
                maj.parametre(QStringLiteral("xRapport"), modele);
                maj.parametre(QStringLiteral("dtDate"), maintenant);
                maj.parametre(QStringLiteral("iTaille"), static_cast<int>(modele.size()));
                maj.parametre(QStringLiteral("chRapport"), nom);
                maj.execute();
            }
            t.valide();
            ++bilan.ecrits;
        } catch (const db::ErreurBase&) {
            bilan.echecs << fichier.fileName();
        }
    }
    return bilan;
}

}  // namespace velt::rapports
