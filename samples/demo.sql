-- The demo database: a small lending library. Authors write books, members borrow them.
-- It has foreign keys (one composite), a view, indexes and a trigger that keeps a price log.
CREATE TABLE authors (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  born INTEGER,
  country TEXT
);

CREATE TABLE books (
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  author_id INTEGER NOT NULL REFERENCES authors(id),
  year INTEGER,
  price REAL,
  cover BLOB
);

CREATE TABLE members (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  email TEXT UNIQUE,
  joined TEXT
);

CREATE TABLE loans (
  id INTEGER PRIMARY KEY,
  book_id INTEGER NOT NULL REFERENCES books(id),
  member_id INTEGER NOT NULL REFERENCES members,
  loaned TEXT NOT NULL,
  returned TEXT
);

CREATE TABLE shelves (
  room TEXT,
  shelf INTEGER,
  label TEXT,
  PRIMARY KEY (room, shelf)
);

CREATE TABLE placements (
  book_id INTEGER PRIMARY KEY REFERENCES books(id),
  room TEXT,
  shelf INTEGER,
  FOREIGN KEY (room, shelf) REFERENCES shelves(room, shelf)
);

CREATE TABLE price_changes (
  id INTEGER PRIMARY KEY,
  book_id INTEGER REFERENCES books(id),
  old_price REAL,
  new_price REAL,
  changed TEXT DEFAULT (datetime('now'))
);

CREATE INDEX books_by_author ON books(author_id);
CREATE UNIQUE INDEX loans_open_once ON loans(book_id) WHERE returned IS NULL;

CREATE TRIGGER books_price_log AFTER UPDATE OF price ON books
WHEN OLD.price IS NOT NEW.price
BEGIN
  INSERT INTO price_changes (book_id, old_price, new_price) VALUES (OLD.id, OLD.price, NEW.price);
END;

CREATE VIEW books_on_loan AS
  SELECT b.title, a.name AS author, m.name AS member, l.loaned
    FROM loans l
    JOIN books b ON b.id = l.book_id
    JOIN authors a ON a.id = b.author_id
    JOIN members m ON m.id = l.member_id
   WHERE l.returned IS NULL;

INSERT INTO authors VALUES
 (1, 'Ada Lindqvist', 1952, 'Sweden'),
 (2, 'Bruno Ferreira', 1968, 'Portugal'),
 (3, 'Chiara Fontana', 1979, 'Italy'),
 (4, 'Dmitri Orlov', NULL, NULL),
 (5, 'Émile Garnier', 1944, 'France');

INSERT INTO books VALUES
 (1, 'The Quiet Harbour', 1, 1988, 12.5, NULL),
 (2, 'Winter Lines', 1, 1995, 9.99, NULL),
 (3, 'Salt and Stone', 2, 2001, 15.0, X'89504E470D0A1A0A'),
 (4, 'A Map of Small Rivers', 3, 2012, 21.75, NULL),
 (5, 'Numbers at Night', 4, 2019, NULL, NULL),
 (6, 'Les Jardins du Nord', 5, 1971, 8.0, NULL),
 (7, 'Keeping Time', 3, 2020, 18.25, NULL);

INSERT INTO members VALUES
 (1, 'Farah Haddad', 'farah@example.org', '2021-03-14'),
 (2, 'Gustav Berg', 'gustav@example.org', '2022-09-01'),
 (3, 'Hana Sato', NULL, '2023-01-20');

INSERT INTO loans VALUES
 (1, 1, 1, '2024-04-02', '2024-04-20'),
 (2, 4, 1, '2024-05-01', NULL),
 (3, 3, 2, '2024-05-03', NULL),
 (4, 6, 3, '2024-03-11', '2024-03-30');

INSERT INTO shelves VALUES ('Reading room', 1, 'Fiction A-L'), ('Reading room', 2, 'Fiction M-Z'), ('Cellar', 1, 'Older stock');
INSERT INTO placements VALUES (1, 'Reading room', 2), (2, 'Reading room', 2), (6, 'Cellar', 1);

UPDATE books SET price = 13.0 WHERE id = 1;
