#pragma once

#include "saisie/gestion.h"

#include <QStringList>

#include <deque>

namespace velt::test {

// Records what a data window shows and answers its questions from a queue
// (No when the queue is empty).
class InterfaceGestionTest : public saisie::InterfaceGestion {
public:
    void avertissement(const QString& texte) override { messages.append(texte); }
    bool question(const QString& texte) override
    {
        questions.append(texte);
        if (reponses.empty()) {
            return false;
        }
        const bool r = reponses.front();
        reponses.pop_front();
        return r;
    }
    void bip() override { ++bips; }
    QStringList messages;
    QStringList questions;
    std::deque<bool> reponses;
    int bips = 0;
};

}  // namespace velt::test
