#!/usr/bin/python3
"""Writes date_fixture.txt: random Gregorian dates from python's datetime, an independent
calendar implementation. Each line: month day year julian-day-number iso-weekday
day-of-year."""
import datetime
import random

rng = random.Random(20261213)
first = datetime.date(1601, 1, 1).toordinal()
last = datetime.date(9999, 12, 31).toordinal()
special = [datetime.date(2000, 1, 1), datetime.date(1970, 1, 1), datetime.date(1900, 3, 1),
           datetime.date(2000, 2, 29), datetime.date(2004, 3, 1), datetime.date(1901, 1, 1),
           datetime.date(1600, 3, 1), datetime.date(2100, 2, 28)]
with open('date_fixture.txt', 'w') as out:
    dates = special + [datetime.date.fromordinal(rng.randint(first, last)) for _ in range(992)]
    for d in dates:
        out.write('%d %d %d %d %d %d\n' % (d.month, d.day, d.year, d.toordinal() + 1721425, d.isoweekday(),
                                           d.timetuple().tm_yday))
