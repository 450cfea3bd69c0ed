#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace velt::serveur {

class TFormSauveRestaure;

// What a person at the server sees of a maintenance run: the step in progress
// and everything the run says. Closing it asks before cancelling the run.
class FenetreSauveRestaure : public QDialog {
    Q_OBJECT
public:
    FenetreSauveRestaure(TFormSauveRestaure& run, QWidget* parent = nullptr);
    QString etape() const;
    QString journal() const;
    // Without a screen nobody can answer: replaced by tests.
    std::function<bool(const QString&)> question;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<TFormSauveRestaure> m_run;
    QTabWidget* m_pages;
    QLabel* m_etape;
    QLabel* m_statut;
    QPlainTextEdit* m_journal;
};

}  // namespace velt::serveur
