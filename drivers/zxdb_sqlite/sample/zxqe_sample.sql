-- The sample database of the SQLite driver: customers, products, their orders and order
-- lines, with foreign keys, text, numbers, dates stored as text and as Julian day numbers,
-- NULLs and a blob. Some values hold quotes, semicolons and placeholder-like text, which must
-- always come back as data.
PRAGMA foreign_keys = ON;
BEGIN;

CREATE TABLE customers (
    id INTEGER PRIMARY KEY,
    name VARCHAR(60) NOT NULL,
    city VARCHAR(40),
    country CHAR(2),
    credit_limit DECIMAL(10,2),
    joined DATETIME,
    is_active BOOLEAN,
    notes CLOB,
    logo BLOB
);

CREATE TABLE products (
    id INTEGER PRIMARY KEY,
    name VARCHAR(60) NOT NULL UNIQUE,
    category TEXT,
    price REAL,
    stock SMALLINT,
    discontinued BOOLEAN
);

-- order_date holds text and Julian day numbers mixed; ship_time is a time of day.
CREATE TABLE orders (
    id INTEGER PRIMARY KEY,
    customer_id INTEGER REFERENCES customers (id),
    order_date DATE,
    ship_time TIME,
    amount MONEY,
    status TEXT
);
CREATE INDEX idx_orders_customer ON orders (customer_id);

CREATE TABLE order_lines (
    order_id INTEGER NOT NULL REFERENCES orders (id),
    product_id INTEGER NOT NULL REFERENCES products,
    quantity INTEGER NOT NULL,
    unit_price REAL,
    PRIMARY KEY (order_id, product_id)
);

-- Names that need quoting.
CREATE TABLE "odd ""names""" (
    "key; id" INTEGER PRIMARY KEY,
    "the ""value""" TEXT
);

CREATE VIEW customer_totals AS
    SELECT c.id AS customer_id, c.name AS name, count(o.id) AS orders, sum(o.amount) AS total
    FROM customers AS c LEFT JOIN orders AS o ON o.customer_id = c.id
    GROUP BY c.id, c.name;

INSERT INTO customers VALUES
    (1, 'Alder & Sons', 'Bergen', 'NO', 5000.00, '2019-03-04 10:20:30.250', 1, 'Pays early.',
     X'89504E470D0A1A0A'),
    (2, 'O''Brien Traders', 'Dublin', 'IE', 1200.50, '2020-11-30 08:00:00', 1, NULL, NULL),
    (3, 'Birch; Ltd', 'Bergen', 'NO', NULL, '2021-01-15', 0, 'Semicolon in the name.', NULL),
    (4, 'Cedar {?x} Co', 'Lyon', 'FR', 800.00, 2459400.75, 1, 'Joined as a Julian day.', NULL),
    (5, 'dune market', 'lyon', 'FR', 2500.00, NULL, NULL, NULL, NULL),
    (6, 'Elm "Quoted"', NULL, NULL, 0, '2022-06-01 12:00:00', 1, '?', NULL);

INSERT INTO products VALUES
    (1, 'Anchor', 'Hardware', 19.99, 40, 0),
    (2, 'Bolt 100%', 'Hardware', 0.25, 5000, 0),
    (3, 'Canvas_Roll', 'Textile', 45.00, 12, 0),
    (4, 'Dye*Blue', 'Textile', 7.50, NULL, 1),
    (5, 'Epoxy', 'Chemicals', 12.00, 0, 0),
    (6, 'Felt', NULL, NULL, 3, NULL);

INSERT INTO orders VALUES
    (1, 1, '2023-01-05', '09:30:00', 120.00, 'shipped'),
    (2, 1, 2459951.5, '14:05:30', 80.50, 'shipped'),
    (3, 2, '2023-02-10', NULL, 45.00, 'open'),
    (4, 3, 2459990.5, '08:00:00', 300.00, 'shipped'),
    (5, 4, '2023-03-01', '17:45:00', 12.25, 'cancelled'),
    (6, NULL, '2023-03-15', NULL, 60.00, 'open'),
    (7, 2, '2023-04-01', '10:00:00', 45.00, 'shipped'),
    (8, 1, NULL, NULL, NULL, NULL);

INSERT INTO order_lines VALUES
    (1, 1, 2, 19.99),
    (1, 2, 100, 0.25),
    (2, 3, 1, 45.00),
    (2, 2, 50, 0.25),
    (3, 5, 3, 12.00),
    (4, 3, 6, 45.00),
    (4, 4, 4, 7.50),
    (5, 2, 20, 0.25),
    (7, 1, 1, 19.99),
    (7, 5, 2, 12.00);

INSERT INTO "odd ""names""" VALUES (1, 'first'), (2, 'it''s; {?v}');

COMMIT;
