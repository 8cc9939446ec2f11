-- Sample records of a new vault. Every ###text### is replaced by its translation before the
-- statements run; the built-in labels (keys 5B4C7D1E-...) are installed before this runs.
CREATE TEMP TABLE sample_keys (name TEXT PRIMARY KEY, id TEXT NOT NULL);
INSERT INTO sample_keys (name, id) VALUES
    ('passwords', rr_guid()), ('notes', rr_guid()), ('website', rr_guid()), ('welcome', rr_guid());

INSERT INTO categories (id, name, image, has_custom_icon, created_at, updated_at) VALUES
    ((SELECT id FROM sample_keys WHERE name = 'passwords'), '###Passwords###', NULL, 0, rr_timestamp(), rr_timestamp()),
    ((SELECT id FROM sample_keys WHERE name = 'notes'), '###Notes###', NULL, 0, rr_timestamp(), rr_timestamp());

INSERT INTO entries (id, category_id, type, name, image, is_favorite, created_at, updated_at) VALUES
    ((SELECT id FROM sample_keys WHERE name = 'website'), (SELECT id FROM sample_keys WHERE name = 'passwords'),
     0, '###My Website###', NULL, 1, rr_timestamp(), rr_timestamp()),
    ((SELECT id FROM sample_keys WHERE name = 'welcome'), (SELECT id FROM sample_keys WHERE name = 'notes'),
     1, '###Welcome to Rurureru!###', NULL, 0, rr_timestamp(), rr_timestamp());

INSERT INTO fields (id, entry_id, type_id, value, idx, created_at, updated_at) VALUES
    (rr_guid(), (SELECT id FROM sample_keys WHERE name = 'website'), '5B4C7D1E-0004-4A6B-9C2D-52555255524C',
     'me@example.com', 0, rr_timestamp(), rr_timestamp()),
    (rr_guid(), (SELECT id FROM sample_keys WHERE name = 'website'), '5B4C7D1E-0002-4A6B-9C2D-52555255524C',
     'correct-horse-battery-staple', 1, rr_timestamp(), rr_timestamp()),
    (rr_guid(), (SELECT id FROM sample_keys WHERE name = 'website'), '5B4C7D1E-0003-4A6B-9C2D-52555255524C',
     'https://www.example.com', 2, rr_timestamp(), rr_timestamp()),
    (rr_guid(), (SELECT id FROM sample_keys WHERE name = 'website'), '5B4C7D1E-0006-4A6B-9C2D-52555255524C',
     'JBSWY3DPEHPK3PXP', 3, rr_timestamp(), rr_timestamp()),
    (rr_guid(), (SELECT id FROM sample_keys WHERE name = 'website'), '5B4C7D1E-0005-4A6B-9C2D-52555255524C',
     '###The 2-Step Code above is a demonstration: its secret is public, so it protects nothing. Add the secret a web site gives you when you turn on two-step verification, and Rurureru shows its current code.###',
     4, rr_timestamp(), rr_timestamp()),
    (rr_guid(), (SELECT id FROM sample_keys WHERE name = 'welcome'), '5B4C7D1E-0005-4A6B-9C2D-52555255524C',
     '###Welcome to Rurureru!###' || char(10) || char(10) ||
     '###Rurureru keeps your passwords, notes and other secrets in one encrypted vault that only your master password opens. Entries hold fields such as user names, passwords and web sites; notes like this one hold free text. Drag entries between categories, mark favourites with the star, and use the search field to find anything.###',
     0, rr_timestamp(), rr_timestamp());

DROP TABLE sample_keys;
