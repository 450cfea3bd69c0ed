#pragma once

#include "apercu.h"
#include "impressionrapport.h"
#include "magasin.h"
#include "requetesrapports.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace velt::db {
class Connexion;
}

namespace velt::saisie {
class TFormDescription;
}

namespace velt::rapports {

// The report module: finds a template by name, gives it the SQL the calling
// window wants, asks the search fields that remain, and previews or prints.
class TdmRapport : public QObject {
    Q_OBJECT
public:
    explicit TdmRapport(QObject* parent = nullptr);
    ~TdmRapport() override;

    // The session and the templates' folder (empty: "Rapports" beside the program).
    void Initialise(db::Connexion* connexion, const QString& dossier = {},
                    std::function<void(const QString&)> fichierImporte = {});
    QString dossier() const { return m_dossier; }

    // Prints or previews a template with this SQL as its main query; the SQL
    // is forgotten after the print. The document's name is the report's
    // unless given. False when nothing was printed.
    bool ImprimeNomSQL(const QString& nom, bool direct, const QString& sql, const QString& document = {});
    // A window's print: the template named after its key ("FormEquipe"), its
    // caption as the document's name, a search field it answers itself.
    bool ImprimeFenetre(QWidget* fenetre, const QString& champ = {}, const QVariant& valeur = {}, bool direct = false);
    bool Imprime(const QString& nom, const QString& document, const std::function<void(QStringList&)>& reecrit,
                 const QString& champ, const QVariant& valeur, bool direct);
    // Up to six (view, SQL) pairs for the next print.
    void RequetesSecondaires(const QList<QPair<QString, QString>>& requetes);
    // A condition added to the main query of the next print (when no SQL replaces it).
    void Condition(const QString& condition) { m_condition = condition; }
    // Values the next print's template reads with Parametre('Debut').
    void Parametres(const QHash<QString, QVariant>& parametres);
    // A printer for the next print only: a printer's name, or a file ending in ".pdf".
    void ImprimanteUneFois(const QString& nom) { m_imprimante = nom; }
    static QString DateSQL(const QDate& date);

    MagasinModeles::Bilan ExporteRapports();
    MagasinModeles::Bilan ImporteRapports();

    // The preview last opened (a test looks at it).
    TFormApercu* dernierApercu() const { return m_apercu; }
    // Frees the previews still open: a report being made reads through the
    // session, which must outlive it.
    void fermeApercus();

    // What the module says (default: the message boxes).
    std::function<void(const QString&)> surMessage;
    // Asks the search fields left (default: a dialog); false cancels the print.
    std::function<bool(std::vector<Recherche>&)> surRecherche;
    // Runs before each print (the shell gives the window on top more time).
    std::function<void()> avantImpression;

private:
    void dit(const QString& message);
    bool demandeRecherches(std::vector<Recherche>& recherches);
    bool imprimeDirect(RapportPrepare& prepare, const QHash<QString, QVariant>& valeurs,
                       const Environnement& environnement);
    void oublie();

    db::Connexion* m_connexion = nullptr;
    QString m_dossier;
    std::function<void(const QString&)> m_fichierImporte;
    QString m_sql;
    QString m_condition;
    QList<QPair<QString, QString>> m_secondaires;
    QHash<QString, QVariant> m_parametres;
    QString m_imprimante;
    QPointer<TFormApercu> m_apercu;
    QList<QPointer<TFormApercu>> m_apercus;
};

// A data window's "Imprimer": its report over its list as it stands (its
// filter, its order), or the template named after the window over the
// template's own query, narrowed to the window's rows.
bool ImprimeDescription(TdmRapport& rapports, saisie::TFormDescription& fenetre);

}  // namespace velt::rapports
