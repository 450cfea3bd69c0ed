#pragma once

#include "liaisoninterface.h"
#include "lienterminaux.h"

namespace velt::scenarios {
class TDBSupervision2;
}

namespace velt::liaison {

// The scenario component and the terminals' link of one server, joined: lines
// pushed to the terminals, declarations handed to the scenarios, the lines sent
// after "INIT", and a terminal's workshop matching a line's workshop or groups.
class RaccordInterface : public scenarios::LienTerminaux {
public:
    RaccordInterface(scenarios::TDBSupervision2& supervision, TCustomLiaisonInterface& liaison);
    void envoieLigne(const scenarios::TInfoLigne& ligne) override { m_liaison.diffuseLigne(ligne); }

private:
    scenarios::TDBSupervision2& m_supervision;
    TCustomLiaisonInterface& m_liaison;
};

}  // namespace velt::liaison
