/*
 * Shows a maintenance run in a two-tab dialog fed by the run's own signals: step names go to the
 * heading, lines go to the log, and important lines also replace the status text. The run is only
 * observed, not owned, and its destruction closes the window. While it is in progress, closing
 * passes through the question callback first.
 */
#include "fenetresauverestaure.h"

#include "sauverestaure.h"
#include "ui/boitesmessages.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velt::serveur {

FenetreSauveRestaure::FenetreSauveRestaure(TFormSauveRestaure& run, QWidget* parent)
    : QDialog(parent), m_run(&run), m_pages(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("Sauvegarde / restauration automatique"));
    // The window frees itself after closing, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    question = [](const QString& texte) { return Confirmation(texte); };
    auto* principal = new QVBoxLayout(this);
    auto* information = new QWidget(m_pages);
    auto* colonne = new QVBoxLayout(information);
    m_etape = new QLabel(information);
    QFont f = m_etape->font();
    f.setBold(true);
    f.setPixelSize(16);
    m_etape->setFont(f);
    m_statut = new QLabel(information);
    m_statut->setWordWrap(true);
    colonne->addWidget(m_etape);
    colonne->addWidget(m_statut);
    colonne->addStretch();
    m_journal = new QPlainTextEdit(m_pages);
    m_journal->setReadOnly(true);
    m_pages->addTab(information, QStringLiteral("Information"));
    m_pages->addTab(m_journal, QStringLiteral("Sauvegarde / restauration"));
    principal->addWidget(m_pages);
    resize(700, 450);
    move(0, 0);
    connect(&run, &TFormSauveRestaure::etape, this, [this](int numero, const QString& nom) {
        m_etape->setText(nom);
        // From step 3 on the log tab comes to the front; earlier steps leave the current tab
        // alone.
        if (numero >= 3) {
            m_pages->setCurrentIndex(1);
        }
    });
    connect(&run, &TFormSauveRestaure::ligne, this, [this](const QString& texte, bool important) {
        m_journal->appendPlainText(texte);
        if (important) {
            m_statut->setText(texte);
        }
    });
    connect(&run, &QObject::destroyed, this, [this] {
        // closeEvent() must find no run here, so that the window goes away without asking about an
        // object being destroyed.
        m_run = nullptr;
        close();
    });
}

QString FenetreSauveRestaure::etape() const { return m_etape->text(); }

QString FenetreSauveRestaure::journal() const { return m_journal->toPlainText(); }

void FenetreSauveRestaure::closeEvent(QCloseEvent* event)
{
    if (m_run != nullptr && m_run->enCours()) {
        if (!question(QStringLiteral("Annuler la sauvegarde ?\n\rAnnuler la sauvegarde est déconseillée."))) {
            // Ignoring the event keeps the window open and leaves the run untouched.
            event->ignore();
            return;
        }
        // The run may have ended while the question waited.
        if (m_run != nullptr) {
            m_run->annule();
        }
    }
    QDialog::closeEvent(event);
}

}  // namespace velt::serveur
