-- The terminals' free queries ("REQ") run on an attachment of their own, as a
-- user that may only read what the terminals show. Whatever a query tries
-- beyond that (moving a generator, reading the password table, changing
-- data) Firebird refuses by itself. The user needs no password with the
-- embedded engine; on a server, create it once (see README.md).
CREATE ROLE ROLE_TERMINAL;
-- The OF information window: the OF's due date and remarks.
GRANT SELECT ON SP_OF TO ROLE_TERMINAL;
GRANT ROLE_TERMINAL TO VELT_TERMINAL;
