#pragma once

// A planning board for the benchmarks: lines working from Monday 5:00 to
// Saturday 5:00, planned orders the caller describes, every date computed.
#include "planningktr.h"

#include <functional>
#include <memory>
#include <string>

namespace velt::planning::bench {

// `nbOFs(line)` orders on each line; `decrit(order, line, index)` fills in what
// differs from a planned order of 100 pieces at 100 an hour.
inline int RemplitPlanche(TPlanningKTR& p, int nbLignes, const std::function<int(int)>& nbOFs,
                          const std::function<void(TUnOfKTR&, int, int)>& decrit)
{
    p.Preparation = true;
    for (int l = 1; l <= nbLignes; ++l) {
        p.AjouteLigne({l, "Ligne " + std::to_string(l)});
        p.AjoutePointHebdo(l, PointHebdo{1, 0, 0, 0x808080, 4, 0});
        p.AjoutePointHebdo(l, PointHebdo{2, 5.0 / 24, 100, 0xFFFFFF, 1, 1});
        p.AjoutePointHebdo(l, PointHebdo{7, 5.0 / 24, 0, 0x808080, 4, 0});
    }
    int cle = 0;
    for (int l = 1; l <= nbLignes; ++l) {
        const int nb = nbOFs(l);
        for (int i = 0; i < nb; ++i) {
            auto of = std::make_unique<TUnOfKTR>();
            of->CleOF = ++cle;
            of->NumeroOF = "OF" + std::to_string(cle);
            of->m_quantite = 100;
            of->CadenceOF = 100;
            of->TypeFrequenceOF = 2;
            of->EtatOF = TEtatOF::eoPlannifie;
            of->CodeLigne = l;
            decrit(*of, l, i);
            p.AjouteOF(std::move(of));
        }
        p.Liste.liste(l)->trie();
    }
    p.Preparation = false;
    for (int l = 1; l <= nbLignes; ++l) {
        p.ResoutLigne(*p.Ligne(l), false);
    }
    return cle;
}

}  // namespace velt::planning::bench
