// The nightly import from the production-management system: a fixed-column
// file through the database's import procedure, applied whole or not at all.
#include "importateur.h"

#include "db/erreur.h"
#include "db/firebird.h"
#include "db/session.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using namespace velt;
using namespace velt::rapports;

// Checks the command line, connects, then hands the file to Importateur, whose questions and
// messages go to the console through two callbacks. Normal messages go to standard output and
// reasons for refusal to standard error, so a scheduler can keep them apart.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velt-import"));
    QCommandLineParser o;
    o.setApplicationDescription(QStringLiteral(
        "Importe un fichier de la GPAO dans la base de production : le fichier est vérifié en entier, puis "
        "appliqué en entier ou pas du tout.\nUtilisateur et mot de passe : ISC_USER et ISC_PASSWORD.\n"
        "Code de retour : 0 appliqué ou rien à faire, 1 fichier refusé (la ligne et la raison sur la sortie "
        "d'erreur), 2 mauvais usage."));
    o.addHelpOption();
    o.addOptions({
        {QStringLiteral("type"), QStringLiteral("of, composants, produits-finis, formule-pf ou formule-sf"),
         QStringLiteral("TYPE")},
        {QStringLiteral("verifier"), QStringLiteral("vérifie seulement : dit ce qui serait fait, n'écrit rien")},
        {QStringLiteral("base"), QStringLiteral("base de données (défaut : celle des réglages)"),
         QStringLiteral("BASE")},
    });
    o.addPositionalArgument(QStringLiteral("FICHIER"), QStringLiteral("le fichier à importer"));
    o.process(application);
    static const QHash<QString, GenreImport> genres = {
        {QStringLiteral("composants"), GenreImport::Composants},
        {QStringLiteral("produits-finis"), GenreImport::ProduitsFinis},
        {QStringLiteral("of"), GenreImport::OFs},
        {QStringLiteral("formule-pf"), GenreImport::FormulePF},
        {QStringLiteral("formule-sf"), GenreImport::FormuleSF},
    };
    // A missing --type gives an empty string, which is not a key, so it ends in the help text and
    // code 2 just like an unknown type.
    const auto genre = genres.constFind(o.value(QStringLiteral("type")));
    if (genre == genres.cend() || o.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(o.helpText()));
        return 2;
    }
    // The role has to be set before the connection is opened below, as it is part of the
    // parameters used to open it.
    db::ParametresConnexion p = db::ParametresOutil(o.value(QStringLiteral("base")));
    // The planner's tool: its user's planning role, as the planning client's.
    p.role = QStringLiteral("ROLE_PLANNING");
    if (p.emplacement.isEmpty()) {
        std::fprintf(stderr, "Aucune base : --base ou le réglage Alias\n");
        return 2;
    }
    // The connection is declared before the importer that uses it, so it is destroyed after it,
    // whether the block ends by a return or by an ErreurBase. Such an error gives code 1, like a
    // refused file.
    try {
        db::Connexion connexion;
        db::OuvreDansLeRoleDuMetier(connexion, p);
        Importateur import(connexion, *genre);
        import.verificationSeule = o.isSet(QStringLiteral("verifier"));
        // Nobody to ask at night: what the check pass found is printed, then applied.
        import.confirme = [](const QString& question) { std::printf("%s\n", qUtf8Printable(question));
        // Answering yes each time keeps an unattended run from waiting for input.
        return true;
    };
    import.informe = [](const QString& texte) { std::printf("%s\n", qUtf8Printable(texte));
};
// Called only once the check-only flag and both callbacks are in place, since they govern this
// run.
const IssueImport issue = import.importe(o.positionalArguments().constFirst());
// Any ending other than Faite counts as a refusal, with its message on standard error.
if (issue.fin != IssueImport::Fin::Faite) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(issue.message));
    return 1;
}
// The count is left out when only checking and when nothing was applied; both still return 0.
if (!import.verificationSeule && issue.lignesAppliquees > 0) {
    std::printf("%d ligne(s) appliquée(s).\n", issue.lignesAppliquees);
}
return 0;
}
catch (const db::ErreurBase& e)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(e.message()));
    return 1;
}
}
