-- Rights of the demonstration's users, window by window. "*" is a user's default
-- for a window without a row of its own. Flags: 1 open, 2 add and duplicate,
-- 4 modify, 8 delete, 16 print, 32 modify the fields a window allows only.
-- SYSDBA (the embedded default) may do everything; PLANIF plans and keeps the
-- data (workshops: adds and modifies, never deletes); LECTURE consults and prints.
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('SYSDBA', '*', 31);
UPDATE SP_DROITS SET DROITS = 31 WHERE UTILISATEUR = 'SYSDBA';
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('SYSDBA', 'XSimulation', 1);
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('PLANIF', '*', 31);
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('PLANIF', 'FormAtelier', 7);
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('PLANIF', 'FormOption', 1);
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('PLANIF', 'XSimulation', 1);
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('LECTURE', '*', 17);
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('LECTURE', 'FormOption', 1);
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('LECTURE', 'FormImportation', 0);
INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('LECTURE', 'XSimulation', 0);

-- The demonstration's users connect with the planning role.
GRANT ROLE_PLANNING TO PLANIF;
GRANT ROLE_PLANNING TO LECTURE;
