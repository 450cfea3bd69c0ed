-- Room kept in an order's record for what its life adds to it. An order is
-- created with its instants empty and its realised figures at zero; the
-- planning board then writes its planned instants (DHD_OF, DHD_PROD, DHF_PROD,
-- DHF_OF), its start clears DHD_PROD again, its first cycle report writes its
-- counts (QTE_REEL, NB_CYCLE, QTE_BONNE, CADENCE_REEL) and its real
-- production start. None of these compress away as the empty values did: the
-- record grows by up to some 60 bytes. Orders created together share full
-- pages, so a grown record no longer fits its page and is split over two for
-- good, and every later cycle report on a split order makes the engine write
-- pages out in the middle of the tracking server's pass to keep its write
-- order: half the rate of reports it can take.
--
-- An order created after this script carries up to 64 bytes that do not
-- compress, and gives back about what each of those columns takes once it is
-- filled, and takes it again when one is emptied: its record keeps its size
-- and its page. No program reads or writes the column. Orders that already
-- exist get none: giving it to them would grow their records now.

ALTER TABLE SP_OF ADD PLACE_COMPTAGES VARCHAR(64);

SET TERM ^ ;

CREATE OR ALTER TRIGGER TR_OF_PLACE_COMPTAGES FOR SP_OF BEFORE INSERT OR UPDATE POSITION 5 AS
  DECLARE VARIABLE RESTE INTEGER;
BEGIN
  IF (INSERTING OR OLD.PLACE_COMPTAGES IS NOT NULL) THEN
  BEGIN
    -- What a filled column costs in the compressed record: about its own
    -- bytes and two of framing, an instant 10, a count (below 65,536) 5.
    RESTE = 64 - IIF(NEW.DHD_OF IS NULL, 0, 10) - IIF(NEW.DHD_PROD IS NULL, 0, 10)
               - IIF(NEW.DHF_PROD IS NULL, 0, 10) - IIF(NEW.DHF_OF IS NULL, 0, 10)
               - IIF(NEW.QTE_REEL = 0, 0, 5) - IIF(NEW.NB_CYCLE = 0, 0, 5) - IIF(NEW.QTE_BONNE = 0, 0, 5)
               - IIF(NEW.CADENCE_REEL = 0, 0, 5);
    -- No run of three equal characters: the compression would take it back.
    -- Empty rather than NULL when used up, so that it is taken again later.
    NEW.PLACE_COMPTAGES = LEFT('place gardee aux dates et aux comptages de l OF, planning/suivi.', MAXVALUE(RESTE, 0));
  END
END^

SET TERM ; ^
