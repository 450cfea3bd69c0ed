#pragma once

#include <QMainWindow>

namespace velt {

class TParametres;

// The main window every program starts from: it remembers its place, asks before
// the program ends, and receives the parameter text of a later start.
class TFormPrincipale : public QMainWindow {
    Q_OBJECT
public:
    TFormPrincipale(TParametres& parametres, const QString& titre, QWidget* parent = nullptr);

    void setConfirmerFermeture(bool confirmer) { m_confirmer = confirmer; }

public Q_SLOTS:
    virtual void parametreRecu(const QString& texte);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    TParametres& parametres() { return m_parametres; }

private:
    TParametres& m_parametres;
    bool m_confirmer = true;
    bool m_positionLue = false;
};

}  // namespace velt
