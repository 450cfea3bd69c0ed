-- The controllers' counters as each line last reported them for each order (a
-- line may run two orders at once, each counted apart). A controller's counts
-- only grow while it runs one order: when they go back, the controller was
-- restarted (or its counters cleared) and what it counts from then on is new
-- production, not something already recorded. A jump larger than the line
-- could have produced since its last report is a corrupted or forged frame: it
-- is left out and the next genuine report counts from the last good one,
-- unless the reports that follow confirm it (a line that ran faster than its
-- order says while the server could not hear it).
CREATE TABLE SP_COMPTEUR_POSTE_OF (
  N_POSTE        INTEGER NOT NULL,
  C_OF           INTEGER NOT NULL,
  QTE            INTEGER NOT NULL,
  NB_CYCLE       INTEGER NOT NULL,
  DH             TIMESTAMP NOT NULL,
  SUSPECT_QTE    INTEGER,
  SUSPECT_CYCLE  INTEGER,
  SUSPECT_DH     TIMESTAMP,
  SUSPECT_N      INTEGER DEFAULT 0 NOT NULL,
  PRIMARY KEY (N_POSTE, C_OF)
);

SET TERM ^ ;

-- The most a line can add in so many seconds at the order's rate: twice the
-- rate, plus a minute, and never less than 10 (-1: the rate is unknown).
CREATE OR ALTER PROCEDURE SP_COMPTE_POSSIBLE (RYTHME DOUBLE PRECISION, DEPUIS TIMESTAMP, DH TIMESTAMP)
RETURNS (IPOSSIBLE INTEGER)
AS
  DECLARE VARIABLE SECONDES BIGINT;
BEGIN
  IPOSSIBLE = -1;
  IF (RYTHME IS NOT NULL AND RYTHME > 0 AND DEPUIS IS NOT NULL) THEN
  BEGIN
    SECONDES = MAXVALUE(DATEDIFF(SECOND FROM DEPUIS TO DH), 0);
    IPOSSIBLE = CAST(MINVALUE(RYTHME * 2 * (SECONDES + 60) / 3600 + 10, 2000000000) AS INTEGER);
  END
  SUSPEND;
END^

-- BREMISE: 1 for the cycle reports, where counts that go back mean the
-- controller's counters were cleared; 0 for the other reports (order change,
-- end of production, end of order), which only ever add what is above the
-- line's last count. ICOMPTAGE: 0 counted; 1 counted after a reset of the
-- controller's counters; 2 suspect, not counted; 3 a jump confirmed by the
-- reports that followed it, counted. IQTEAVANT: the line's previous count for
-- the order; IQTEPOSSIBLE: the most it could have added (-1: rate unknown).
CREATE OR ALTER PROCEDURE SP_COMPTE_CYCLES (IPOSTE INTEGER, IOF INTEGER, IQTE INTEGER, INBCYCLE INTEGER,
                                            ICADENCE INTEGER, DH TIMESTAMP, BREMISE SMALLINT)
RETURNS (ICOMPTAGE INTEGER, IQTEAVANT INTEGER, IQTEPOSSIBLE INTEGER)
AS
  DECLARE VARIABLE QTE INTEGER;
  DECLARE VARIABLE CYC INTEGER;
  DECLARE VARIABLE CPTQTE INTEGER;
  DECLARE VARIABLE CPTCYC INTEGER;
  DECLARE VARIABLE DEPUIS TIMESTAMP;
  DECLARE VARIABLE SQTE INTEGER;
  DECLARE VARIABLE SCYC INTEGER;
  DECLARE VARIABLE SDH TIMESTAMP;
  DECLARE VARIABLE SN INTEGER;
  DECLARE VARIABLE SPOSSIBLE INTEGER;
  DECLARE VARIABLE RYTHME DOUBLE PRECISION;
  DECLARE VARIABLE DQTE INTEGER;
  DECLARE VARIABLE DCYC INTEGER;
  DECLARE VARIABLE EQ SMALLINT;
BEGIN
  ICOMPTAGE = 0;
  IQTE = COALESCE(IQTE, 0);
  INBCYCLE = COALESCE(INBCYCLE, 0);
  QTE = 0;
  CYC = 0;
  RYTHME = NULL;
  SELECT COALESCE(O.QTE_REEL, 0), COALESCE(O.NB_CYCLE, 0), COALESCE(NULLIF(O.CADENCE_GPAO, 0), A.CADENCE)
  FROM SP_OF O LEFT JOIN SP_ARTICLE A ON A.C_ARTICLE = O.C_ARTICLE
  WHERE O.C_OF = :IOF INTO :QTE, :CYC, :RYTHME;
  CPTQTE = NULL;
  SN = 0;
  SELECT QTE, NB_CYCLE, DH, SUSPECT_QTE, SUSPECT_CYCLE, SUSPECT_DH, SUSPECT_N FROM SP_COMPTEUR_POSTE_OF
  WHERE N_POSTE = :IPOSTE AND C_OF = :IOF INTO :CPTQTE, :CPTCYC, :DEPUIS, :SQTE, :SCYC, :SDH, :SN;
  IF (CPTQTE IS NOT NULL) THEN
  BEGIN
    IQTEAVANT = CPTQTE;
    IF (IQTE < CPTQTE OR INBCYCLE < CPTCYC) THEN
    BEGIN
      IF (BREMISE = 0) THEN
      BEGIN
        -- Only a cycle report can say the counters were cleared.
        IQTEPOSSIBLE = -1;
        SUSPEND;
        EXIT;
      END
      ICOMPTAGE = 1;
      DQTE = MAXVALUE(IQTE, 0);
      DCYC = MAXVALUE(INBCYCLE, 0);
    END
    ELSE
    BEGIN
      DQTE = IQTE - CPTQTE;
      DCYC = INBCYCLE - CPTCYC;
    END
  END
  ELSE
  BEGIN
    -- The line's first report for this order: what the order already holds is
    -- not counted twice.
    IQTEAVANT = QTE;
    DQTE = MAXVALUE(IQTE - QTE, 0);
    DCYC = MAXVALUE(INBCYCLE - CYC, 0);
    DEPUIS = NULL;
    SELECT MAX(DH_EVT) FROM SP_SUIVI_PRODUCTION WHERE C_OF = :IOF AND N_POSTE = :IPOSTE INTO :DEPUIS;
    IF (DEPUIS IS NULL) THEN
      SELECT COALESCE(DHD_PROD, DHD_OF) FROM SP_OF WHERE C_OF = :IOF INTO :DEPUIS;
  END
  SELECT IPOSSIBLE FROM SP_COMPTE_POSSIBLE(:RYTHME, :DEPUIS, :DH) INTO :IQTEPOSSIBLE;
  IF (IQTEPOSSIBLE >= 0 AND (DQTE > IQTEPOSSIBLE OR DCYC > IQTEPOSSIBLE)) THEN
  BEGIN
    -- Beyond what the line can make. Confirmed when two more reports follow
    -- on from it at a possible pace; left out otherwise.
    SPOSSIBLE = -1;
    IF (SN > 0 AND IQTE >= SQTE AND INBCYCLE >= SCYC) THEN
      SELECT IPOSSIBLE FROM SP_COMPTE_POSSIBLE(:RYTHME, :SDH, :DH) INTO :SPOSSIBLE;
    IF (SPOSSIBLE >= 0 AND IQTE - SQTE <= SPOSSIBLE AND INBCYCLE - SCYC <= SPOSSIBLE) THEN
      SN = SN + 1;
    ELSE
      SN = 1;
    IF (SN < 3 OR BREMISE = 0) THEN
    BEGIN
      ICOMPTAGE = 2;
      IF (BREMISE = 1) THEN
        UPDATE OR INSERT INTO SP_COMPTEUR_POSTE_OF (N_POSTE, C_OF, QTE, NB_CYCLE, DH, SUSPECT_QTE, SUSPECT_CYCLE,
                                                    SUSPECT_DH, SUSPECT_N)
        VALUES (:IPOSTE, :IOF, COALESCE(:CPTQTE, :QTE), COALESCE(:CPTCYC, :CYC), COALESCE(:DEPUIS, :DH), :IQTE,
                :INBCYCLE, :DH, :SN)
        MATCHING (N_POSTE, C_OF);
      SUSPEND;
      EXIT;
    END
    ICOMPTAGE = 3;
  END
  IF (DQTE > 0 OR DCYC > 0) THEN
  BEGIN
    SELECT IEQUIPE FROM SP_EQUIPE_A(:IPOSTE, :DH) INTO :EQ;
    INSERT INTO SP_SUIVI_PRODUCTION (C_SUIVI, N_POSTE, C_OF, C_EQUIPE, DH_EVT, QTE, NB_CYCLE, QTE_CUMUL,
                                     NB_CYCLE_CUMUL, CADENCE)
    VALUES (GEN_ID(GEN_SP_SUIVI_PRODUCTION, 1), :IPOSTE, :IOF, :EQ, :DH, :DQTE, :DCYC, :QTE + :DQTE,
            :CYC + :DCYC, :ICADENCE);
    UPDATE SP_OF SET QTE_REEL = COALESCE(QTE_REEL, 0) + :DQTE, NB_CYCLE = COALESCE(NB_CYCLE, 0) + :DCYC,
                     QTE_BONNE = COALESCE(QTE_REEL, 0) + :DQTE - COALESCE(REBUT_REEL, 0),
                     DHD_PROD = COALESCE(DHD_PROD, :DH)
    WHERE C_OF = :IOF;
  END
  UPDATE OR INSERT INTO SP_COMPTEUR_POSTE_OF (N_POSTE, C_OF, QTE, NB_CYCLE, DH, SUSPECT_QTE, SUSPECT_CYCLE,
                                              SUSPECT_DH, SUSPECT_N)
  VALUES (:IPOSTE, :IOF, :IQTE, :INBCYCLE, :DH, NULL, NULL, NULL, 0) MATCHING (N_POSTE, C_OF);
  IF (ICADENCE IS NOT NULL) THEN
    UPDATE SP_OF SET CADENCE_REEL = :ICADENCE WHERE C_OF = :IOF;
  SUSPEND;
END^

-- Order change, end of production, end of order: their counts only add what is
-- above the line's last count for the order.
CREATE OR ALTER PROCEDURE SP_COMPTE_PRODUCTION (IPOSTE INTEGER, IOF INTEGER, IQTE INTEGER, INBCYCLE INTEGER,
                                                ICADENCE INTEGER, DH TIMESTAMP)
AS
  DECLARE VARIABLE C INTEGER;
  DECLARE VARIABLE A INTEGER;
  DECLARE VARIABLE P INTEGER;
BEGIN
  IF (COALESCE(IQTE, 0) = 0 AND COALESCE(INBCYCLE, 0) = 0) THEN
    EXIT;
  EXECUTE PROCEDURE SP_COMPTE_CYCLES :IPOSTE, :IOF, :IQTE, :INBCYCLE, :ICADENCE, :DH, 0
    RETURNING_VALUES :C, :A, :P;
END^

-- A counting terminal was given the order's totals as its counters (at its
-- Init): its next report starts from the order's total, not from its old count.
CREATE OR ALTER PROCEDURE SP_OUBLIE_COMPTEUR (IPOSTE INTEGER)
AS
BEGIN
  DELETE FROM SP_COMPTEUR_POSTE_OF WHERE N_POSTE = :IPOSTE;
END^

-- Scenario 3, as before, with how the report was counted (see SP_COMPTE_CYCLES)
-- and the order's totals after it.
-- The controller reports cycles per hour times its coefficient; every rate the
-- database keeps is in pieces per hour, like CADENCE_GPAO, so the real rate is
-- converted here, once: cycles per hour / coefficient x the line's real
-- cavities. ICADENCE gives it back (0: the controller does not know its rate).
CREATE OR ALTER PROCEDURE SP_SCENARIO_TOP_CYCLE (IPOSTE INTEGER, IOF INTEGER, IQTE INTEGER, INBCYCLE INTEGER,
                                                 ICADENCEREEL INTEGER, ISECONDESECOULEES INTEGER, ICOEFF INTEGER)
RETURNS (IRESULT INTEGER, ICADENCE INTEGER, INBCYCLE2 INTEGER, IQTE2 INTEGER, ICOMPTAGE INTEGER,
         IQTEAVANT INTEGER, IQTEPOSSIBLE INTEGER, IQTEREEL INTEGER, IQTEBONNE INTEGER, INBCYCLEREEL INTEGER)
AS
  DECLARE VARIABLE ETAT INTEGER;
  DECLARE VARIABLE DH TIMESTAMP;
  DECLARE VARIABLE EMPR INTEGER;
BEGIN
  IRESULT = 0;
  ICOMPTAGE = 0;
  ICADENCE = 0;
  INBCYCLE2 = INBCYCLE;
  IQTE2 = IQTE;
  IF (NOT EXISTS (SELECT 1 FROM SP_POSTE WHERE N_POSTE = :IPOSTE)) THEN
  BEGIN IRESULT = -3; SUSPEND; EXIT; END
  ETAT = NULL;
  SELECT O.C_ETAT_OF, COALESCE(S.NB_EMPR_REEL, T.NB_EMPR_REEL, 1)
  FROM SP_OF O
  LEFT JOIN SP_ARTICLE A ON A.C_ARTICLE = O.C_ARTICLE
  LEFT JOIN SP_OUTIL T ON T.C_OUTIL = COALESCE(O.C_OUTIL, A.C_OUTIL)
  LEFT JOIN SP_POSTE_SUIVI S ON S.N_POSTE = :IPOSTE
  WHERE O.C_OF = :IOF INTO :ETAT, :EMPR;
  IF (ETAT IS NULL) THEN BEGIN IRESULT = -1; SUSPEND; EXIT; END
  IF (ETAT NOT BETWEEN 2 AND 4) THEN BEGIN IRESULT = -2; SUSPEND; EXIT; END
  IF (COALESCE(ICADENCEREEL, 0) > 0) THEN
    ICADENCE = CAST(MINVALUE(ROUND(ICADENCEREEL * 1e0 / MAXVALUE(COALESCE(ICOEFF, 1), 1) * MAXVALUE(EMPR, 1)),
                             2000000000) AS INTEGER);
  SELECT DH FROM SP_INSTANT(NULL, :ISECONDESECOULEES) INTO :DH;
  EXECUTE PROCEDURE SP_COMPTE_CYCLES :IPOSTE, :IOF, :IQTE, :INBCYCLE, :ICADENCE, :DH, 1
    RETURNING_VALUES :ICOMPTAGE, :IQTEAVANT, :IQTEPOSSIBLE;
  IF (ICOMPTAGE <> 2) THEN
    UPDATE OR INSERT INTO SP_POSTE_SUIVI (N_POSTE, CADENCE_REEL) VALUES (:IPOSTE, :ICADENCE) MATCHING (N_POSTE);
  -- The order's totals as counted: the line shows these, not the controller's
  -- own counter, which restarts with the controller.
  SELECT COALESCE(QTE_REEL, 0), COALESCE(QTE_BONNE, 0), COALESCE(NB_CYCLE, 0) FROM SP_OF WHERE C_OF = :IOF
  INTO :IQTEREEL, :IQTEBONNE, :INBCYCLEREEL;
  SUSPEND;
END^

SET TERM ; ^
