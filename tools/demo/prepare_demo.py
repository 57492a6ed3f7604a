#!/usr/bin/env python3
"""Prepares the update demo: an installation of Quendix 1.4 and the release repository of 1.5.

  prepare_demo.py INSTALLATION RELEASE_ROOT

INSTALLATION (made anew): "version" = 1.4, a registry "dbs/main_db.sql" with two school years
and their databases "dbs/<id>.sql" with a few teachers and function times, the icon
"res/AppLogo.png" and the old "Quendix.exe".
RELEASE_ROOT (made anew): tools/demo/release plus the new executable of release 1.5, as the
release server serves it below <base URL>/raw/branch/master/.
"""

import json
import os
import shutil
import sqlite3
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The data store's own statements, so that the demo files look like the planning program's.
REGISTRY_TABLE = ("CREATE TABLE IF NOT EXISTS object (id TEXT PRIMARY KEY, name TEXT, object INTEGER, "
                  "school_weeks BLOB, halfyear INTEGER, g8 INTEGER, infos BLOB)")
SCHOOL_YEAR_TABLES = [
    "CREATE TABLE IF NOT EXISTS teacher (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, surname TEXT, "
    "short TEXT, active INTEGER, work_time BLOB, comments BLOB, saldo BLOB, email TEXT, infos BLOB)",
    "CREATE TABLE IF NOT EXISTS ftimes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, factor REAL, "
    "default_hour REAL, infos BLOB)",
    "CREATE TABLE IF NOT EXISTS general_subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, infos BLOB)",
    "CREATE TABLE IF NOT EXISTS subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, short Text, "
    "default_factor REAL, default_hour REAL, id_subject_name INTEGER, id_class_years BLOB, "
    "subject_type INTEGER, infos BLOB)",
    "CREATE TABLE IF NOT EXISTS classes (id INTEGER PRIMARY KEY AUTOINCREMENT, id_class_year INTEGER, "
    "name TEXT, infos BLOB)",
    "CREATE TABLE IF NOT EXISTS booking_ftimes (id INTEGER PRIMARY KEY AUTOINCREMENT, id_ftime INTEGER, "
    "id_teacher INTEGER, is_changed INTEGER, factor REAL, hour REAL, weeks INTEGER, infos BLOB)",
    "CREATE TABLE IF NOT EXISTS booking_subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, id_subject INTEGER, "
    "id_teacher INTEGER, is_changed INTEGER, factor REAL, hour REAL, weeks INTEGER, infos BLOB)",
]

SCHOOL_WEEKS = list(range(33, 53)) + list(range(1, 28))
SCHOOL_YEARS = [
    ("schuljahr-2023", "Schuljahr 2023/24", 2023),
    ("schuljahr-2024", "Schuljahr 2024/25", 2024),
]
TEACHERS = [
    ("Anna", "Berger", "BER", "anna.berger@schule.example"),
    ("Jonas", "Keller", "KEL", "jonas.keller@schule.example"),
]
FUNCTION_TIMES = [("Klassenleitung", 1.0, 2.0), ("Fachschaftsleitung", 1.0, 1.0)]
FULL_WORKLOAD_HOURS = 46.57


def json_column(value):
    """The data store's JSON column form: ", " and ": " separators, non-ASCII escaped."""
    return json.dumps(value, separators=(", ", ": "), ensure_ascii=True)


def create_registry(path):
    with sqlite3.connect(path) as db:
        db.execute(REGISTRY_TABLE)
        for school_year_id, name, year in SCHOOL_YEARS:
            db.execute("INSERT INTO object (id, name, object, school_weeks, halfyear, g8) VALUES (?,?,?,?,?,?)",
                       (school_year_id, name, year, json_column(SCHOOL_WEEKS), 1, 0))
    db.close()


def create_school_year(path):
    with sqlite3.connect(path) as db:
        for statement in SCHOOL_YEAR_TABLES:
            db.execute(statement)
        week_allotment = [{"percent": 1.0, "hour": FULL_WORKLOAD_HOURS, "weeks": SCHOOL_WEEKS}]
        for name, surname, short, email in TEACHERS:
            db.execute("INSERT INTO teacher (name, surname, short, active, work_time, comments, saldo, email) "
                       "VALUES (?,?,?,?,?,?,?,?)",
                       (name, surname, short, 1, json_column(week_allotment), "", 0.0, email))
        for name, factor, hours in FUNCTION_TIMES:
            db.execute("INSERT INTO ftimes (name, factor, default_hour) VALUES (?,?,?)", (name, factor, hours))
    db.close()


def png(width, height, pixel):
    """A true-colour PNG; pixel(x, y) gives (r, g, b)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def logo_pixel(x, y):
    """A blue tile with a light "Q": a ring and its tail."""
    cx, cy, r = 31.5, 29.5, 18
    distance = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    ring = r - 6 <= distance <= r
    tail = 38 <= x <= 54 and abs((y - 38) - (x - 38)) <= 3
    return (235, 235, 235) if ring or tail else (28, 54, 112)


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def executable(version):
    """A stand-in for the planning program: recognisable text, then deterministic filler."""
    text = ("Quendix %s (Demo-Programmdatei, wird nie gestartet)\n" % version).encode()
    return text + bytes((i * 131 + i // 256) & 0xFF for i in range(200 * 1024))


def prepare_installation(directory):
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(os.path.join(directory, "dbs"))
    write(os.path.join(directory, "version"), b"version=1.4")
    write(os.path.join(directory, "Quendix.exe"), executable("1.4"))
    write(os.path.join(directory, "res", "AppLogo.png"), png(64, 64, logo_pixel))
    create_registry(os.path.join(directory, "dbs", "main_db.sql"))
    for school_year_id, _, _ in SCHOOL_YEARS:
        create_school_year(os.path.join(directory, "dbs", school_year_id + ".sql"))


def prepare_release(directory):
    shutil.rmtree(directory, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, "release"), directory)
    write(os.path.join(directory, "releases", "1.5", "Quendix.exe"), executable("1.5"))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    prepare_installation(os.path.abspath(sys.argv[1]))
    prepare_release(os.path.abspath(sys.argv[2]))


if __name__ == "__main__":
    main()
