/*
 * Splits SQL scripts into statements, brings a database up to date with them and loads report
 * templates into it. A caller lists the files with scripts(), hands the list to applique(), then
 * may call installeModeles(), which needs the table RB_ITEM to exist by then. applique() opens or
 * creates the database, makes sure the tracking table exists, then runs and records the scripts in
 * list order, stopping at the first failure. Both installing methods return false on failure, with
 * the reason in m_erreur.
 */
#include "schema.h"

#include "firebird.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace velt::db {

// Walks the text once, adding to courant until the current terminator appears. Quotes and comments
// are tested before the terminator, so a ";" inside them does not end a statement. The script "A;
// SET TERM ^ ; B; C^" gives "A" and "B; C": the SET TERM statement only changes the terminator and
// is not returned.
std::vector<InstructionSql> DecoupeScript(const QString& script)
{
    std::vector<InstructionSql> instructions;
    QString terminateur = QStringLiteral(";");
    QString courant;
    int ligne = 1;
    int debut = 0;
    const qsizetype n = script.size();
    const auto termine = [&] {
        const QString texte = courant.trimmed();
        // Cleared before the early returns, so that blank text or a SET TERM leaves nothing in
        // front of the next statement.
        courant.clear();
        if (texte.isEmpty()) {
            return;
        }
        static const QRegularExpression setTerm(QStringLiteral(R"(^SET\s+TERM\s+(\S+)\s*$)"),
                                                QRegularExpression::CaseInsensitiveOption);
        const auto m = setTerm.match(texte);
        if (m.hasMatch()) {
            terminateur = m.captured(1);
            return;
        }
        instructions.push_back({texte, debut});
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = script.at(i);
        if (courant.trimmed().isEmpty() && !c.isSpace()) {
            debut = ligne;
        }
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            // A doubled quote is an escaped one and is stepped over as a pair: in 'a''b' the scan
            // passes indexes 2 and 3 together and stops at 5. A quote left open runs to the end of
            // the script.
            while (j < n && !(script.at(j) == c && !(j + 1 < n && script.at(j + 1) == c))) {
                j += (script.at(j) == c) ? 2 : 1;
            }
            const QString morceau = script.mid(i, j - i + 1);
            ligne += static_cast<int>(morceau.count(u'\n'));
            courant += morceau;
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && script.at(i + 1) == u'-') {
            // The line break stays for the next turn, which counts it in ligne and keeps the words
            // on either side apart.
            const qsizetype fin = script.indexOf(u'\n', i);
            i = fin < 0 ? n : fin;
        } else if (c == u'/' && i + 1 < n && script.at(i + 1) == u'*') {
            const qsizetype fin = script.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype j = fin < 0 ? n : fin + 2;
            const QString morceau = script.mid(i, j - i);
            ligne += static_cast<int>(morceau.count(u'\n'));
            // Comments inside a procedure body are kept: they are part of its source.
            if (!courant.trimmed().isEmpty()) {
                courant += morceau;
            }
            i = j;
        } else if (QStringView(script).mid(i).startsWith(terminateur)) {
            termine();
            i += terminateur.size();
        } else {
            if (c == u'\n') {
                ++ligne;
            }
            courant += c;
            ++i;
        }
    }
    // A last statement without terminator is still returned.
    termine();
    return instructions;
}

ApplicateurSchema::ApplicateurSchema(Journal journal) : m_journal(std::move(journal)) {}

// Names sort as text, so numbers need leading zeros: "10_b.sql" would come before "9_a.sql". A
// folder that is missing or holds no script adds nothing.
QStringList ApplicateurSchema::scripts(const QString& dossier, bool demo)
{
    QStringList fichiers;
    const auto ajoute = [&](const QString& d) {
        const QDir dir(d);
        for (const QString& f : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
            fichiers << dir.filePath(f);
        }
    };
    ajoute(dossier);
    if (demo) {
        ajoute(dossier + QStringLiteral("/demo"));
    }
    return fichiers;
}

// The file name without its folder is the key in SP_VERSION_SCHEMA, so a demo script must not
// share its name with one of the main folder: the second would be skipped. The content plays no
// part in that decision.
bool ApplicateurSchema::applique(Connexion& connexion, const QString& emplacement, const QString& utilisateur,
                                 const QString& motDePasse, const QStringList& fichiers)
{
    m_erreur.clear();
    m_appliques = 0;
    ParametresConnexion p;
    p.emplacement = emplacement;
    p.utilisateur = utilisateur;
    p.motDePasse = motDePasse;
    bool cree = false;
    try {
        connexion.ouvre(p);
    } catch (const ErreurBase& e) {
        // Only a missing database is created; any other failure is reported as is.
        if (!e.contient(codes::kErreurEntreeSortie)) {
            m_erreur = QStringLiteral("%1 : %2 (code %3)").arg(emplacement, e.message()).arg(e.code());
            return false;
        }
        try {
            connexion.cree(p);
            // From here on a failure removes the database through echec; for one that existed
            // before, cree stays false and nothing is deleted.
            cree = true;
            if (m_journal) {
                m_journal(QStringLiteral("Base créée : %1").arg(emplacement));
            }
        } catch (const ErreurBase& e2) {
            m_erreur = QStringLiteral("%1 : %2 (code %3)").arg(emplacement, e2.message()).arg(e2.code());
            return false;
        }
    }
    // Stores the message and gives false, so that a later failure can leave with a single return.
    // When the database cannot be dropped, the connection is closed before the file is deleted.
    const auto echec = [&](const QString& message) {
        m_erreur = message;
        if (cree) {
            try {
                connexion.supprime();
            } catch (const ErreurBase&) {
                connexion.ferme();
                QFile::remove(emplacement);
            }
        }
        return false;
    };
    try {
        Transaction t(connexion);
        Requete existe(
            t, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SP_VERSION_SCHEMA'"));
        existe.execute();
        existe.suivant();
        const bool table = existe.valeur(0).toInt() > 0;
        // The cursor is released before its transaction ends, and that transaction is committed
        // before the table is created.
        existe.libere();
        t.valide();
        if (!table) {
            connexion.executeImmediat(
                QStringLiteral("CREATE TABLE SP_VERSION_SCHEMA (SCRIPT VARCHAR(100) NOT NULL PRIMARY KEY, "
                               "EMPREINTE CHAR(40), APPLIQUE_LE TIMESTAMP DEFAULT CURRENT_TIMESTAMP)"));
        }
    } catch (const ErreurBase& e) {
        return echec(e.message());
    }
    for (const QString& chemin : fichiers) {
        const QString nom = QFileInfo(chemin).fileName();
        QFile f(chemin);
        if (!f.open(QIODevice::ReadOnly)) {
            return echec(QStringLiteral("%1 : lecture impossible").arg(chemin));
        }
        const QByteArray contenu = f.readAll();
        try {
            Transaction t(connexion);
            Requete deja(t, QStringLiteral("SELECT COUNT(*) FROM SP_VERSION_SCHEMA WHERE SCRIPT = :S"));
            deja.parametre(QStringLiteral("S"), nom);
            deja.execute();
            deja.suivant();
            const bool applique = deja.valeur(0).toInt() > 0;
            deja.libere();
            t.valide();
            if (applique) {
                continue;
            }
        } catch (const ErreurBase& e) {
            return echec(e.message());
        }
        // Each statement commits on its own, as DDL must before later statements use it.
        for (const InstructionSql& instruction : DecoupeScript(QString::fromUtf8(contenu))) {
            try {
                connexion.executeImmediat(instruction.texte);
            } catch (const ErreurBase& e) {
                return echec(QStringLiteral("%1:%2: %3").arg(chemin).arg(instruction.ligne).arg(e.message()));
            }
        }
        // Recorded only once the last statement has succeeded, so a script that stopped halfway
        // does not count as applied. The SHA-1 digest is 20 bytes, hence 40 hex digits, the width
        // of EMPREINTE.
        try {
            Transaction t(connexion);
            Requete note(t, QStringLiteral("INSERT INTO SP_VERSION_SCHEMA (SCRIPT, EMPREINTE) VALUES (:S, :E)"));
            note.parametre(QStringLiteral("S"), nom);
            note.parametre(QStringLiteral("E"),
                           QString::fromLatin1(QCryptographicHash::hash(contenu, QCryptographicHash::Sha1).toHex()));
            note.execute();
            note.libere();
            t.valide();
        } catch (const ErreurBase& e) {
            return echec(e.message());
        }
        ++m_appliques;
        if (m_journal) {
            m_journal(QStringLiteral("Script appliqué : %1").arg(nom));
        }
    }
    return true;
}

// Each file is stored under its name without the last extension: "A.B.rtm" becomes "A.B". Every
// template has its own transaction, so those added before a failure stay.
bool ApplicateurSchema::installeModeles(Connexion& connexion, const QString& dossier)
{
    const QDir dir(dossier);
    int installes = 0;
    for (const QFileInfo& fichier : dir.entryInfoList({QStringLiteral("*.rtm")}, QDir::Files, QDir::Name)) {
        QFile f(fichier.filePath());
        if (!f.open(QIODevice::ReadOnly)) {
            m_erreur = QStringLiteral("%1 : lecture impossible").arg(fichier.filePath());
            return false;
        }
        const QByteArray modele = f.readAll();
        try {
            Transaction t(connexion);
            Requete existe(t, QStringLiteral("SELECT COUNT(*) FROM RB_ITEM WHERE NAME = :N"));
            existe.parametre(QStringLiteral("N"), fichier.completeBaseName());
            existe.execute();
            existe.suivant();
            if (existe.valeur(0).toInt() > 0) {
                continue;
            }
            existe.libere();
            Requete ajout(
                t, QStringLiteral("INSERT INTO RB_ITEM (NAME, TEMPLATE, FOLDER_ID, ITEM_TYPE, MODIFIED, ITEM_SIZE) "
                                  "VALUES (:N, :T, 0, 1, CURRENT_TIMESTAMP, :S)"));
            ajout.parametre(QStringLiteral("N"), fichier.completeBaseName());
            ajout.parametre(QStringLiteral("T"), modele);
            ajout.parametre(QStringLiteral("S"), static_cast<int>(modele.size()));
            ajout.execute();
            ajout.libere();
            t.valide();
            ++installes;
        } catch (const ErreurBase& e) {
            m_erreur = QStringLiteral("%1 : %2").arg(fichier.fileName(), e.message());
            return false;
        }
    }
    if (installes > 0 && m_journal) {
        m_journal(QStringLiteral("Modèles de rapports installés : %1").arg(installes));
    }
    return true;
}

}  // namespace velt::db
