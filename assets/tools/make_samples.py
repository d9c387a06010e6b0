#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the example files of assets/Samples.

The output is the same on every run (a fixed pseudo-random sequence, no
clock), so the committed files can be checked with:
    python3 assets/tools/make_samples.py && git diff --exit-code assets/Samples

Each file is a first try of one rule:
    web-server.log          split at the characters "shutdown complete"
                            (one part per day; a few thousand lines, also
                            good for every 1000 lines)
    station-readings.csv    every n lines (CRLF line ends), e.g. 100
    short-stories.txt       at every blank line (one part per paragraph)
    phrasebook-utf16le.txt  every n lines in UTF-16LE with its mark, e.g. 10
    diary-utf8.txt          at the characters "конец записи" (UTF-8 with its
                            mark; the entries end with the same words in
                            capitals, so the match ignores case)
"""

import os
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "Samples")


class Lcg:
    """A small linear congruential generator, so nothing depends on the
    Python version's random module."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state >> 8

    def below(self, n):
        return self.next() % n

    def pick(self, items):
        return items[self.below(len(items))]


def write(name, data):
    path = os.path.join(OUT, name)
    with open(path, "wb") as f:
        f.write(data)


# --- web-server.log: four daily runs, each closed by "shutdown complete" ---

def web_server_log():
    rng = Lcg(20240506)
    paths = ["/", "/catalog", "/catalog/items", "/catalog/items/{id}", "/cart",
             "/cart/add", "/checkout", "/account/login", "/account/orders",
             "/static/app.css", "/static/app.js", "/static/logo.png", "/search",
             "/api/stock/{id}", "/api/prices", "/health"]
    statuses = [200] * 30 + [201, 204, 301, 302, 304, 304, 400, 401, 403, 404, 404, 500, 503]
    agents = ["firefox", "chrome", "safari", "curl", "monitor"]
    warnings = ["slow response from stock service ({ms} ms)",
                "cache miss ratio above 40% for catalog pages",
                "connection pool at {n} of 64 connections",
                "retrying payment gateway call (attempt 2)"]
    errors = ["database timeout after 5000 ms on orders query",
              "payment gateway returned HTTP 502",
              "template render failed for /account/orders: missing field 'total'"]
    lines = []
    days = ["2024-05-06", "2024-05-07", "2024-05-08", "2024-05-09"]
    requests_per_day = [790, 835, 760, 812]
    request_id = 100000
    for day, count in zip(days, requests_per_day):
        t = 6 * 3600 + 58 * 60 + rng.below(60)
        ms = rng.below(1000)

        def stamp():
            h, rest = divmod(t, 3600)
            m, s = divmod(rest, 60)
            return "%s %02d:%02d:%02d.%03d" % (day, h, m, s, ms)

        lines.append("%s INFO  [main] service starting, version 3.4.%d" % (stamp(), days.index(day) + 1))
        lines.append("%s INFO  [main] listening on port 8080" % stamp())
        lines.append("%s INFO  [main] connected to database orders-db (pool size 64)" % stamp())
        for _ in range(count):
            t += rng.below(55) + 1
            ms = rng.below(1000)
            request_id += 1
            worker = "http-%d" % (rng.below(12) + 1)
            roll = rng.below(100)
            if roll < 2:
                lines.append("%s ERROR [%s] request %d: %s" % (stamp(), worker, request_id, rng.pick(errors)))
                continue
            if roll < 7:
                text = rng.pick(warnings).format(ms=rng.below(4000) + 900, n=rng.below(10) + 54)
                lines.append("%s WARN  [%s] %s" % (stamp(), worker, text))
                continue
            path = rng.pick(paths).replace("{id}", str(rng.below(9000) + 1000))
            method = "POST" if path in ("/cart/add", "/checkout", "/account/login") else "GET"
            status = rng.pick(statuses)
            took = rng.below(180) + 2
            size = rng.below(48000) + 120
            lines.append("%s INFO  [%s] request %d %s %s %d %d bytes %d ms %s" % (
                stamp(), worker, request_id, method, path, status, size, took, rng.pick(agents)))
        t += rng.below(300) + 60
        lines.append("%s INFO  [main] stopping: no new connections accepted" % stamp())
        lines.append("%s INFO  [main] %d requests served today" % (stamp(), count))
        lines.append("%s INFO  [main] shutdown complete" % stamp())
    return "".join(line + "\n" for line in lines).encode("ascii")


# --- station-readings.csv: hourly readings of three weather stations ---

def station_readings():
    rng = Lcg(7331)
    stations = [("Harbour", 12.0, 1014.0), ("Ridge", 7.5, 1002.0), ("Valley", 14.5, 1016.0)]
    rows = ["station,date,hour,temperature_c,humidity_pct,pressure_hpa,wind_kmh"]
    for name, base_temp, base_pressure in stations:
        pressure = base_pressure
        for day in range(1, 11):
            for hour in range(24):
                # Warmer in the afternoon, colder before dawn.
                swing = [-3, -3.5, -4, -4.2, -4.4, -4, -3, -1.5, 0, 1.5, 3, 4.2,
                         5, 5.6, 5.8, 5.4, 4.5, 3, 1.5, 0.5, -0.5, -1.5, -2.2, -2.8][hour]
                temp = base_temp + swing + (rng.below(21) - 10) / 10.0
                humidity = max(25, min(99, 78 - int(swing * 4) + rng.below(9) - 4))
                pressure += (rng.below(11) - 5) / 10.0
                wind = rng.below(28) + (10 if name == "Ridge" else 2)
                rows.append("%s,2024-04-%02d,%02d,%.1f,%d,%.1f,%d" % (
                    name, day, hour, temp, humidity, pressure, wind))
    return "".join(row + "\r\n" for row in rows).encode("ascii")


# --- short-stories.txt: paragraphs separated by blank lines ---

STORIES = [
    "The Lamp at Skerry Point",
    "Every evening at half past six the keeper climbed the hundred and twelve "
    "steps, counted them out loud, and wrote the number in the ledger as if it "
    "might one day change. It never did. What changed was the weather, which he "
    "noted in a smaller hand beside the count: fog, then wind from the west, then "
    "a sky so clear that the lamp seemed to be wasted on it.",
    "In the spring a girl from the village began bringing his bread. She asked "
    "why he counted the steps. He said that a lighthouse is a promise kept one "
    "night at a time, and that a promise is easier to keep when you know exactly "
    "how tall it is. She thought about this all the way home and decided it was "
    "nonsense, and then, some years later, that it was not.",
    "The Ferry Timetable",
    "The timetable on the pier had been printed in a year nobody could remember, "
    "and the ferry had long stopped following it. Still, people read it while "
    "they waited, the way one reads the back of a cereal box: not for the "
    "information but for the company of printed words.",
    "One Tuesday the ferry arrived exactly on time. The passengers looked at one "
    "another with suspicion. A man in a grey coat checked his watch twice, then "
    "checked the timetable, then wrote a short letter to the harbour office to "
    "ask whether something was wrong.",
    "The harbour office replied a month later. Nothing was wrong, the letter "
    "said; the captain had simply been early for a different sailing.",
    "A Garden in Rows",
    "My grandmother planted her vegetables in rows so straight that the "
    "neighbours accused her of using a ruler. She did. It hung on a nail inside "
    "the shed door, next to a calendar on which she marked the days of rain with "
    "a small blue cross and the days of sun with nothing at all.",
    "When I asked her why the sunny days got no mark, she said that sun was the "
    "ordinary state of things and rain was news. Then she handed me the ruler and "
    "a bag of onion sets, and I learned that a straight row is mostly a matter of "
    "not being in a hurry.",
    "Notes on Splitting Things",
    "A long letter reads better in chapters, a long road feels shorter in "
    "stages, and a long file is easier to send, search and open in parts. Each "
    "blank line in this file ends one paragraph; split it at every blank line and "
    "every paragraph, title lines included, becomes a file of its own.",
]


def short_stories():
    paragraphs = [textwrap.fill(p, width=72) for p in STORIES]
    return ("\n\n".join(paragraphs) + "\n").encode("ascii")


# --- phrasebook-utf16le.txt: UTF-16LE with its mark, CRLF line ends ---

PHRASES = [
    ("Good morning", "Guten Morgen", "Bonjour", "Buenos días"),
    ("Good evening", "Guten Abend", "Bonsoir", "Buenas tardes"),
    ("Please", "Bitte", "S'il vous plaît", "Por favor"),
    ("Thank you very much", "Vielen Dank", "Merci beaucoup", "Muchas gracias"),
    ("You're welcome", "Gern geschehen", "De rien", "De nada"),
    ("Excuse me", "Entschuldigung", "Excusez-moi", "Disculpe"),
    ("I'm sorry", "Es tut mir leid", "Je suis désolé", "Lo siento"),
    ("Yes / No", "Ja / Nein", "Oui / Non", "Sí / No"),
    ("Do you speak English?", "Sprechen Sie Englisch?", "Parlez-vous anglais ?", "¿Habla inglés?"),
    ("I don't understand", "Ich verstehe nicht", "Je ne comprends pas", "No entiendo"),
    ("How much does it cost?", "Wie viel kostet das?", "Combien ça coûte ?", "¿Cuánto cuesta?"),
    ("Where is the station?", "Wo ist der Bahnhof?", "Où est la gare ?", "¿Dónde está la estación?"),
    ("A ticket to the centre, please", "Eine Fahrkarte ins Zentrum, bitte",
     "Un billet pour le centre, s'il vous plaît", "Un billete al centro, por favor"),
    ("When does the next train leave?", "Wann fährt der nächste Zug?",
     "À quelle heure part le prochain train ?", "¿Cuándo sale el próximo tren?"),
    ("Is this seat free?", "Ist dieser Platz frei?", "Cette place est-elle libre ?", "¿Está libre este asiento?"),
    ("The bill, please", "Die Rechnung, bitte", "L'addition, s'il vous plaît", "La cuenta, por favor"),
    ("A table for two, please", "Einen Tisch für zwei, bitte",
     "Une table pour deux, s'il vous plaît", "Una mesa para dos, por favor"),
    ("Water without gas", "Wasser ohne Kohlensäure", "De l'eau plate", "Agua sin gas"),
    ("I am vegetarian", "Ich bin Vegetarier", "Je suis végétarien", "Soy vegetariano"),
    ("It was delicious", "Es war köstlich", "C'était délicieux", "Estaba delicioso"),
    ("Where are the toilets?", "Wo sind die Toiletten?", "Où sont les toilettes ?", "¿Dónde están los servicios?"),
    ("I need a doctor", "Ich brauche einen Arzt", "J'ai besoin d'un médecin", "Necesito un médico"),
    ("Call the police!", "Rufen Sie die Polizei!", "Appelez la police !", "¡Llame a la policía!"),
    ("Open / Closed", "Geöffnet / Geschlossen", "Ouvert / Fermé", "Abierto / Cerrado"),
    ("Entrance / Exit", "Eingang / Ausgang", "Entrée / Sortie", "Entrada / Salida"),
    ("Left / Right / Straight on", "Links / Rechts / Geradeaus",
     "À gauche / À droite / Tout droit", "Izquierda / Derecha / Todo recto"),
    ("Today / Tomorrow", "Heute / Morgen", "Aujourd'hui / Demain", "Hoy / Mañana"),
    ("Monday", "Montag", "Lundi", "Lunes"),
    ("Saturday and Sunday", "Samstag und Sonntag", "Samedi et dimanche", "Sábado y domingo"),
    ("Goodbye", "Auf Wiedersehen", "Au revoir", "Adiós"),
]


def phrasebook():
    lines = ["English | Deutsch | Français | Español"]
    lines += [" | ".join(row) for row in PHRASES]
    text = "".join(line + "\r\n" for line in lines)
    return b"\xff\xfe" + text.encode("utf-16-le")


# --- diary-utf8.txt: UTF-8 with its mark; Russian and Greek entries ---

DIARY = """Путевой дневник: Греция, июнь.

3 июня, Салоники
Приехали поздно вечером. Город шумный, но у моря тихо.
Первое греческое слово, которое я выучила: «Καλημέρα» — «доброе утро».
Хозяйка гостиницы смеётся над моим произношением, но отвечает по-гречески.
КОНЕЦ ЗАПИСИ

4 июня, Салоники
Весь день ходили по рынку. Купили оливки, сыр и две банки мёда.
Научилась спрашивать цену: «Πόσο κάνει;» — и понимать ответ, если говорят медленно.
Вечером долго сидели на набережной и смотрели на корабли.
КОНЕЦ ЗАПИСИ

6 июня, Метеоры
Монастыри стоят прямо на скалах, как будто выросли из камня.
Ступеней так много, что я перестала их считать после трёхсот.
Монах у ворот сказал: «Καλό ταξίδι» — «счастливого пути».
КОНЕЦ ЗАПИСИ

8 июня, Дельфы
Утром туман закрывал всю долину, к полудню он ушёл.
В музее долго стояла у бронзового возничего. Глаза у него как живые.
Записала в блокнот: «Γνῶθι σεαυτόν» — «познай самого себя».
КОНЕЦ ЗАПИСИ

10 июня, Афины
Последний день. Поднялись на холм ещё до жары.
В кафе я впервые сказала всё по-гречески: «Έναν καφέ, παρακαλώ. Ευχαριστώ πολύ!»
Официант ответил по-русски. Мы оба рассмеялись.
КОНЕЦ ЗАПИСИ
"""


def diary():
    return b"\xef\xbb\xbf" + DIARY.encode("utf-8")


def main():
    os.makedirs(OUT, exist_ok=True)
    write("web-server.log", web_server_log())
    write("station-readings.csv", station_readings())
    write("short-stories.txt", short_stories())
    write("phrasebook-utf16le.txt", phrasebook())
    write("diary-utf8.txt", diary())


if __name__ == "__main__":
    main()
