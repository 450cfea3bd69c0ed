// The nightly order import at scale: 100,000 generated order lines through
// the import (check pass, then check and apply), against the same procedure
// called as many times from a bare loop in one transaction, in the same run;
// and the process's peak memory.
//
//   bench_importation [lines]
#include "importateur.h"

#include "core/dates.h"
#include "db/firebird.h"
#include "db/schema.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <cstdio>

using namespace velt;
using namespace velt::rapports;

namespace {

double picMo()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Six characters: a letter, then the line's number in base 36.
QByteArray numero(char lettre, int i) { return lettre + QByteArray::number(i, 36).toUpper().rightJustified(5, '0'); }

QByteArray ligne(const QByteArray& n, int i)
{
    QByteArray l(173, ' ');
    const auto place = [&](int position, const QByteArray& v) { l.replace(position - 1, v.size(), v); };
    place(1, "02/01/27");
    place(9, n);
    place(15, "31/03/27");
    place(31, "GR-PP-BLANC");
    place(47, "Commande de la GPAO");
    place(101, QByteArray::number(1000 + i % 5000).rightJustified(6, ' '));
    return l;
}

// The bare loop: the same procedure, its inputs cut beforehand, one transaction.
double boucle(db::Connexion& c, char lettre, int lignes, int drapeau)
{
    std::vector<LigneImport> entrees;
    entrees.reserve(static_cast<std::size_t>(lignes));
    for (int i = 0; i < lignes; ++i) {
        entrees.push_back(DecoupeLigne(GenreImport::OFs, ligne(numero(lettre, i), i), i + 1));
    }
    QElapsedTimer t;
    t.start();
    db::Transaction tr(c);
    db::Requete r(tr, QStringLiteral("EXECUTE PROCEDURE SP_IMPORTATION_OF(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const LigneImport& l : entrees) {
        r.parametre(0, drapeau);
        for (int k = 0; k < l.entrees.size(); ++k) {
            const QVariant& v = l.entrees.at(k);
            r.parametre(k + 1, v.typeId() == QMetaType::QDate ? QVariant(versDate(v.toDate())) : v);
        }
        r.execute();
    }
    r.libere();
    tr.valide();
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int lignes = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dossier;
    const QString base = dossier.filePath(QStringLiteral("import.fdb"));
    const QString scripts = QCoreApplication::applicationDirPath() + QStringLiteral("/db");
    db::Connexion c;
    db::ApplicateurSchema schema;
    if (!schema.applique(c, base, QStringLiteral("SYSDBA"), {}, db::ApplicateurSchema::scripts(scripts, true))) {
        std::fprintf(stderr, "%s\n", qPrintable(schema.erreur()));
        return 1;
    }
    const QString chemin = dossier.filePath(QStringLiteral("ofs.asc"));
    {
        QFile f(chemin);
        if (!f.open(QIODevice::WriteOnly)) {
            return 1;
        }
        for (int i = 0; i < lignes; ++i) {
            f.write(ligne(numero('I', i), i) + "\r\n");
        }
    }
    const double avant = picMo();

    // The engine and its cache warm for both (the procedure compiled, the pages read).
    boucle(c, 'W', std::min(lignes, 5000), 1);
    // The import first, so that its peak memory is its own.
    QElapsedTimer t;
    t.start();
    {
        Importateur i(c, GenreImport::OFs);
        i.confirme = [](const QString&) { return false; };  // the check pass alone
        i.importe(chemin);
    }
    const double verif = static_cast<double>(t.nsecsElapsed()) / 1e9;
    t.restart();
    int appliquees = 0;
    {
        Importateur i(c, GenreImport::OFs);
        i.confirme = [](const QString&) { return true; };
        const IssueImport issue = i.importe(chemin);
        appliquees = issue.lignesAppliquees;
        if (issue.fin != IssueImport::Fin::Faite) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(issue.message));
            return 1;
        }
    }
    const double total = static_cast<double>(t.nsecsElapsed()) / 1e9;
    const double applique = total - verif;
    const double picImport = picMo();
    const double verifNue = boucle(c, 'C', lignes, 1);
    const double appliqueNue = boucle(c, 'B', lignes, 0);

    std::printf("check pass: %d lines in %.2f s (%.0f lines/s); bare loop %.0f calls/s; ratio %.2f (target >= 0.8)\n",
                lignes, verif, lignes / verif, lignes / verifNue, verifNue / verif);
    std::printf("apply pass: %d lines in %.2f s (%.0f lines/s); bare loop %.0f calls/s; ratio %.2f (target >= 0.8)\n",
                appliquees, applique, appliquees / applique, lignes / appliqueNue, appliqueNue / applique);
    std::printf("peak memory: %.1f MB before the imports, %.1f MB after them (the file: %.1f MB)\n", avant, picImport,
                static_cast<double>(QFile(chemin).size()) / (1024.0 * 1024.0));
    return 0;
}
