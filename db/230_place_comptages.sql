-- Room kept in an order's record for its first counts. An order is planned
-- with its realised figures empty; its first cycle report fills five of them
-- (QTE_REEL, NB_CYCLE, QTE_BONNE, DHD_PROD, CADENCE_REEL), which no longer
-- compress away, and the record grows by some 25 bytes. Orders planned together
-- share full pages: half of them then no longer fit theirs and are split over
-- two pages for good, and every later report on a split order makes the engine
-- write pages out in the middle of the tracking server's pass to keep its
-- write order, which halves the rate of reports it can take.
--
-- A planned order carries 32 bytes that do not compress, given back by the
-- update that writes its first counts: the record keeps its size and its page.
-- No program reads or writes the column; an order inserted with counts already
-- (an import of one under way) gets none.

ALTER TABLE SP_OF ADD PLACE_COMPTAGES CHAR(32);

SET TERM ^ ;

CREATE OR ALTER TRIGGER TR_OF_PLACE_COMPTAGES FOR SP_OF BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  IF (NEW.QTE_REEL <> 0 OR NEW.NB_CYCLE <> 0 OR NEW.QTE_BONNE <> 0 OR NEW.CADENCE_REEL <> 0 OR
      NEW.DHD_PROD IS NOT NULL) THEN
    NEW.PLACE_COMPTAGES = NULL;
  ELSE IF (INSERTING) THEN
    -- No run of three equal characters: the record's compression would take it back.
    NEW.PLACE_COMPTAGES = 'place des comptages de l OF, v1.';
END^

SET TERM ; ^
