#pragma once

namespace velt::scenarios {

class TInfoLigne;

// Where a line's record goes each time it changes: the terminals' link.
class LienTerminaux {
public:
    virtual ~LienTerminaux() = default;
    virtual void envoieLigne(const TInfoLigne& ligne) = 0;
};

}  // namespace velt::scenarios
