#pragma once

// The words of a line's register area in the plant's controllers, as offsets
// from the line's base address (B = line × 1000 + sub-line × 100 + 1000). "D"
// words are 32-bit pairs, the high word at the next address; "P" words hold a
// person count (denominator in the high byte, numerator in the low one).
namespace velt::scenarios::registre {

constexpr int OFRenouvele = 399;  // 1: the OF data were renewed
constexpr int CodeOF = 400;       // D
constexpr int EmpreintesTheo = 402;
constexpr int EmpreintesReel = 403;
constexpr int QteLancee = 404;   // D
constexpr int RebutTotal = 406;  // D, automatic + control
constexpr int CadenceTheo = 408;
constexpr int PiecesParBarquette = 409;
constexpr int PiecesParCarton = 410;
constexpr int PersonnesTheo = 411;  // P
constexpr int PersonnesReel = 412;  // P
constexpr int RebutManuel = 414;    // D
constexpr int Poste = 416;
constexpr int CartonsLitigieux = 417;
constexpr int StatutDeclaration = 418;  // 1 refused, 0 accepted, or an input number
constexpr int QteBonne = 419;           // D, good quantity for the controller
constexpr int AutocontroleAutorise = 421;
constexpr int ComptageAuto = 422;
constexpr int CadenceParCycle = 423;
constexpr int CartonsRestants = 425;
constexpr int CartonInitial = 426;  // initial carton number - 1
constexpr int LigneOuverte = 427;   // 65535 open, 1002 closed
constexpr int PiecesMontees = 428;  // D
constexpr int CartonsProduits = 430;
constexpr int ResultatDebutOF = 432;
constexpr int DeclarationCartons = 470;  // manual quantity declaration
constexpr int DeclarationCartonsInterm = 471;
constexpr int DeclarationPieces = 472;  // D
constexpr int EquipeEnCours = 480;
constexpr int StatutCartonEquipe = 481;  // 1 to confirm, 98 or 99 during a team change
constexpr int OFPropose = 490;           // D, next or manual OF proposed by the server
constexpr int DrapeauxOFPropose = 492;
constexpr int DemandeOFPropose = 493;  // request code 2 or 4
constexpr int EtatOFPropose = 494;     // state, or 4000
constexpr int MsgAcquitte = 497;
constexpr int ScenarioAcquitte = 498;

// Operator-terminal words ("KEW"), from the same base.
constexpr int TerminalEntree = 2;      // input number of the line
constexpr int TerminalCycles = 400;    // D, cycles counted
constexpr int TerminalQuantite = 402;  // D, quantity counted

}  // namespace velt::scenarios::registre
