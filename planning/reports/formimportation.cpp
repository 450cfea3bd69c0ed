/*
 * Lets the user pick a file and runs it through Importateur for the kind set by setGenre, which
 * has to come before valide because m_genre starts at -1. The path shown is the one remembered for
 * that kind, typed or browsed over, and valide writes it back once the import is done. Questions
 * and messages pass through three replaceable functions, which by default open message boxes.
 */
#include "formimportation.h"

#include "importateur.h"

#include "settings/parametres.h"
#include "ui/boitesmessages.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace velt::rapports {

TFormImportation::TFormImportation(TParametres& parametres, db::Connexion& connexion, QWidget* parent)
    : QDialog(parent), m_parametres(parametres), m_connexion(connexion)
{
    setObjectName(QString::fromLatin1(kNom));
    setWindowTitle(QStringLiteral("Importation"));
    auto* l = new QVBoxLayout(this);
    m_libelle = new QLabel(this);
    l->addWidget(m_libelle);
    auto* ligne = new QHBoxLayout;
    m_fichier = new QLineEdit(this);
    m_fichier->setMinimumWidth(360);
    auto* parcourir = new QToolButton(this);
    parcourir->setText(QStringLiteral("..."));
    connect(parcourir, &QToolButton::clicked, this, &TFormImportation::parcourt);
    ligne->addWidget(new QLabel(QStringLiteral("Fichier :"), this));
    ligne->addWidget(m_fichier, 1);
    ligne->addWidget(parcourir);
    l->addLayout(ligne);
    l->addWidget(BoutonsValiderAnnuler(*this, [this] { return valide(); }));
    question = [](const QString& t) { return Confirmation(t); };
    information = [](const QString& t) { MessageInformation(t); };
    erreur = [](const QString& t) { MessageErreur(t); };
}

void TFormImportation::setGenre(int genre)
{
    m_genre = genre;
    const auto d = DefinitionImportDe(genre);
    m_libelle->setText(QStringLiteral("Choix du fichier pour l'importation des ") +
                       (d ? d->mot : QStringLiteral("???")));
    // The kind is part of the key, so each keeps its own path: kind 2 reads "Importation2", the
    // key valide writes.
    m_fichier->setText(
        m_parametres.LitChaine(QString::fromLatin1(kNom), QStringLiteral("Importation%1").arg(genre), {}));
}

void TFormImportation::parcourt()
{
    const QString f = QFileDialog::getOpenFileName(this, windowTitle(), m_fichier->text(),
                                                   QStringLiteral("Fichiert ASC/DAT (*.ASC *.DAT *.asc *.dat);;"
                                                                  "All files (*)"));
    // A cancelled dialog returns an empty string; the path already typed then stays.
    if (!f.isEmpty()) {
        m_fichier->setText(f);
    }
}

bool TFormImportation::valide()
{
    const auto d = DefinitionImportDe(m_genre);
    // Without a definition nothing is imported and no message is shown.
    if (!d) {
        return false;
    }
    Importateur import(m_connexion, d->genre);
    import.confirme = question;
    import.informe = information;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const IssueImport issue = import.importe(m_fichier->text().trimmed());
    // Restored before the outcome is examined, so the error box does not open under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    // Only a refusal has its message shown here; another unfinished end returns false silently.
    if (issue.fin != IssueImport::Fin::Faite) {
        if (issue.fin == IssueImport::Fin::Refusee) {
            erreur(issue.message);
        }
        return false;
    }
    m_parametres.EcritChaine(QString::fromLatin1(kNom), QStringLiteral("Importation%1").arg(m_genre),
                             m_fichier->text().trimmed());
    return true;
}

}  // namespace velt::rapports
