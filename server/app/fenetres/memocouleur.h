#pragma once

#include <QPlainTextEdit>

#include <deque>
#include <functional>

namespace velt::serveur {

// The console's text view: stored journal lines shown with the colour of their
// code byte ("%" + code + text), black without one.
class TMemoCouleur : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemoCouleur(QWidget* parent = nullptr);
    // May change the colour of a code byte before a line is drawn.
    std::function<void(int code, QColor& couleur)> OnChangeCouleur;

    void remplit(const std::deque<QString>& lignes);
    QColor couleurLigne(const QString& ligne) const;
};

}  // namespace velt::serveur
